/*
 * Muxes encoded audio and video through FFmpeg to an RTMP connection or a file. init opens the
 * target, startOutput builds the streams from the engine's encoders and writes the header, and
 * from then on the two receive methods stamp packets and pass them to writePacket, whose result
 * report turns into callbacks. stopOutput writes the trailer and closes; resetOutputsAndReconnect
 * repeats the opening steps. Work on the muxer holds m_write_mutex, while atomic flags, read by
 * interruptCallback, let another thread cut a blocking call without that lock.
 */
#include "RTMPMediaOutput.h"

#include "Common.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

namespace {

// For logs and the stream dump only: live/a?b=c becomes live/a, while the connection itself uses
// the whole URL.
QString CutQuery(const std::string& url)
{
    const QString text = QString::fromStdString(url);
    const int query = text.indexOf(QLatin1Char('?'));
    return query < 0 ? text : text.left(query);
}

bool IsNetworkUrl(const std::string& url)
{
    const QString text = QString::fromStdString(url);
    return text.startsWith(QLatin1String("rtmp://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("rtmps://"), Qt::CaseInsensitive);
}

} // namespace

std::shared_ptr<IRTMPMediaOutput> IRTMPMediaOutput::create()
{
    return std::make_shared<RTMPMediaOutput>();
}

RTMPMediaOutput::~RTMPMediaOutput()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("~RTMPMediaOutput()"));
    // Raised before the lock is taken, so that a write blocked in another thread gives up and
    // releases the mutex. No trailer is written on this path; that is stopOutput's work.
    m_abort = true;
    std::lock_guard<std::recursive_mutex> lock(m_write_mutex);
    destroy();
}

// FFmpeg polls this while it blocks, and a non-zero result abandons the call. The thread inside
// FFmpeg already holds m_write_mutex, so other threads can reach it only through these atomics. A
// deadline of 0 means none is armed: armed at 1000000 it becomes 6000000, and the first poll after
// that returns 1.
int RTMPMediaOutput::interruptCallback(void* opaque)
{
    auto* self = static_cast<RTMPMediaOutput*>(opaque);
    if (self->m_abort.load() || self->m_cancelled.load() || self->m_out_of_step.load())
        return 1;
    const int64_t deadline = self->m_deadline.load();
    return deadline > 0 && av_gettime_relative() > deadline ? 1 : 0;
}

void RTMPMediaOutput::armDeadline()
{
    m_deadline = av_gettime_relative() + kIoTimeoutUs;
}

int RTMPMediaOutput::endIo(int result)
{
    // Disarmed at once, or a later call that arms no deadline, such as the close in destroy(),
    // would be cut by a stale one.
    m_deadline = 0;
    // A packet the muxer refused (a time stamp out of order) sent nothing;
    // a failed send leaves its error on the connection, or no connection.
    const bool sendFailed = !m_fmt_ctx || !m_fmt_ctx->pb || m_fmt_ctx->pb->error < 0;
    if (result < 0 && sendFailed)
        m_out_of_step = true;
    return result;
}

void RTMPMediaOutput::setDisconnectCallback(std::function<void(EOutputDisconnectError)> callback)
{
    std::lock_guard<std::mutex> lock(m_callback_mutex);
    m_disconnect_callback = std::move(callback);
}

void RTMPMediaOutput::setReconnectStatusCallback(std::function<void(EOutputReconnectStatus)> callback)
{
    std::lock_guard<std::mutex> lock(m_callback_mutex);
    m_reconnect_status_callback = std::move(callback);
}

// Returns 0 when the target is open, 1 without parameters, 2 for an empty URL, 5 when no muxer can
// be made, and 6 when the output is cancelled or the target cannot be opened.
int32_t RTMPMediaOutput::init(std::shared_ptr<SRtmpOutputParam> param)
{
    std::lock_guard<std::recursive_mutex> lock(m_write_mutex);
    m_abort = false;
    return initLocked(param);
}

