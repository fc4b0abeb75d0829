/*
 * Maps channel counts and sample-format codes to FFmpeg's values, turns FFmpeg errors into text,
 * and builds audio frames that free their AVFrame themselves.
 */
#include "Common.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace rtmp {

AVChannelLayout LayoutFor(int channels)
{
    AVChannelLayout layout;
    av_channel_layout_from_mask(&layout, channels == 2 ? AV_CH_LAYOUT_STEREO : AV_CH_LAYOUT_MONO);
    return layout;
}

AVSampleFormat ResamplerSampleFormat(int32_t code)
{
    switch (code) {
    case SampleS16:
        return AV_SAMPLE_FMT_S16;
    case SampleS16Planar:
        return AV_SAMPLE_FMT_S16P;
    case SampleFloat:
        return AV_SAMPLE_FMT_FLT;
    case SampleFloatPlanar:
        return AV_SAMPLE_FMT_FLTP;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

AVSampleFormat EncoderSampleFormat(int32_t code)
{
    // Packed float is the one extra code refused here; the rest goes through the resampler's
    // table, so the two cannot drift apart.
    return code == SampleFloat ? AV_SAMPLE_FMT_NONE : ResamplerSampleFormat(code);
}

QString AvError(int code)
{
    char text[64] = {0};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

} // namespace rtmp

std::shared_ptr<SAudioFrame> MakeAudioFrame()
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return {};
    auto context = std::make_shared<SFrameContext>();
    context->frame = frame;
    auto* record = new SAudioFrame;
    record->frame_context = context;
    return std::shared_ptr<SAudioFrame>(record, [](SAudioFrame* r) {
        // av_frame_free also nulls the pointer in the context, so another holder of the context
        // finds null afterwards, not a dangling frame.
        if (r->frame_context)
            av_frame_free(&r->frame_context->frame);
        delete r;
    });
}
