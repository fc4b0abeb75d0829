#pragma once

// Eye protection: whether the display can be tinted, the user's stored
// choice ("/Local/ProtectEyesMode" of the common file), the channel values
// (test overrides, else the strategy node "GAMMARAMP"), and the helper
// program QZGuardian that runs while the tint is on.
//
// The gamma ramp is not supported on this platform (the setter refuses
// every ramp), so UpdatePEyesMode answers mode 0 and nothing is started;
// the rest is whole behind that answer.
//
// Threads: GUI thread only.
namespace proeye {

class ProtectEyePatternManager
{
public:
    // Modes of UpdatePEyesMode.
    enum Mode
    {
        kNotSupported = 0,
        kNotConfigured = 1,
        kOff = 2,
        kOn = 3,
    };

    static ProtectEyePatternManager* GetInstance();

    int UpdatePEyesMode();
    void CheckPEyesMode();
    void RunQZGuardian();
    void SwitchPEyes(bool on);
    void GetGammaValues(int& red, int& green, int& blue);

    // The helper's mutex and program names.
    static const char* MutexName();
    static const char* ProgramName();

private:
    ProtectEyePatternManager();
    bool m_startUnset = true;
};

} // namespace proeye
