/*
 * Follows PulseAudio from a threaded main loop and turns its events into two reports: a changed
 * default device, and a device that came or went. Start connects and sleeps on a condition
 * variable while the loop thread subscribes and asks for the defaults and both device lists.
 * Settle wakes it once those three answers are in, or when the connection fails. The first answers
 * form the baseline, and later events are compared with it. Stop ends the loop thread before it
 * takes the connection apart.
 */
#include "DeviceWatch.h"

#include "EngineLog.h"

#include <chrono>

namespace korbo {

namespace {
constexpr uint64_t kMicrophoneBit = uint64_t(1) << 63;

// Sinks and sources are numbered separately, so sink 5 and source 5 can exist together; the keys
// become 5 and 0x8000000000000005. An index has 32 bits and cannot reach bit 63.
uint64_t KeyOf(bool microphone, uint32_t index)
{
    return (microphone ? kMicrophoneBit : 0) | index;
}

// Building a std::string from null is undefined, and the server may have no default to name; null
// becomes the empty string here.
std::string Text(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}
} // namespace

DeviceWatch::DeviceWatch(DefaultReport onDefault, SetReport onSet)
    : m_onDefault(std::move(onDefault)), m_onSet(std::move(onSet))
{
}

DeviceWatch::~DeviceWatch()
{
    Stop();
}

bool DeviceWatch::Start(int timeoutMs)
{
    m_loop = pa_threaded_mainloop_new();
    if (m_loop == nullptr) {
        return false;
    }
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "korbo device watch");
    if (m_context == nullptr) {
        // Stop copes with a half-built watch, because each of its steps tests its pointer first.
        Stop();
        return false;
    }
    // Set before the connection is begun and before the loop thread runs, so no state change is
    // missed and the main loop's lock is not needed.
    pa_context_set_state_callback(m_context, &DeviceWatch::OnState, this);
    // A user without a sound server gets none started for them.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(m_loop) < 0) {
        KORBO_INFO("DeviceWatch::Start",
                   "no sound server: " + Text(pa_strerror(pa_context_errno(m_context))));
        Stop();
        return false;
    }
    std::unique_lock<std::mutex> guard(m_settleLock);
    // The predicate is tested before sleeping, so an outcome that came before this line is not
    // waited for. After a timeout the state is still 0.
    m_settled.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_settleState != 0; });
    const int state = m_settleState;
    guard.unlock();
    if (state == -1) {
        Stop();
        return false;
    }
    // A slow or stopped server holds no caller longer: its changes are
    // told from when it has answered.
    if (state == 0) {
        KORBO_INFO("DeviceWatch::Start", "the sound server has not answered yet");
    }
    return true;
}

void DeviceWatch::Stop()
{
    if (m_loop != nullptr) {
        // Once the loop stopped, no report runs.
        pa_threaded_mainloop_stop(m_loop);
    }
    // The loop thread has ended, so the context may be used without the main loop's lock. The
    // callbacks go first because pa_context_disconnect itself moves the context to TERMINATED,
    // which would run OnState again.
    if (m_context != nullptr) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    // Freed last, since the context was built on this loop's API.
    if (m_loop != nullptr) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

// The first outcome stands: a connection lost after coming up leaves the state at 1, and a failure
// is not overwritten by a late answer.
void DeviceWatch::Settle(bool up)
{
    {
        std::lock_guard<std::mutex> guard(m_settleLock);
        if (m_settleState != 0) {
            return;
        }
        m_settleState = up ? 1 : -1;
    }
    m_settled.notify_all();
}

void DeviceWatch::OnState(pa_context* context, void* self)
{
    auto* watch = static_cast<DeviceWatch*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        // Events are subscribed to ahead of the list queries, so a device that appears while the
        // lists are being answered is not missed.
        pa_context_set_subscribe_callback(context, &DeviceWatch::OnEvent, watch);
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                                 PA_SUBSCRIPTION_MASK_SOURCE);
        // One for the sinks and one for the sources; the closing call of each list takes one off.
        watch->m_listsPending = 2;
        pa_operation* ops[] = {
            pa_context_subscribe(context, mask, nullptr, nullptr),
            pa_context_get_server_info(context, &DeviceWatch::OnServerInfo, watch),
            pa_context_get_sink_info_list(context, &DeviceWatch::OnSinkInfo, watch),
            pa_context_get_source_info_list(context, &DeviceWatch::OnSourceInfo, watch),
        };
        bool all = true;
        // Dropping the reference does not cancel an operation: the context holds its own until the
        // answer has come.
        for (pa_operation* op : ops) {
            all = all && op != nullptr;
            if (op != nullptr) {
                pa_operation_unref(op);
            }
        }
        if (!all) {
            KORBO_ERROR("DeviceWatch::OnState", "the sound server refused a query");
            // With a query refused the three answers can't be complete, so Start is released now
            // instead of at its timeout.
            watch->Settle(false);
        }
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        bool wasUp = false;
        {
            std::lock_guard<std::mutex> guard(watch->m_settleLock);
            wasUp = watch->m_settleState == 1;
        }
        // For a connection that was up, this log line is the sole effect, as Settle then changes
        // nothing. One that was still starting makes Start return false.
        if (wasUp) {
            KORBO_INFO("DeviceWatch::OnState",
                       "sound server connection ended: " + Text(pa_strerror(pa_context_errno(context))));
        }
        watch->Settle(false);
        break;
    }
    default:
        break;
    }
}

