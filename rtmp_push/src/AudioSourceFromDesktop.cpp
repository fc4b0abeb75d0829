/*
 * Records what the desktop plays by reading the monitor of PulseAudio's default sink, and passes
 * it on as frames, resampled when a resampler is set. start tries to connect at once; when that
 * fails, the stream is lost or the default sink changes, a worker thread makes the next attempt.
 * PulseAudio's loop thread runs the callbacks. m_mutex guards the worker's flags and m_conn_mutex
 * the connection. m_mutex must be free when the connection is torn down, because Teardown waits
 * for the loop thread, which may itself be waiting for m_mutex.
 */
#include "AudioSourceFromDesktop.h"

#include "Common.h"
#include "PcmDump.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <cstring>
#include <pthread.h>
#include <pulse/pulseaudio.h>

namespace {

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString Utf8(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

// Holds copies, as PulseAudio's own struct is valid only inside its callback.
struct SinkFacts
{
    bool found = false;
    std::string description;
    std::string monitor;
    uint32_t rate = 0;
    uint8_t channels = 0;
};

struct Waiter
{
    pa_threaded_mainloop* loop = nullptr;
    std::string text;
    SinkFacts sink;
};

bool ContextUsable(pa_context* context)
{
    return PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
}

// Runs one operation to its end with the main loop locked.
void Finish(pa_threaded_mainloop* loop, pa_context* context, pa_operation* op)
{
    if (!op)
        return;
    // The wait gives up the loop's lock so that the callback can run, and it wakes on any signal,
    // hence the repeated check. A context that fails midway ends the loop, since no answer would
    // come.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && ContextUsable(context))
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(op);
}

} // namespace

AudioSourceFromDesktop::AudioSourceFromDesktop()
{
    m_dump_file = rtmp::OpenPcmDump(QStringLiteral("desktop_voice.pcm"));
    m_worker = std::thread([this] { workerLoop(); });
}

AudioSourceFromDesktop::~AudioSourceFromDesktop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    // The worker may be restarting: it ends before the last stop.
    if (m_worker.joinable())
        m_worker.join();
    stop();
    // Closed only after stop: until the loop thread has ended, onStreamData may still write to it.
    if (m_dump_file)
        std::fclose(m_dump_file);
}

// Returns true even when there is no device yet, because the worker goes on trying. Callers cannot
// take true as proof that sound is flowing.
bool AudioSourceFromDesktop::start()
{
    m_want_running = true;
    if (TryInitialize())
        return true;
    QZ_LOG_FN(QStringLiteral("AudioSourceFromDesktop::start"), LogLevel::Plain,
              QStringLiteral("AudioSourceFromDesktop::start] Device '%1' not found.  Waiting for device")
                  .arg(QString()));
    requestRetry(false);
    return true;
}

// m_want_running falls before m_conn_mutex is taken: an attempt already running finishes and is
// torn down here, and a later one sees the flag in TryInitialize and gives up. This must not be
// called from the frame callback, which runs on the loop thread that Teardown waits for.
bool AudioSourceFromDesktop::stop()
{
    m_want_running = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_retrying = false;
        m_teardown_pending = false;
        m_restart_pending = false;
    }
    m_cv.notify_all();
    std::lock_guard<std::mutex> lock(m_conn_mutex);
    if (m_active)
        QZ_LOG_FN(QStringLiteral("AudioSourceFromDesktop::stop"), LogLevel::Plain,
                  QStringLiteral("WASAPI: Device '%1' Terminated").arg(Utf8(m_device_name)));
    Teardown();
    return true;
}

void AudioSourceFromDesktop::requestRetry(bool teardownFirst)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_retrying = true;
        // Or-ed, so a plain retry cannot cancel a teardown that is still waiting.
        m_teardown_pending = m_teardown_pending || teardownFirst;
    }
    m_cv.notify_all();
}

