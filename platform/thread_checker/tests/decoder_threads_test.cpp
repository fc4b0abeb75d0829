// libavcodec's frame threads (a decoder opened with several threads, as
// GStreamer's libav decoder opens them below Qt Multimedia's player) decode
// into pictures they make and hand each to the caller through libavcodec's
// own atomics, which the thread checker does not see. The caller reads the
// pictures, flushes the decoder as a seek does (which frees what the
// threads made) and closes it. In the thread-checker build each of those
// was a race report unless those threads are left to their library.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 40;

struct ContextEnd
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using Context = std::unique_ptr<AVCodecContext, ContextEnd>;

struct FrameEnd
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameEnd>;

struct PacketEnd
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketEnd>;

// A moving gradient in MPEG-4 part 2 (libavcodec's own codec, no outside
// library), a key frame every ten.
std::vector<std::vector<uint8_t>> EncodedClip()
{
    std::vector<std::vector<uint8_t>> packets;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (codec == nullptr) {
        return packets;
    }
    Context encoder(avcodec_alloc_context3(codec));
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, 25};
    encoder->gop_size = 10;
    encoder->max_b_frames = 0;
    encoder->thread_count = 1;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0) {
        return packets;
    }
    Frame picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = kWidth;
    picture->height = kHeight;
    if (av_frame_get_buffer(picture.get(), 0) < 0) {
        return packets;
    }
    Packet packet(av_packet_alloc());
    auto drain = [&] {
        while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
            packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    };
    for (int n = 0; n < kFrames; ++n) {
        av_frame_make_writable(picture.get());
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? kWidth : kWidth / 2;
            const int h = plane == 0 ? kHeight : kHeight / 2;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    picture->data[plane][y * picture->linesize[plane] + x] =
                        static_cast<uint8_t>((x * 3 + y * 2 + n * 5 + plane * 40) & 0xff);
                }
            }
        }
        picture->pts = n;
        if (avcodec_send_frame(encoder.get(), picture.get()) < 0) {
            return {};
        }
        drain();
    }
    avcodec_send_frame(encoder.get(), nullptr);
    drain();
    return packets;
}

TEST(DecoderThreads, PicturesAFrameThreadMadeAreOursToReadFlushAndFree)
{
    const std::vector<std::vector<uint8_t>> clip = EncodedClip();
    ASSERT_EQ(clip.size(), static_cast<size_t>(kFrames));
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    ASSERT_NE(codec, nullptr);
    ASSERT_TRUE(codec->capabilities & AV_CODEC_CAP_FRAME_THREADS);

    Context decoder(avcodec_alloc_context3(codec));
    decoder->thread_count = 4;
    decoder->thread_type = FF_THREAD_FRAME;
    ASSERT_EQ(avcodec_open2(decoder.get(), codec, nullptr), 0);
    ASSERT_EQ(decoder->active_thread_type, FF_THREAD_FRAME);

    Packet packet(av_packet_alloc());
    Frame picture(av_frame_alloc());
    int decoded = 0;
    uint64_t sum = 0;
    auto take = [&] {
        while (avcodec_receive_frame(decoder.get(), picture.get()) == 0) {
            ASSERT_EQ(picture->width, kWidth);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    sum += picture->data[0][y * picture->linesize[0] + x];
                }
            }
            // Written into here, as a player's converter does.
            picture->data[0][0] = 0;
            av_frame_unref(picture.get());
            ++decoded;
        }
    };
    auto send = [&](size_t n) {
        packet->data = const_cast<uint8_t*>(clip[n].data());
        packet->size = static_cast<int>(clip[n].size());
        ASSERT_EQ(avcodec_send_packet(decoder.get(), packet.get()), 0);
        take();
    };
    for (size_t n = 0; n < 25; ++n) {
        send(n);
    }
    // A seek back to the second key frame: what the threads hold goes.
    avcodec_flush_buffers(decoder.get());
    for (size_t n = 10; n < clip.size(); ++n) {
        send(n);
    }
    ASSERT_EQ(avcodec_send_packet(decoder.get(), nullptr), 0);
    take();
    decoder.reset();
    // Every picture but those the seek dropped (at most one a thread).
    EXPECT_GE(decoded, 25 + 30 - 4);
    EXPECT_GT(sum, 0u);
}

} // namespace
