/*
 * Exercises a registry of render targets and the frame hand-over inside one target, using small
 * pictures of four bytes a pixel. A producer publishes through Submit or Fill, and a reader gets
 * the newest frame through TakeLatest, which consumes it, or CopyLatest, which does not. Frames
 * handed out share their bytes with the target, so several tests compare data pointers as well as
 * contents. Most cases run on one thread; one puts a producer thread against a polling reader.
 */
#include "render/RenderTargets.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(RenderTargets, RegistryKeysTargetsByWindowId)
{
    const render::WindowId big = 0x1234567890abcdefull; // never narrowed
    // Zero is refused as a window id, so it can't become a key.
    EXPECT_FALSE(render::RegisterTarget(0));
    EXPECT_EQ(render::FindTarget(big), nullptr);
    ASSERT_TRUE(render::RegisterTarget(big));
    EXPECT_FALSE(render::RegisterTarget(big));
    const auto target = render::FindTarget(big);
    ASSERT_NE(target, nullptr);
    // The low half alone, 0x90abcdef, must miss: a registry that cut ids to 32 bits would find the
    // target here.
    EXPECT_EQ(render::FindTarget(big & 0xffffffffull), nullptr);
    EXPECT_TRUE(render::UnregisterTarget(big));
    EXPECT_FALSE(render::UnregisterTarget(big));
    EXPECT_EQ(render::FindTarget(big), nullptr);
    // A holder keeps its target alive past the unregistration.
    const uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_TRUE(target->Submit(pixel, 1, 1, 4));
}

TEST(RenderTargets, DoubleBufferHandsOverWholeFramesOnce)
{
    render::RenderTarget target;
    render::Frame frame;
    EXPECT_FALSE(target.TakeLatest(&frame));
    EXPECT_FALSE(target.CopyLatest(&frame));

    // Rows with padding: the target keeps width * 4 bytes of each.
    const uint8_t rows[2 * 12] = {1, 1, 1, 1, 2, 2, 2, 2, 9, 9, 9, 9, 3, 3, 3, 3, 4, 4, 4, 4, 9, 9, 9, 9};
    ASSERT_TRUE(target.Submit(rows, 2, 2, 12));
    ASSERT_TRUE(target.TakeLatest(&frame));
    EXPECT_EQ(frame.sequence, 1u);
    // Each 12-byte row gives its first 2 * 4 = 8 bytes, so 16 remain and the padding 9s are gone.
    EXPECT_EQ(frame.bgra, std::vector<uint8_t>({1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}));
    EXPECT_FALSE(target.TakeLatest(&frame)) << "a frame is taken once";
    // The frame has already been taken, yet a copy still succeeds, so a painter can redraw without
    // a new frame.
    EXPECT_TRUE(target.CopyLatest(&frame));

    // One fault per row: no data, zero width, negative height, and a stride of 7 where two pixels
    // need 8.
    struct Bad
    {
        const uint8_t* data;
        int width, height, stride;
    } bad[] = {{nullptr, 1, 1, 4}, {rows, 0, 1, 4}, {rows, 1, -1, 4}, {rows, 2, 1, 7}};
    for (const Bad& b : bad) {
        EXPECT_FALSE(target.Submit(b.data, b.width, b.height, b.stride));
    }
    EXPECT_EQ(target.FramesSubmitted(), 1u);
}

TEST(RenderTargets, TakenFramesShareTheBytesTheProducerLeavesAlone)
{
    render::RenderTarget target;
    std::vector<uint8_t> picture(8 * 8 * 4, 1);
    ASSERT_TRUE(target.Submit(picture.data(), 8, 8, 32));
    render::Frame held;
    ASSERT_TRUE(target.TakeLatest(&held));
    render::Frame copy;
    ASSERT_TRUE(target.CopyLatest(&copy));
    EXPECT_EQ(copy.bgra.data(), held.bgra.data()) << "a take copies no picture";

    // A painter still showing its frame keeps it whole however many come.
    for (uint8_t v = 2; v < 6; ++v) {
        std::fill(picture.begin(), picture.end(), v);
        ASSERT_TRUE(target.Submit(picture.data(), 8, 8, 32));
    }
    EXPECT_TRUE(std::all_of(held.bgra.begin(), held.bgra.end(), [](uint8_t b) { return b == 1; }));
    ASSERT_TRUE(target.TakeLatest(&copy));
    // Four frames came with no take between them; the reader gets the last, 5, and 2 to 4 are
    // skipped.
    EXPECT_EQ(copy.bgra.front(), 5);

    // A painter that keeps pace holds one frame, the target one more: the
    // bytes go round two buffers.
    held = render::Frame();
    // With held reset, copy is the only frame kept outside the target. The first two rounds go
    // unrecorded while the buffers settle.
    std::vector<const uint8_t*> seen;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(target.Submit(picture.data(), 8, 8, 32));
        ASSERT_TRUE(target.TakeLatest(&copy));
        if (i >= 2 && std::find(seen.begin(), seen.end(), copy.bgra.data()) == seen.end()) {
            seen.push_back(copy.bgra.data());
        }
    }
    EXPECT_LE(seen.size(), 2u);
}

