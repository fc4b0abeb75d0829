// The AAC and H.264 encoders and the resampler on real FFmpeg codecs.
#include "PushRig.h"
#include "rtmp/MediaInterfaces.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The bit rate is in units of 1024 bit/s. Planar float is the default because the AAC encoder
// takes it; other formats are passed to see them refused.
std::shared_ptr<SAudioEncodeParam> AacParam(int bitrate, int rate, int channels,
                                            int format = SampleFloatPlanar)
{
    auto param = std::make_shared<SAudioEncodeParam>();
    param->audio_bitrate = bitrate;
    param->sample_rate = rate;
    param->channels = channels;
    param->sample_format = format;
    return param;
}

// The GOP length is in seconds, not frames, and the bit rate is in units of 1024 bit/s as for
// audio.
std::shared_ptr<SVideoEncodeParam> H264Param(int fps, int gop, int bitrate, int width = 320, int height = 240)
{
    auto param = std::make_shared<SVideoEncodeParam>();
    param->fps = fps;
    param->gop_seconds = gop;
    param->video_bitrate = bitrate;
    param->width = width;
    param->height = height;
    return param;
}

// The first three fields go into the parameters; bitRate, cutoff and mask are what the opened
// codec must then show.
struct AacCase
{
    int bitrate;
    int rate;
    int channels;
    int64_t bitRate;
    int cutoff;
    uint64_t mask;
};

TEST(AacEncoder, SettingsFollowTheParameters)
{
    // 96 * 1024 is 98304. The cutoff grows with the bit rate but stops at half the sample rate,
    // 11025 for 22050 Hz. Six channels are not supported as such and open a mono codec.
    const AacCase cases[] = {
        {96, 48000, 1, 98304, 16288, AV_CH_LAYOUT_MONO},
        {32, 48000, 1, 32768, 8096, AV_CH_LAYOUT_MONO},
        {256, 22050, 2, 262144, 11025, AV_CH_LAYOUT_STEREO},
        {96, 48000, 6, 98304, 16288, AV_CH_LAYOUT_MONO},
    };
    for (const AacCase& c : cases) {
        SCOPED_TRACE(c.bitrate);
        auto encoder = IAudioEncoder::create();
        auto param = AacParam(c.bitrate, c.rate, c.channels);
        ASSERT_EQ(encoder->init(param), 0);
        AVCodecContext* ctx = encoder->getEncodeContext()->codec_context;
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->bit_rate, c.bitRate);
        EXPECT_EQ(ctx->cutoff, c.cutoff);
        EXPECT_EQ(ctx->ch_layout.u.mask, c.mask);
        EXPECT_EQ(ctx->sample_rate, c.rate);
        // With this flag the codec puts its configuration into extradata and not into the stream,
        // so extradata must be filled as soon as init returns.
        EXPECT_TRUE(ctx->flags & AV_CODEC_FLAG_GLOBAL_HEADER);
        EXPECT_GT(ctx->extradata_size, 0);
        // The same record comes back, not a copy.
        EXPECT_EQ(encoder->getAudioEncodeParam(), param);
        EXPECT_EQ(encoder->getEncodeParam(), param);
    }
}

// init returns 0 on success and another number for each kind of refusal. A refused init after a
// good one leaves the earlier context in place with its codec open.
TEST(AacEncoder, RefusedSetUpsKeepWhatWasThere)
{
    auto encoder = IAudioEncoder::create();
    EXPECT_EQ(encoder->init(nullptr), 1);
    EXPECT_EQ(encoder->getEncodeContext(), nullptr);
    ASSERT_EQ(encoder->init(AacParam(96, 48000, 1)), 0);
    auto context = encoder->getEncodeContext();
    // Float interleaved is not in the encoder's table: no format, no codec.
    EXPECT_EQ(encoder->init(AacParam(96, 48000, 1, SampleFloat)), 4);
    EXPECT_EQ(encoder->init(AacParam(96, 48000, 1, 77)), 4);
    EXPECT_EQ(encoder->getEncodeContext(), context);
    EXPECT_NE(context->codec_context, nullptr);
    EXPECT_EQ(encoder->getExtraValue(), 0);
    EXPECT_FALSE(encoder->queryOption(1, 1));
}

