/*
 * Turns PCM frames into AAC packets with FFmpeg and hands each packet to a callback before
 * encode() returns. init() opens the codec and shares it through a context record, from which
 * outputs can describe their stream. Frames pass only after init() has succeeded and
 * setRunning(true) was called; others are dropped. Timestamps come from a running sample count,
 * not from the incoming frames.
 */
#include "AudioEncoderAACImpl.h"

#include "Common.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>

std::shared_ptr<IAudioEncoder> IAudioEncoder::create()
{
    return std::make_shared<AudioEncoderAACImpl>();
}

AudioEncoderAACImpl::~AudioEncoderAACImpl()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("~AudioEncoderAAC"));
    if (m_context && m_context->codec_context)
        avcodec_free_context(&m_context->codec_context);
}

// The new codec is built in a local and replaces the old one only once it is open, so a failed
// call leaves an earlier codec usable. Returns 1 without parameters, 2 without an encoder, 3 when
// allocation fails, 4 when opening fails.
int32_t AudioEncoderAACImpl::init(std::shared_ptr<SAudioEncodeParam> param)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("Init the aac encode."));
    if (!param) {
        QZ_LOG(LogLevel::Info, QStringLiteral("error:Param is nullptr, couldn't init AAC encoder."));
        return 1;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        QZ_LOG(LogLevel::Info, QStringLiteral("error:aac_create Couldn't find encoder"));
        return 2;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) {
        QZ_LOG(LogLevel::Info, QStringLiteral("error: aac_create Couldn't find encoder"));
        return 3;
    }
    ctx->bit_rate = int64_t(param->audio_bitrate) * 1024;
    ctx->ch_layout = rtmp::LayoutFor(param->channels);
    ctx->sample_rate = param->sample_rate;
    ctx->sample_fmt = rtmp::EncoderSampleFormat(param->sample_format);
    // Only FFmpeg's own encoder gets this bandwidth limit. At 98304 bit/s it is 4000 + 12288 =
    // 16288 Hz; at a 16000 Hz sample rate the cap of half the rate wins, 8000 Hz.
    if (qstrcmp(codec->name, "aac") == 0)
        ctx->cutoff = int(std::min<int64_t>(4000 + ctx->bit_rate / 8, param->sample_rate / 2));
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("FFmpeg AAC: bitrate: %1, channels: %2").arg(ctx->bit_rate).arg(param->channels));
    ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Puts the AAC configuration into the context's extradata, where FLV needs it for the stream
    // header.
    ctx->flags = AV_CODEC_FLAG_GLOBAL_HEADER;
    // The pts count samples; FFmpeg wants a time base before opening.
    if (param->sample_rate > 0)
        ctx->time_base = AVRational{1, param->sample_rate};
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("initialize_codec Failed to open AAC codec"));
        avcodec_free_context(&ctx);
        return 4;
    }
    // The earlier codec context goes with its record; an output still
    // holding that record sees it null.
    if (m_context && m_context->codec_context)
        avcodec_free_context(&m_context->codec_context);
    m_context = std::make_shared<SEncodeContext>();
    m_context->codec_context = ctx;
    m_samples = 0;
    m_last_pts = 0;
    m_param = param;
    m_told_closed = false;
    return 0;
}

void AudioEncoderAACImpl::encode(std::shared_ptr<SAudioFrame> frame)
{
    if (!m_running.load())
        return;
    if (!m_context || !m_context->codec_context) {
        if (!m_told_closed) {
            m_told_closed = true;
            QZ_LOG(LogLevel::Info, QStringLiteral("no open codec, the frame is dropped"));
        }
        return;
    }
    if (!frame || !frame->frame_context || !frame->frame_context->frame) {
        QZ_LOG(LogLevel::Info, QStringLiteral("error:aac encoder receive a empty frame."));
        return;
    }
    AVFrame* av = frame->frame_context->frame;
    // The count includes the current frame: frames of 1024 samples get pts 1024, 2048 and so on.
    // Frames dropped above do not advance it.
    m_samples += av->nb_samples;
    m_last_pts = m_samples;
    av->pts = m_last_pts;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return;
    AVCodecContext* ctx = m_context->codec_context;
    // The encoder may hold a frame back and have no packet yet. That also ends here, and the audio
    // comes out with a later call.
    if (avcodec_send_frame(ctx, av) < 0 || avcodec_receive_packet(ctx, packet) < 0) {
        av_packet_free(&packet);
        return;
    }
    auto record = std::make_shared<SEncodePacket>();
    record->media_type = 0;
    record->time_base_num = 1;
    record->time_base_den = ctx->time_base.den;
    record->pts = packet->pts;
    record->dts = packet->dts;
    record->size = packet->size;
    record->data = packet->data;
    record->packet = packet;
    if (m_callback)
        m_callback(record);
    // The callback may have kept the record, so its pointers are cleared before the packet they
    // refer to is freed.
    record->packet = nullptr;
    record->data = nullptr;
    av_packet_free(&packet);
}
