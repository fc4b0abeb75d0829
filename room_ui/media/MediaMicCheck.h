#pragma once

class QObject;

// Warns the signed-in user whose own microphone stays silent: armed when the
// own audio stream starts, it notes any level of a voice and, when its time
// runs out with the microphone still open and no voice heard, shows a tip.
// A new arming or a cancel makes an older timer's run a no-op.
//
// Threads: GUI thread; the timer runs in the owner's thread and dies with it.
class MediaMicCheck
{
public:
    // How long the own microphone may stay silent after its stream starts.
    static constexpr int kMicCheckMs = 30000;

    explicit MediaMicCheck(QObject* owner) : m_owner(owner) {}

    void Arm();
    void Cancel();
    void OnLevel(int volume);
    // The timer's work for the check it was armed with.
    void OnTimeOut(int generation);

    bool IsArmed() const { return m_armed; }
    int Generation() const { return m_generation; }

private:
    QObject* m_owner = nullptr;
    bool m_armed = false;
    bool m_voiceSeen = false;
    int m_generation = 0;
};
