// The mixer's locks under ThreadSanitizer: sources added, fed and removed on
// threads of their own while the generator's thread mixes.
#include "AudioMixerImpl.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1";
}

namespace {

std::shared_ptr<SAudioFrame> FloatFrame(int n, float value)
{
    auto frame = MakeAudioFrame();
    AVFrame* av = frame->frame_context->frame;
    av->format = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&av->ch_layout, 1);
    av->sample_rate = 48000;
    av->nb_samples = n;
    if (av_frame_get_buffer(av, 0) < 0)
        return {};
    auto* p = reinterpret_cast<float*>(av->data[0]);
    for (int i = 0; i < n; ++i)
        p[i] = value;
    return frame;
}

class HandSource : public IAudioSource
{
public:
    void setFrameCallback(AudioFrameCallback c) override { callback = std::move(c); }
    void setAudioResample(std::shared_ptr<IAudioResampler>) override {}
    bool start() override { return true; }
    bool stop() override { return true; }
    AudioFrameCallback callback;
};

TEST(AudioMixerThreads, SourcesComeAndGoWhileFramesAreMixed)
{
    auto mixer = std::make_shared<AudioMixerImpl>();
    auto target = std::make_shared<SAudioResampleInfo>();
    target->channels = 1;
    target->sample_rate = 48000;
    target->sample_format = SampleFloatPlanar;
    mixer->setTargetResampleInfo(target);
    std::atomic<bool> done{false};
    std::atomic<int> passes{0};
    // The log's registry is made at its first use, behind a guard the
    // checker sees only in instrumented code (the log library is not here):
    // made before the threads, as a program's first line makes it.
    {
        auto first = std::make_shared<HandSource>();
        mixer->addAudioSource(first);
        mixer->removeAudioSource(first);
    }
    std::thread generator([&] {
        auto frame = FloatFrame(1024, 0.0f);
        while (!done) {
            mixer->mixAudio(frame);
            ++passes;
        }
    });
    std::vector<std::thread> feeders;
    for (int t = 0; t < 3; ++t) {
        feeders.emplace_back([&] {
            for (int round = 0; round < 40; ++round) {
                auto source = std::make_shared<HandSource>();
                mixer->addAudioSource(source);
                for (int i = 0; i < 4; ++i)
                    source->callback(FloatFrame(1500, 0.1f));
                mixer->removeAudioSource(source);
                // A late delivery after the removal is dropped.
                source->callback(FloatFrame(1500, 0.1f));
            }
        });
    }
    for (auto& f : feeders)
        f.join();
    done = true;
    generator.join();
    EXPECT_EQ(mixer->sourceCount(), 0u);
    EXPECT_GT(passes, 0);
}

} // namespace
