#pragma once

#include "rtmp/MediaInterfaces.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

// The audio path's clock: one frame of 1024 samples per channel each time
// the clock passes its due time, mixed from the sources and handed on.
// The due times come from the start and the count, so pauses that run
// late do not add up; frames that fell behind go out one per pass.
class AudioGeneratorImpl : public IAudioGenerator
{
public:
    struct Clock
    {
        std::function<int64_t()> now_ns;      // monotonic
        std::function<void(int ms)> sleep_ms; // one pause of the loop
    };

    AudioGeneratorImpl();
    explicit AudioGeneratorImpl(Clock clock);
    ~AudioGeneratorImpl() override;

    void setFrameCallback(AudioFrameCallback callback) override { m_frame_callback = std::move(callback); }
    void setAudioDstResampleInfo(std::shared_ptr<SAudioResampleInfo> info) override;
    void setAudioMixer(std::shared_ptr<IAudioMixer> mixer) override;
    bool start() override;
    void stop() override;

    int64_t frameCount() const { return m_frame_count; }

    static constexpr int kSamples = 1024;

private:
    void generatorLoop();

    Clock m_clock;
    AudioFrameCallback m_frame_callback;
    std::atomic<bool> m_exit{true};
    std::thread m_generator_thread;
    std::shared_ptr<IAudioMixer> m_mixer;
    std::atomic<int64_t> m_frame_count{0};
    std::shared_ptr<SAudioFrame> m_frame;
    std::shared_ptr<SAudioResampleInfo> m_target;
    FILE* m_send_dump = nullptr;
};
