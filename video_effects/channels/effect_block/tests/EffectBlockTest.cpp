// The effect block's lock and condition between two real processes (a
// forked child as the peer), the peer dying at the worst moments.

#include "effect_block/EffectShm.h"
#include "frame_copy/FrameCopy.h"
#include "testsupport/TestEnv.h"

#include <atomic>
#include <boost/interprocess/shared_memory_object.hpp>
#include <chrono>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <numeric>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class EffectBlock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_name = EffectShm::BlockName(EffectShm::kClientToServer) + "-blk" + std::to_string(::getpid());
        m_block = EffectShm::CreateBlock(m_name, &m_keep);
        ASSERT_NE(nullptr, m_block);
    }
    void TearDown() override { boost::interprocess::shared_memory_object::remove(m_name.c_str()); }

    // A peer process that runs fn and then waits to be killed.
    template <typename Fn> pid_t Peer(Fn fn)
    {
        int ready[2];
        EXPECT_EQ(0, ::pipe(ready));
        const pid_t pid = ::fork();
        if (pid == 0) {
            fn();
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            for (;;) {
                ::pause();
            }
        }
        char byte = 0;
        EXPECT_EQ(1, ::read(ready[0], &byte, 1));
        ::close(ready[0]);
        ::close(ready[1]);
        return pid;
    }
    static void Kill(pid_t pid)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    std::string m_name;
    std::shared_ptr<void> m_keep;
    std::uint8_t* m_block = nullptr;
};

TEST_F(EffectBlock, ALockHeldByADeadPeerIsTakenOnceItWasHeldTooLong)
{
    std::uint8_t* block = m_block;
    Kill(Peer([block] {
        bool abandoned = false;
        EffectShm::LockBlock(block, 1000ms, &abandoned);
    }));
    bool abandoned = false;
    const auto start = Clock::now();
    EffectShm::LockBlock(m_block, 300ms, &abandoned);
    EXPECT_TRUE(abandoned);
    EXPECT_GE(Clock::now() - start, 300ms);
    EffectShm::UnlockBlock(m_block);

    // A free lock is simply taken.
    abandoned = false;
    EffectShm::LockBlock(m_block, 300ms, &abandoned);
    EXPECT_FALSE(abandoned);
    EffectShm::UnlockBlock(m_block);
}

// A lock passed on from holder to holder is never taken for an abandoned
// one however long a waiter waits: only one holder kept past the limit is,
// and then the waiter alone has it.
TEST_F(EffectBlock, ALockPassedOnIsNotTakenFromItsLiveHolders)
{
    bool abandoned = false;
    EffectShm::LockBlock(m_block, 1000ms, &abandoned);
    auto* word = reinterpret_cast<std::uint32_t*>(m_block + EffectShm::kLockAt);
    std::uint8_t* block = m_block;
    std::promise<bool> taken;
    std::future<bool> waited = taken.get_future();
    std::thread waiter([block, &taken] {
        bool lost = false;
        EffectShm::LockBlock(block, 1000ms, &lost);
        taken.set_value(lost);
    });
    // Another holder each tenth of a second, past twice the limit: the lock
    // changes hands with no free moment between.
    const auto start = Clock::now();
    for (std::uint32_t holder = 1; Clock::now() - start < 2500ms; ++holder) {
        if (waited.wait_for(std::chrono::milliseconds(testsupport::Quiet(100))) ==
            std::future_status::ready) {
            break;
        }
        __atomic_store_n(word, 0x5a000000u + holder, __ATOMIC_RELEASE);
    }
    EXPECT_NE(waited.wait_for(std::chrono::milliseconds(testsupport::Quiet(0))), std::future_status::ready)
        << "taken from a live holder";
    // The last holder stays: the waiter takes the lock from it, once.
    const std::uint32_t last = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    ASSERT_EQ(waited.wait_for(std::chrono::milliseconds(testsupport::Patience(5000))),
              std::future_status::ready);
    waiter.join();
    EXPECT_TRUE(waited.get());
    const std::uint32_t now = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    EXPECT_NE(now, 0u);
    EXPECT_NE(now, last);
    EffectShm::UnlockBlock(m_block);
}

