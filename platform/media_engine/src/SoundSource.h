#pragma once

// The sound a speaker test plays: a PCM WAV file read whole and turned into
// the engine's playback format (16 kHz mono, 16 bit).

#include <cstdint>
#include <string>
#include <vector>

namespace korbo {

// False with *error for anything but a regular, readable 16-bit PCM WAV of
// one or two channels (at most kMaxSoundSourceBytes); *out is then empty.
bool ReadSoundSource(const std::string& path, std::vector<int16_t>* out, std::string* error);

constexpr std::size_t kMaxSoundSourceBytes = 16u << 20;

} // namespace korbo