int32_t RTMPMediaOutput::initLocked(const std::shared_ptr<SRtmpOutputParam>& param)
{
    if (!param) {
        QZ_LOG(LogLevel::Info, QStringLiteral("param is nullptr!"));
        return 1;
    }
    if (param->url.empty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Rtmp url is empty!"));
        return 2;
    }
    if (m_cancelled) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Output aborted: no connect until it is stopped."));
        return 6;
    }
    // A second init closes the earlier target without a trailer; call stopOutput first if the
    // trailer matters.
    if (m_fmt_ctx)
        destroy();
    // Kept for resetOutputsAndReconnect, which opens the same target again.
    m_output_param = param;
    const std::string url = param->url;
    QZ_LOG(LogLevel::Plain, QStringLiteral("Connect to rtmp url:%1").arg(CutQuery(url)));
    // The scheme decides: RTMP goes out as FLV, anything else is a file
    // whose format comes from its name, MP4 when the name says nothing.
    int ret = 0;
    if (IsNetworkUrl(url)) {
        ret = avformat_alloc_output_context2(&m_fmt_ctx, nullptr, "flv", url.c_str());
    } else {
        ret = avformat_alloc_output_context2(&m_fmt_ctx, nullptr, nullptr, url.c_str());
        if (ret < 0 || !m_fmt_ctx)
            ret = avformat_alloc_output_context2(&m_fmt_ctx, nullptr, "mp4", url.c_str());
    }
    if (ret < 0 || !m_fmt_ctx) {
        m_fmt_ctx = nullptr;
        QZ_LOG(LogLevel::Info, QStringLiteral("Can't output the rtmp url"));
        return 5;
    }
    // Must be set before the target is opened, so that the connect can be interrupted too. The
    // context keeps a raw pointer to this object until destroy() frees it.
    m_fmt_ctx->interrupt_callback.callback = &RTMPMediaOutput::interruptCallback;
    m_fmt_ctx->interrupt_callback.opaque = this;
    // Formats with AVFMT_NOFILE do their own input and output and leave pb alone; destroy() makes
    // the same test before closing.
    if (!(m_fmt_ctx->oformat->flags & AVFMT_NOFILE)) {
        AVDictionary* options = nullptr;
        // rw_timeout limits single network waits, in microseconds; the armed deadline limits the
        // connect as a whole.
        av_dict_set_int(&options, "rw_timeout", kIoTimeoutUs, 0);
        armDeadline();
        ret = endIo(avio_open2(&m_fmt_ctx->pb, url.c_str(), AVIO_FLAG_WRITE, &m_fmt_ctx->interrupt_callback,
                               &options));
        // avio_open2 leaves the options it did not use in the dictionary, so it is freed on
        // success and failure alike.
        av_dict_free(&options);
        if (ret < 0) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("Can't open the rtmp url, ret:%1 err:%2").arg(ret).arg(rtmp::AvError(ret)));
            destroy();
            return 6;
        }
    }
    // A new connection counts as connected, so its first failed write invokes the disconnect
    // callback again.
    m_disconnected = false;
    return 0;
}

// The stream belongs to fmtCtx and is freed with it, also when copying the codec parameters fails
// and null is returned.
AVStream* RTMPMediaOutput::createStream(AVFormatContext* fmtCtx, AVCodecContext* codecCtx)
{
    if (!fmtCtx || !codecCtx) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Failed to create video output stream, fmtCtx, codecCtx"));
        return nullptr;
    }
    AVStream* stream = avformat_new_stream(fmtCtx, codecCtx->codec);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, codecCtx) != 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Create stream fail in outoput"));
        return nullptr;
    }
    return stream;
}

int32_t RTMPMediaOutput::startOutput()
{
    std::lock_guard<std::recursive_mutex> lock(m_write_mutex);
    return startOutputLocked();
}

