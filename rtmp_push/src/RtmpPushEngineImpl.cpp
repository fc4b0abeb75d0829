/*
 * Runs one live push: generators deliver audio and video frames, the engine stamps them and passes
 * them to the encoders, and the encoders' packets are fanned out to the outputs. start() brings up
 * encoders, generators and outputs in that order and then a monitor, whose ping or TCP results
 * drive the rebuild of a lost connection. Generator, encoder, output and monitor callbacks meet in
 * atomic flags, while the output list has its own mutex and is copied before its outputs are
 * called. stopAll() first makes the callbacks inert and ends the monitor, then stops the
 * components. The engine must be owned by a shared_ptr, because the outputs reach it through a
 * weak one.
 */
#include "RtmpPushEngineImpl.h"

#include "Common.h"
#include "TcpConnectProbe.h"
#include "VideoGeneratorImpl.h"
#include "ascii/AsciiCase.h"
#include "log/LogManager.h"
#include "ping/INetPingTool.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// A steady clock does not jump when the system time is set, so frame times cannot run backwards.
// Its zero point is arbitrary: only differences between two readings mean something.
int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::shared_ptr<IRtmpPushEngine> IRtmpPushEngine::create(IRtmpPushEngineObserver* observer)
{
    // Shared ownership is needed here: without it weak_from_this() in startMediaOutput is empty
    // and the outputs' disconnect reports would be dropped.
    return std::make_shared<RtmpPushEngineImpl>(observer);
}

void CreateRtmpPushEngine(IRtmpPushEngineObserver* observer, std::shared_ptr<IRtmpPushEngine>* out)
{
    if (out != nullptr) {
        *out = IRtmpPushEngine::create(observer);
    }
}

// Empty Makers functions get their defaults in the constructor this one delegates to, and
// default_components is true, so a complete engine results.
RtmpPushEngineImpl::RtmpPushEngineImpl(IRtmpPushEngineObserver* observer)
    : RtmpPushEngineImpl(observer, Makers())
{
}

// The observer is a plain pointer and is not owned. It has to outlive the engine, since even the
// destructor can report the stopped state through stop().
RtmpPushEngineImpl::RtmpPushEngineImpl(IRtmpPushEngineObserver* observer, Makers makers)
    : m_observer(observer), m_makers(std::move(makers))
{
    // Calling an empty std::function throws, so each maker left unset is filled in before anything
    // can use it.
    if (!m_makers.clock_ns)
        m_makers.clock_ns = SteadyNs;
    if (!m_makers.ping)
        m_makers.ping = [] { return INetPingTool::create(); };
    if (!m_makers.probe)
        m_makers.probe = [](uint16_t port) { return std::make_shared<TcpConnectProbe>(port); };
    avformat_network_init();
    // Log level and callback are global to FFmpeg, not kept per engine: a second engine sets the
    // same ones again.
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(&RtmpPushEngineImpl::ffmpeg_log_callback);
    // Without default components the caller supplies them. Until an audio encoder is set, for
    // example, start() fails with code 4.
    if (!m_makers.default_components)
        return;
    setVideoGenerator(std::make_shared<VideoGeneratorImpl>());
    setVideoEncoder(IVideoEncoder::create());
    setAudioGenerator(IAudioGenerator::create());
    setAudioEncoder(IAudioEncoder::create());
    // Its disconnect and reconnect handlers are installed at every start.
    addMediaOutput(IRTMPMediaOutput::create());
}

RtmpPushEngineImpl::~RtmpPushEngineImpl()
{
    // The handlers on the components point here: nothing may run past us.
    if (m_started)
        stop();
    {
        // A packet callback takes the same mutex through copyMediaOutputs(). The inner scope
        // releases it before the video components are let go below.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_media_outputs.clear();
    }
    m_video_generator.reset();
    m_video_encoder.reset();
}

int64_t RtmpPushEngineImpl::nowNs() const
{
    // Frame stamps and retry spacing both read this clock, so a replaced clock_ns drives the two
    // together.
    return m_makers.clock_ns();
}

int32_t RtmpPushEngineImpl::init()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("rtmp media engine init."));
    return 0;
}

void RtmpPushEngineImpl::setAudioGenerator(std::shared_ptr<IAudioGenerator> generator)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will set audio generator."));
    // A null generator is accepted here, unlike in setVideoGenerator, and makes the next start()
    // fail with code 3.
    m_audio_generator = std::move(generator);
}