// Takes one encoder through idle, running, a second set-up and off again, with the same packet
// list throughout, so each count includes what came before.
TEST(AacEncoder, PtsCountSamplesAndTheCodecHoldsOneFrameBack)
{
    auto encoder = IAudioEncoder::create();
    ASSERT_EQ(encoder->init(AacParam(96, 48000, 1)), 0);
    std::vector<std::shared_ptr<SEncodePacket>> packets;
    // The size is noted inside the callback, because the packet is taken out of the record once
    // the callback returns. A receiver that needs the data later has to copy it there.
    std::vector<int> sizesInCallback;
    encoder->setEncodeCallback([&](std::shared_ptr<SEncodePacket> packet) {
        packets.push_back(packet);
        sizesInCallback.push_back(packet->packet ? packet->packet->size : -1);
    });
    // Not running yet: nothing happens, the pts stays untouched.
    auto idle = rtmp_probe::MakeToneFrame(48000, 0);
    idle->frame_context->frame->pts = 7;
    encoder->encode(idle);
    EXPECT_EQ(idle->frame_context->frame->pts, 7);

    encoder->setRunning(true);
    // A null frame is ignored and does not count towards the pts.
    encoder->encode(nullptr);
    auto first = rtmp_probe::MakeToneFrame(48000, 0);
    encoder->encode(first);
    // The pts is the number of samples including this frame, so the first frame gets 1024 and not
    // 0.
    EXPECT_EQ(first->frame_context->frame->pts, 1024);
    EXPECT_TRUE(packets.empty());
    auto second = rtmp_probe::MakeToneFrame(48000, 1024);
    encoder->encode(second);
    EXPECT_EQ(second->frame_context->frame->pts, 2048);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->media_type, 0);
    EXPECT_FALSE(packets[0]->key_frame);
    EXPECT_EQ(packets[0]->time_base_num, 1);
    // The unit is one sample, which fits a pts that counts samples.
    EXPECT_EQ(packets[0]->time_base_den, 48000);
    EXPECT_GT(sizesInCallback[0], 0);
    // The packet was the encoder's: gone once the callback returned.
    EXPECT_EQ(packets[0]->packet, nullptr);

    // A new set-up starts the count again.
    ASSERT_EQ(encoder->init(AacParam(96, 48000, 1)), 0);
    auto again = rtmp_probe::MakeToneFrame(48000, 0);
    encoder->encode(again);
    // 1024 again and not 3072. The running state outlasts the new init, as setRunning is not
    // called again here.
    EXPECT_EQ(again->frame_context->frame->pts, 1024);

    encoder->setRunning(false);
    // Two frames would push at least one packet out of the codec, so an unchanged count shows that
    // both were dropped.
    encoder->encode(rtmp_probe::MakeToneFrame(48000, 0));
    encoder->encode(rtmp_probe::MakeToneFrame(48000, 0));
    EXPECT_EQ(packets.size(), 1u);
}

// A context record can outlive its codec. A new init, or the end of the encoder, closes the codec
// and sets the pointer in the old record to null, so a holder must check codec_context before each
// use.
TEST(AacEncoder, ContextsHeldElsewhereAreClosedWithTheirEncoder)
{
    auto encoder = IAudioEncoder::create();
    ASSERT_EQ(encoder->init(AacParam(96, 48000, 1)), 0);
    auto first = encoder->getEncodeContext();
    ASSERT_EQ(encoder->init(AacParam(96, 48000, 1)), 0);
    auto second = encoder->getEncodeContext();
    // The replaced record's codec went with it, not leaked.
    EXPECT_EQ(first->codec_context, nullptr);
    EXPECT_NE(second->codec_context, nullptr);
    encoder.reset();
    EXPECT_EQ(second->codec_context, nullptr);
}

// Switching an encoder on does not need a codec: frames are then dropped without a packet.
TEST(AacEncoder, EncodingWithoutACodecDropsTheFrame)
{
    auto encoder = IAudioEncoder::create();
    int packets = 0;
    encoder->setEncodeCallback([&](std::shared_ptr<SEncodePacket>) { ++packets; });
    encoder->setRunning(true);
    for (int i = 0; i < 3; ++i)
        encoder->encode(rtmp_probe::MakeToneFrame(48000, i * 1024));
    EXPECT_EQ(packets, 0);
}