// Returns 0 on success, 1 without an open target, 2 without encoders, 3 when the header fails, 4
// when the engine is gone and 5 when a stream cannot be made. Code 3 closes the target; the others
// leave it as it was.
int32_t RTMPMediaOutput::startOutputLocked()
{
    m_start_record = false;
    if (!m_fmt_ctx) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Start record fail, context is nullptr."));
        return 1;
    }
    std::shared_ptr<IRtmpPushEngine> engine = m_media_engine.lock();
    if (!engine) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Start output fail, the engine is nullptr"));
        return 4;
    }
    std::shared_ptr<IVideoEncoder> video = engine->getVideoEncoder();
    std::shared_ptr<IAudioEncoder> audio = engine->getAudioEncoder();
    if (!video && !audio) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Start record fail, encoder of audio and video is nullptr."));
        return 2;
    }
    // These two decide whether the streams wait for each other and which clock stamps the video.
    m_has_audio = false;
    m_has_video = false;
    if (audio) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Prepare create a audio stream."));
        m_has_audio = true;
        std::shared_ptr<SEncodeContext> context = audio->getEncodeContext();
        m_audio_stream = createStream(m_fmt_ctx, context ? context->codec_context : nullptr);
        if (!m_audio_stream) {
            QZ_LOG(LogLevel::Info, QStringLiteral("Start record fail, cannot create the audio stream."));
            return 5;
        }
    } else {
        m_audio_stream = nullptr;
    }
    if (video) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Prepare create a video stream."));
        m_has_video = true;
        std::shared_ptr<SEncodeContext> context = video->getEncodeContext();
        m_video_stream = createStream(m_fmt_ctx, context ? context->codec_context : nullptr);
        if (!m_video_stream) {
            QZ_LOG(LogLevel::Info, QStringLiteral("Start record fail, cannot create the video stream."));
            return 5;
        }
    } else {
        m_video_stream = nullptr;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("Dump the RTMP STREAM info. "));
    av_dump_format(m_fmt_ctx, 0, CutQuery(m_output_param->url).toUtf8().constData(), 1);
    armDeadline();
    // The muxer may replace the streams' time bases here (FLV uses milliseconds), so packet times
    // are scaled with stream->time_base only after this call.
    const int ret = endIo(avformat_write_header(m_fmt_ctx, nullptr));
    if (ret < 0) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("Write header fail, ret:%1 err:%2").arg(ret).arg(rtmp::AvError(ret)));
        destroy();
        return 3;
    }
    m_header_written = true;
    m_start_record = true;
    return 0;
}

// Returns true when nothing was open and false after closing an output.
bool RTMPMediaOutput::stopOutput()
{
    {
        // Cleared first, so that the write cut below is not reported as a lost server. Taking the
        // lock also waits for a callback that is already running.
        std::lock_guard<std::mutex> lock(m_callback_mutex);
        m_reconnect_status_callback = nullptr;
        m_disconnect_callback = nullptr;
    }
    // A write blocked on a dead peer gives up at once.
    m_abort = true;
    std::lock_guard<std::recursive_mutex> lock(m_write_mutex);
    // Lowered only under the lock, once the interrupted writer has left; still raised, it would
    // cut the trailer as well.
    m_abort = false;
    endDropRun();
    // Nothing else runs on the muxer now: the trailer may be written.
    m_cancelled = false;
    if (!m_fmt_ctx) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Stop recording failed, fmtCtx is nullptr"));
        return true;
    }
    m_start_record = false;
    QZ_LOG(LogLevel::Info, QStringLiteral("Rtmp output write trailer."));
    // FFmpeg crashes on a trailer without a header (a start that failed).
    if (m_header_written) {
        armDeadline();
        endIo(av_write_trailer(m_fmt_ctx));
    }
    destroy();
    return false;
}

void RTMPMediaOutput::destroy()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will destroy fromat context."));
    if (m_fmt_ctx) {
        if (!(m_fmt_ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&m_fmt_ctx->pb);
        avformat_free_context(m_fmt_ctx);
        m_fmt_ctx = nullptr;
    }
    // The streams were freed with the context; null makes the receive methods drop packets instead
    // of using them.
    m_audio_stream = nullptr;
    m_video_stream = nullptr;
    m_start_record = false;
    m_header_written = false;
    // Cleared only after the close, so that closing a broken connection is still interrupted. The
    // arrival marks and time stamps are not reset here and carry over to the next connection.
    m_out_of_step = false;
    QZ_LOG(LogLevel::Info, QStringLiteral("already destroy fromat context."));
}

bool RTMPMediaOutput::resetOutputsAndReconnect()
{
    // Shuts out new packets before waiting for the lock; the flag below then ends a write in
    // progress.
    m_start_record = false;
    m_abort = true;
    std::lock_guard<std::recursive_mutex> lock(m_write_mutex);
    m_abort = false;
    // A cancelled output stays closed to reconnects until stopOutput clears the mark.
    if (m_cancelled) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Output aborted: not rebuilt."));
        return false;
    }
    destroy();
    // Without an earlier init the stored parameters are null, initLocked returns 1 and the
    // reconnect fails.
    const int32_t code = initLocked(m_output_param);
    if (code != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("init rtmp is : %1").arg(code));
        return false;
    }
    if (startOutputLocked() != 0)
        return false;
    // startOutput let packets in already; the lock keeps them out until
    // the key-frame wait is armed again.
    m_key_frame_arrived = false;
    m_start_record = true;
    return true;
}