void RtmpPushEngineImpl::setVideoGenerator(std::shared_ptr<IVideoGenerator> generator)
{
    // Null keeps the present generator instead of clearing it.
    if (!generator) {
        QZ_LOG(LogLevel::Info, QStringLiteral("video generator is nullptr."));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("will set video generator."));
    m_video_generator = std::move(generator);
}

void RtmpPushEngineImpl::setAudioEncoder(std::shared_ptr<IAudioEncoder> encoder)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will set audio encode."));
    // Null is stored as it is and makes the next start() fail with code 4.
    m_audio_encoder = std::move(encoder);
}

void RtmpPushEngineImpl::setVideoEncoder(std::shared_ptr<IVideoEncoder> encoder)
{
    if (!encoder) {
        QZ_LOG(LogLevel::Info, QStringLiteral("video encode is nullptr."));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("will set video encode."));
    m_video_encoder = std::move(encoder);
}

void RtmpPushEngineImpl::addMediaOutput(std::shared_ptr<IRTMPMediaOutput> output)
{
    if (!output)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // An output added during a push gets packets from the next one on, but its init, handlers and
    // startOutput come with the next start().
    m_media_outputs.push_back(std::move(output));
}

bool RtmpPushEngineImpl::removeMediaOutput(std::shared_ptr<IRTMPMediaOutput> output)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_media_outputs.begin(); it != m_media_outputs.end(); ++it) {
        // Outputs are matched by address and the first match alone is erased, so one that was
        // added twice stays in the list once.
        if (it->get() == output.get()) {
            m_media_outputs.erase(it);
            break;
        }
    }
    // The result is true even when the output was not in the list.
    return true;
}

std::list<std::shared_ptr<IRTMPMediaOutput>> RtmpPushEngineImpl::copyMediaOutputs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copied pointers keep each output alive for the caller, even if it is removed meanwhile,
    // and let slow output calls run without the lock.
    return m_media_outputs;
}

// Returns 0 on success, 1 without parameters, 2 or 3 for the video or audio generator, 4 or 5 for
// the audio or video encoder, 7 without outputs and 8 when cancelled. An unreachable server is no
// error: the push then runs in the connecting state.
int32_t RtmpPushEngineImpl::start(std::shared_ptr<SMEStartParam> param)
{
    const char* fn = "RtmpPushEngineImpl::start";
    if (!param) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("start param is nullptr."));
        return 1;
    }
    // A cancel() that came before start() still counts. Only stop() lowers the flag, so the caller
    // has to call it before the next push.
    if (m_cancelled) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("start refused: the push was cancelled."));
        return 8;
    }
    // A second room source registered before the old one is released would
    // be cleared from the bridge by the old one's stop.
    if (m_started)
        stop();
    // The parameters are shared, not copied. The start steps, the monitor and
    // setCaptureSystemAudio read them from this member.
    m_start_param = param;
    // Taken before either generator runs, so that audio and video times count from the same zero
    // and are not negative.
    m_start_time = nowNs();
    m_started = true;
    // Cleared before the outputs open: clearing it later would erase a loss that an output reports
    // while it is connecting.
    m_disconnected = false;
    m_next_reset_ns = 0;
    m_reset_spacing_ms = 0;
    bool opened = true;
    int32_t code = 0;
    // The first step that fails decides the code and the later ones are skipped. The encoders come
    // first because a generator may deliver frames as soon as it starts. Cancellation is checked
    // last, after the outputs' connects, which can take long.
    if (!startAudioEncoder()) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("audio encode start audio encoder."));
        code = 4;
    } else if (!startVideoEncoder()) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("video encoder start false."));
        code = 5;
    } else if (!startVideoGenerator()) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("video generator start false."));
        code = 2;
    } else if (!startAudioGenerator()) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("audio generator start false."));
        code = 3;
    } else if (!startMediaOutput(&opened)) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("media output is nullptr."));
        code = 7;
    } else if (m_cancelled) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("start cancelled while connecting."));
        code = 8;
    }
    // stopAll() is used instead of stop() because it leaves m_cancelled raised: a cancelled push
    // stays refused until the caller has called stop().
    if (code != 0) {
        // Nothing of a failed push keeps running.
        stopAll(false);
        return code;
    }
    // Matches these letters anywhere in the URL, case-sensitively. Such a push gets no network
    // monitor: one reset pass runs here, and a successful reconnect in it moves the state on to
    // publishing.
    if (param->url.find("mp4") != std::string::npos) {
        setPushState(PushConnecting);
        dealOutputReset();
        return 0;
    }
    // A server that cannot be reached at the start is retried as one lost
    // later is: the monitor rebuilds a disconnected push.
    if (!opened)
        m_disconnected = true;
    // Reads the flag instead of opened, since an output may have reported a loss by itself. The
    // state is set before the monitor starts, or a quick rebuild's publishing could be overwritten
    // by this connecting.
    setPushState(m_disconnected ? PushConnecting : PushPublishing);
    startNetworkMonitor();
    return 0;
}

