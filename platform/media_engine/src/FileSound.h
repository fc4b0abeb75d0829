#pragma once

// Sound that plays into the speaker mix besides the members' streams: a
// file or address decoded through FFmpeg to the engine's 16 kHz mono and
// queued at its own pace (a voice), taken 10 ms at a time by the engines'
// audio threads.
//
// Threads: a voice is filled by its player's thread and drained by the
// audio threads under its own lock; PlaySoundFile runs on the player's
// thread; the shared voices are a process-wide list under a lock of its
// own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SwrContext;

namespace korbo {

class Voice
{
public:
    void Push(const int16_t* samples, size_t count);
    // Adds at most count samples, scaled by gain, into mix; how many it gave.
    size_t MixInto(int16_t* mix, size_t count, double gain);
    // A paused voice gives nothing and keeps what it holds.
    void SetPaused(bool paused);
    void Clear();

private:
    std::mutex m_lock;
    std::deque<int16_t> m_samples;
    bool m_paused = false;
};

// The voices that every running engine's speaker mix plays (the speech
// engine's playback, which belongs to no engine).
void AddSharedVoice(const std::shared_ptr<Voice>& voice);
void RemoveSharedVoice(const std::shared_ptr<Voice>& voice);
std::vector<std::shared_ptr<Voice>> SharedVoices();

// Waits until the time or a stop; true when stopped.
using WaitUntil = std::function<bool(std::chrono::steady_clock::time_point)>;

// Plays the first audio stream of a local file or of a file, http or https
// address into the voice in real time (a little ahead, so the mix never
// runs dry), reading within timeoutMs. stopped is asked during reads. 0:
// played to its end; 1: stopped; -1: unreadable or without sound (*error).
int PlaySoundFile(const std::string& pathOrUrl, int timeoutMs, Voice& voice, const WaitUntil& wait,
                  const std::function<bool()>& stopped, std::string* error);

// Turns decoded audio of any layout, format and rate into the engine's
// 16 kHz mono 16-bit samples.
class SoundConverter
{
public:
    SoundConverter() = default;
    ~SoundConverter();
    SoundConverter(const SoundConverter&) = delete;
    SoundConverter& operator=(const SoundConverter&) = delete;

    // frame: an AVFrame*; false when the frame's format cannot be converted.
    bool Convert(const void* frame, std::vector<int16_t>* out);
    // What the resampler still holds, at the end.
    void Flush(std::vector<int16_t>* out);

private:
    SwrContext* m_swr = nullptr;
    int m_rate = 0;
    int m_format = -1;
    int m_channels = 0;
};

} // namespace korbo