int RTMPMediaOutput::writePacket(AVStream* stream, const SEncodePacket& packet, int64_t pts, int64_t dts)
{
    // The index and times are changed on a clone, so the caller's packet stays as it was for other
    // users.
    AVPacket* clone = av_packet_clone(packet.packet);
    if (!clone)
        return AVERROR(ENOMEM);
    clone->stream_index = stream->index;
    clone->pts = pts;
    clone->dts = dts;
    // The codec's duration is in its own time base, which the packet label
    // does not name for video; a stale one stretches the file's length.
    clone->duration =
        packet.media_type == 0 && packet.time_base_den > 0
            ? av_rescale_q(packet.packet->duration, AVRational{packet.time_base_num, packet.time_base_den},
                           stream->time_base)
            : 0;
    // Counted before the write, so the total includes bytes that report later adds to the failed
    // ones.
    m_total_bytes += packet.size;
    armDeadline();
    // FFmpeg takes over the clone's data and may hold it back to interleave the streams, so an
    // error can stem from an earlier packet. The free below releases the emptied shell.
    const int ret = endIo(av_interleaved_write_frame(m_fmt_ctx, clone));
    av_packet_free(&clone);
    return ret;
}

// Called after m_write_mutex is released, so a slow callback does not hold up the muxer. Callbacks
// run with m_callback_mutex held, which is not recursive: they must not call the setters or
// stopOutput on the same thread.
void RTMPMediaOutput::report(int result, int32_t size, bool audio)
{
    // A write cut by abort() is no lost server.
    if (result < 0 && m_cancelled)
        return;
    std::lock_guard<std::mutex> lock(m_callback_mutex);
    if (result < 0) {
        m_failed_bytes += size;
        // Counted, not logged: a lost server fails every packet.
        ++m_failed_writes;
        ++m_dropped_packets;
        // m_disconnected makes this once per outage: it stays set until a write succeeds with a
        // reconnect callback in place, or until the target is opened again.
        if (m_disconnect_callback && !m_disconnected) {
            m_disconnected = true;
            QZ_LOG(LogLevel::Plain, (audio ? QStringLiteral("RTMP Output disconnect:%1")
                                           : QStringLiteral("Output disconnect:%1"))
                                        .arg(audio ? int(AudioWriteFailed) : int(VideoWriteFailed)));
            m_disconnect_callback(audio ? AudioWriteFailed : VideoWriteFailed);
        }
    } else {
        if (m_failed_writes > 0) {
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("%1 packet writes had failed before this one").arg(m_failed_writes));
            m_failed_writes = 0;
        }
        if (m_reconnect_status_callback && m_disconnected) {
            m_disconnected = false;
            m_reconnect_status_callback(Reconnected);
        }
    }
}

// Keeps the pointer, not a copy, so why must be a string literal. Three audio drops followed by
// two video drops log the first audio reason at the start and a count of 5 at the end.
void RTMPMediaOutput::dropPacket(const char* why)
{
    ++m_dropped_packets;
    // Audio and video drop for reasons of their own in turn: one line a run.
    if (m_drop_reason == nullptr) {
        m_drop_reason = why;
        QZ_LOG(LogLevel::Info,
               QStringLiteral("packets dropped: %1 (counted from here on)").arg(QLatin1String(why)));
    }
    ++m_drop_run;
}

void RTMPMediaOutput::endDropRun()
{
    if (m_drop_reason == nullptr)
        return;
    QZ_LOG(LogLevel::Info,
           QStringLiteral("%1 packets dropped since: %2").arg(m_drop_run).arg(QLatin1String(m_drop_reason)));
    m_drop_reason = nullptr;
    m_drop_run = 0;
}

