#pragma once

// The sound server's (PulseAudio's) default microphone and speaker and its
// set of microphones and speakers, watched for the engine's device-change
// callback: a new default is told with its device name, a device that came
// or went with its name and whether it came. Never starts a server: with
// none running the watch stays idle.
//
// Threads: made and destroyed on any one thread; both reports run on the
// watch's own loop thread, never after the destructor returned, and must
// not destroy the watch.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <string>

namespace korbo {

class DeviceWatch
{
public:
    enum class Default : int
    {
        Microphone = 1,
        Speaker = 2,
    };
    enum class Change : int
    {
        Removed = 0,
        Added = 1,
    };
    using DefaultReport = std::function<void(Default kind, const std::string& deviceName)>;
    using SetReport = std::function<void(Change change, const std::string& deviceName)>;

    DeviceWatch(DefaultReport onDefault, SetReport onSet);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Connects to the server the environment names (PULSE_SERVER, else the
    // user's) and waits up to timeoutMs for its defaults and devices, the
    // starting point (not reported); false when there is no server.
    bool Start(int timeoutMs);

private:
    static void OnState(pa_context* context, void* self);
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self);
    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);
    void Added(bool microphone, uint32_t index, const char* name);
    bool IsMicrophone(const std::string& name) const;
    void Settle(bool up);
    void Stop();

    DefaultReport m_onDefault;
    SetReport m_onSet;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::mutex m_settleLock;
    std::condition_variable m_settled;
    int m_settleState = 0; // 1 up, -1 failed
    // Loop thread only. Devices listed at connection are known, not new.
    int m_listsPending = 0;
    bool m_haveDefaults = false;
    std::string m_defaultSink;
    std::string m_defaultSource;
    // Devices by index, kind in the key's top bit (1: microphone); monitors
    // of speakers are no microphones and are left out.
    std::map<uint64_t, std::string> m_devices;
};

} // namespace korbo
