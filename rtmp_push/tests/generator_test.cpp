// The video generator on its own thread: room frames through the real data
// bridge, a capture source of the test's, output pixels measured.
#include "VideoGeneratorImpl.h"
#include "room/IAVDataBridge.h"
#include "testsupport/TestEnv.h"

#include <QQueue>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

// Frames the generator hands on, waited for with a time-out.
class Sink
{
public:
    VideoFrameCallback callback()
    {
        return [this](std::shared_ptr<SVideoFrame> frame) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(frame);
            m_changed.notify_all();
        };
    }
    // Waits until count frames in all have come.
    bool waitFor(size_t count, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(timeoutMs)),
                                  [&] { return m_frames.size() >= count; });
    }
    std::shared_ptr<SVideoFrame> at(size_t i)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return i < m_frames.size() ? m_frames[i] : nullptr;
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<SVideoFrame>> m_frames;
};

// A bright I420 picture of the given size.
std::vector<unsigned char> Bright(int width, int height, unsigned char y = 235)
{
    std::vector<unsigned char> image(size_t(width) * height + 2 * size_t(width / 2) * (height / 2), 128);
    // By iterator: a 0 x 0 picture has no data pointer to hand to memset.
    std::fill_n(image.begin(), size_t(width) * height, y);
    return image;
}

// Bright columns of one row and the first of them.
std::pair<int, int> BrightColumns(const SVideoFrame& frame, int row)
{
    int count = 0;
    int first = -1;
    for (int x = 0; x < frame.width; ++x) {
        if (frame.planes[0][size_t(row) * frame.strides[0] + x] > 100) {
            ++count;
            if (first < 0)
                first = x;
        }
    }
    return {count, first};
}

class GeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_generator.setFpsAndResolution(50, 640, 480);
        m_generator.setFrameCallback(m_sink.callback());
    }
    void TearDown() override { m_generator.stop(); }
    void deliver(int width, int height, unsigned char y = 235)
    {
        std::vector<unsigned char> image = Bright(width, height, y);
        IAVDataBridge::instance()->notifyVideoDataArrived(image.data(), width, height);
    }

    Sink m_sink;
    VideoGeneratorImpl m_generator;
};

