#pragma once

#include "rtmp/MediaInterfaces.h"

#include <atomic>
#include <cstdio>

// The room's own sound: what the room service hands the data bridge,
// made into frames and converted to the push's format.
class AudioSourceFromSDK : public IAudioSource
{
public:
    AudioSourceFromSDK();
    ~AudioSourceFromSDK() override;

    void setFrameCallback(AudioFrameCallback callback) override { m_frame_callback = std::move(callback); }
    void setAudioResample(std::shared_ptr<IAudioResampler> resampler) override;
    bool start() override;
    bool stop() override;

    // One bridge delivery: interleaved signed 16-bit samples.
    void onRoomAudioData(unsigned char* data, int length, int channels, int sampleRate, int bytesPerSample);

private:
    std::shared_ptr<IAudioResampler> m_resampler;
    AudioFrameCallback m_frame_callback;
    FILE* m_dump_file = nullptr;
    std::atomic<bool> m_told_refused{false};
};