TEST_F(EffectBlock, AWaiterIsWokenByAnotherProcessAndASliceEndsWithoutOne)
{
    bool abandoned = false;
    EffectShm::WaitState state;
    EffectShm::LockBlock(m_block, 2000ms, &abandoned);
    auto start = Clock::now();
    EXPECT_FALSE(EffectShm::WaitSlice(m_block, 100ms, 2000ms, &state, &abandoned));
    const auto slept = Clock::now() - start;
    EXPECT_GE(slept, 100ms);
    EXPECT_LT(slept, 2000ms);
    EXPECT_FALSE(abandoned);

    // The peer writes a frame and wakes the waiter, as the room does.
    std::uint8_t* block = m_block;
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::this_thread::sleep_for(50ms);
        bool lost = false;
        EffectShm::LockBlock(block, 2000ms, &lost);
        block[EffectShm::kReadyAt] = 1;
        EffectShm::UnlockBlock(block);
        _exit(EffectShm::Notify(block, EffectShm::Wake::One) ? 0 : 1);
    }
    bool woken = false;
    start = Clock::now();
    while (m_block[EffectShm::kReadyAt] == 0 && Clock::now() - start < 10s) {
        woken = EffectShm::WaitSlice(m_block, 5000ms, 2000ms, &state, &abandoned) || woken;
    }
    EffectShm::UnlockBlock(m_block);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(1, m_block[EffectShm::kReadyAt]);
    EXPECT_LT(Clock::now() - start, 4000ms) << "woken, not at the end of the slice";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(EffectBlock, ANotifierThatDiedInsideTheConditionDoesNotStopTheWaiter)
{
    // The peer holds the condition's own lock and dies there.
    std::uint8_t* block = m_block;
    Kill(Peer([block] {
        auto* enter = reinterpret_cast<std::uint32_t*>(block + EffectShm::kConditionAt);
        __atomic_store_n(enter, 1u, __ATOMIC_RELEASE);
    }));
    bool abandoned = false;
    EffectShm::WaitState state;
    EffectShm::LockBlock(m_block, 300ms, &abandoned);
    const auto start = Clock::now();
    while (!abandoned && Clock::now() - start < 10s) {
        EffectShm::WaitSlice(m_block, 100ms, 300ms, &state, &abandoned);
    }
    EXPECT_TRUE(abandoned);
    // From then on the condition works again: a slice sleeps and ends.
    abandoned = false;
    EXPECT_FALSE(EffectShm::WaitSlice(m_block, 50ms, 300ms, &state, &abandoned));
    EXPECT_FALSE(abandoned);
    EffectShm::UnlockBlock(m_block);
    // The slices let the lock go meanwhile: a peer could write.
}

// The room's threads share a block as the server does: its camera worker by
// tries, its listener and the server's loop by LockBlock. No two hold it at
// once, and what one wrote under it the next one reads (the thread checker's
// build sees that order, or calls every access a race).
TEST_F(EffectBlock, ThreadsOfOneProcessTakeTurnsUnderTheLock)
{
    constexpr int kRounds = 2000;
    std::uint8_t* block = m_block;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    const auto turn = [&] {
        if (inside.fetch_add(1) != 0) {
            overlapped = true;
        }
        EffectShm::Put32(block, EffectShm::kFrameNumberAt,
                         EffectShm::Get32(block, EffectShm::kFrameNumberAt) + 1);
        inside.fetch_sub(1);
    };
    std::thread trier([&] {
        for (int i = 0; i < kRounds; ++i) {
            while (!EffectShm::Lock(block)->try_lock()) {
                std::this_thread::yield();
            }
            turn();
            EffectShm::Lock(block)->unlock();
        }
    });
    std::thread waiter([&] {
        for (int i = 0; i < kRounds; ++i) {
            bool abandoned = false;
            EffectShm::LockBlock(block, 10s, &abandoned);
            turn();
            EffectShm::UnlockBlock(block);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        EffectShm::Lock(block)->lock();
        turn();
        EffectShm::Lock(block)->unlock();
    }
    trier.join();
    waiter.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(3 * kRounds, EffectShm::Get32(m_block, EffectShm::kFrameNumberAt));
}

// Frames land at the block's odd data offset, of sizes that are not whole
// vector steps: every byte arrives (or changes places) and none beyond.
TEST(FrameCopy, CopiesAndExchangesEveryByteAtAnyOffsetAndSizeAndNothingBeyond)
{
    constexpr std::uint8_t kGuard = 0xEE;
    const std::size_t sizes[] = {0, 1, 6, 31, 63, 64, 65, 127, 4097, EffectShm::kMaxFrameBytes};
    const std::size_t offsets[] = {0, 1, EffectShm::kDataAt};
    // size bytes of a pattern at offset, guarded on both sides.
    const auto buffer = [&](std::size_t offset, std::size_t size, std::uint8_t seed) {
        std::vector<std::uint8_t> bytes(offset + size + 64, kGuard);
        std::iota(bytes.begin() + std::ptrdiff_t(offset), bytes.begin() + std::ptrdiff_t(offset + size),
                  seed);
        return bytes;
    };
    const auto holds = [&](const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size,
                           std::uint8_t seed) { return bytes == buffer(offset, size, seed); };
    for (const std::size_t size : sizes) {
        for (const std::size_t first : offsets) {
            for (const std::size_t second : offsets) {
                SCOPED_TRACE(testing::Message() << "size " << size << " at " << first << " and " << second);
                const std::vector<std::uint8_t> source = buffer(first, size, 3);
                std::vector<std::uint8_t> target(second + size + 64, kGuard);
                framecopy::Copy(target.data() + second, source.data() + first, size);
                EXPECT_TRUE(holds(target, second, size, 3));

                std::vector<std::uint8_t> a = buffer(first, size, 3);
                std::vector<std::uint8_t> b = buffer(second, size, 101);
                framecopy::Swap(a.data() + first, b.data() + second, size);
                EXPECT_TRUE(holds(a, first, size, 101));
                EXPECT_TRUE(holds(b, second, size, 3));
            }
        }
    }
}

} // namespace
