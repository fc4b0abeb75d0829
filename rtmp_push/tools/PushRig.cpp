#include "PushRig.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace rtmp_probe {

void PushRig::addMediaOutput(std::shared_ptr<IRTMPMediaOutput> output)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputs.push_back(std::move(output));
}

bool PushRig::removeMediaOutput(std::shared_ptr<IRTMPMediaOutput> output)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_outputs.begin(); it != m_outputs.end(); ++it) {
        if (*it == output) {
            m_outputs.erase(it);
            return true;
        }
    }
    return true;
}

std::shared_ptr<SLiveStreamInfo> PushRig::getLiveStreamInfo()
{
    auto info = std::make_shared<SLiveStreamInfo>();
    for (auto& output : outputs()) {
        auto bytes = output->getStreamBytes();
        info->total_bytes += bytes.first;
        info->failed_bytes += bytes.second;
    }
    return info;
}

std::vector<std::shared_ptr<IRTMPMediaOutput>> PushRig::outputs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputs;
}

void PushRig::wireEncoders()
{
    if (m_audio) {
        m_audio->setEncodeCallback([this](std::shared_ptr<SEncodePacket> packet) {
            ++audioPackets;
            for (auto& output : outputs())
                output->receiveAudioPacket(packet);
        });
    }
    if (m_video) {
        m_video->setEncodeCallback([this](std::shared_ptr<SEncodePacket> packet) {
            ++videoPackets;
            if (packet->key_frame)
                ++videoKeyPackets;
            for (auto& output : outputs())
                output->receiveVideoPacket(packet);
        });
    }
}

namespace {

// Seven segments per digit: a b c d e f g.
const uint8_t kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};

void FillRect(uint8_t* y, int stride, int width, int height, int x0, int y0, int w, int h, uint8_t value)
{
    for (int row = std::max(0, y0); row < std::min(height, y0 + h); ++row)
        for (int col = std::max(0, x0); col < std::min(width, x0 + w); ++col)
            y[row * stride + col] = value;
}

void DrawDigit(uint8_t* y, int stride, int width, int height, int x, int top, int size, int digit)
{
    const int t = std::max(2, size / 6);
    const int w = size;
    const int h = size * 2;
    const uint8_t seg = kSegments[digit % 10];
    const struct
    {
        int x, y, w, h;
    } rects[7] = {{0, 0, w, t},         {w - t, 0, t, h / 2}, {w - t, h / 2, t, h / 2}, {0, h - t, w, t},
                  {0, h / 2, t, h / 2}, {0, 0, t, h / 2},     {0, h / 2 - t / 2, w, t}};
    for (int i = 0; i < 7; ++i)
        if (seg & (1 << i))
            FillRect(y, stride, width, height, x + rects[i].x, top + rects[i].y, rects[i].w, rects[i].h, 235);
}

} // namespace

std::shared_ptr<SVideoFrame> MakeCounterFrame(int width, int height, int counter, int64_t ptsUs)
{
    width &= ~1;
    height &= ~1;
    if (width <= 0 || height <= 0)
        return {};
    const size_t luma = size_t(width) * height;
    auto buffer = std::shared_ptr<uint8_t>(new uint8_t[luma * 3 / 2], std::default_delete<uint8_t[]>());
    uint8_t* y = buffer.get();
    std::memset(y, 16, luma);
    std::memset(y + luma, 128, luma / 2);
    // A bar that moves one step a frame shows motion at a glance.
    const int barWidth = std::max(2, width / 32);
    FillRect(y, width, width, height, (counter * barWidth) % width, 0, barWidth, height, 160);
    const int size = std::max(8, height / 6);
    const int digits = 6;
    int left = (width - digits * (size + size / 3)) / 2;
    int value = counter;
    for (int i = digits - 1; i >= 0; --i) {
        DrawDigit(y, width, width, height, left + i * (size + size / 3), (height - 2 * size) / 2, size,
                  value % 10);
        value /= 10;
    }
    auto frame = std::make_shared<SVideoFrame>();
    frame->format = int(VideoFrameFormat::I420);
    frame->owner = buffer;
    frame->width = width;
    frame->height = height;
    frame->strides[0] = width;
    frame->strides[1] = width / 2;
    frame->strides[2] = width / 2;
    frame->planes[0] = y;
    frame->planes[1] = y + luma;
    frame->planes[2] = y + luma + luma / 4;
    frame->pts = ptsUs;
    return frame;
}

