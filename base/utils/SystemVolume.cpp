/*
 * Follows the default sink's volume and the names of sinks and sources through PulseAudio's
 * asynchronous client API. A threaded main loop runs the callbacks: once the context is ready,
 * StateCallback subscribes to changes and asks for everything once, and later events ask again.
 * Answers land in m_percent and in the name lists, which other threads read without taking the
 * loop's lock. A lost or refused connection leads to Retry, whose timer drops the old context and
 * calls Connect again. A volume of -1 means unknown.
 */
#include "utils/SystemVolume.h"

#include "log/LogManager.h"
#include "utils/LatePulse.h"

namespace {

constexpr pa_subscription_mask_t kEvents = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);

// As the sound server prints a channel's volume in percent.
int PercentOf(const pa_cvolume& volume)
{
    if (volume.channels == 0) {
        return -1;
    }
    // Each channel is rounded to a whole percent before averaging, and the average is rounded
    // again: channels at 50 and 51 give (101 + 1) / 2 = 51. The 64-bit product keeps a strongly
    // amplified channel from overflowing, and anything above 100 is reported as 100.
    quint64 sum = 0;
    for (unsigned i = 0; i < volume.channels; ++i) {
        sum += (quint64(volume.values[i]) * 100 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    }
    const quint64 count = volume.channels;
    return int(qMin<quint64>(100, (sum + count / 2) / count));
}

} // namespace

SystemVolume* SystemVolume::Instance()
{
    // Left running to the process's end: its loop thread holds nothing that
    // needs an orderly close, and the exit does not wait on it.
    static SystemVolume* const instance = new SystemVolume();
    return instance;
}

SystemVolume::SystemVolume(int retryMs) : m_retryMs(retryMs)
{
    m_loop = pa_threaded_mainloop_new();
    if (m_loop == nullptr) {
        QZ_LOG(LogLevel::Error, QStringLiteral("no sound server loop: the system volume stays unknown"));
        return;
    }
    // Connect expects the loop's lock; the loop thread starts only afterwards, so no callback runs
    // before the context is set up.
    pa_threaded_mainloop_lock(m_loop);
    Connect();
    pa_threaded_mainloop_unlock(m_loop);
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("sound server loop did not start: the system volume stays unknown"));
    }
}

SystemVolume::~SystemVolume()
{
    if (m_loop == nullptr) {
        return;
    }
    // Must come first and without the loop's lock held: it joins the loop thread, and only then
    // can the members below be touched without locking.
    pa_threaded_mainloop_stop(m_loop);
    if (m_retry != nullptr) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_retry);
    }
    if (m_context != nullptr) {
        // Callbacks go before the disconnect, which would otherwise report the terminated state
        // and make StateCallback arm a new retry on an object being destroyed.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_free(m_loop);
}

// Loop locked.
void SystemVolume::Connect()
{
    // A list asked of the last connection never ends.
    m_pendingLists = 0;
    // The context copies what it needs from the list, so it is freed right after the call, whether
    // or not a context was made.
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "tavlo system volume");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), nullptr, properties);
    pa_proplist_free(properties);
    if (m_context == nullptr) {
        Retry();
        return;
    }
    pa_context_set_state_callback(m_context, &SystemVolume::StateCallback, this);
    // No server is started on our behalf; when none runs, the attempt fails and is repeated after
    // m_retryMs.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Retry();
    }
}

// Loop locked; the context is let go here rather than in its own callback.
void SystemVolume::Retry()
{
    // The volume turns unknown at once, while the name lists keep their last contents until a new
    // connection has answered.
    m_percent.store(-1);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(m_retryMs) * PA_USEC_PER_MSEC);
    // Captures nothing, so that it converts to the C callback type; the object arrives through
    // data instead.
    const auto again = [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data) {
        auto* self = static_cast<SystemVolume*>(data);
        api->time_free(event);
        // Cleared before Connect, which may fail at once and call Retry again: with the old
        // pointer still set, no new timer would be made and the retries would end.
        self->m_retry = nullptr;
        if (self->m_context != nullptr) {
            pa_context_set_state_callback(self->m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(self->m_context, nullptr, nullptr);
            pa_context_disconnect(self->m_context);
            pa_context_unref(self->m_context);
            self->m_context = nullptr;
        }
        self->Connect();
    };
    // One failed connection can be reported twice, by the state callback and by
    // pa_context_connect's result; only the first report arms the timer.
    if (m_retry == nullptr) {
        m_retry = api->time_new(api, &when, again, this);
    }
}

