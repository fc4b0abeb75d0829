#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korbo {

// The microphone's captured samples (16 kHz mono), for the speech engine's
// recording; called on the engine's audio thread.
void AsrMicTap(const int16_t* samples, size_t count);

// The length of a media file in milliseconds; -1 when it cannot be read.
int64_t MediaLengthMs(const std::string& path);

// Share (0..100) of the 10 ms frames whose level is above the speech level.
int32_t SpeechScore(const int16_t* samples, size_t count);

} // namespace korbo
