#pragma once

#include "log/LogManager.h"
#include "rtmp/MediaRecords.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <QString>

namespace rtmp {

// 2 channels are stereo, every other count mono.
AVChannelLayout LayoutFor(int channels);
// The resampler's table (knows code 4).
AVSampleFormat ResamplerSampleFormat(int32_t code);
// The encoder's table (2, 3 and 5 only).
AVSampleFormat EncoderSampleFormat(int32_t code);
QString AvError(int code);

} // namespace rtmp