TEST(H264Encoder, SettingsFollowTheParameters)
{
    auto encoder = IVideoEncoder::create();
    auto param = H264Param(15, 2, 800);
    param->use_hardware_encoder = true; // none present: the default encoder opens
    ASSERT_EQ(encoder->init(param), 0);
    AVCodecContext* ctx = encoder->getEncodeContext()->codec_context;
    ASSERT_NE(ctx, nullptr);
    EXPECT_STREQ(ctx->codec->name, "libx264");
    // The GOP in frames: 15 fps * 2 s.
    EXPECT_EQ(ctx->gop_size, 30);
    EXPECT_EQ(ctx->time_base.num, 1);
    EXPECT_EQ(ctx->time_base.den, 15);
    EXPECT_EQ(ctx->bit_rate / 1000, 819); // libx264 keeps whole kbit/s
    // 800 * 1024 is 819200. The minimum rate and the buffer equal the target, and the maximum is
    // twice that.
    EXPECT_EQ(ctx->rc_min_rate, 819200);
    EXPECT_EQ(ctx->rc_max_rate, 1638400);
    EXPECT_EQ(ctx->rc_buffer_size, 819200);
    EXPECT_EQ(ctx->pix_fmt, AV_PIX_FMT_YUV420P);
    // Without B-frames packets leave in the order of their frames, which the tests below rely on
    // when they match packets to frames by index.
    EXPECT_EQ(ctx->max_b_frames, 0);
    EXPECT_GT(ctx->extradata_size, 0);
    EXPECT_EQ(encoder->getEncodeParam(), param);

    auto context = encoder->getEncodeContext();
    encoder.reset();
    EXPECT_EQ(context->codec_context, nullptr);
}

// No frame rate, a negative one, no width, no height and no parameters all give the same code, 2,
// and leave no context.
TEST(H264Encoder, RefusedParametersOpenNothing)
{
    const int cases[][3] = {{0, 320, 240}, {-5, 320, 240}, {15, 0, 240}, {15, 320, 0}};
    for (const auto& c : cases) {
        auto encoder = IVideoEncoder::create();
        EXPECT_EQ(encoder->init(H264Param(c[0], 2, 800, c[1], c[2])), 2);
        EXPECT_EQ(encoder->getEncodeContext(), nullptr);
    }
    auto encoder = IVideoEncoder::create();
    EXPECT_EQ(encoder->init(nullptr), 2);
}

TEST(H264Encoder, TimeStampsStartAtTheFirstFrameAndKeyFramesComeOnRequest)
{
    auto encoder = IVideoEncoder::create();
    ASSERT_EQ(encoder->init(H264Param(15, 2, 800)), 0);
    std::vector<std::shared_ptr<SEncodePacket>> packets;
    encoder->setEncodeCallback([&](std::shared_ptr<SEncodePacket> p) { packets.push_back(p); });
    encoder->encode(nullptr);
    // The first frame's time becomes the base: 40000 turns into 0, and the next frame's 106000
    // into 66000. Times are in microseconds, as the packet's time base says.
    encoder->encode(rtmp_probe::MakeCounterFrame(320, 240, 0, 40000));
    encoder->encode(rtmp_probe::MakeCounterFrame(320, 240, 1, 106000));
    for (int i = 2; i < 6; ++i)
        encoder->encode(rtmp_probe::MakeCounterFrame(320, 240, i, 106000 + i * 66666));
    // The request applies to the next frame encoded, number 6.
    encoder->requestKeyFrame();
    for (int i = 6; i < 9; ++i)
        encoder->encode(rtmp_probe::MakeCounterFrame(320, 240, i, 106000 + i * 66666));
    // One packet per frame and none for the null frame, so nothing is held back as it is in the
    // AAC encoder.
    ASSERT_EQ(packets.size(), 9u);
    EXPECT_EQ(packets[0]->pts, 0);
    EXPECT_EQ(packets[1]->pts, 66000);
    EXPECT_EQ(packets[0]->media_type, 1);
    EXPECT_EQ(packets[0]->time_base_den, 1000000);
    std::vector<int> keys;
    for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i]->key_frame)
            keys.push_back(int(i));
    // A GOP is 30 frames here, so the key frame at 6 can only come from the request.
    EXPECT_EQ(keys, (std::vector<int>{0, 6}));
}

