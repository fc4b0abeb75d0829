#pragma once

// Plays a local media file for the course video: decodes its first video
// stream through FFmpeg at the file's own pace and hands each picture (BGRA)
// to the engine, and its first audio stream's sound (16 kHz mono) as it is
// read; reports the seconds played, pauses, resumes and ends.
//
// Threads: Open/Pause/Stop on the caller's thread; the callbacks run on the
// player's own thread, which Stop (and the destructor) joins.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct AVFormatContext;
struct AVCodecContext;

namespace korbo {

class CoursePlayer
{
public:
    struct Callbacks
    {
        std::function<void(const uint8_t* bgra, int width, int height)> picture;
        std::function<void(const int16_t* samples, size_t count)> sound;
        std::function<void(int32_t seconds)> timePlayed;
        std::function<void(int32_t code)> ended; // 0 played to the end, else a read error
    };

    CoursePlayer() = default;
    ~CoursePlayer();
    CoursePlayer(const CoursePlayer&) = delete;
    CoursePlayer& operator=(const CoursePlayer&) = delete;

    // False (with error) when the file has no decodable video.
    bool Open(const std::string& path, std::string* error);
    bool HasAudio() const { return m_hasAudio; }
    void Start(Callbacks callbacks);
    void Pause(bool pause);
    bool Paused() const { return m_paused; }
    // Played to its end (or failed) by itself.
    bool Finished() const { return m_finished; }
    // Ends the playback without the ended callback.
    void Stop();

private:
    void Run();
    void Close();

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_decoder = nullptr;
    int m_videoStream = -1;
    bool m_hasAudio = false;
    int m_audioStream = -1;
    AVCodecContext* m_audioDecoder = nullptr; // null: the sound is not played
    Callbacks m_callbacks;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_finished{false};
};

} // namespace korbo
