// Qt's read-write locks between threads. A contended lock waits on a record
// Qt takes from one pool for the whole process; the pool's first block of
// records (their wait conditions among them) is made by the first thread
// that ever waits, and every later waiter takes a record from it through
// Qt's own atomics, unseen by the thread checker. So a thread that waits
// after another thread's first wait, with nothing else between the two,
// reads the record's making as a race (the window thread's type
// registration against Qt Network's bearer thread, which had waited for
// the registry's lock first). In every build the lock still keeps a reader
// out while it is held for writing.
#include <QReadWriteLock>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(QtLockPool, AWaitAfterAnotherThreadsFirstWaitIsNoRace)
{
    QReadWriteLock lock;
    lock.lockForWrite();
    // Nothing but a relaxed flag between the two waiters, as between the
    // bearer thread and the window thread; joined only at the end.
    std::atomic<bool> waited{false};
    bool readerGotIn = true;
    std::thread first([&] {
        readerGotIn = lock.tryLockForRead(1);
        waited.store(true, std::memory_order_relaxed);
    });
    while (!waited.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
    // This thread waits on the same record the other one waited on.
    EXPECT_FALSE(lock.tryLockForRead(1)) << "a reader got in while the lock was held for writing";
    lock.unlock();
    first.join();
    EXPECT_FALSE(readerGotIn) << "a reader got in while the lock was held for writing";
}

} // namespace