void AudioSourceFromDesktop::workerLoop()
{
    pthread_setname_np(pthread_self(), "desktop-reconn");
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        if (m_restart_pending) {
            m_restart_pending = false;
            lock.unlock();
            // Capture again at the new default sink, unless the source was
            // stopped meanwhile: a restart never starts what the user stopped.
            const bool ok = TryInitialize();
            lock.lock();
            if (!ok && m_want_running)
                m_retrying = true;
            continue;
        }
        if (m_teardown_pending) {
            m_teardown_pending = false;
            lock.unlock();
            {
                std::lock_guard<std::mutex> conn(m_conn_mutex);
                m_active = false;
                Teardown();
            }
            lock.lock();
            continue;
        }
        if (!m_retrying) {
            m_cv.wait(lock);
            continue;
        }
        // One attempt every kRetryMs until it works or the source stops.
        const bool interrupted = m_cv.wait_for(lock, std::chrono::milliseconds(kRetryMs), [this] {
            return m_quit || !m_retrying || m_restart_pending || m_teardown_pending;
        });
        if (interrupted)
            continue;
        lock.unlock();
        const bool ok = m_want_running && TryInitialize();
        lock.lock();
        if (ok || !m_want_running)
            m_retrying = false;
    }
}

// Initialize can end in three ways: with an error text, with no text and m_active set, or with no
// text and m_active clear when there is no usable sink. Only the second keeps the connection; the
// others tear it down and return false, so that a retry can follow.
bool AudioSourceFromDesktop::TryInitialize()
{
    std::lock_guard<std::mutex> lock(m_conn_mutex);
    if (!m_want_running)
        return false;
    Teardown();
    const std::string error = Initialize();
    if (!error.empty()) {
        // Logs only the first error in a row, as the worker would repeat it at every attempt. A
        // successful capture clears the flag.
        if (!m_init_failed_before)
            QZ_LOG_FN(QStringLiteral("AudioSourceFromDesktop::TryInitialize"), LogLevel::Plain,
                      QStringLiteral("[AudioSourceFromDesktop::TryInitialize] error: %1").arg(Utf8(error)));
        m_init_failed_before = true;
        Teardown();
        return false;
    }
    m_init_failed_before = !m_active;
    if (!m_active)
        Teardown();
    return m_active;
}

