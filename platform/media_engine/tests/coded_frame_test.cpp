// A video frame put together from its fragments and decoded in place.

#include "Codecs.h"
#include "korbo/MediaWire.h"
#include "korbo/TestPattern.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using korbo::CodedFrame;
using korbo::VideoDecoder;
using korbo::VideoEncoder;

// Serves both as the slot size given to CodedFrame and as the length the test cuts fragments to,
// so a full fragment fills its slot exactly.
constexpr size_t kSlot = korbo::wire::kMaxFragmentBytes;

// One key frame and the frame after it, coded as the engine codes a camera.
std::vector<std::vector<uint8_t>> CodedPictures()
{
    VideoEncoder encoder;
    std::string error;
    if (!encoder.Open(8, korbo::CodecNames{}, 320, 240, 15, 800, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    std::vector<std::vector<uint8_t>> coded;
    // Noise, so that the key frame takes many fragments.
    std::mt19937 noise(7);
    // The generator's fixed seed gives the same noise in every run.
    for (uint32_t n = 1; n <= 2; ++n) {
        AVFrame* picture = encoder.Picture();
        // The encoder may still hold a reference to the last picture's buffers; this gives the
        // frame buffers of its own before new pixels go in.
        av_frame_make_writable(picture);
        for (int plane = 0; plane < 3; ++plane) {
            // The two chroma planes are half the luma's width and height.
            const int w = plane == 0 ? 320 : 160;
            const int h = plane == 0 ? 240 : 120;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // Rows are stepped by linesize, which may be larger than the plane's width
                    // because of padding.
                    picture->data[plane][y * picture->linesize[plane] + x] = static_cast<uint8_t>(noise());
                }
            }
        }
        QZ::Media::DrawCounterBlocks(picture->data[0], picture->linesize[0], 320, 240, n, 7);
        std::vector<korbo::EncodedFrame> packets;
        // Only the first picture is requested as a key frame. Exactly one packet is demanded
        // because the tests take each entry as one complete picture.
        if (!encoder.Encode(n == 1, &packets) || packets.size() != 1) {
            ADD_FAILURE() << "no coded picture " << n;
            return {};
        }
        coded.push_back(packets[0].bytes);
    }
    return coded;
}

// Decodes from one contiguous run of bytes and so gives the reference that the in-place result is
// compared with.
std::vector<uint8_t> DecodedWhole(VideoDecoder& decoder, const std::vector<uint8_t>& coded)
{
    std::vector<uint8_t> bgra;
    int width = 0;
    int height = 0;
    bool produced = false;
    EXPECT_TRUE(decoder.Decode(coded.data(), coded.size(), &bgra, &width, &height, &produced));
    EXPECT_TRUE(produced);
    return bgra;
}

// Success goes out through ok instead of an expectation, because one test needs the decode to
// fail. It is true only if the decode succeeded and a picture also came out.
std::vector<uint8_t> DecodedInPlace(VideoDecoder& decoder, CodedFrame& frame, bool* ok)
{
    std::vector<uint8_t> bgra;
    bool produced = false;
    *ok = decoder.Decode(
        frame,
        [&](int w, int h, const VideoDecoder::PictureWriter& write) {
            // The size is known only once the decoder calls back, so the buffer is made here, four
            // bytes a pixel, before write fills it.
            bgra.resize(static_cast<size_t>(w) * h * 4);
            return write(bgra.data(), w, h);
        },
        &produced);
    *ok = *ok && produced;
    return bgra;
}

// The fragments' lengths: slots, or a short one before the last as another
// sender may cut them.
std::vector<size_t> Cuts(size_t total, bool shortFirst)
{
    // The cuts add up to total. With shortFirst they are 333, then full slots, then the rest; a
    // total of 200 gives the single cut 200.
    std::vector<size_t> cuts;
    size_t at = 0;
    if (shortFirst) {
        cuts.push_back(std::min<size_t>(333, total));
        at = cuts.back();
    }
    while (at < total) {
        cuts.push_back(std::min(kSlot, total - at));
        at += cuts.back();
    }
    return cuts;
}

TEST(CodedFrameTest, FragmentsInAnyOrderDecodeAsTheWholeFrame)
{
    const auto coded = CodedPictures();
    ASSERT_EQ(coded.size(), 2u);
    // More than two slots means at least three fragments, so the shuffle has real orders to choose
    // from.
    ASSERT_GT(coded[0].size(), 2 * kSlot) << "the key frame should take several fragments";
    std::mt19937 shuffle(42);
    for (const bool shortFirst : {false, true}) {
        SCOPED_TRACE(shortFirst ? "a short fragment before the last" : "full slots");
        // Each path has its own decoder, since a decoder keeps state from one picture to the next.
        // Both see the same two pictures in the same order.
        VideoDecoder whole;
        VideoDecoder inPlace;
        std::string error;
        ASSERT_TRUE(whole.Open(8, &error)) << error;
        ASSERT_TRUE(inPlace.Open(8, &error)) << error;
        CodedFrame frame(kSlot);
        // One CodedFrame takes both pictures, so this also covers Start clearing what the picture
        // before left behind.
        for (const auto& picture : coded) {
            const std::vector<size_t> cuts = Cuts(picture.size(), shortFirst);
            // Each offset is the sum of the cuts before it: with the short fragment first they run
            // 0, 333, 333 + kSlot and so on. A fragment can then be put in any order and still
            // come from its own place.
            std::vector<size_t> offsets(cuts.size());
            for (size_t i = 1; i < cuts.size(); ++i) {
                offsets[i] = offsets[i - 1] + cuts[i - 1];
            }
            std::vector<uint16_t> order(cuts.size());
            for (size_t i = 0; i < order.size(); ++i) {
                order[i] = static_cast<uint16_t>(i);
            }
            std::shuffle(order.begin(), order.end(), shuffle);
            ASSERT_TRUE(frame.Start(static_cast<uint16_t>(cuts.size())));
            size_t size = 0;
            for (size_t n = 0; n < order.size(); ++n) {
                // Asked before each Put, so Join is tried with every number of fragments from none
                // to one short of complete.
                EXPECT_EQ(frame.Join(&size), nullptr) << "joined with fragments missing";
                const uint16_t i = order[n];
                EXPECT_FALSE(frame.Has(i));
                ASSERT_TRUE(frame.Put(i, picture.data() + offsets[i], cuts[i]));
                EXPECT_TRUE(frame.Has(i));
            }
            bool ok = false;
            const std::vector<uint8_t> shown = DecodedInPlace(inPlace, frame, &ok);
            ASSERT_TRUE(ok);
            // The bytes must match exactly, as both decoders were given the same coded data.
            EXPECT_EQ(shown, DecodedWhole(whole, picture));
        }
    }
}

