// Event delivery: the delegates that keep their receivers alive, their
// disabling from another thread and from inside their own call, and the
// object lock through which every raiser delivers without holding a lock.
#include "core/StrellDelegate.h"
#include "core/StrellObjectLock.h"
#include "session/StrellEventRecords.h"
#include "testsupport/TestEnv.h"

#include <Poco/BasicEvent.h>
#include <Poco/Delegate.h>
#include <Poco/RefCountedObject.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef Poco::BasicEvent<int, Poco::FastMutex> IntEvent;
typedef Poco::BasicEvent<void, Poco::FastMutex> VoidEvent;

class Receiver : public Poco::RefCountedObject
{
public:
    static std::atomic<int> alive;

    Receiver() { ++alive; }

    void onValue(const void*, int& value)
    {
        m_values.push_back(value);
        if (m_onCall) {
            m_onCall();
        }
    }
    void onOther(const void*, int&) { ++m_other; }
    void onVoid(const void*) { ++m_voids; }

    std::vector<int> m_values;
    int m_other = 0;
    int m_voids = 0;
    std::function<void()> m_onCall;

protected:
    ~Receiver() override { --alive; }
};

std::atomic<int> Receiver::alive{0};

TEST(StrellDelegates, AddedTwiceRunsTwiceAndEqualityNamesReceiverAndMethod)
{
    Poco::AutoPtr<Receiver> a(new Receiver());
    Poco::AutoPtr<Receiver> b(new Receiver());
    IntEvent event;
    event += strell::makeDelegate(a.get(), &Receiver::onValue);
    event += strell::makeDelegate(a.get(), &Receiver::onValue);
    int value = 5;
    event.notify(this, value);
    EXPECT_EQ(a->m_values, (std::vector<int>{5, 5}));

    const auto same = strell::makeDelegate(a.get(), &Receiver::onValue);
    struct Case
    {
        const char* name;
        const Poco::AbstractDelegate<int>& other;
        bool equal;
    };
    const auto otherMethod = strell::makeDelegate(a.get(), &Receiver::onOther);
    const auto otherReceiver = strell::makeDelegate(b.get(), &Receiver::onValue);
    const auto pocoDelegate = Poco::delegate(a.get(), &Receiver::onValue);
    const Case cases[] = {
        {"same receiver and method", strell::makeDelegate(a.get(), &Receiver::onValue), true},
        {"other method", otherMethod, false},
        {"other receiver", otherReceiver, false},
        {"a Poco delegate of the same", pocoDelegate, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same.equals(c.other), c.equal) << c.name;
    }

    // Removing takes out one of the two.
    event -= strell::makeDelegate(a.get(), &Receiver::onValue);
    a->m_values.clear();
    event.notify(this, value);
    EXPECT_EQ(a->m_values, (std::vector<int>{5}));

    VoidEvent done;
    done += strell::makeDelegate(b.get(), &Receiver::onVoid);
    done.notify(this);
    EXPECT_EQ(b->m_voids, 1);
}

TEST(StrellDelegates, AHandlerAddedDuringANotificationRunsFromTheNextOne)
{
    Poco::AutoPtr<Receiver> first(new Receiver());
    Poco::AutoPtr<Receiver> late(new Receiver());
    IntEvent event;
    first->m_onCall = [&event, &late, &first]() {
        if (first->m_values.size() == 1) {
            event += strell::makeDelegate(late.get(), &Receiver::onValue);
        }
    };
    event += strell::makeDelegate(first.get(), &Receiver::onValue);
    int value = 1;
    event.notify(this, value);
    EXPECT_TRUE(late->m_values.empty());
    value = 2;
    event.notify(this, value);
    EXPECT_EQ(late->m_values, (std::vector<int>{2}));
}