// A frame that comes while encoding is off gives no packet but still sets the base. The first
// packet is therefore at 150000 - 50000 = 100000 and not at 0.
TEST(H264Encoder, FramesWhileOffAreDroppedButGiveTheBase)
{
    auto encoder = IVideoEncoder::create();
    ASSERT_EQ(encoder->init(H264Param(15, 2, 800)), 0);
    std::vector<int64_t> pts;
    encoder->setEncodeCallback([&](std::shared_ptr<SEncodePacket> p) { pts.push_back(p->pts); });
    encoder->setEnableEncode(false);
    encoder->encode(rtmp_probe::MakeCounterFrame(320, 240, 0, 50000));
    EXPECT_TRUE(pts.empty());
    encoder->setEnableEncode(true);
    encoder->encode(rtmp_probe::MakeCounterFrame(320, 240, 1, 150000));
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0], 100000);
}

TEST(H264Encoder, FramesThatDoNotFitTheCodecAreDropped)
{
    auto encoder = IVideoEncoder::create();
    int packets = 0;
    encoder->setEncodeCallback([&](std::shared_ptr<SEncodePacket>) { ++packets; });
    // No codec yet.
    encoder->encode(rtmp_probe::MakeCounterFrame(320, 240, 0, 1000));
    ASSERT_EQ(encoder->init(H264Param(15, 2, 800)), 0);
    encoder->encode(rtmp_probe::MakeCounterFrame(640, 480, 0, 2000)); // another size
    auto bgra = rtmp_probe::MakeCounterFrame(320, 240, 0, 3000);
    // Only the format label is changed, so the frame is refused by its label, with size and planes
    // that would fit.
    bgra->format = int(VideoFrameFormat::Bgra32);
    encoder->encode(bgra);
    auto empty = std::make_shared<SVideoFrame>();
    encoder->encode(empty); // zero size, no planes
    EXPECT_EQ(packets, 0);
    // A good frame after all the refused ones shows that none of them has upset the codec.
    encoder->encode(rtmp_probe::MakeCounterFrame(320, 240, 1, 4000));
    EXPECT_EQ(packets, 1);
}

// A block of a 440 Hz sine. `first` is the index of its first sample in the whole stream, so that
// consecutive blocks join without a jump. Only the first channel carries the tone; the others stay
// 0.
std::shared_ptr<SAudioFrame> S16Block(int rate, int samples, int channels, int64_t first,
                                      int format = SampleS16)
{
    auto frame = std::make_shared<SAudioFrame>();
    // Some tests pass 0 channels. Counting at least one gives the samples room and keeps the index
    // below from staying at 0.
    auto storage = std::make_shared<std::vector<int16_t>>(size_t(samples) * std::max(1, channels));
    for (int i = 0; i < samples; ++i)
        (*storage)[size_t(i) * std::max(1, channels)] =
            int16_t(8000 * std::sin(2 * M_PI * 440.0 * double(first + i) / rate));
    frame->nb_samples = samples;
    frame->sample_rate = rate;
    frame->channels = channels;
    frame->sample_format = format;
    frame->bytes_per_sample = 2;
    frame->data[0] = reinterpret_cast<uint8_t*>(storage->data());
    // Keep the samples alive with the record.
    frame->frame_context =
        std::shared_ptr<SFrameContext>(new SFrameContext, [storage](SFrameContext* c) { delete c; });
    return frame;
}

std::shared_ptr<SAudioResampleInfo> Info(int channels, int rate, int format)
{
    auto info = std::make_shared<SAudioResampleInfo>();
    info->channels = channels;
    info->sample_rate = rate;
    info->sample_format = format;
    return info;
}

