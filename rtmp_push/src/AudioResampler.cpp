/*
 * Converts audio frames to a target format with libswresample. init builds the converter for a
 * pair of formats; resample compares each frame with the stored source format, rebuilds through
 * init when it differs, and returns a new frame with its own planes. Nothing is locked, so calls
 * on one object must not overlap.
 */
#include "AudioResampler.h"

#include "Common.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

std::shared_ptr<IAudioResampler> IAudioResampler::create()
{
    return std::make_shared<AudioResampler>();
}

AudioResampler::~AudioResampler()
{
    swr_free(&m_swr);
}

bool AudioResampler::init(std::shared_ptr<SAudioResampleInfo> src, std::shared_ptr<SAudioResampleInfo> dst)
{
    if (!src || !dst) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("init resampler fail, because src_info or dst_info is nullptr"));
        return false;
    }
    // Both formats are stored before the converter is built. After a failed build
    // getDstResampleInfo still returns the target for another attempt, while m_swr stays null and
    // resample returns nothing.
    m_src = src;
    m_dst = dst;
    swr_free(&m_swr);
    AVChannelLayout out = rtmp::LayoutFor(dst->channels);
    AVChannelLayout in = rtmp::LayoutFor(src->channels);
    SwrContext* swr = nullptr;
    int ret = swr_alloc_set_opts2(&swr, &out, rtmp::ResamplerSampleFormat(dst->sample_format),
                                  dst->sample_rate, &in, rtmp::ResamplerSampleFormat(src->sample_format),
                                  src->sample_rate, 0, nullptr);
    if (ret >= 0 && swr)
        ret = swr_init(swr);
    else if (ret >= 0)
        ret = AVERROR(ENOMEM);
    if (ret != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("swr init fail, errcode:%1").arg(ret));
        swr_free(&swr);
        return false;
    }
    m_swr = swr;
    return true;
}

std::shared_ptr<SAudioFrame> AudioResampler::resample(std::shared_ptr<SAudioFrame> frame)
{
    if (!frame) {
        QZ_LOG(LogLevel::Info, QStringLiteral("src frame is nullptr"));
        return {};
    }
    if (m_src && (frame->sample_rate != m_src->sample_rate || frame->channels != m_src->channels ||
                  frame->sample_format != m_src->sample_format)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("need init resample."));
        // These writes go into the object that was passed to init, so its other holders see them.
        // If the rebuild fails, later frames of the same format match m_src and do not trigger
        // another init.
        m_src->sample_rate = frame->sample_rate;
        m_src->channels = frame->channels;
        m_src->sample_format = frame->sample_format;
        if (!init(m_src, m_dst))
            QZ_LOG(LogLevel::Info, QStringLiteral("init resample error."));
    }
    if (!m_swr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("swr context is nullptr"));
        return {};
    }
    if (frame->nb_samples < 0)
        return {};
    const int capacity = swr_get_out_samples(m_swr, frame->nb_samples);
    if (capacity <= 0)
        return {};
    auto out = MakeAudioFrame();
    if (!out)
        return {};
    AVFrame* av = out->frame_context->frame;
    const AVSampleFormat format = rtmp::ResamplerSampleFormat(m_dst->sample_format);
    // av_frame_get_buffer sizes the planes from the fields set here, so nb_samples starts at the
    // upper bound and drops to the real count after the conversion.
    av->nb_samples = capacity;
    av->format = format;
    av->sample_rate = m_dst->sample_rate;
    av->ch_layout = rtmp::LayoutFor(m_dst->channels);
    out->sample_rate = m_dst->sample_rate;
    out->channels = m_dst->channels;
    out->sample_format = m_dst->sample_format;
    out->bytes_per_sample = av_get_bytes_per_sample(format);
    if (av_frame_get_buffer(av, 0) < 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Alloc the frame buf fail, reason"));
        return {};
    }
    const int converted =
        swr_convert(m_swr, av->data, capacity, const_cast<const uint8_t**>(frame->data), frame->nb_samples);
    if (converted < 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("swr_convert fail, errcode:%1").arg(converted));
        return {};
    }
    // Zero is not a failure: the converter may hold input back and give it out with later frames.
    if (converted == 0)
        return {};
    out->nb_samples = converted;
    for (int i = 0; i < 8; ++i)
        out->data[i] = av->data[i];
    // The mixer takes its count from the AVFrame; left at capacity, it would read past the
    // converted samples.
    av->nb_samples = converted;
    return out;
}
