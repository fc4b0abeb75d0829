#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace korbo {

// The microphone's captured samples (16 kHz mono), for the speech engine's
// recording; called on the engine's audio thread.
void AsrMicTap(const int16_t* samples, size_t count);

// Whether a playback address is one the engine opens: a local path (read
// through the file protocol only), or a file, http or https URL.
bool PlayableAddress(const std::string& pathOrUrl);
// The length of a media file in milliseconds; -1 when it cannot be read,
// is not a playable address, or gives no data within timeoutMs (per read
// and for the whole probe).
int64_t MediaLengthMs(const std::string& path, int timeoutMs = 5000);

// Share (0..100) of the 10 ms frames whose level is above the speech level.
int32_t SpeechScore(const int16_t* samples, size_t count);

// One merge of the speech engine (AsrEngine::StartMergeAVToMp4).
struct MergeJob
{
    std::string output;
    std::vector<std::string> audio;
    std::vector<int32_t> slices;
    std::vector<std::string> videos;
    std::atomic<bool> stop{false};
    std::thread worker;
};
// Runs the merge to its end on the calling thread; 0 when the MP4 was
// written, else the merge event's code.
int RunMerge(MergeJob& job);

} // namespace korbo