void RtmpPushEngineImpl::setPushState(EPushState state)
{
    // One change at a time, so the observer hears them in their order.
    std::lock_guard<std::mutex> lock(m_state_mutex);
    // exchange() hands back the previous state, so a repeated one is neither logged nor reported.
    // A start that fails before leaving the stopped state therefore tells the observer nothing.
    if (m_push_state.exchange(state) == state)
        return;
    // Indexed by the state's value, with an empty entry for 0. A new state needs a name here, or
    // the lookup reads past the end.
    static const char* const kNames[] = {"", "stopped", "connecting", "publishing"};
    QZ_LOG(LogLevel::Info, QStringLiteral("push state: %1").arg(QLatin1String(kNames[state])));
    // The observer is called with m_state_mutex held, and that mutex is not recursive: the handler
    // must not change the state again on this thread, as a call to stop() would.
    if (m_observer != nullptr)
        m_observer->onPushStateChanged(state);
}

bool RtmpPushEngineImpl::startAudioEncoder()
{
    if (!m_audio_encoder) {
        QZ_LOG(LogLevel::Info, QStringLiteral("error: audio encoder is nullptr."));
        return false;
    }
    auto param = std::make_shared<SAudioEncodeParam>();
    param->sample_rate = m_start_param->sample_rate;
    param->channels = m_start_param->channels;
    param->sample_format = m_start_param->sample_format;
    // The audio bitrate is fixed here, while rate, channels and sample format follow the start
    // parameters.
    param->audio_bitrate = 96;
    m_audio_encoder->init(param);
    // The list is copied for each packet, so additions and removals take effect with the next one.
    // The outputs share one packet object: a change made by one would be seen by the others.
    m_audio_encoder->setEncodeCallback([this](std::shared_ptr<SEncodePacket> packet) {
        for (const auto& output : copyMediaOutputs())
            output->receiveAudioPacket(packet);
    });
    // stopAll() switches this off again. The video encoder has no such switch and is held back by
    // m_running in onVideoFrame.
    m_audio_encoder->setRunning(true);
    return true;
}

bool RtmpPushEngineImpl::startVideoEncoder()
{
    if (!m_video_encoder || !m_start_param) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Error: video encoder or start param is nullptr."));
        return false;
    }
    auto param = std::make_shared<SVideoEncodeParam>();
    param->use_hardware_encoder = false;
    param->width = m_start_param->width;
    param->height = m_start_param->height;
    param->fps = m_start_param->fps;
    param->video_bitrate = m_start_param->video_bitrate;
    param->gop_seconds = m_start_param->gop_seconds;
    m_video_encoder->init(param);
    m_video_encoder->setEncodeCallback([this](std::shared_ptr<SEncodePacket> packet) {
        for (const auto& output : copyMediaOutputs())
            output->receiveVideoPacket(packet);
    });
    return true;
}

bool RtmpPushEngineImpl::startVideoGenerator()
{
    if (!m_video_generator)
        return false;
    m_video_generator->setFpsAndResolution(m_start_param->fps, m_start_param->width, m_start_param->height);
    m_video_generator->setFrameCallback([this](std::shared_ptr<SVideoFrame> frame) { onVideoFrame(frame); });
    // Raised before the generator starts, because onVideoFrame drops whatever arrives while it is
    // false.
    m_running = true;
    m_video_generator->start();
    return true;
}

