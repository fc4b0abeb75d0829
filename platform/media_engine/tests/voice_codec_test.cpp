// A member's voice through the engine's Opus encoder and decoder: the
// packets FFmpeg's libopus encoder makes at the same settings, and the
// tone heard back at the engine's rate with its pitch and level.

#include "Codecs.h"
#include "SampleRing.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <vector>

namespace {

using korbo::AudioDecoder;
using korbo::AudioEncoder;
using korbo::kAudioFrameSamples;
using korbo::kAudioRate;

constexpr double kToneHz = 440.0;

// Frames of a 440 Hz tone at a quarter of full scale, in bursts of 30
// frames on and 20 off, as the engine's microphone makes it.
std::vector<std::vector<int16_t>> Tone(int frames)
{
    std::vector<std::vector<int16_t>> out;
    double phase = 0.0;
    for (int n = 0; n < frames; ++n) {
        std::vector<int16_t> frame(kAudioFrameSamples);
        const double amplitude = n % 50 >= 30 ? 0.0 : 0.25;
        for (int16_t& sample : frame) {
            sample = static_cast<int16_t>(std::lround(std::sin(phase) * amplitude * 32767.0));
            phase += 2.0 * M_PI * kToneHz / kAudioRate;
        }
        out.push_back(std::move(frame));
    }
    return out;
}

// The same frames through FFmpeg's libopus encoder set as the engine sets
// its Opus encoder.
std::vector<std::vector<uint8_t>> FfmpegPackets(const std::vector<std::vector<int16_t>>& frames)
{
    std::vector<std::vector<uint8_t>> packets;
    const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
    if (codec == nullptr) {
        ADD_FAILURE() << "FFmpeg has no libopus encoder";
        return packets;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = kAudioRate;
    av_channel_layout_default(&context->ch_layout, 1);
    context->sample_fmt = AV_SAMPLE_FMT_S16;
    context->bit_rate = 24000;
    context->time_base = {1, kAudioRate};
    av_opt_set(context->priv_data, "frame_duration", "10", 0);
    av_opt_set(context->priv_data, "application", "voip", 0);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (avcodec_open2(context, codec, nullptr) >= 0) {
        frame->format = AV_SAMPLE_FMT_S16;
        frame->nb_samples = kAudioFrameSamples;
        frame->sample_rate = kAudioRate;
        av_channel_layout_default(&frame->ch_layout, 1);
        av_frame_get_buffer(frame, 0);
        int64_t pts = 0;
        for (const auto& samples : frames) {
            av_frame_make_writable(frame);
            std::memcpy(frame->data[0], samples.data(), samples.size() * sizeof(int16_t));
            frame->pts = pts;
            pts += kAudioFrameSamples;
            if (avcodec_send_frame(context, frame) < 0) {
                ADD_FAILURE() << "FFmpeg's encoder refused a frame";
                break;
            }
            while (avcodec_receive_packet(context, packet) == 0) {
                packets.emplace_back(packet->data, packet->data + packet->size);
                av_packet_unref(packet);
            }
        }
    } else {
        ADD_FAILURE() << "FFmpeg's libopus encoder did not open";
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return packets;
}

std::vector<std::vector<uint8_t>> EnginePackets(const std::vector<std::vector<int16_t>>& frames)
{
    AudioEncoder encoder;
    std::string error;
    if (!encoder.Open(korbo::CodecNames{}, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    std::vector<std::vector<uint8_t>> packets;
    for (const auto& samples : frames) {
        std::vector<korbo::EncodedFrame> out;
        if (!encoder.Encode(samples.data(), &out)) {
            ADD_FAILURE() << "the engine's encoder refused a frame";
            break;
        }
        for (auto& one : out) {
            packets.push_back(std::move(one.bytes));
        }
    }
    return packets;
}

// The share of the samples' energy at the tone's pitch (Goertzel).
double ToneShare(const int16_t* samples, size_t count)
{
    const double w = 2.0 * M_PI * kToneHz / kAudioRate;
    double s1 = 0.0;
    double s2 = 0.0;
    double energy = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double s = samples[i] + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += double(samples[i]) * samples[i];
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return energy > 0 ? 2.0 * power / (count * energy) : 0.0;
}

double Rms(const int16_t* samples, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return count > 0 ? std::sqrt(sum / count) : 0.0;
}

TEST(VoiceCodec, TheEnginesPacketsAreThoseFfmpegsLibopusEncoderMakesAtItsSettings)
{
    const auto frames = Tone(300);
    const auto engine = EnginePackets(frames);
    const auto ffmpeg = FfmpegPackets(frames);
    ASSERT_EQ(engine.size(), frames.size()) << "one packet a frame, none held back";
    ASSERT_EQ(ffmpeg.size(), engine.size());
    for (size_t i = 0; i < engine.size(); ++i) {
        ASSERT_EQ(engine[i], ffmpeg[i]) << "packet " << i;
    }
}

TEST(VoiceCodec, ATonePlayedBackKeepsItsPitchAndLevelAtTheEnginesRate)
{
    const auto frames = Tone(100);
    const auto packets = EnginePackets(frames);
    ASSERT_EQ(packets.size(), frames.size());
    AudioDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(&error)) << error;
    std::vector<int16_t> heard;
    for (const auto& packet : packets) {
        const size_t before = heard.size();
        ASSERT_TRUE(decoder.Decode(packet.data(), packet.size(), &heard));
        ASSERT_EQ(heard.size() - before, static_cast<size_t>(kAudioFrameSamples)) << "10 ms a packet";
    }
    // The first burst's middle (frames 10 to 25), past the codec's delay.
    const int16_t* middle = heard.data() + 10 * kAudioFrameSamples;
    const size_t count = 15 * kAudioFrameSamples;
    EXPECT_GT(ToneShare(middle, count), 0.9) << "the voice is the tone";
    const double sent = 0.25 * 32767.0 / std::sqrt(2.0);
    EXPECT_NEAR(20.0 * std::log10(Rms(middle, count) / sent), 0.0, 1.5) << "in dB";
    // The pause (frames 35 to 48) is heard as near silence.
    EXPECT_LT(Rms(heard.data() + 35 * kAudioFrameSamples, 13 * kAudioFrameSamples), 0.01 * sent);
}

TEST(VoiceCodec, AnUndecodablePayloadIsRefusedAndLeavesWhatWasHeard)
{
    AudioDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(&error)) << error;
    std::vector<int16_t> heard(5, 7);
    // A code-3 packet that says it holds no frames.
    const uint8_t broken[] = {0x03, 0x00};
    EXPECT_FALSE(decoder.Decode(broken, sizeof broken, &heard));
    EXPECT_EQ(heard, std::vector<int16_t>(5, 7));
    EXPECT_FALSE(decoder.Decode(broken, 0, &heard));
    EXPECT_EQ(heard.size(), 5u);
}

// A member's voice waits in a ring until its playout: whatever the turns of
// packets in and 10 ms out, each sample comes out once, in the order it
// came, and past 200 ms the oldest are dropped, never the newest.
TEST(VoicePlayout, SamplesLeaveTheRingOnceInOrderAndTheOldestGoFirstWhenItIsFull)
{
    struct Step
    {
        int push; // samples in (numbered on from the last), or 0
        int take; // samples out, or 0
        bool taken;
    };
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a packet in, its 10 ms out, in turn, and one packet ahead",
         {{160, 160, true},
          {160, 160, true},
          {160, 0, true},
          {160, 160, true},
          {160, 160, true},
          {0, 160, true},
          {0, 1, false}}},
        {"bursts that wrap the room",
         {{700, 160, true}, {700, 480, true}, {100, 600, true}, {0, 20, true}, {0, 1, false}}},
        {"more than the room: the oldest dropped", {{1100, 0, true}, {200, 1000, true}, {0, 1, false}}},
        {"one packet larger than the room", {{2500, 1000, true}, {0, 1, false}}},
    };
    constexpr std::size_t kRoom = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        korbo::SampleRing ring(kRoom);
        std::deque<int16_t> model; // what a listener must hear next, in order
        int16_t next = 1;
        for (const Step& step : c.steps) {
            std::vector<int16_t> in(static_cast<std::size_t>(step.push));
            for (int16_t& sample : in) {
                sample = next++;
                model.push_back(sample);
            }
            while (model.size() > kRoom) {
                model.pop_front();
            }
            ring.Push(in.data(), in.size());
            ASSERT_EQ(ring.size(), model.size());
            if (step.take == 0) {
                continue;
            }
            std::vector<int16_t> out(static_cast<std::size_t>(step.take), -1);
            ASSERT_EQ(ring.Take(out.data(), out.size()), step.taken);
            if (!step.taken) {
                EXPECT_EQ(out, std::vector<int16_t>(out.size(), -1));
                continue;
            }
            const std::vector<int16_t> expected(model.begin(), model.begin() + step.take);
            EXPECT_EQ(out, expected);
            model.erase(model.begin(), model.begin() + step.take);
            EXPECT_EQ(ring.size(), model.size());
        }
    }
}

} // namespace
