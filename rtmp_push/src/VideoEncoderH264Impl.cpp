/*
 * Turns I420 frames into H.264 packets through FFmpeg. init() tries hardware encoders if asked,
 * falls back to the default H.264 encoder, and replaces the earlier codec context only once a new
 * one is open. encode() checks a frame against that codec, points an AVFrame at its planes, sends
 * it and hands at most one packet to the callback. The key frame request and the enable flag are
 * atomic; the codec context has no lock, so init() and encode() must not overlap.
 */
#include "VideoEncoderH264Impl.h"

#include "Common.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <QDebug>

namespace {
// Tried in this order; the first that opens is used.
const char* const kHardwareEncoders[] = {"h264_nvenc", "h264_videotoolbox", "h264_qsv"};
}

std::shared_ptr<IVideoEncoder> IVideoEncoder::create()
{
    return std::make_shared<VideoEncoderH264Impl>();
}

VideoEncoderH264Impl::VideoEncoderH264Impl() = default;

VideoEncoderH264Impl::~VideoEncoderH264Impl()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("~VideoEncoderH264"));
    if (m_encode_context && m_encode_context->codec_context)
        avcodec_free_context(&m_encode_context->codec_context);
    av_frame_free(&m_own_frame);
}

// Needs m_encode_param to be set. The caller owns the returned context, which is filled in but not
// yet opened.
AVCodecContext* VideoEncoderH264Impl::createCodecContext(const AVCodec* codec)
{
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return nullptr;
    const SVideoEncodeParam& p = *m_encode_param;
    ctx->codec_type = AVMEDIA_TYPE_VIDEO;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->width = p.width;
    ctx->height = p.height;
    ctx->time_base = AVRational{1, p.fps};
    // Counted in frames: 15 fps and 2 seconds give a group of 30.
    ctx->gop_size = p.fps * p.gop_seconds;
    // With the global header flag the codec's parameter sets go into the context's extradata, so
    // whoever writes the stream header takes them from there.
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_QSCALE;
    // A video_bitrate of 800 gives 819200 bits per second, a ceiling of 1638400 and a rate buffer
    // of 819200 bits.
    const int64_t rate = int64_t(p.video_bitrate) * 1024;
    ctx->bit_rate = rate;
    ctx->rc_min_rate = rate;
    ctx->rc_max_rate = 2 * rate;
    ctx->rc_buffer_size = int(rate);
    return ctx;
}

int32_t VideoEncoderH264Impl::init(std::shared_ptr<SVideoEncodeParam> param)
{
    // Stored first, as createCodecContext() reads it. When init() then fails, getEncodeParam()
    // returns the new parameters while an earlier codec stays in use.
    m_encode_param = param;
    if (!param || param->fps < 1 || param->width <= 0 || param->height <= 0)
        return 2;
    AVCodecContext* opened = nullptr;
    if (param->use_hardware_encoder) {
        for (const char* name : kHardwareEncoders) {
            const AVCodec* codec = avcodec_find_encoder_by_name(name);
            if (!codec)
                continue;
            AVCodecContext* ctx = createCodecContext(codec);
            if (!ctx)
                continue;
            if (ctx->priv_data) {
                // An encoder without one of these options rejects that call and keeps its own
                // default; the results are not checked, so opening goes on.
                av_opt_set_int(ctx->priv_data, "cbr", 0, 0);
                av_opt_set(ctx->priv_data, "profile", "baseline", 0);
                av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
            }
            if (avcodec_open2(ctx, codec, nullptr) >= 0) {
                opened = ctx;
                break;
            }
            QZ_LOG(LogLevel::Plain, QStringLiteral("open codec(%1) is fail").arg(QString::fromUtf8(name)));
            avcodec_free_context(&ctx);
        }
    }
    if (!opened) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec)
            return 2;
        AVCodecContext* ctx = createCodecContext(codec);
        if (!ctx)
            return 2;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "profile", "baseline", 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        const int ret = avcodec_open2(ctx, codec, &options);
        // avcodec_open2 leaves the options it did not recognise in the dictionary, so it is freed
        // whether or not the codec opened.
        av_dict_free(&options);
        if (ret < 0) {
            avcodec_free_context(&ctx);
            return 2;
        }
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("Use the video    codec(%1)").arg(QString::fromUtf8(codec->name)));
        opened = ctx;
    }
    // The earlier codec context goes with its record; an output still
    // holding that record sees it null.
    if (m_encode_context && m_encode_context->codec_context)
        avcodec_free_context(&m_encode_context->codec_context);
    m_encode_context = std::make_shared<SEncodeContext>();
    m_encode_context->codec_context = opened;
    m_first_pts = 0;
    m_told_closed = false;
    return 0;
}