bool RtmpPushEngineImpl::startAudioGenerator()
{
    if (!m_audio_generator)
        return false;
    auto resampler = IAudioResampler::create();
    // The room sound is taken as mono, 44100 Hz, 16-bit and converted to the format of the push.
    // setCaptureSystemAudio describes the desktop sound in the same way.
    auto source = std::make_shared<SAudioResampleInfo>();
    source->channels = 1;
    source->sample_rate = 44100;
    source->sample_format = SampleS16;
    auto target = std::make_shared<SAudioResampleInfo>();
    target->channels = m_start_param->channels;
    target->sample_rate = m_start_param->sample_rate;
    target->sample_format = m_start_param->sample_format;
    if (!resampler->init(source, target))
        QZ_LOG(LogLevel::Info, QStringLiteral("Error: resample init failure."));
    auto room = IAudioSource::create(FromSDK);
    if (room)
        room->setAudioResample(resampler);
    // Kept so that stopAll() can stop this source before the generator that draws on the mixer. It
    // may be null, and the mixer then starts without a source.
    m_room_audio_source = room;
    auto mixer = IAudioMixer::create();
    mixer->setTargetResampleInfo(target);
    if (room)
        mixer->addAudioSource(room);
    // Each start makes a new mixer. It is kept because setCaptureSystemAudio adds and removes the
    // desktop source while the push runs.
    m_audio_mixer = mixer;
    m_audio_generator->setAudioDstResampleInfo(target);
    m_audio_generator->setAudioMixer(mixer);
    m_audio_generator->setFrameCallback([this](std::shared_ptr<SAudioFrame> frame) { onAudioFrame(frame); });
    m_running = true;
    m_audio_generator->start();
    return true;
}

bool RtmpPushEngineImpl::startMediaOutput(bool* opened)
{
    const auto outputs = copyMediaOutputs();
    if (outputs.empty() || !m_start_param) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Error: start param is nullptr,m_media_output is empty."));
        return false;
    }
    auto param = std::make_shared<SRtmpOutputParam>();
    param->url = m_start_param->url;
    // A strong pointer in the handlers would form a cycle, engine to output to handler to engine,
    // and neither would be freed. lock() also keeps the engine alive while a handler runs.
    const std::weak_ptr<RtmpPushEngineImpl> self = weak_from_this();
    for (const auto& output : outputs) {
        // Every output reports at every start: a stop drops an output's
        // handlers, so a restarted push would never be rebuilt otherwise.
        output->setDisconnectCallback([self](EOutputDisconnectError error) {
            if (auto engine = self.lock())
                engine->dealDisconnectEvent(error);
        });
        output->setReconnectStatusCallback([self](EOutputReconnectStatus status) {
            if (auto engine = self.lock())
                engine->dealReconnectStatus(status);
        });
        output->setMediaEngine(self);
        const int32_t initCode = output->init(param);
        // An output whose init failed is not started. Its start code is then logged as 0, so the
        // init code alone tells the cause.
        const int32_t startCode = initCode == 0 ? output->startOutput() : 0;
        // One output that fails does not keep the others from being opened. The flag is only ever
        // cleared here, so the caller has to set it to true first.
        if (initCode != 0 || startCode != 0) {
            *opened = false;
            QZ_LOG_FN(
                QStringLiteral("RtmpPushEngineImpl::startMediaOutput"), LogLevel::Warning,
                QStringLiteral("push output did not open (init %1, start %2): retried while the push runs")
                    .arg(initCode)
                    .arg(startCode));
        }
    }
    return true;
}

void RtmpPushEngineImpl::onVideoFrame(const std::shared_ptr<SVideoFrame>& frame)
{
    // Frames that arrive during or after a stop end here.
    if (!frame || !m_running)
        return;
    // Nanoseconds since the start become microseconds: a start at 3000000000 and a frame at
    // 5000000000 give a pts of 2000000, two seconds into the push.
    frame->pts = (nowNs() - m_start_time) / 1000;
    if (auto encoder = m_video_encoder)
        encoder->encode(frame);
}

void RtmpPushEngineImpl::onAudioFrame(const std::shared_ptr<SAudioFrame>& frame)
{
    if (!frame || !m_running)
        return;
    // Uses the same start and unit as the video stamp, which keeps the two streams comparable.
    frame->pts = (nowNs() - m_start_time) / 1000;
    if (auto encoder = m_audio_encoder)
        encoder->encode(frame);
}

bool RtmpPushEngineImpl::stop()
{
    stopAll(true);
    // Lowered last: until the outputs have stopped, a reset pass on the monitor's thread must
    // still see the cancel. From here on start() is accepted again.
    m_cancelled = false;
    return true;
}