TEST(StrellDelegates, TheEventKeepsItsReceiversAlive)
{
    Poco::AutoPtr<Receiver> held(new Receiver());
    Receiver* raw = held.get();
    auto* event = new IntEvent();
    *event += strell::makeDelegate(raw, &Receiver::onValue);
    const int withHeld = Receiver::alive.load();
    held = nullptr;
    EXPECT_EQ(Receiver::alive.load(), withHeld);
    int value = 3;
    event->notify(this, value);
    EXPECT_EQ(raw->m_values, (std::vector<int>{3}));
    event->clear();
    EXPECT_EQ(Receiver::alive.load(), withHeld - 1);

    // An event destroyed with its delegates lets go of the receiver too.
    Poco::AutoPtr<Receiver> second(new Receiver());
    *event += strell::makeDelegate(second.get(), &Receiver::onValue);
    second = nullptr;
    EXPECT_EQ(Receiver::alive.load(), withHeld);
    delete event;
    EXPECT_EQ(Receiver::alive.load(), withHeld - 1);
}

TEST(StrellDelegates, ClearingFromAnotherThreadWaitsForTheRunningCall)
{
    Poco::AutoPtr<Receiver> receiver(new Receiver());
    IntEvent event;
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    std::atomic<bool> handlerDone{false};
    receiver->m_onCall = [&]() {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&]() { return release; });
        handlerDone = true;
    };
    event += strell::makeDelegate(receiver.get(), &Receiver::onValue);

    std::thread notifier([&event, this]() {
        int value = 1;
        event.notify(this, value);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(5000)),
                                [&]() { return entered; }));
    }
    std::atomic<bool> handlerDoneWhenCleared{false};
    std::thread clearer([&]() {
        event.clear();
        handlerDoneWhenCleared = handlerDone.load();
    });
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        cv.notify_all();
    }
    clearer.join();
    notifier.join();
    EXPECT_TRUE(handlerDoneWhenCleared.load());
    int value = 2;
    event.notify(this, value);
    EXPECT_EQ(receiver->m_values, (std::vector<int>{1}));
}

TEST(StrellDelegates, AHandlerThatClearsItsOwnEventDoesNotWaitForItself)
{
    Poco::AutoPtr<Receiver> receiver(new Receiver());
    IntEvent event;
    int countInside = 0;
    receiver->m_onCall = [&]() {
        event.clear();
        // Still alive and still in its call.
        countInside = receiver->referenceCount();
    };
    event += strell::makeDelegate(receiver.get(), &Receiver::onValue);
    const int held = receiver->referenceCount();
    int value = 1;
    event.notify(this, value);
    EXPECT_GE(countInside, held);
    // The delegate let go of the receiver when its call ended.
    EXPECT_EQ(receiver->referenceCount(), 1);
    event.notify(this, value);
    EXPECT_EQ(receiver->m_values, (std::vector<int>{1}));
}

class Raiser
{
public:
    void raiseNested(int depth, int value)
    {
        strell::StrellObjectLock::ScopedLock lock(m_lock);
        if (depth > 1) {
            raiseNested(depth - 1, value);
            return;
        }
        m_lock.raise(m_event, this, value);
        m_heldAfterRaise = m_lock.heldByThisThread();
    }

    strell::StrellObjectLock m_lock;
    IntEvent m_event;
    int m_heldAfterRaise = -1;
};

TEST(StrellObjectLock, HandlersRunWithoutTheRaisersLockAtAnyDepth)
{
    Raiser raiser;
    Poco::AutoPtr<Receiver> receiver(new Receiver());
    std::vector<int> heldInHandler;
    receiver->m_onCall = [&]() {
        heldInHandler.push_back(raiser.m_lock.heldByThisThread());
        // A handler may call back into the raiser.
        strell::StrellObjectLock::ScopedLock again(raiser.m_lock);
    };
    raiser.m_event += strell::makeDelegate(receiver.get(), &Receiver::onValue);

    raiser.raiseNested(1, 10);
    EXPECT_EQ(raiser.m_heldAfterRaise, 1);
    raiser.raiseNested(3, 30);
    EXPECT_EQ(receiver->m_values, (std::vector<int>{10, 30}));
    EXPECT_EQ(heldInHandler, (std::vector<int>{0, 0}));

    // Held twice: nothing is delivered until the outermost release, then all
    // in order, with copies of the records.
    raiser.m_lock.lock();
    raiser.m_lock.lock();
    int value = 1;
    raiser.m_lock.raise(raiser.m_event, &raiser, value);
    value = 2;
    raiser.m_lock.raise(raiser.m_event, &raiser, value);
    raiser.m_lock.unlock();
    EXPECT_EQ(receiver->m_values.size(), 2u);
    // A raise at depth one delivers what was queued first.
    value = 3;
    raiser.m_lock.raise(raiser.m_event, &raiser, value);
    EXPECT_EQ(receiver->m_values, (std::vector<int>{10, 30, 1, 2, 3}));
    raiser.m_lock.lock();
    value = 4;
    raiser.m_lock.raise(raiser.m_event, &raiser, value);
    raiser.m_lock.unlock();
    EXPECT_EQ(receiver->m_values.size(), 5u);
    raiser.m_lock.unlock();
    EXPECT_EQ(receiver->m_values, (std::vector<int>{10, 30, 1, 2, 3, 4}));
    EXPECT_EQ(raiser.m_lock.heldByThisThread(), 0);
    for (const int held : heldInHandler) {
        EXPECT_EQ(held, 0);
    }
}