void VideoEncoderH264Impl::encode(std::shared_ptr<SVideoFrame> frame)
{
    if (!frame) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Encode a video frame fail, frame is nullptr"));
        return;
    }
    if (m_first_pts <= 0)
        m_first_pts = int32_t(frame->pts);
    if (!m_enable_encode) {
        qDebug() << "m_enable_encode" << m_enable_encode.load();
        return;
    }
    AVCodecContext* ctx = m_encode_context ? m_encode_context->codec_context : nullptr;
    if (!ctx) {
        // Logged once per init(), not for every dropped frame.
        if (!m_told_closed) {
            m_told_closed = true;
            QZ_LOG(LogLevel::Info, QStringLiteral("no open codec, the frame is dropped"));
        }
        return;
    }
    // The codec reads the planes by its own width and height, so a smaller frame would be read
    // past its end.
    if (frame->width != ctx->width || frame->height != ctx->height || !frame->planes[0] ||
        !frame->planes[1] || !frame->planes[2] || frame->format != int(VideoFrameFormat::I420)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("frame %1x%2 does not match the codec's %3x%4 I420, dropped")
                                   .arg(frame->width)
                                   .arg(frame->height)
                                   .arg(ctx->width)
                                   .arg(ctx->height));
        return;
    }
    AVFrame* av = frame->frame_context ? frame->frame_context->frame : nullptr;
    if (!av) {
        if (!m_own_frame)
            m_own_frame = av_frame_alloc();
        // Reused from call to call. It only points at the caller's planes, so freeing it in the
        // destructor releases no picture memory.
        av = m_own_frame;
        if (!av)
            return;
    }
    av->pts = frame->pts - m_first_pts;
    av->width = frame->width;
    av->height = frame->height;
    av->format = AV_PIX_FMT_YUV420P;
    for (int i = 0; i < 3; ++i)
        av->data[i] = frame->planes[i];
    // Strides when the maker gave them (pooled frames may pad rows).
    av->linesize[0] = frame->strides[0] > 0 ? frame->strides[0] : frame->width;
    av->linesize[1] = frame->strides[1] > 0 ? frame->strides[1] : frame->width / 2;
    av->linesize[2] = frame->strides[2] > 0 ? frame->strides[2] : frame->width / 2;
    const bool key = m_key_frame_request.load();
    // Written for every frame, since the same AVFrame may have been sent as a key frame before.
    av->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (key)
        av->key_frame = 1;
    if (avcodec_send_frame(ctx, av) < 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("avcodec_send_frame return error."));
        return;
    }
    // Cleared only after the codec took the frame, so a failed send leaves the request for the
    // next one.
    if (key)
        m_key_frame_request = false;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return;
    // An encoder that wants more input before giving a packet also ends here; the frame it was
    // sent stays with it.
    if (avcodec_receive_packet(ctx, packet) < 0) {
        av_packet_free(&packet);
        QZ_LOG(LogLevel::Info, QStringLiteral("avcodec_receive_packet return error."));
        return;
    }
    auto record = std::make_shared<SEncodePacket>();
    record->key_frame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    record->media_type = 1;
    record->time_base_num = 1;
    record->time_base_den = 1000000;
    record->pts = packet->pts;
    record->dts = packet->dts;
    record->size = packet->size;
    record->data = packet->data;
    record->packet = packet;
    if (m_encode_callback)
        m_encode_callback(record);
    // The record may outlive this call but the packet does not, so a late holder finds null
    // instead of freed memory. Bytes needed later must be copied inside the callback.
    record->packet = nullptr;
    record->data = nullptr;
    av_packet_free(&packet);
}