// Follows the buffer's reference count: while someone else holds a reference, the next frame must
// go to different memory; after the release the memory is used again.
TEST(CodedFrameTest, ABufferADecoderStillHoldsIsNotWrittenOver)
{
    CodedFrame frame(kSlot);
    const std::vector<uint8_t> first(kSlot, 0x11);
    const std::vector<uint8_t> second(kSlot, 0x22);
    ASSERT_TRUE(frame.Start(1));
    ASSERT_TRUE(frame.Put(0, first.data(), first.size()));
    size_t size = 0;
    ASSERT_NE(frame.Join(&size), nullptr);
    ASSERT_EQ(size, kSlot);
    // Padding as the decoders read past the end.
    for (size_t i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i) {
        ASSERT_EQ(frame.Buffer()->data[size + i], 0) << i;
    }
    // This extra reference plays the part of a decoder that still keeps its input.
    AVBufferRef* held = av_buffer_ref(frame.Buffer());
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(frame.Start(1));
    ASSERT_TRUE(frame.Put(0, second.data(), second.size()));
    EXPECT_NE(frame.Buffer()->data, held->data);
    // The held bytes must still be the first frame's 0x11, not the 0x22 put in since.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), held->data));
    av_buffer_unref(&held);
    // Once given back, the same buffer takes the next frame.
    const uint8_t* kept = frame.Buffer()->data;
    ASSERT_TRUE(frame.Start(1));
    EXPECT_EQ(frame.Buffer()->data, kept);
}

TEST(CodedFrameTest, FragmentsOutOfTheFrameAreRefused)
{
    CodedFrame frame(kSlot);
    // One byte more than a slot, so the overlong Put below still points at memory that exists.
    const std::vector<uint8_t> bytes(kSlot + 1, 0x33);
    ASSERT_TRUE(frame.Start(2));
    EXPECT_FALSE(frame.Put(2, bytes.data(), 10));        // past the count
    EXPECT_FALSE(frame.Put(0, bytes.data(), kSlot + 1)); // longer than a slot
    EXPECT_FALSE(frame.Put(1, bytes.data(), 0));         // empty
    // A refused Put must not mark its fragment as present, or Join would later count a slot that
    // was never filled.
    EXPECT_FALSE(frame.Has(0));
    EXPECT_FALSE(frame.Has(1));
    size_t size = 0;
    EXPECT_EQ(frame.Join(&size), nullptr);
    VideoDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(8, &error)) << error;
    // Starts as true so that the check at the end passes only if the decode itself reports
    // failure.
    bool ok = true;
    DecodedInPlace(decoder, frame, &ok);
    EXPECT_FALSE(ok) << "a frame with fragments missing was decoded";
}

} // namespace

namespace {

// The engine reads each media datagram's sender into one string it keeps:
// a member with a long name (past what a string holds in itself, as a
// teacher's id is) and one with a short name, in turn, are each read as
// themselves, and a datagram cut short in its name reads as no one.
TEST(MediaDatagramSender, NamesReadInTurnIntoOneStringAreEachTheirOwn)
{
    using korbo::wire::Reader;
    using korbo::wire::Type;
    using korbo::wire::Writer;
    const std::string names[] = {"72057594037937937", "20001", "72057594037937937", "", "10001"};
    // Kept across the loop on purpose: each read finds the previous name in the string, and a
    // shorter or empty one must leave nothing of it.
    std::string kept;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = Writer(Type::Media, 8).Str8(name).U8(2).Bytes();
        Reader in(bytes.data(), bytes.size());
        Type type{};
        uint8_t kind = 0;
        ASSERT_TRUE(in.Header(&type, &kind));
        in.Str8(&kept);
        EXPECT_EQ(kept, name);
        // The byte after the name reads as 2 only if the reader stopped exactly at the name's end.
        EXPECT_EQ(in.U8(), 2);
        EXPECT_TRUE(in.AtEnd());
    }
    std::vector<uint8_t> cut = Writer(Type::Media, 8).Str8("72057594037937937").Bytes();
    // Drops the last 3 of the name's 17 characters, so the datagram ends inside the name.
    cut.resize(cut.size() - 3);
    Reader in(cut.data(), cut.size());
    Type type{};
    uint8_t kind = 0;
    ASSERT_TRUE(in.Header(&type, &kind));
    in.Str8(&kept);
    // The string still held "10001" from the loop, so being empty shows that a failed read clears
    // it and the datagram is not taken for the previous sender's.
    EXPECT_TRUE(kept.empty());
    EXPECT_FALSE(in.Ok());
}

} // namespace
