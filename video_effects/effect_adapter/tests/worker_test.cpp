// The adapter's worker: it waits for init's handle on its condition, keeps
// the queue within its bound, processes in queue order and stops at once.
#include "AdapterFixture.h"

#include <chrono>
#include <cstring>

using HDEffect::HDEffectiveImplByDT;
using namespace effect_test;

namespace {

// A queued frame marked with its number in the host's own fields.
OwnedFrame numbered(int n)
{
    OwnedFrame f = OwnedFrame::i420(32, 24, std::uint8_t(n));
    std::memcpy(f.record->hostFields, &n, sizeof n);
    return f;
}

int numberOf(const std::shared_ptr<HDEffect::HDEffectFrame>& frame)
{
    int n = -1;
    if (frame)
        std::memcpy(&n, frame->hostFields, sizeof n);
    return n;
}

} // namespace

class AdapterWorker : public AdapterFixture
{
};

TEST_F(AdapterWorker, FramesQueuedBeforeInitWaitForItThenComeInOrder)
{
    std::vector<OwnedFrame> frames;
    for (int i = 0; i < 5; ++i)
        frames.push_back(numbered(i));
    adapter->start();
    for (auto& f : frames)
        adapter->dealVideoFrameByAsyncMode(f.record);
    adapter->dealVideoFrameByAsyncMode(nullptr);
    // Without a handle the worker takes nothing; stop ends its wait at once.
    const auto before = std::chrono::steady_clock::now();
    adapter->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(adapter->queuedFrames(), 6u);
    EXPECT_TRUE(observer.frames().empty());
    EXPECT_FALSE(adapter->workerRunning());

    ASSERT_TRUE(adapter->init(false));
    EXPECT_EQ(adapter->queuedFrames(), 6u); // stopped: still kept
    adapter->start();
    ASSERT_TRUE(observer.waitForFrames(6));
    const auto done = observer.frames();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(numberOf(done[std::size_t(i)]), i);
        EXPECT_EQ(frames[std::size_t(i)].planes[0][0], std::uint8_t(255 - i)); // processed in place
    }
    EXPECT_EQ(done[5], nullptr); // a queued null frame is handed back as it came
    EXPECT_EQ(adapter->queuedFrames(), 0u);
}

TEST_F(AdapterWorker, TheQueueKeepsTheNewest60)
{
    MainLog log;
    std::vector<OwnedFrame> frames;
    for (int i = 0; i < 100; ++i) {
        frames.push_back(numbered(i));
        adapter->dealVideoFrameByAsyncMode(frames.back().record);
    }
    EXPECT_EQ(adapter->queuedFrames(), HDEffectiveImplByDT::kQueueLimit);
    // One line a second at most, however many went.
    EXPECT_EQ(log.text().count("[Info] frame queue full (60 frames): "), 1) << log.text().constData();
    ASSERT_TRUE(adapter->init(false));
    adapter->start();
    ASSERT_TRUE(observer.waitForFrames(60));
    const auto done = observer.frames();
    ASSERT_EQ(done.size(), 60u);
    EXPECT_EQ(numberOf(done.front()), 40);
    EXPECT_EQ(numberOf(done.back()), 99);
    EXPECT_EQ(frames[39].planes[0][0], 39); // dropped: never touched
}

TEST_F(AdapterWorker, StartAndStopInAnyOrderLeaveOneWorkerAtMost)
{
    ASSERT_TRUE(adapter->init(false));
    observer.clear();
    adapter->stop(); // never started
    EXPECT_EQ(observer.lines(), (std::vector<std::string>{"start stop deal input video frame.\r\n",
                                                          "already stop deal input video frame.\r\n"}));
    adapter->start();
    adapter->start();
    EXPECT_TRUE(adapter->workerRunning());
    std::vector<OwnedFrame> frames;
    for (int i = 0; i < 20; ++i) {
        frames.push_back(numbered(i));
        adapter->dealVideoFrameByAsyncMode(frames.back().record);
    }
    ASSERT_TRUE(observer.waitForFrames(20));
    // One worker: every frame once, inverted once, in order.
    const auto done = observer.frames();
    ASSERT_EQ(done.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(numberOf(done[std::size_t(i)]), i);
        EXPECT_EQ(frames[std::size_t(i)].planes[0][0], std::uint8_t(255 - i));
    }
    EXPECT_EQ(recorder().starting("process").size(), 20u);

    // Destruction stops the running worker before the buffers go.
    observer.clear();
    adapter.reset();
    const auto lines = observer.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "will callback ~HDEffectiveImplByDT\r\n");
    EXPECT_EQ(lines.back(), "already stop deal input video frame.\r\n");
}