void RTMPMediaOutput::receiveAudioPacket(std::shared_ptr<SEncodePacket> packet)
{
    // The time base must be positive, as the rescaling divides by it. Packets refused here,
    // cancelled ones included, are not counted as dropped.
    if (!packet || !packet->packet || packet->time_base_den <= 0 || packet->time_base_num <= 0 || m_cancelled)
        return;
    int result = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_write_mutex);
        if (!m_audio_stream) {
            dropPacket("Audio stream not found!");
            return;
        }
        if (!m_start_record) {
            dropPacket("m_start_record false!");
            return;
        }
        // Marked even if the packet is dropped just below; otherwise audio and video would each
        // wait for the other forever.
        m_audio_arrived = true;
        if (!m_audio_first_ts) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("Update audio first pts:%1, dts:%2").arg(packet->pts).arg(packet->dts));
            m_audio_first_ts = std::make_shared<STimeStamp>(STimeStamp{packet->pts, packet->dts});
        }
        if (m_has_video && !m_video_arrived) {
            dropPacket("Wait the video packet");
            return;
        }
        const AVRational from{packet->time_base_num, packet->time_base_den};
        // A pts of 48000 in 1/48000 becomes 1000 in 1/1000. The result is stored because
        // receiveVideoPacket uses it as its clock.
        m_last_audio_ts.pts = av_rescale_q(packet->pts, from, m_audio_stream->time_base);
        m_last_audio_ts.dts = av_rescale_q(packet->dts, from, m_audio_stream->time_base);
        endDropRun();
        result = writePacket(m_audio_stream, *packet, m_last_audio_ts.pts, m_last_audio_ts.dts);
    }
    report(result, packet->size, true);
}

void RTMPMediaOutput::receiveVideoPacket(std::shared_ptr<SEncodePacket> packet)
{
    if (!packet || !packet->packet || packet->time_base_den <= 0 || packet->time_base_num <= 0 || m_cancelled)
        return;
    int result = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_write_mutex);
        if (!m_video_stream) {
            dropPacket("Video stream not found!");
            return;
        }
        if (!m_start_record) {
            dropPacket("m_start_record false!");
            return;
        }
        // Set before the wait for audio, for the same reason as the audio mark.
        m_video_arrived = true;
        if (m_has_audio && !m_audio_arrived) {
            dropPacket("Wait the audio packet");
            return;
        }
        if (!m_video_first_ts) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("Update video first pts:%1 dts:%2").arg(packet->pts).arg(packet->dts));
            m_video_first_ts = std::make_shared<STimeStamp>(STimeStamp{packet->pts, packet->dts});
        }
        if (!m_key_frame_arrived) {
            // A decoder cannot start between key frames, so video is dropped until one comes, both
            // at the start and after a reconnect.
            if (!packet->key_frame) {
                dropPacket("Wait video key frame");
                return;
            }
            m_key_frame_arrived = true;
            m_first_key_ts = STimeStamp{packet->pts, packet->dts};
        }
        int64_t pts = 0;
        int64_t dts = 0;
        if (m_has_audio) {
            // Video follows the audio clock, 10 ms on while audio stands still.
            const int64_t step = m_audio_stream->time_base.den / 100;
            // The packet's own times are not used here. With a step of 10, a clock at 460 and
            // audio at 500, the next frames get 500, 510 and 511; once audio reaches 523, so does
            // the video. Every branch raises pts, so no two frames share a value on this clock.
            if (m_video_clock.pts == m_last_audio_ts.pts) {
                m_video_clock.pts += step;
                m_video_clock.dts += step;
            } else if (m_video_clock.pts > m_last_audio_ts.pts) {
                m_video_clock.pts += 1;
                m_video_clock.dts += 1;
            } else {
                m_video_clock = m_last_audio_ts;
            }
            pts = av_rescale_q(m_video_clock.pts, m_audio_stream->time_base, m_video_stream->time_base);
            dts = av_rescale_q(m_video_clock.dts, m_audio_stream->time_base, m_video_stream->time_base);
        } else {
            const AVRational from{packet->time_base_num, packet->time_base_den};
            // Without audio, times count from the key frame that opened the stream: with it at
            // 9000 in 1/90000, a packet at 12000 gets 33 in 1/1000. A reconnect takes a new key
            // frame and starts from 0 again.
            pts = av_rescale_q(packet->pts - m_first_key_ts.pts, from, m_video_stream->time_base);
            dts = av_rescale_q(packet->dts - m_first_key_ts.dts, from, m_video_stream->time_base);
        }
        endDropRun();
        result = writePacket(m_video_stream, *packet, pts, dts);
    }
    report(result, packet->size, false);
}
