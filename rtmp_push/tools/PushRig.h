#pragma once

#include "rtmp/MediaInterfaces.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rtmp_probe {

// What the outputs ask of an engine (its two encoders) and the packet fan-out
// to every output; the rest of the engine's face does nothing here.
class PushRig : public IRtmpPushEngine
{
public:
    int32_t init() override { return 0; }
    void setAudioGenerator(std::shared_ptr<IAudioGenerator>) override {}
    void setVideoGenerator(std::shared_ptr<IVideoGenerator>) override {}
    std::shared_ptr<IVideoGenerator> getVideoGenerator() override { return {}; }
    void setCaptureSystemAudio(bool) override {}
    void setAudioEncoder(std::shared_ptr<IAudioEncoder> encoder) override { m_audio = std::move(encoder); }
    void setVideoEncoder(std::shared_ptr<IVideoEncoder> encoder) override { m_video = std::move(encoder); }
    std::shared_ptr<IAudioEncoder> getAudioEncoder() override { return m_audio; }
    std::shared_ptr<IVideoEncoder> getVideoEncoder() override { return m_video; }
    void addMediaOutput(std::shared_ptr<IRTMPMediaOutput> output) override;
    bool removeMediaOutput(std::shared_ptr<IRTMPMediaOutput> output) override;
    int32_t start(std::shared_ptr<SMEStartParam>) override { return -1; }
    bool stop() override { return true; }
    std::shared_ptr<SLiveStreamInfo> getLiveStreamInfo() override;

    // Hands the encoders' packets to every output.
    void wireEncoders();

    std::atomic<int> audioPackets{0};
    std::atomic<int> videoPackets{0};
    std::atomic<int> videoKeyPackets{0};

private:
    std::vector<std::shared_ptr<IRTMPMediaOutput>> outputs();

    std::shared_ptr<IAudioEncoder> m_audio;
    std::shared_ptr<IVideoEncoder> m_video;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<IRTMPMediaOutput>> m_outputs;
};

// A frame of the probe's picture: a running bar and the frame number in
// large digits, I420 with even sizes.
std::shared_ptr<SVideoFrame> MakeCounterFrame(int width, int height, int counter, int64_t ptsUs);
// 1024 samples of a 440 Hz tone, float planar, mono at the given rate.
std::shared_ptr<SAudioFrame> MakeToneFrame(int sampleRate, int64_t firstSample);

struct PushOptions
{
    std::string url;
    double seconds = 2;
    int width = 640;
    int height = 360;
    int fps = 15;
    int videoBitrate = 800; // units of 1024 bit/s
    bool audio = true;
    bool video = true;
    // Paces frames at their time stamps (a viewer sees them live); off,
    // frames go as fast as they encode.
    bool realtime = false;
    // Called before each video frame with its number; true stops the push.
    std::function<bool(int frame, IRTMPMediaOutput& output, PushRig& rig)> beforeVideoFrame;
};

struct PushResult
{
    int initCode = -1;
    int startCode = -1;
    int audioInit = -1;
    int videoInit = -1;
    int videoFrames = 0;
    int audioFrames = 0;
    int videoPackets = 0;
    int audioPackets = 0;
    int64_t totalBytes = 0;
    int64_t failedBytes = 0;
    int disconnects = 0;
    int keyPackets = 0;
};

// Encodes and writes one push through the components; the output is
// stopped before it returns.
PushResult Push(const PushOptions& options);

} // namespace rtmp_probe