void RtmpPushEngineImpl::cancel()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("push cancelled."));
    // Raised before the aborts, so that a reset pass whose output gives up sees it and does not go
    // on to the next output. Nothing is torn down here: that is left to stop() or to the start()
    // in progress.
    m_cancelled = true;
    for (const auto& output : copyMediaOutputs())
        output->abort();
}

void RtmpPushEngineImpl::stopAll(bool logMissing)
{
    // Comes first, so that new frames are dropped and a disconnect caused by the aborts below is
    // not reported as connecting.
    m_running = false;
    // A reconnect the monitor's thread is making would hold the join below
    // for its connect and header: the outputs give up first.
    for (const auto& output : copyMediaOutputs())
        output->abort();
    // The monitor ends before the outputs are stopped, or it could reconnect one that has just
    // been closed.
    stopNetworkMonitor();
    if (m_video_generator)
        m_video_generator->stop();
    else if (logMissing)
        QZ_LOG_FN(QStringLiteral("RtmpPushEngineImpl::stopVideoGenerator"), LogLevel::Info,
                  QStringLiteral("video generator is nullptr."));
    if (m_audio_generator) {
        if (m_room_audio_source) {
            m_room_audio_source->stop();
            m_room_audio_source.reset();
        }
        m_audio_generator->stop();
    } else if (logMissing) {
        QZ_LOG_FN(QStringLiteral("RtmpPushEngineImpl::stopAudioGenerator"), LogLevel::Info,
                  QStringLiteral("audio generator is nullptr."));
    }
    // Switched off after the generator has stopped feeding it.
    if (m_audio_encoder)
        m_audio_encoder->setRunning(false);
    else if (logMissing)
        QZ_LOG_FN(QStringLiteral("RtmpPushEngineImpl::stopAudioEncoder"), LogLevel::Info,
                  QStringLiteral("audio encode is nullptr."));
    if (!m_video_encoder && logMissing)
        QZ_LOG_FN(QStringLiteral("RtmpPushEngineImpl::stopVideoEncoder"), LogLevel::Info,
                  QStringLiteral("video encoder is nullptr."));
    const auto outputs = copyMediaOutputs();
    if (outputs.empty() && logMissing)
        QZ_LOG_FN(QStringLiteral("RtmpPushEngineImpl::stopMediaOutput"), LogLevel::Info,
                  QStringLiteral("Error: m_media_outputs is empty."));
    // Stopped last, when the generators and the monitor no longer work for them.
    for (const auto& output : outputs)
        output->stopOutput();
    m_started = false;
    setPushState(PushStopped);
}

void RtmpPushEngineImpl::setCaptureSystemAudio(bool capture)
{
    const char* fn = "RtmpPushEngineImpl::setCaptureSystemAudio";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("will call setCaptureSystemAudio"));
    if (capture) {
        if (!m_start_param) {
            // No target format to convert the desktop sound to yet.
            QZ_LOG_FN(QString::fromLatin1(fn), LogLevel::Warning,
                      QStringLiteral("system audio refused: the engine has not been started"));
        } else {
            auto source = std::make_shared<SAudioResampleInfo>();
            source->channels = 1;
            source->sample_rate = 44100;
            source->sample_format = SampleS16;
            // The desktop sound is converted to the same format that startAudioGenerator gives the
            // mixer as its target.
            auto target = std::make_shared<SAudioResampleInfo>();
            target->channels = m_start_param->channels;
            target->sample_rate = m_start_param->sample_rate;
            target->sample_format = m_start_param->sample_format;
            auto desktop = IAudioSource::create(FromDesktop);
            auto resampler = IAudioResampler::create();
            resampler->init(source, target);
            if (desktop)
                desktop->setAudioResample(resampler);
            // A second switch-on replaces the source instead of adding one
            // that could never be removed.
            if (m_audio_mixer && m_desktop_audio_source) {
                QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("will remove Audio Source"));
                m_audio_mixer->removeAudioSource(m_desktop_audio_source);
            }
            // Assigned even when no desktop source could be created, so the member does not go on
            // naming the one just removed.
            m_desktop_audio_source = desktop;
            if (m_audio_mixer && desktop) {
                QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("will add Audio Source"));
                m_audio_mixer->addAudioSource(desktop);
            }
        }
    } else if (m_audio_mixer && m_desktop_audio_source) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("will remove Audio Source"));
        m_audio_mixer->removeAudioSource(m_desktop_audio_source);
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("already call setCaptureSystemAudio"));
}

