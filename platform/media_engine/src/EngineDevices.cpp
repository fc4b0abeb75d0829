// The system's default microphone and speaker and its device set, told to
// the device-change callback as the sound server reports them.
#include "DeviceWatch.h"
#include "Engine.h"
#include "EngineLog.h"

namespace korbo {

using namespace QZ::Media;

namespace {
// A local sound server answers within milliseconds; the engine's caller
// (the adapter's log-in) waits no longer than this for one that does not.
constexpr int kDeviceWatchStartMs = 1000;
} // namespace

void Engine::WatchDevices(bool on)
{
    std::shared_ptr<DeviceWatch> watch;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (on == (m_deviceWatch != nullptr)) {
            return;
        }
        watch = std::move(m_deviceWatch);
    }
    if (!on) {
        watch.reset(); // its reports end here, outside the lock they take
        return;
    }
    watch = std::make_shared<DeviceWatch>(
        [this](DeviceWatch::Default kind, const std::string& name) { TellDefaultDevice(int(kind), name); },
        [this](DeviceWatch::Change change, const std::string& name) { TellDeviceSet(int(change), name); });
    if (!watch->Start(kDeviceWatchStartMs)) {
        KORBO_INFO("Engine::WatchDevices", "no sound server: the system's device changes are not told");
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_deviceCallback != nullptr && m_deviceWatch == nullptr) {
        m_deviceWatch = std::move(watch);
    }
}

void Engine::TellDefaultDevice(int kind, const std::string& deviceName)
{
    EngineDeviceChangeCallback* callback = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        callback = m_deviceCallback;
    }
    KORBO_INFO("Engine::TellDefaultDevice",
               "default " + std::string(kind == 1 ? "microphone " : "speaker ") + deviceName);
    if (callback != nullptr) {
        callback->OnDefaultDeviceChanged(kind, deviceName.c_str());
    }
}

void Engine::TellDeviceSet(int change, const std::string& deviceName)
{
    EngineDeviceChangeCallback* callback = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        callback = m_deviceCallback;
    }
    KORBO_INFO("Engine::TellDeviceSet", std::string(change == 1 ? "added " : "removed ") + deviceName);
    if (callback != nullptr) {
        callback->OnDeviceStateChanged(change, deviceName.c_str());
    }
}

} // namespace korbo