void DeviceWatch::OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self)
{
    auto* watch = static_cast<DeviceWatch*>(self);
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    pa_operation* op = nullptr;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
        op = pa_context_get_server_info(context, &DeviceWatch::OnServerInfo, watch);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
        const bool microphone = facility == PA_SUBSCRIPTION_EVENT_SOURCE;
        if (kind == PA_SUBSCRIPTION_EVENT_NEW) {
            op = microphone
                     ? pa_context_get_source_info_by_index(context, index, &DeviceWatch::OnSourceInfo, watch)
                     : pa_context_get_sink_info_by_index(context, index, &DeviceWatch::OnSinkInfo, watch);
        } else if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            // A removed device can't be queried for its name, so the stored one is told. A
            // speaker's monitor was not stored, and its removal passes silently.
            const auto found = watch->m_devices.find(KeyOf(microphone, index));
            if (found != watch->m_devices.end()) {
                const std::string name = found->second;
                watch->m_devices.erase(found);
                watch->m_onSet(Change::Removed, name);
            }
        }
    }
    if (op != nullptr) {
        pa_operation_unref(op);
    }
}

void DeviceWatch::OnServerInfo(pa_context*, const pa_server_info* info, void* self)
{
    auto* watch = static_cast<DeviceWatch*>(self);
    if (info == nullptr) {
        return;
    }
    const std::string sink = Text(info->default_sink_name);
    const std::string source = Text(info->default_source_name);
    if (!watch->m_haveDefaults) {
        watch->m_haveDefaults = true;
        watch->m_defaultSink = sink;
        watch->m_defaultSource = source;
        // Defaults and lists may finish in either order; whichever comes last settles the start.
        if (watch->m_listsPending == 0) {
            watch->Settle(true);
        }
        return;
    }
    // The server tells every change of its own state; only a new default
    // is a report.
    if (source != watch->m_defaultSource) {
        // Stored even when it is a monitor, so going from microphone A to a monitor and back to A
        // counts as a change and reports A again.
        watch->m_defaultSource = source;
        // A speaker's monitor, the server's default while it has no source
        // of its own, is no microphone.
        if (watch->IsMicrophone(source)) {
            watch->m_onDefault(Default::Microphone, source);
        }
    }
    if (sink != watch->m_defaultSink) {
        watch->m_defaultSink = sink;
        // An empty name means there is no default speaker now; it is remembered but not reported.
        if (!sink.empty()) {
            watch->m_onDefault(Default::Speaker, sink);
        }
    }
}

// Called once per sink, then once with null info and eol set: positive at the end, negative on an
// error. Both count down, so a failed list does not hold Start up. Single-device queries end the
// same way, and the test above zero keeps them from counting.
void DeviceWatch::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self)
{
    auto* watch = static_cast<DeviceWatch*>(self);
    if (info != nullptr) {
        watch->Added(false, info->index, info->name);
    } else if (eol != 0 && watch->m_listsPending > 0 && --watch->m_listsPending == 0 &&
               watch->m_haveDefaults) {
        watch->Settle(true);
    }
}

void DeviceWatch::OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* self)
{
    auto* watch = static_cast<DeviceWatch*>(self);
    if (info != nullptr) {
        // What a speaker plays, offered as a source, is no microphone.
        if (info->monitor_of_sink == PA_INVALID_INDEX) {
            watch->Added(true, info->index, info->name);
        }
    } else if (eol != 0 && watch->m_listsPending > 0 && --watch->m_listsPending == 0 &&
               watch->m_haveDefaults) {
        watch->Settle(true);
    }
}

bool DeviceWatch::IsMicrophone(const std::string& name) const
{
    for (const auto& device : m_devices) {
        if ((device.first & kMicrophoneBit) != 0 && device.second == name) {
            return true;
        }
    }
    return false;
}

void DeviceWatch::Added(bool microphone, uint32_t index, const char* name)
{
    // Looked up before the assignment, which would itself insert the key. A known index just has
    // its name refreshed, without a report.
    const bool known = m_devices.count(KeyOf(microphone, index)) != 0;
    m_devices[KeyOf(microphone, index)] = Text(name);
    // The devices listed at connection are the starting point.
    if (!known && m_listsPending == 0) {
        m_onSet(Change::Added, Text(name));
    }
}

} // namespace korbo