std::shared_ptr<SLiveStreamInfo> RtmpPushEngineImpl::getLiveStreamInfo()
{
    auto info = std::make_shared<SLiveStreamInfo>();
    for (const auto& output : copyMediaOutputs()) {
        // The pair holds total and failed bytes, summed over the outputs: (1000, 0) and (1000,
        // 200) give 2000 and 200. A stream sent to two outputs thus counts twice.
        const auto bytes = output->getStreamBytes();
        info->total_bytes += bytes.first;
        info->failed_bytes += bytes.second;
    }
    if (m_video_generator)
        info->fps = m_video_generator->getFps();
    return info;
}

// --- network monitor and output reset ---

void RtmpPushEngineImpl::startNetworkMonitor()
{
    const char* fn = "RtmpPushEngineImpl::startNetworkMonitor";
    if (!m_start_param) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("m_start_param is nullptr."));
        return;
    }
    // The ping tool is made once and reused by later pushes, while the probe is tied to a port and
    // made anew.
    if (!m_ping_tool)
        m_ping_tool = m_makers.ping();
    const std::string host = getHostFromRTMPUrl(m_start_param->url);
    if (host.empty()) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("error: host is error."));
        return;
    }
    // An error left from an earlier start must not decide the fallback below.
    m_ping_error = 0;
    // init() returns just true or false, and the reason arrives through this callback. It is
    // needed for that one call and removed right after it.
    if (m_ping_tool)
        m_ping_tool->setErrorCallback([this](ENetPingToolError error) { m_ping_error = int(error); });
    std::shared_ptr<INetPingTool> monitor = m_ping_tool;
    const bool pings = m_ping_tool && m_ping_tool->init(QString::fromStdString(host));
    if (m_ping_tool)
        m_ping_tool->setErrorCallback({});
    if (!pings) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("error:ping tool init error"));
        // Many machines let no ordinary user open an ICMP socket: without a
        // monitor a lost push would never be rebuilt, so whether the server
        // takes connections on its port answers instead.
        if (!m_ping_tool || m_ping_error != PingErrOpenHandle)
            return;
        const uint16_t port = getPortFromRTMPUrl(m_start_param->url);
        if (!m_told_no_ping) {
            m_told_no_ping = true;
            QZ_LOG_FN(QString::fromLatin1(fn), LogLevel::Warning,
                      QStringLiteral("the ping cannot open an ICMP socket (not allowed for this user, see "
                                     "net.ipv4.ping_group_range): TCP connects to %1 port %2 tell when the "
                                     "push server is back")
                          .arg(QString::fromStdString(host))
                          .arg(port));
        }
        // Made anew: the next push may go to another port.
        if (m_probe)
            m_probe->stop();
        m_probe = m_makers.probe(port);
        if (!m_probe || !m_probe->init(QString::fromStdString(host))) {
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                      QStringLiteral("error: push server probe init error"));
            return;
        }
        monitor = m_probe;
    }
    // Counters and flags are set before the monitor starts: with m_monitoring still false,
    // dealPingInfo would discard the first result as late.
    m_ping_fail_count = 0;
    m_told_late_ping = false;
    m_monitoring = true;
    // The callback holds a bare this, so the monitor has to be stopped before the engine goes. The
    // destructor sees to that through stop().
    monitor->start(0, [this](std::shared_ptr<SPingInfo> info) { dealPingInfo(info); });
}

void RtmpPushEngineImpl::stopNetworkMonitor()
{
    // Lowered first, so that results arriving while the tools shut down are ignored. Both are
    // stopped because either one may be the active monitor.
    m_monitoring = false;
    if (m_ping_tool)
        m_ping_tool->stop();
    if (m_probe)
        m_probe->stop();
}