// A session starting its transport under its own lock: the transport's
// event, and the start's own work, wait until the thread holds no library
// lock at all, and a handler's call counts as one. Run under the outer
// lock, the handler would take its delegate's lock after the session's,
// the reverse of a raise on the socket thread.
TEST(StrellObjectLock, RaisesUnderAnotherObjectsLockWaitUntilTheThreadHoldsNone)
{
    Raiser inner;
    strell::StrellObjectLock outer;
    Poco::AutoPtr<Receiver> receiver(new Receiver());
    std::vector<int> heldInHandler;
    std::vector<std::string> order;
    receiver->m_onCall = [&]() {
        heldInHandler.push_back(strell::StrellObjectLock::heldLocksOfThisThread());
        order.push_back("handler");
        // Work started from inside a handler waits for the call's end.
        strell::StrellObjectLock::whenUnlocked([&]() { order.push_back("after handler"); });
        order.push_back("handler done");
    };
    inner.m_event += strell::makeDelegate(receiver.get(), &Receiver::onValue);

    outer.lock();
    inner.raiseNested(1, 5);
    strell::StrellObjectLock::whenUnlocked([&]() { order.push_back("started"); });
    outer.lock();
    inner.raiseNested(2, 6);
    outer.unlock();
    EXPECT_TRUE(receiver->m_values.empty());
    EXPECT_TRUE(order.empty());
    outer.unlock();

    EXPECT_EQ(receiver->m_values, (std::vector<int>{5, 6}));
    // In order of waiting: the work a handler started comes after what
    // waited before it.
    EXPECT_EQ(order, (std::vector<std::string>{"handler", "handler done", "started", "handler",
                                               "handler done", "after handler", "after handler"}));
    // Inside the handler only its own delegate's call is held.
    EXPECT_EQ(heldInHandler, (std::vector<int>{1, 1}));
    EXPECT_EQ(strell::StrellObjectLock::heldLocksOfThisThread(), 0);

    // With nothing held the raise goes out at once, as before.
    order.clear();
    inner.raiseNested(1, 7);
    EXPECT_EQ(receiver->m_values, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(order, (std::vector<std::string>{"handler", "handler done", "after handler"}));
}

TEST(StrellObjectLock, ALockHeldByAnotherThreadDoesNotDelayARaise)
{
    Raiser raiser;
    Poco::AutoPtr<Receiver> receiver(new Receiver());
    raiser.m_event += strell::makeDelegate(receiver.get(), &Receiver::onValue);
    std::mutex mutex;
    std::condition_variable cv;
    bool locked = false;
    bool done = false;
    std::thread holder([&]() {
        raiser.m_lock.lock();
        std::unique_lock<std::mutex> lock(mutex);
        locked = true;
        cv.notify_all();
        cv.wait(lock, [&]() { return done; });
        raiser.m_lock.unlock();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(5000)),
                                [&]() { return locked; }));
    }
    // This thread does not hold the lock: the notification goes out now.
    strell::XSessionEventArgs args;
    args.param = 3;
    int value = args.param;
    raiser.m_lock.raise(raiser.m_event, &raiser, value);
    EXPECT_EQ(receiver->m_values, (std::vector<int>{3}));
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        cv.notify_all();
    }
    holder.join();
}

} // namespace