// A producer that converts its pictures writes them into the back buffer
// itself; a writer that fails publishes nothing and the shown frame stays.
TEST(RenderTargets, FilledFramesAreWrittenInPlace)
{
    render::RenderTarget target;
    uint8_t* written = nullptr;
    // The writer gets room for 2 * 1 * 4 = 8 bytes, and the 7 comes back as the frame's captureUs.
    ASSERT_TRUE(target.Fill(2, 1, 7, [&](uint8_t* bgra) {
        written = bgra;
        std::fill(bgra, bgra + 8, uint8_t(3));
        return true;
    }));
    render::Frame frame;
    ASSERT_TRUE(target.CopyLatest(&frame));
    EXPECT_EQ(frame.bgra.data(), written) << "no copy between the writer and the painter";
    EXPECT_EQ(frame.bgra, std::vector<uint8_t>(8, 3));
    EXPECT_EQ(frame.captureUs, 7);

    // The writer spoils a byte before failing, so a 9 in the frame taken below would show that
    // unfinished work was published.
    EXPECT_FALSE(target.Fill(2, 1, 8, [](uint8_t* bgra) {
        bgra[0] = 9;
        return false;
    }));
    EXPECT_FALSE(target.Fill(0, 1, 8, [](uint8_t*) { return true; }));
    EXPECT_FALSE(target.Fill(1, 1, 8, nullptr));
    ASSERT_TRUE(target.TakeLatest(&frame));
    // The earlier CopyLatest left this frame to be taken, and the refused fills used up no
    // sequence number.
    EXPECT_EQ(frame.sequence, 1u);
    EXPECT_EQ(frame.bgra, std::vector<uint8_t>(8, 3));
    EXPECT_EQ(target.FramesSubmitted(), 1u);
}

TEST(RenderTargets, ReaderNeverSeesAMixedFrame)
{
    render::RenderTarget target;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        std::vector<uint8_t> picture(64 * 64 * 4);
        for (int i = 0; i < 2000; ++i) {
            // The value wraps after 255, but neighbouring frames always differ, so a blend of two
            // shows as unequal bytes.
            std::fill(picture.begin(), picture.end(), static_cast<uint8_t>(i));
            target.Submit(picture.data(), 64, 64, 64 * 4);
        }
        done = true;
    });
    int checked = 0;
    // If the producer finishes before the first take, the loop still runs on to check the last
    // frame, which stays available.
    while (!done || checked == 0) {
        render::Frame frame;
        if (target.TakeLatest(&frame)) {
            ASSERT_EQ(frame.bgra.size(), 64u * 64 * 4);
            const uint8_t first = frame.bgra.front();
            ASSERT_TRUE(
                std::all_of(frame.bgra.begin(), frame.bgra.end(), [first](uint8_t v) { return v == first; }));
            ++checked;
        }
    }
    producer.join();
}

TEST(RenderTargets, FrameListenerHearsEachPublishedFrameUntilCleared)
{
    render::RenderTarget target;
    int heard = 0;
    render::Frame seen;
    // The count is read straight after Submit with no waiting, so the listener must run before
    // Submit returns. It also calls back into the target, which must allow that.
    target.SetFrameListener([&] {
        ++heard;
        // The frame is published before the listener hears of it.
        EXPECT_TRUE(target.TakeLatest(&seen));
    });
    const std::vector<uint8_t> bgra(8 * 4 * 4, 7);
    EXPECT_TRUE(target.Submit(bgra.data(), 8, 4, 32, 1234));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(seen.captureUs, 1234);
    EXPECT_GT(seen.submittedUs, 0);
    // A refused frame is no news.
    EXPECT_FALSE(target.Submit(bgra.data(), 0, 4, 32));
    EXPECT_EQ(heard, 1);
    // A null listener ends the notices only; the next Submit is still accepted.
    target.SetFrameListener(nullptr);
    EXPECT_TRUE(target.Submit(bgra.data(), 8, 4, 32));
    EXPECT_EQ(heard, 1);
}

} // namespace