uint16_t RtmpPushEngineImpl::getPortFromRTMPUrl(const std::string& url)
{
    const std::string host = getHostFromRTMPUrl(url);
    // A host that is not empty proves that a scheme was found and the authority has text, which
    // the offsets and front() below rely on.
    if (host.empty())
        return 0;
    const std::string lower = ascii::ToLower(url);
    const size_t plain = lower.find("rtmp://");
    const size_t secure = lower.find("rtmps://");
    const bool isSecure = secure != std::string::npos && (plain == std::string::npos || secure < plain);
    const size_t begin = isSecure ? secure + 8 : plain + 7;
    // Without a delimiter the count is npos minus begin, still at least the remaining length, so
    // substr takes the rest.
    std::string authority = url.substr(begin, url.find_first_of("/?#", begin) - begin);
    // The last @ counts, since a password may hold one: user:p@ss@host:1936 becomes host:1936.
    const auto at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    // After the host (brackets for IPv6), a colon and digits.
    const size_t close = authority.front() == '[' ? authority.find(']') : 0;
    // In [::1]:1936 the bracket closes at 4, so the search skips the colons of the address and
    // finds the one at 5.
    const size_t colon = authority.find(':', close == std::string::npos ? 0 : close);
    const uint16_t fallback = isSecure ? 443 : 1935;
    if (colon == std::string::npos || colon + 1 >= authority.size())
        return fallback;
    const std::string digits = authority.substr(colon + 1);
    // Five digits at most keep stol from overflowing, and the digit test rejects signs and spaces.
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    const long port = std::stol(digits);
    // Zero and values above the 16-bit range fall back too: 70000 on an rtmp address gives 1935.
    return port > 0 && port <= 65535 ? uint16_t(port) : fallback;
}

std::string RtmpPushEngineImpl::getHostFromRTMPUrl(const std::string& url)
{
    // The lower-case copy serves only to find the scheme in any case. The host is cut from the
    // original text at the same offsets.
    const std::string lower = ascii::ToLower(url);
    std::string host;
    size_t begin = lower.find("rtmp://");
    size_t skip = 7;
    const size_t secure = lower.find("rtmps://");
    // The scheme that appears first wins, so a second address inside the query does not count.
    if (secure != std::string::npos && (begin == std::string::npos || secure < begin)) {
        begin = secure;
        skip = 8;
    }
    if (begin != std::string::npos) {
        begin += skip;
        const size_t end = url.find_first_of("/?#", begin);
        host = url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // The ping tool wants a bare host: no user info, port or brackets.
        const auto at = host.rfind('@');
        if (at != std::string::npos)
            host = host.substr(at + 1);
        if (!host.empty() && host.front() == '[') {
            const auto close = host.find(']');
            // [::1]:1936 yields ::1. A bracket that is not closed yields an empty host, which ends
            // as a format error.
            host = close == std::string::npos ? std::string() : host.substr(1, close - 1);
        } else {
            const auto colon = host.find(':');
            if (colon != std::string::npos)
                host = host.substr(0, colon);
        }
    }
    if (host.empty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("rtmp format error."));
        return {};
    }
    QZ_LOG_FN(QStringLiteral("RtmpPushEngineImpl::getHostFromRTMPUrl"), LogLevel::Plain,
              QStringLiteral("get rtmp host is : %1").arg(QString::fromStdString(host)));
    return host;
}

void RtmpPushEngineImpl::dealPingInfo(std::shared_ptr<SPingInfo> info)
{
    if (!info)
        return;
    // Ignored results are logged once per monitor run: exchange() returns false for the first one
    // only, and startNetworkMonitor lowers the flag again.
    if (!m_monitoring) {
        if (!m_told_late_ping.exchange(true))
            QZ_LOG_FN(QStringLiteral("RtmpPushEngineImpl::dealPingInfo"), LogLevel::Warning,
                      QStringLiteral("ping result after the monitor stopped ignored"));
        return;
    }
    if (info->ping_result != 0) {
        ++m_ping_fail_count;
    } else {
        // An answer ends the run of failures, and for a lost push it is the moment to try a
        // rebuild.
        m_ping_fail_count = 0;
        if (m_disconnected)
            resetWhenDue();
    }
    // Three failures in a row also lead to an attempt, so a server that does not answer the
    // monitor is still tried. The count restarts, and the next such attempt needs three more
    // failures.
    if (m_ping_fail_count >= 3) {
        if (m_disconnected)
            resetWhenDue();
        m_ping_fail_count = 0;
    }
}