TEST_F(GeneratorTest, RoomFramesKeepTheirAspectInThePushSize)
{
    struct Case
    {
        int width;
        int height;
        int brightColumns;
        int firstBright;
    } cases[] = {{480, 640, 360, 140}, {320, 240, 640, 0}, {1280, 720, 640, 0}, {640, 480, 640, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // A generator of its own: the last frame outlives a stop.
        Sink sink;
        VideoGeneratorImpl generator;
        generator.setFpsAndResolution(50, 640, 480);
        generator.setFrameCallback(sink.callback());
        ASSERT_TRUE(generator.start());
        deliver(c.width, c.height);
        ASSERT_TRUE(sink.waitFor(1));
        auto frame = sink.at(0);
        ASSERT_EQ(frame->width, 640);
        ASSERT_EQ(frame->height, 480);
        ASSERT_EQ(frame->format, int(VideoFrameFormat::I420));
        const auto columns = BrightColumns(*frame, 240);
        EXPECT_NEAR(columns.first, c.brightColumns, 2);
        EXPECT_NEAR(columns.second, c.firstBright, 1);
        ASSERT_NE(frame->frame_context, nullptr);
        generator.stop();
    }
}

TEST_F(GeneratorTest, TheLastFrameIsRepeatedAndSizesMayChangeMidRun)
{
    ASSERT_TRUE(m_generator.start());
    deliver(640, 360);
    ASSERT_TRUE(m_sink.waitFor(3));
    // Nothing new came: the same frame again.
    EXPECT_EQ(m_sink.at(1), m_sink.at(2));
    auto held = m_sink.at(0); // a block of the old room pool stays in use
    deliver(480, 640);
    deliver(333, 251); // odd: the last column and row are left out
    deliver(0, 0);     // refused
    ASSERT_TRUE(m_sink.waitFor(m_sink.size() + 3));
    auto frame = m_sink.at(m_sink.size() - 1);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    EXPECT_EQ(held->width, 640);
}

TEST_F(GeneratorTest, FpsBelowOneIsRefusedAndOddSizesAreMadeEven)
{
    VideoGeneratorImpl generator;
    generator.setFpsAndResolution(0, 641, 361);
    EXPECT_EQ(generator.getFps(), 15);
    Sink sink;
    generator.setFrameCallback(sink.callback());
    generator.start();
    std::vector<unsigned char> image = Bright(320, 240);
    IAVDataBridge::instance()->notifyVideoDataArrived(image.data(), 320, 240);
    ASSERT_TRUE(sink.waitFor(1));
    EXPECT_EQ(sink.at(0)->width, 640);
    EXPECT_EQ(sink.at(0)->height, 360);
    generator.stop();
    // A new push size between starts: frames of the new size from new blocks.
    generator.setFpsAndResolution(30, 320, 240);
    sink.clear();
    generator.start();
    IAVDataBridge::instance()->notifyVideoDataArrived(image.data(), 640, 120);
    ASSERT_TRUE(sink.waitFor(1));
    auto frame = sink.at(0);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    std::memset(frame->planes[2], 1, size_t(160) * 120); // the whole block is there (ASan)
    generator.stop();
}

// A capture source of BGRA frames, one per call, counting its callers.
class FakeCapture : public ICaptureExtendVideoSource
{
public:
    FakeCapture(int width, int height, VideoFrameFormat format)
        : m_width(width), m_height(height), m_format(format)
    {
    }
    QSharedPointer<SVideoFrame> getVideoFrame() override
    {
        ++calls;
        auto frame = QSharedPointer<SVideoFrame>::create();
        const bool bgra = m_format == VideoFrameFormat::Bgra32;
        auto buffer = std::shared_ptr<uint8_t>(new uint8_t[size_t(m_width) * m_height * 4],
                                               std::default_delete<uint8_t[]>());
        std::memset(buffer.get(), bgra ? 0xff : 235, size_t(m_width) * m_height * (bgra ? 4 : 1));
        if (bgra && leftHalf) {
            // Black right halves: the push's rows then show where each row went.
            for (int y = 0; y < m_height; ++y)
                std::memset(buffer.get() + (size_t(y) * m_width + m_width / 2) * 4, 0,
                            size_t(m_width / 2) * 4);
        }
        if (!bgra)
            std::memset(buffer.get() + size_t(m_width) * m_height, 128, size_t(m_width) * m_height / 2);
        frame->owner = buffer;
        frame->format = int(m_format);
        frame->width = m_width;
        frame->height = m_height;
        frame->strides[0] = bgra ? m_width * 4 : m_width;
        frame->strides[1] = bgra ? 0 : m_width / 2;
        frame->strides[2] = bgra ? 0 : m_width / 2;
        frame->planes[0] = buffer.get();
        if (!bgra) {
            frame->planes[1] = buffer.get() + size_t(m_width) * m_height;
            frame->planes[2] = frame->planes[1] + size_t(m_width / 2) * (m_height / 2);
        }
        return frame;
    }
    std::atomic<int> calls{0};
    bool leftHalf = false;

private:
    int m_width;
    int m_height;
    VideoFrameFormat m_format;
};

TEST_F(GeneratorTest, CaptureFramesFillThePushAndQueuedRoomFramesWait)
{
    FakeCapture capture(1920, 1080, VideoFrameFormat::Bgra32);
    ASSERT_TRUE(m_generator.start());
    m_generator.setVideoSource(&capture);
    ASSERT_TRUE(m_sink.waitFor(2));
    auto frame = m_sink.at(1);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(BrightColumns(*frame, 240).first, 640); // stretched, no bars
    // Room frames while the source is set are ignored.
    deliver(480, 640);
    m_generator.setVideoSource(nullptr);
    // Once the call returned the source is out of use.
    const int calls = capture.calls;
    m_sink.clear();
    deliver(480, 640, 200);
    ASSERT_TRUE(m_sink.waitFor(2));
    EXPECT_EQ(capture.calls, calls);
    EXPECT_NEAR(BrightColumns(*m_sink.at(0), 240).first, 360, 2);

    // An I420 capture frame of another size is scaled too.
    FakeCapture i420(320, 240, VideoFrameFormat::I420);
    m_generator.setVideoSource(&i420);
    const size_t before = m_sink.size();
    ASSERT_TRUE(m_sink.waitFor(before + 3));
    frame = m_sink.at(m_sink.size() - 1);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    ASSERT_NE(frame->frame_context, nullptr);
    m_generator.resetVideoSource();
}

TEST_F(GeneratorTest, FramesQueuedBehindACaptureSourceAreSentAfterItGoes)
{
    // Four ticks a second leave a quarter second after each tick for the
    // deliveries below, long before the next one.
    m_generator.setFpsAndResolution(4, 640, 480);
    FakeCapture capture(640, 480, VideoFrameFormat::Bgra32);
    m_generator.setVideoSource(&capture);
    ASSERT_TRUE(m_generator.start());
    ASSERT_TRUE(m_sink.waitFor(1));
    m_generator.setVideoSource(nullptr);
    for (int i = 0; i < 5; ++i)
        deliver(640, 480, static_cast<unsigned char>(110 + i * 20));
    m_generator.setVideoSource(&capture);
    ASSERT_TRUE(m_sink.waitFor(2));
    m_generator.setVideoSource(nullptr);
    const size_t first = m_sink.size();
    ASSERT_TRUE(m_sink.waitFor(first + 4));
    std::vector<int> lumas;
    for (size_t i = first; i < first + 4; ++i)
        lumas.push_back(m_sink.at(i)->planes[0][0]);
    // The newest three, oldest first, then the last one again.
    EXPECT_EQ(lumas, (std::vector<int>{150, 170, 190, 190}));
}

} // namespace

// A screen share pushed at one size, stopped, and pushed again at a smaller
// one: the picture is scaled to the new size, every row its own (the old
// size's scaler would write past the new frames).
TEST_F(GeneratorTest, ACaptureSourceAfterARestartAtAnotherSize)
{
    FakeCapture capture(1920, 1080, VideoFrameFormat::Bgra32);
    capture.leftHalf = true;
    struct Size
    {
        int width;
        int height;
    };
    for (const Size size : {Size{1280, 720}, Size{640, 360}, Size{1280, 720}}) {
        SCOPED_TRACE(size.width);
        m_generator.stop();
        m_sink.clear();
        m_generator.setFpsAndResolution(50, size.width, size.height);
        m_generator.setVideoSource(&capture);
        ASSERT_TRUE(m_generator.start());
        ASSERT_TRUE(m_sink.waitFor(2));
        const auto frame = m_sink.at(1);
        ASSERT_EQ(frame->width, size.width);
        ASSERT_EQ(frame->height, size.height);
        for (int row : {0, size.height / 3, size.height - 1}) {
            const auto bright = BrightColumns(*frame, row);
            EXPECT_NEAR(bright.first, size.width / 2, 4) << "bright columns of row " << row;
            EXPECT_EQ(bright.second, 0) << "first bright column of row " << row;
        }
        m_generator.setVideoSource(nullptr);
    }
}