std::string AudioSourceFromDesktop::Initialize()
{
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop)
        return "Failed to create the sound server main loop";
    pa_threaded_mainloop_set_name(m_mainloop, "desktop-capture");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Tavlo desktop audio");
    if (!m_context)
        return "Failed to create the sound server context";
    // During setup m_active is false, so a failure is only signalled and the wait loops below
    // report it. Once capture runs, the same state counts as a lost stream.
    pa_context_set_state_callback(
        m_context,
        [](pa_context* context, void* self) {
            auto* source = static_cast<AudioSourceFromDesktop*>(self);
            if (pa_context_get_state(context) == PA_CONTEXT_FAILED && source->m_active)
                source->onStreamLost();
            pa_threaded_mainloop_signal(source->m_mainloop, 0);
        },
        this);
    if (pa_threaded_mainloop_start(m_mainloop) < 0)
        return "Failed to start the sound server main loop";
    pa_threaded_mainloop_lock(m_mainloop);
    // Releases the loop's lock on each return from here on. TryInitialize may call Teardown next,
    // and stopping the loop with the lock still held would deadlock.
    struct Unlock
    {
        pa_threaded_mainloop* loop;
        ~Unlock() { pa_threaded_mainloop_unlock(loop); }
    } unlock{m_mainloop};

    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::string("Failed to connect to the sound server: ") +
               pa_strerror(pa_context_errno(m_context));
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return std::string("Failed to connect to the sound server: ") +
                   pa_strerror(pa_context_errno(m_context));
        pa_threaded_mainloop_wait(m_mainloop);
    }

    Waiter waiter;
    waiter.loop = m_mainloop;
    Finish(m_mainloop, m_context,
           pa_context_get_server_info(
               m_context,
               [](pa_context*, const pa_server_info* info, void* data) {
                   auto* w = static_cast<Waiter*>(data);
                   if (info && info->default_sink_name)
                       w->text = info->default_sink_name;
                   pa_threaded_mainloop_signal(w->loop, 0);
               },
               &waiter));
    // No default sink: nothing to capture yet, and no error.
    if (waiter.text.empty())
        return {};
    // Stored before the subscription, so that SetDefaultDevice compares notices with the sink this
    // connection records.
    m_default_device_id = waiter.text;
    Finish(m_mainloop, m_context,
           pa_context_get_sink_info_by_name(
               m_context, waiter.text.c_str(),
               [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                   auto* w = static_cast<Waiter*>(data);
                   // PulseAudio calls once more at the end of the list, with eol set and no sink;
                   // that call must leave the facts alone.
                   if (info && !eol) {
                       w->sink.found = true;
                       w->sink.description = info->description ? info->description : "";
                       w->sink.monitor = info->monitor_source_name ? info->monitor_source_name : "";
                       w->sink.rate = info->sample_spec.rate;
                       w->sink.channels = info->sample_spec.channels;
                   }
                   pa_threaded_mainloop_signal(w->loop, 0);
               },
               &waiter));
    if (!waiter.sink.found || waiter.sink.monitor.empty() || waiter.sink.rate == 0)
        return {};
    m_device_name = waiter.sink.description;
    m_device_rate_text = std::to_string(waiter.sink.rate);

    // New default sinks come from the server's change notices.
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context* context, pa_subscription_event_type_t type, uint32_t, void* self) {
            if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER)
                return;
            // A server event does not name the new sink, so the name is queried. This already runs
            // on the loop thread, where Finish cannot wait, so the answer comes in a second
            // callback. Dropping the reference below does not cancel the query.
            pa_operation* op = pa_context_get_server_info(
                context,
                [](pa_context*, const pa_server_info* info, void* me) {
                    if (info && info->default_sink_name)
                        static_cast<AudioSourceFromDesktop*>(me)->SetDefaultDevice(info->default_sink_name);
                },
                self);
            if (op)
                pa_operation_unref(op);
        },
        this);
    Finish(m_mainloop, m_context,
           pa_context_subscribe(
               m_context, PA_SUBSCRIPTION_MASK_SERVER,
               [](pa_context*, int, void* loop) {
                   pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
               },
               m_mainloop));

    // The server folds more channels into two.
    m_channels = waiter.sink.channels >= 2 ? 2 : 1;
    m_sample_rate = int(waiter.sink.rate);
    // Done before the stream is connected, since onStreamData uses the resampler from the first
    // delivery.
    reinitResample(m_channels, SampleFloat, m_sample_rate);

    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = waiter.sink.rate;
    spec.channels = uint8_t(m_channels);
    m_stream = pa_stream_new(m_context, "desktop audio", &spec, nullptr);
    if (!m_stream)
        return "Failed to activate client context";
    pa_stream_set_state_callback(
        m_stream,
        [](pa_stream* stream, void* self) {
            auto* source = static_cast<AudioSourceFromDesktop*>(self);
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && source->m_active)
                source->onStreamLost();
            pa_threaded_mainloop_signal(source->m_mainloop, 0);
        },
        this);
    pa_stream_set_read_callback(
        m_stream,
        [](pa_stream*, size_t, void* self) { static_cast<AudioSourceFromDesktop*>(self)->onStreamData(); },
        this);
    pa_buffer_attr attr;
    // 0xff in every byte gives uint32_t(-1), PulseAudio's value for leaving a field to the server.
    // Only fragsize is chosen: at 48000 Hz in stereo, 10000 microseconds are 480 frames of 8
    // bytes, or 3840 bytes.
    std::memset(&attr, 0xff, sizeof(attr));
    // About 10 ms a delivery.
    attr.fragsize = uint32_t(pa_usec_to_bytes(10000, &spec));
    // A sink that goes away ends the stream instead of moving it elsewhere.
    const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(m_stream, waiter.sink.monitor.c_str(), &attr, flags) < 0)
        return "Failed to get initialize audio client";
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            return "Failed to get initialize audio client";
        pa_threaded_mainloop_wait(m_mainloop);
    }
    // Set while the loop's lock is held. State callbacks run under that lock, so a failure just
    // after the READY check is handled once the lock is released, finds m_active true and goes to
    // onStreamLost.
    m_active = true;
    QZ_LOG_FN(QStringLiteral("AudioSourceFromDesktop::InitCapture"), LogLevel::Info,
              QStringLiteral("wasapi device '%1' %2 HZ initialized.")
                  .arg(Utf8(m_device_name), Utf8(m_device_rate_text)));
    return {};
}

// Needs m_conn_mutex held, and must run off the loop thread and without the loop's lock. Once the
// loop has stopped, its thread is gone and the rest needs no locking. The stream goes before its
// context, and the context before the loop that serves it. The null checks allow a half-built
// connection or a repeated call.
void AudioSourceFromDesktop::Teardown()
{
    m_active = false;
    if (m_mainloop)
        pa_threaded_mainloop_stop(m_mainloop);
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_mainloop) {
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
    }
}