TEST(AudioResampler, TotalsFollowTheRateRatio)
{
    auto resampler = IAudioResampler::create();
    ASSERT_TRUE(resampler->init(Info(1, 44100, SampleS16), Info(1, 48000, SampleFloatPlanar)));
    int64_t total = 0;
    // Starts above any real block size, so the first block replaces it.
    int shortest = 1 << 30;
    int longest = 0;
    for (int block = 0; block < 200; ++block) {
        // May be null while the converter has nothing to give out yet, so callers have to check.
        auto out = resampler->resample(S16Block(44100, 441, 1, block * 441));
        if (!out)
            continue;
        total += out->nb_samples;
        shortest = std::min(shortest, out->nb_samples);
        longest = std::max(longest, out->nb_samples);
        ASSERT_EQ(out->sample_rate, 48000);
        ASSERT_EQ(out->sample_format, SampleFloatPlanar);
        ASSERT_EQ(out->bytes_per_sample, 4);
        // The record points into the AVFrame's own plane, so the samples last only as long as
        // frame_context is held.
        ASSERT_EQ(out->data[0], out->frame_context->frame->data[0]);
        ASSERT_EQ(out->frame_context->frame->nb_samples, out->nb_samples);
    }
    // 200 blocks of 441 samples are two seconds: 96000 out, less the
    // filter's history still inside the converter.
    EXPECT_LE(std::llabs(total - 96000), 480);
    // 441 samples at 44100 Hz are 480 at 48000 Hz on average. A single block may come out shorter
    // or longer, so a caller must go by nb_samples.
    EXPECT_LE(shortest, 480);
    EXPECT_GE(longest, 480);
}

// Before a successful init the resampler returns null. Afterwards it follows the format of each
// frame, and a format it cannot use is refused without ending later conversion.
TEST(AudioResampler, FormatChangesRebuildAndFailuresRefuseUntilTheNextChange)
{
    auto resampler = IAudioResampler::create();
    EXPECT_FALSE(resampler->init(nullptr, Info(1, 48000, SampleFloatPlanar)));
    EXPECT_EQ(resampler->resample(S16Block(44100, 441, 1, 0)), nullptr);
    EXPECT_EQ(resampler->resample(nullptr), nullptr);

    auto src = Info(1, 44100, SampleS16);
    ASSERT_TRUE(resampler->init(src, Info(1, 48000, SampleFloatPlanar)));
    // Stereo at 32000 Hz: taken over into the same source record.
    auto out = resampler->resample(S16Block(32000, 640, 2, 0));
    ASSERT_NE(out, nullptr);
    // The caller's record itself is updated, so whoever shares it sees the new channels and rate.
    EXPECT_EQ(resampler->getSrcResampleInfo(), src);
    EXPECT_EQ(src->channels, 2);
    EXPECT_EQ(src->sample_rate, 32000);

    // Unknown format, then 0 channels of a zero rate: refused, and refused
    // again for the same format, until a good one comes.
    EXPECT_EQ(resampler->resample(S16Block(32000, 640, 2, 0, 9)), nullptr);
    EXPECT_EQ(resampler->resample(S16Block(32000, 640, 2, 0, 9)), nullptr);
    // A refused format is written into the record too, so the record shows the last format seen
    // and not the last one that worked.
    EXPECT_EQ(src->sample_format, 9);
    EXPECT_EQ(resampler->resample(S16Block(0, 640, 0, 0)), nullptr);
    EXPECT_EQ(resampler->resample(S16Block(0, 640, 0, 0)), nullptr);
    // 0 channels at a real rate are mono.
    auto mono = resampler->resample(S16Block(48000, 1024, 0, 0));
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->channels, 1);
    // A frame already in the target format converts too.
    auto same = S16Block(48000, 1024, 1, 0);
    EXPECT_NE(resampler->resample(same), nullptr);
}

TEST(AudioResampler, SixChannelsAreReadAsMono)
{
    auto resampler = IAudioResampler::create();
    ASSERT_TRUE(resampler->init(Info(6, 48000, SampleS16), Info(1, 48000, SampleFloatPlanar)));
    // Only nb_samples values exist behind the plane: under ASan a read of
    // six channels' worth would fail.
    auto frame = std::make_shared<SAudioFrame>();
    // Reading all six channels would take 6144 values, but only 1024 are here. The vector has to
    // outlive the loop, as the frame merely points at it.
    std::vector<int16_t> samples(1024, 1000);
    frame->nb_samples = 1024;
    frame->sample_rate = 48000;
    frame->channels = 6;
    frame->sample_format = SampleS16;
    frame->data[0] = reinterpret_cast<uint8_t*>(samples.data());
    int64_t total = 0;
    for (int i = 0; i < 4; ++i) {
        auto out = resampler->resample(frame);
        if (out)
            total += out->nb_samples;
    }
    // The rate is unchanged, so 4096 samples go in. The lower bound leaves room for what the
    // converter may hold back.
    EXPECT_GT(total, 3000);
}

} // namespace
