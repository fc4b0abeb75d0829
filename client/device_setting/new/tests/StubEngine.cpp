// A media engine library for the manager's tests: the operations that
// matter are appended to the file named by STUB_ENGINE_LOG, which outlives
// the library's unload; built with and without DestroyMediaEngine. After
// StubEngineHoldNext(ms), the next Logout is held (as a real engine's waits
// for its threads on a busy machine) until StubEngineLetGo or ms pass.
#include "avrtstrell/AVRTStrell.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace {

void Note(const char* name)
{
    const char* path = std::getenv("STUB_ENGINE_LOG");
    if (path == nullptr) {
        return;
    }
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s ", name);
        std::fclose(file);
    }
}

struct Hold
{
    std::mutex lock;
    std::condition_variable changed;
    int holdMs = 0;
    bool held = false;
    bool letGo = false;
};

Hold& TheHold()
{
    static Hold hold;
    return hold;
}

void HoldIfAsked()
{
    Hold& hold = TheHold();
    std::unique_lock<std::mutex> guard(hold.lock);
    if (hold.holdMs <= 0) {
        return;
    }
    const int ms = std::exchange(hold.holdMs, 0);
    hold.held = true;
    hold.letGo = false;
    hold.changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return hold.letGo; });
    hold.held = false;
}

class StubEngine : public IMediaEngine
{
public:
    void doInitSDK(int) override { Note("doInitSDK"); }
    void doUnInitSDK() override { Note("doUnInitSDK"); }
    void Login(uint64_t, uint64_t, int, int) override { Note("Login"); }
    void Logout() override
    {
        HoldIfAsked();
        Note("Logout");
    }
    int CheckCamera(int) override { return 0; }
    void GetCameraList(std::vector<EngineDevice>*) override {}
    void GetSpeakerList(std::vector<EngineDevice>*) override {}
    void GetMicList(std::vector<EngineDevice>*) override {}
    int SetCameraDevice(int) override { return 0; }
    int SetRecordDevice(int) override { return 0; }
    int SetPlayoutDevice(int) override { return 0; }
    int StartSpeakerTest(const char*) override { return 0; }
    void StopSpeakerTest() override { Note("StopSpeakerTest"); }
    int StartMicTest() override { return 0; }
    void StopMicTest() override { Note("StopMicTest"); }
    void ReservedOperation() override {}
    int SetMicVolume(int) override { return 0; }
    int GetMicVolume() override { return 0; }
    int SetSpeakerVolume(int) override { return 0; }
    int GetSpeakerVolume() override { return 0; }
    void SetMicSwitch(bool) override {}
    int OpenCamera() override { return 0; }
    int CloseCamera() override
    {
        Note("CloseCamera");
        return 0;
    }
    int StartPreview(uint64_t) override { return 0; }
    int StopPreview() override
    {
        Note("StopPreview");
        return 0;
    }
    int ChangeMirrorMode(bool) override { return 0; }
    void SetCameraType(int*) override { Note("SetCameraType"); }
    void SetAiNoiseEnable(bool*) override { Note("SetAiNoiseEnable"); }
    void SetAiNoiseVisible(bool*) override {}
    int EnterSession(const std::string&, std::vector<std::pair<std::string, std::string>>) override
    {
        return 0;
    }
    void LeaveSession() override {}
    void SetEchoOption1(bool) override {}
    int StartRender(const std::string&, uint64_t) override { return 0; }
    void StopRender(const std::string&) override {}
    void SetEchoOption2(bool) override {}
    void SetEchoOption3(bool) override {}
    int GetEngineValue(int) override { return 0; }
    int OpenMic() override { return 0; }
    int CloseMic() override { return 0; }
    void EnableVideoDataCallBack(bool) override {}
};

} // namespace

extern "C" __attribute__((visibility("default"))) IMediaEngine* CreateMediaEngine(IMediaEngineCallback*)
{
    Note("Create");
    return new StubEngine;
}

extern "C" __attribute__((visibility("default"))) void StubEngineHoldNext(int ms)
{
    std::lock_guard<std::mutex> guard(TheHold().lock);
    TheHold().holdMs = ms;
}

extern "C" __attribute__((visibility("default"))) int StubEngineHeld()
{
    std::lock_guard<std::mutex> guard(TheHold().lock);
    return TheHold().held ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) void StubEngineLetGo()
{
    {
        std::lock_guard<std::mutex> guard(TheHold().lock);
        TheHold().letGo = true;
    }
    TheHold().changed.notify_all();
}

#ifdef STUB_WITH_DESTROY
extern "C" __attribute__((visibility("default"))) void DestroyMediaEngine(IMediaEngine* engine)
{
    Note("Destroy");
    delete engine;
}
#endif