void AudioSourceFromDesktop::reinitResample(int channels, int format, int rate)
{
    if (!m_resampler) {
        QZ_LOG_FN(QStringLiteral("AudioSourceFromDesktop::reinitResample"), LogLevel::Error,
                  QStringLiteral("not set dst resample engine."));
        return;
    }
    // A fresh object each time, since the resampler keeps the pointer and writes later format
    // changes into it. The target is handed back unchanged.
    auto source = std::make_shared<SAudioResampleInfo>();
    source->channels = channels;
    source->sample_format = format;
    source->sample_rate = rate;
    if (!m_resampler->init(source, m_resampler->getDstResampleInfo())) {
        QZ_LOG_FN(QStringLiteral("AudioSourceFromDesktop::reinitResample"), LogLevel::Error,
                  QStringLiteral("dst resample init error."));
        m_resampler.reset();
    }
}

void AudioSourceFromDesktop::onStreamData()
{
    if (!m_stream)
        return;
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(m_stream) > 0) {
        // Zero bytes mean the buffer is empty, and pa_stream_drop must not be called then. A hole
        // has a length but no data, and has to be dropped to get past it.
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (data null) carries no samples.
        const size_t frameBytes = size_t(m_channels) * sizeof(float);
        if (data && frameBytes > 0 && bytes >= frameBytes) {
            const size_t frames = bytes / frameBytes;
            const size_t used = frames * frameBytes;
            if (m_dump_file) {
                std::fwrite(data, 1, used, m_dump_file);
                std::fflush(m_dump_file);
            }
            // PulseAudio's memory is valid only until pa_stream_drop, while a receiver may keep
            // the frame. The deleter below frees the copy together with the record, when the last
            // holder lets go.
            auto* copy = new uint8_t[used];
            std::memcpy(copy, data, used);
            auto* record = new SAudioFrame;
            record->frame_context = std::make_shared<SFrameContext>();
            record->frame_context->frame = av_frame_alloc();
            std::shared_ptr<SAudioFrame> frame(record, [copy](SAudioFrame* r) {
                if (r->frame_context)
                    av_frame_free(&r->frame_context->frame);
                delete[] copy;
                delete r;
            });
            frame->channels = m_channels;
            frame->sample_format = SampleFloat;
            frame->bytes_per_sample = 4;
            frame->sample_rate = m_sample_rate;
            frame->nb_samples = int32_t(frames);
            // Interleaved samples need only plane 0. The record's AVFrame is left without samples
            // here; the frame that the resampler returns carries them in both places.
            frame->data[0] = copy;
            if (m_resampler) {
                frame = m_resampler->resample(frame);
                if (!frame)
                    QZ_LOG_FN(QStringLiteral("AudioSourceFromDesktop::ProcessCaptureData"), LogLevel::Error,
                              QStringLiteral("resample frame return nullptr."));
            }
            if (frame && m_frame_callback)
                m_frame_callback(frame);
        }
        pa_stream_drop(m_stream);
    }
}

void AudioSourceFromDesktop::onStreamLost()
{
    // The context and stream callbacks can both report one loss; the exchange lets only the first
    // through.
    if (!m_active.exchange(false))
        return;
    QZ_LOG_FN(QStringLiteral("AudioSourceFromDesktop::CaptureThread"), LogLevel::Plain,
              QStringLiteral("Device '%1' invalidated.  Retrying").arg(Utf8(m_device_name)));
    // The connection is torn down off its own thread.
    requestRetry(true);
}

void AudioSourceFromDesktop::SetDefaultDevice(const std::string& sinkName)
{
    if (sinkName == m_default_device_id)
        return;
    QZ_LOG_FN(QStringLiteral("AudioSourceFromDesktop::SetDefaultDevice"), LogLevel::Plain,
              QStringLiteral("WASAPI: Default %1 device changed").arg("output"));
    // A change that follows an accepted one within kDefaultChangeGapNs is ignored; 0 means none
    // has been accepted yet.
    const int64_t now = NowNs();
    const int64_t last = m_last_default_change_ns;
    if (last != 0 && now - last < kDefaultChangeGapNs)
        return;
    m_last_default_change_ns = now;
    ++m_restarts;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The name is not passed on, because the restart asks the server for the default sink
        // again. The worker does it, as this runs on the loop thread, which cannot stop itself.
        m_restart_pending = true;
    }
    m_cv.notify_all();
}
