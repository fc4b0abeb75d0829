// The MediaEngine statics: one engine per process.

#include "Engine.h"
#include "EngineLog.h"
#include "korbo/MediaEngine.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace QZ::Media {
namespace {

struct Statics
{
    // Held shared by the leases, exclusively while the engine goes away;
    // taken before lock, never inside it.
    std::shared_mutex inUse;
    std::mutex lock;
    EngineEventListener* listener = nullptr;
    korbo::Settings settings;
    std::unique_ptr<korbo::Engine> engine;
};

Statics& The()
{
    static Statics statics;
    return statics;
}

} // namespace

EngineEvent::~EngineEvent() = default;
std::string EngineEvent::Description() const
{
    return TypeName();
}
EngineTask::~EngineTask() = default;
EngineEventListener::~EngineEventListener() = default;
EngineAudioDataCallback::~EngineAudioDataCallback() = default;
std::string EngineSdkSwitchEvent::Description() const
{
    return "EngineSdkSwitchEvent error Type " + std::to_string(errorType) +
           " ErrorCode:" + std::to_string(errorCode);
}
EngineVideoProcessCallback::~EngineVideoProcessCallback() = default;
EngineDeviceChangeCallback::~EngineDeviceChangeCallback() = default;

bool EngineDeviceChangeCallback::OnDefaultDeviceChanged(int32_t, const char*)
{
    return false;
}

int32_t EngineDeviceChangeCallback::OnDeviceStateChanged(int32_t, const char*)
{
    return 0;
}

int MediaEngine::Init(EngineEventListener* listener)
{
    if (listener == nullptr) {
        KORBO_ERROR("MediaEngine::Init", "refused: no listener");
        return -1;
    }
    Statics& s = The();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.listener != nullptr) {
        KORBO_ERROR("MediaEngine::Init", "refused: already initialised");
        return -1;
    }
    const std::string path = korbo::SettingsPath();
    std::string error;
    if (!korbo::LoadSettings(path, &s.settings, &error)) {
        KORBO_ERROR("MediaEngine::Init", "malformed settings, not initialised: " + error);
        return -1;
    }
    s.listener = listener;
    KORBO_INFO("MediaEngine::Init", "settings from " + path + ", relay " + s.settings.relayHost + ":" +
                                        std::to_string(s.settings.relayPort));
    return 0;
}

int MediaEngine::UseSdk(int kind)
{
    Statics& s = The();
    std::unique_ptr<korbo::Engine> previous;
    {
        // No lease holds the engine once this is taken; leases taken later see none.
        std::unique_lock<std::shared_mutex> exclusive(s.inUse);
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.listener == nullptr || (kind != 8 && kind != 12)) {
            KORBO_ERROR("MediaEngine::UseSdk", "refused kind " + std::to_string(kind));
            return -1;
        }
        if (s.engine && s.engine->Kind() == kind) {
            return 0;
        }
        previous = std::move(s.engine);
    }
    // Stopped outside the locks: its threads may still ask for a lease.
    previous.reset();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.listener == nullptr) {
        KORBO_ERROR("MediaEngine::UseSdk", "uninitialised during the switch");
        return -1;
    }
    if (!s.engine) {
        s.engine = std::make_unique<korbo::Engine>(kind, s.settings, s.listener);
    }
    return s.engine->Kind() == kind ? 0 : -1;
}

EngineLease::EngineLease()
{
    Statics& s = The();
    s.inUse.lock_shared();
    std::lock_guard<std::mutex> guard(s.lock);
    m_engine = s.engine.get();
}

EngineLease::~EngineLease()
{
    The().inUse.unlock_shared();
}

MediaEngine* MediaEngine::SDK()
{
    Statics& s = The();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.engine.get();
}

int MediaEngine::InitializeSdk(const EngineConfig* config)
{
    korbo::Engine* engine = nullptr;
    {
        Statics& s = The();
        std::lock_guard<std::mutex> guard(s.lock);
        engine = s.engine.get();
    }
    if (engine == nullptr || config == nullptr) {
        KORBO_ERROR("MediaEngine::InitializeSdk", "refused: no engine or no configuration");
        return -1;
    }
    return engine->Initialize(*config);
}

int MediaEngine::TerminateSdk()
{
    Statics& s = The();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.engine) {
        return -1;
    }
    return s.engine->Terminate();
}

int MediaEngine::UnInit()
{
    Statics& s = The();
    std::unique_ptr<korbo::Engine> engine;
    {
        // No lease holds the engine once this is taken; leases taken later see none.
        std::unique_lock<std::shared_mutex> exclusive(s.inUse);
        std::lock_guard<std::mutex> guard(s.lock);
        engine = std::move(s.engine);
        s.listener = nullptr;
    }
    engine.reset(); // stops its threads, even after a crash
    KORBO_INFO("MediaEngine::UnInit", "done");
    return 0;
}

const char* MediaEngine::GetVersion()
{
    return "korbo 1.0.0 (tavlo stand-in)";
}

void MediaEngine::DeleteEvent(EngineEvent* event)
{
    delete event;
}

void MediaEngine::DeleteTask(EngineTask* task)
{
    delete task;
}

MediaEngine::~MediaEngine() = default;

#define KORBO_RESERVED(n)                                                                                    \
    int MediaEngine::Reserved##n()                                                                           \
    {                                                                                                        \
        return -1;                                                                                           \
    }
KORBO_RESERVED(1)
KORBO_RESERVED(2)
KORBO_RESERVED(3)
KORBO_RESERVED(4)
KORBO_RESERVED(16)
KORBO_RESERVED(24)
KORBO_RESERVED(25)
KORBO_RESERVED(35)
KORBO_RESERVED(39)
KORBO_RESERVED(40)
KORBO_RESERVED(49)
KORBO_RESERVED(50)
KORBO_RESERVED(51)
KORBO_RESERVED(52)
KORBO_RESERVED(53)
KORBO_RESERVED(54)
KORBO_RESERVED(55)
KORBO_RESERVED(56)
KORBO_RESERVED(59)
KORBO_RESERVED(60)
KORBO_RESERVED(65)
KORBO_RESERVED(66)
KORBO_RESERVED(69)
KORBO_RESERVED(70)
KORBO_RESERVED(73)
KORBO_RESERVED(74)
KORBO_RESERVED(82)
KORBO_RESERVED(83)
KORBO_RESERVED(85)
KORBO_RESERVED(89)
KORBO_RESERVED(90)
KORBO_RESERVED(91)
KORBO_RESERVED(92)
KORBO_RESERVED(97)
KORBO_RESERVED(98)
KORBO_RESERVED(99)
KORBO_RESERVED(100)
KORBO_RESERVED(101)
KORBO_RESERVED(102)
KORBO_RESERVED(103)
KORBO_RESERVED(104)
KORBO_RESERVED(105)
KORBO_RESERVED(106)
KORBO_RESERVED(107)
KORBO_RESERVED(108)
KORBO_RESERVED(109)
KORBO_RESERVED(110)
KORBO_RESERVED(111)
KORBO_RESERVED(112)
KORBO_RESERVED(113)
KORBO_RESERVED(118)
#undef KORBO_RESERVED

} // namespace QZ::Media