void RtmpPushEngineImpl::resetWhenDue()
{
    // A server that keeps refusing (or cannot be reached) is asked again
    // less and less often, up to every kMaxResetSpacingMs: each refusal is a
    // few log lines.
    if (nowNs() < m_next_reset_ns)
        return;
    dealOutputReset();
    // dealOutputReset() returns nothing: a successful reconnect shows in the lowered flag. The
    // spacing then starts over for the next loss.
    if (!m_disconnected) {
        m_reset_spacing_ms = 0;
        m_next_reset_ns = 0;
        return;
    }
    // Failed attempts give waits of 1000, 2000, 4000 and then again 4000 ms, because doubling to
    // 8000 is capped.
    m_reset_spacing_ms =
        std::min<int64_t>(std::max<int64_t>(1000, m_reset_spacing_ms * 2), kMaxResetSpacingMs);
    // The clock is read again, so the wait counts from the end of the attempt and not from its
    // start.
    m_next_reset_ns = nowNs() + m_reset_spacing_ms * 1000000;
}

void RtmpPushEngineImpl::dealDisconnectEvent(EOutputDisconnectError error)
{
    QZ_LOG_FN(QStringLiteral("RtmpPushEngineImpl::dealDisconnectEvent"), LogLevel::Plain,
              QStringLiteral("Error: rtmp disconnect : %1").arg(int(error)));
    // Raised even when the engine is not running, but the state changes only while it runs: a
    // disconnect during a stop must not turn stopped into connecting.
    m_disconnected = true;
    if (m_running)
        setPushState(PushConnecting);
}

void RtmpPushEngineImpl::dealReconnectStatus(EOutputReconnectStatus status)
{
    // Other statuses leave the push marked as lost, so the monitor keeps trying.
    if (status != Reconnected)
        return;
    m_disconnected = false;
    if (m_running)
        setPushState(PushPublishing);
}

void RtmpPushEngineImpl::dealOutputReset()
{
    const char* fn = "RtmpPushEngineImpl::dealOutputReset";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("start deal output reset."));
    // A reconnect waits on the network for seconds: the encoders' packet
    // fan-out and the stream figures take the list lock meanwhile.
    for (const auto& output : copyMediaOutputs()) {
        // Checked before each output, since a reconnect can take seconds and a cancelled push
        // should not begin another.
        if (m_cancelled)
            break;
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("auto output:m_media_outputs"));
        if (output->resetOutputsAndReconnect()) {
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("resetOutputsAndReconnect true"));
            m_disconnected = false;
            if (m_running)
                setPushState(PushPublishing);
            // Decoding can begin only at a key frame. Asking for one now spares the rebuilt stream
            // the wait for the next regular one.
            if (auto encoder = m_video_encoder)
                encoder->requestKeyFrame();
        }
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("end deal output reset."));
}

// --- FFmpeg's log lines ---

std::string RtmpPushEngineImpl::ffmpegLogText(const char* message)
{
    std::string text = message ? message : "";
    // A message made only of line breaks becomes empty, and the callback then drops it.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.empty())
        return text;
    // FFmpeg names the URL it opens; its query carries the push signature.
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t scheme = text.find("://", i);
        if (scheme == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        const size_t query = text.find_first_of("? \t'\"", scheme + 3);
        if (query == std::string::npos || text[query] != '?') {
            // A URL without a query is copied whole. The new position lies beyond the scheme just
            // found, so the loop moves forward.
            const size_t stop = query == std::string::npos ? text.size() : query;
            out.append(text, i, stop - i);
            i = stop;
            continue;
        }
        out.append(text, i, query - i);
        // Skips the query up to the blank or quote that ends the URL, and copying resumes with
        // that character. A query that reaches the end of the text leaves nothing to copy.
        i = text.find_first_of(" \t'\"", query);
        if (i == std::string::npos)
            break;
    }
    return out;
}

void RtmpPushEngineImpl::ffmpeg_log_callback(void*, int level, const char* format, va_list args)
{
    // FFmpeg leaves filtering by level to a custom callback. Higher numbers are less severe, so
    // whatever lies above the set level is dropped.
    if (level > av_log_get_level() || !format)
        return;
    char buffer[4096];
    va_list copy;
    // vsnprintf uses up the list it is given, so it works on a copy and the caller's args stay
    // usable.
    va_copy(copy, args);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    // Only a negative result is an error. A message longer than the buffer returns its full length
    // and is logged cut to 4095 bytes.
    if (written < 0)
        return;
    const std::string text = ffmpegLogText(buffer);
    if (text.empty())
        return;
    QZ_LOG_FN(QStringLiteral("ffmpeg_log_callback"), LogLevel::Plain,
              QStringLiteral("[FFmpeg] %1").arg(QString::fromUtf8(text.c_str())));
}