void SystemVolume::StateCallback(pa_context* context, void* data)
{
    auto* self = static_cast<SystemVolume*>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        pa_context_set_subscribe_callback(
            context,
            [](pa_context*, pa_subscription_event_type_t event, uint32_t, void* data) {
                auto* self = static_cast<SystemVolume*>(data);
                const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
                const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
                // A source event cannot change the default sink's volume. A server event can,
                // since another sink may have become the default.
                if (facility != PA_SUBSCRIPTION_EVENT_SOURCE) {
                    self->Query();
                }
                // The names change only when a sink or source comes or goes, so a mere volume
                // change does not fetch the lists again.
                if (facility != PA_SUBSCRIPTION_EVENT_SERVER && type != PA_SUBSCRIPTION_EVENT_CHANGE) {
                    self->QueryNames();
                }
            },
            self);
        // Subscribed before the first queries, so a change made just after their answers still
        // arrives as an event. The unref gives up only our handle; the request goes on.
        if (pa_operation* subscribe = pa_context_subscribe(context, kEvents, nullptr, nullptr)) {
            pa_operation_unref(subscribe);
        }
        self->Query();
        self->QueryNames();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        self->Retry();
        break;
    default:
        break;
    }
}

void SystemVolume::Answer(int percent)
{
    // Stored before the count goes up: whoever sees a new count reads this percent or a later one.
    m_percent.store(percent);
    m_answers.fetch_add(1);
}

// Loop locked: the default sink's name, then its volume.
void SystemVolume::Query()
{
    const auto serverInfo = [](pa_context* context, const pa_server_info* info, void* data) {
        auto* self = static_cast<SystemVolume*>(data);
        if (info == nullptr || info->default_sink_name == nullptr) {
            self->Answer(-1);
            return;
        }
        // eol is 0 for an entry, positive at the end of the list and negative on failure. The
        // positive end is ignored because the entry has already answered.
        const auto sinkInfo = [](pa_context*, const pa_sink_info* sink, int eol, void* data) {
            if (eol == 0 && sink != nullptr) {
                static_cast<SystemVolume*>(data)->Answer(PercentOf(sink->volume));
            } else if (eol < 0) {
                // The default sink went meanwhile.
                static_cast<SystemVolume*>(data)->Answer(-1);
            }
        };
        if (pa_operation* op =
                pa_context_get_sink_info_by_name(context, info->default_sink_name, sinkInfo, data)) {
            pa_operation_unref(op);
        }
    };
    if (pa_operation* op = pa_context_get_server_info(m_context, serverInfo, this)) {
        pa_operation_unref(op);
    }
}

QStringList SystemVolume::SinkNames() const
{
    std::lock_guard<std::mutex> lock(m_namesLock);
    return m_sinks;
}

QStringList SystemVolume::SourceNames() const
{
    std::lock_guard<std::mutex> lock(m_namesLock);
    return m_sources;
}

// Loop locked: both lists, kept once both have ended (a query asked while
// one runs is answered by the next round).
void SystemVolume::QueryNames()
{
    if (m_pendingLists > 0) {
        return;
    }
    m_pendingSinks.clear();
    m_pendingSources.clear();
    const auto sinkItem = [](pa_context*, const pa_sink_info* sink, int eol, void* data) {
        auto* self = static_cast<SystemVolume*>(data);
        if (eol == 0 && sink != nullptr && sink->name != nullptr) {
            self->m_pendingSinks << QString::fromUtf8(sink->name);
        } else if (eol != 0) {
            self->NameListEnded();
        }
    };
    const auto sourceItem = [](pa_context*, const pa_source_info* source, int eol, void* data) {
        auto* self = static_cast<SystemVolume*>(data);
        if (eol == 0 && source != nullptr && source->name != nullptr) {
            self->m_pendingSources << QString::fromUtf8(source->name);
        } else if (eol != 0) {
            self->NameListEnded();
        }
    };
    if (pa_operation* op = pa_context_get_sink_info_list(m_context, sinkItem, this)) {
        // Counting after the request is sound because the held loop lock keeps its callback from
        // running in between.
        ++m_pendingLists;
        pa_operation_unref(op);
    }
    if (pa_operation* op = pa_context_get_source_info_list(m_context, sourceItem, this)) {
        ++m_pendingLists;
        pa_operation_unref(op);
    }
}

// Loop locked.
void SystemVolume::NameListEnded()
{
    // With two lists under way the first end takes the count from 2 to 1 and returns; the second
    // reaches 0 and publishes both. Until then readers get the previous names.
    if (--m_pendingLists > 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_namesLock);
        m_sinks = m_pendingSinks;
        m_sources = m_pendingSources;
    }
    m_nameAnswers.fetch_add(1);
}