std::shared_ptr<SAudioFrame> MakeToneFrame(int sampleRate, int64_t firstSample)
{
    auto frame = MakeAudioFrame();
    if (!frame)
        return {};
    AVFrame* av = frame->frame_context->frame;
    av->nb_samples = 1024;
    av->format = AV_SAMPLE_FMT_FLTP;
    av->sample_rate = sampleRate;
    av_channel_layout_from_mask(&av->ch_layout, AV_CH_LAYOUT_MONO);
    if (av_frame_get_buffer(av, 0) < 0)
        return {};
    auto* samples = reinterpret_cast<float*>(av->data[0]);
    for (int i = 0; i < 1024; ++i)
        samples[i] = float(0.3 * std::sin(2 * M_PI * 440.0 * double(firstSample + i) / sampleRate));
    frame->nb_samples = 1024;
    frame->bytes_per_sample = 4;
    frame->sample_rate = sampleRate;
    frame->channels = 1;
    frame->sample_format = SampleFloatPlanar;
    frame->data[0] = av->data[0];
    frame->pts = firstSample * 1000000 / sampleRate;
    return frame;
}

PushResult Push(const PushOptions& options)
{
    PushResult result;
    auto rig = std::make_shared<PushRig>();
    const int sampleRate = 48000;
    if (options.audio) {
        auto encoder = IAudioEncoder::create();
        auto param = std::make_shared<SAudioEncodeParam>();
        param->sample_rate = sampleRate;
        param->channels = 1;
        param->audio_bitrate = 96;
        param->sample_format = SampleFloatPlanar;
        result.audioInit = encoder->init(param);
        encoder->setRunning(true);
        rig->setAudioEncoder(encoder);
    }
    if (options.video) {
        auto encoder = IVideoEncoder::create();
        auto param = std::make_shared<SVideoEncodeParam>();
        param->width = options.width & ~1;
        param->height = options.height & ~1;
        param->fps = options.fps;
        param->video_bitrate = options.videoBitrate;
        param->gop_seconds = 2;
        result.videoInit = encoder->init(param);
        rig->setVideoEncoder(encoder);
    }
    auto output = IRTMPMediaOutput::create();
    std::atomic<int> disconnects{0};
    output->setDisconnectCallback([&disconnects](EOutputDisconnectError) { ++disconnects; });
    rig->addMediaOutput(output);
    rig->wireEncoders();
    auto outputParam = std::make_shared<SRtmpOutputParam>();
    outputParam->url = options.url;
    output->setMediaEngine(rig);
    result.initCode = output->init(outputParam);
    result.startCode = result.initCode == 0 ? output->startOutput() : -1;
    if (result.startCode == 0) {
        const int64_t endUs = int64_t(options.seconds * 1000000);
        const auto began = std::chrono::steady_clock::now();
        int64_t nextVideo = 0;
        int64_t nextAudioSample = 0;
        bool stopped = false;
        while (!stopped) {
            const int64_t audioUs = nextAudioSample * 1000000 / sampleRate;
            const bool videoDue = options.video && nextVideo * 1000000 / options.fps < endUs;
            const bool audioDue = options.audio && audioUs < endUs;
            if (!videoDue && !audioDue)
                break;
            // Audio leads until its first packet is out (the codec holds one
            // frame back): the output starts video only after audio, at a
            // key frame, and the first key frame should not be spent.
            const bool audioLeads = audioDue && rig->audioPackets == 0;
            const bool takeVideo =
                videoDue && !audioLeads && (!audioDue || nextVideo * 1000000 / options.fps <= audioUs);
            const int64_t ptsUs = takeVideo ? nextVideo * 1000000 / options.fps : audioUs;
            if (options.realtime)
                std::this_thread::sleep_until(began + std::chrono::microseconds(ptsUs));
            if (takeVideo) {
                if (options.beforeVideoFrame && options.beforeVideoFrame(int(nextVideo), *output, *rig)) {
                    stopped = true;
                    break;
                }
                rig->getVideoEncoder()->encode(
                    MakeCounterFrame(options.width, options.height, int(nextVideo), ptsUs));
                ++nextVideo;
                ++result.videoFrames;
            } else {
                rig->getAudioEncoder()->encode(MakeToneFrame(sampleRate, nextAudioSample));
                nextAudioSample += 1024;
                ++result.audioFrames;
            }
        }
    }
    output->stopOutput();
    auto bytes = output->getStreamBytes();
    result.totalBytes = bytes.first;
    result.failedBytes = bytes.second;
    result.videoPackets = rig->videoPackets;
    result.audioPackets = rig->audioPackets;
    result.disconnects = disconnects;
    result.keyPackets = rig->videoKeyPackets;
    return result;
}

} // namespace rtmp_probe
