#include "MediaThreadRegistry.h"
#include "RoomStateNotifyInstanceImpl.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(MediaThreads, CreateReleaseCreateGivesANewThreadAndAHolderKeepsTheStoppedOne)
{
    MediaThreadRegistry& reg = MediaThreadRegistry::GetInstance();
    const quint64 key = 0x0900000000000042ull;
    EXPECT_FALSE(reg.GetThread(key));
    reg.ReleaseThread(key); // never created: nothing

    reg.CreateThread(key);
    QSharedPointer<ThreadTask> first = reg.GetThread(key);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Name(), "MediaMainThread");
    std::promise<bool> ran;
    first->AddTask("probe", [&] { ran.set_value(first->IsCurrentThread()); });
    EXPECT_TRUE(ran.get_future().get());

    reg.ReleaseThread(key);
    EXPECT_TRUE(first->isFinished());
    EXPECT_FALSE(reg.GetThread(key));
    bool late = false;
    first->AddTask("late", [&] { late = true; }); // a stopped thread takes nothing
    EXPECT_FALSE(late);

    reg.CreateThread(key);
    QSharedPointer<ThreadTask> second = reg.GetThread(key);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isRunning());
    reg.ReleaseThread(key);
}

TEST(MediaThreads, HoldersAreCountedAndATaskOnTheThreadMayUseTheRegistry)
{
    MediaThreadRegistry& reg = MediaThreadRegistry::GetInstance();
    const quint64 key = 77;
    reg.CreateThread(key);
    reg.CreateThread(key);
    QSharedPointer<ThreadTask> thread = reg.GetThread(key);
    EXPECT_EQ(reg.HolderCount(key), 2);
    reg.ReleaseThread(key);
    EXPECT_TRUE(thread->isRunning());
    EXPECT_EQ(reg.GetThread(key), thread);

    // The last release waits for a task that itself asks the registry: the
    // join happens without the registry's lock.
    std::promise<void> started;
    std::promise<void> go;
    std::shared_future<void> goShared = go.get_future().share();
    bool sawOther = false;
    thread->AddTask("usesRegistry", [&] {
        started.set_value();
        goShared.wait();
        sawOther = reg.GetThread(12345).isNull();
    });
    started.get_future().wait();
    std::thread releaser([&] { reg.ReleaseThread(key); });
    go.set_value();
    releaser.join();
    EXPECT_TRUE(sawOther);
    EXPECT_TRUE(thread->isFinished());
}

TEST(MediaThreads, ReleaseRacingGetThread)
{
    MediaThreadRegistry& reg = MediaThreadRegistry::GetInstance();
    const quint64 key = 91;
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::thread reader([&] {
        while (!stop) {
            QSharedPointer<ThreadTask> t = reg.GetThread(key);
            if (t) {
                t->AddTask("noop", [] {});
                ++seen;
            }
        }
    });
    for (int i = 0; i < 40; ++i) {
        reg.CreateThread(key);
        reg.ReleaseThread(key);
    }
    stop = true;
    reader.join();
    EXPECT_FALSE(reg.GetThread(key));
    EXPECT_EQ(reg.HolderCount(key), 0);
}

// An observer that records what it gets, in the hub's order.
class Recorder final : public IRoomNotifyObserver
{
public:
    Recorder(QStringList& log, QString name) : m_log(log), m_name(std::move(name)) {}
    void onRecordMode(bool on) override { m_log << m_name + ":record " + QString::number(on); }
    void onUserWillStartSnaplet(ICaptureExtendVideoSource* s) override
    {
        m_log << m_name + ":start " + (s ? "source" : "null");
    }
    void onUserWillStopSnaplet() override { m_log << m_name + ":stop"; }
    void onEmotionType(int t) override
    {
        m_log << m_name + ":emotion " + QString::number(t);
        if (onEmotion) {
            onEmotion();
        }
    }
    void onScreenSharingMostNumbers(const std::string& a, const std::string&, const std::string&,
                                    const std::string&, const std::string& e) override
    {
        m_log << m_name + ":numbers " + QString::fromStdString(a + e);
    }
    std::function<void()> onEmotion;

private:
    QStringList& m_log;
    QString m_name;
};

TEST(RoomStateHub, OrderDuplicatesRemovalAndSnapletFlag)
{
    RoomStateNotifyInstanceImpl hub;
    QStringList log;
    Recorder a(log, "a");
    Recorder b(log, "b");
    Recorder c(log, "c");
    hub.notifyRecordMode(true); // nobody registered
    hub.addNotifyObserver(&a);
    hub.addNotifyObserver(&b);
    hub.addNotifyObserver(&a);
    hub.addNotifyObserver(&c);
    hub.removeNotifyObserver(nullptr);
    hub.notifyRecordMode(true);
    hub.removeNotifyObserver(&b);
    ICaptureExtendVideoSource* source = reinterpret_cast<ICaptureExtendVideoSource*>(&log);
    hub.notifySnapletChange(false, source);
    hub.notifySnapletChange(true, source);
    hub.notifyScreenSharingMostNumbers("1", "2", "3", "4", "5");
    EXPECT_EQ(log, (QStringList{"a:record 1", "b:record 1", "c:record 1", "a:stop", "c:stop",
                                "a:start source", "c:start source", "a:numbers 15", "c:numbers 15"}));
    EXPECT_EQ(IRoomStateNotifyInstance::instance(), IRoomStateNotifyInstance::instance());
}

TEST(RoomStateHub, ObserversMayChangeTheListFromInsideACallback)
{
    RoomStateNotifyInstanceImpl hub;
    QStringList log;
    Recorder a(log, "a");
    Recorder b(log, "b");
    Recorder c(log, "c");
    hub.addNotifyObserver(&a);
    hub.addNotifyObserver(&b);
    hub.addNotifyObserver(&c);
    // a removes itself and b; adds nothing twice; notifies again inside.
    a.onEmotion = [&] {
        hub.removeNotifyObserver(&a);
        hub.removeNotifyObserver(&b);
        hub.notifyRecordMode(false);
    };
    hub.notifyEmotionType(3);
    hub.notifyEmotionType(4);
    EXPECT_EQ(log, (QStringList{"a:emotion 3", "c:record 0", "c:emotion 3", "c:emotion 4"}));
}

// An observer of a thread without an event loop is called on the
// notifier's thread: its removal elsewhere waits for a call in progress.
TEST(RoomStateHub, RemovalWaitsForACallInProgressOnAnotherThread)
{
    RoomStateNotifyInstanceImpl hub;
    QStringList log;
    auto observer = std::make_unique<Recorder>(log, "slow");
    std::promise<void> inside;
    std::atomic<bool> callEnded{false};
    // The call runs on until the removal has taken the observer off the
    // list, so a removal that did not wait would return mid-call.
    observer->onEmotion = [&] {
        inside.set_value();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(20000));
        while (hub.HasObserver(observer.get()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        callEnded = true;
    };
    std::thread([&] { hub.addNotifyObserver(observer.get()); }).join();
    std::thread notifier([&] { hub.notifyEmotionType(1); });
    inside.get_future().wait();
    hub.removeNotifyObserver(observer.get());
    EXPECT_TRUE(callEnded.load());
    notifier.join();
    observer.reset();
    hub.notifyEmotionType(2); // nobody left
    EXPECT_EQ(log, QStringList{"slow:emotion 1"});
}

// The interface's observers (windows, the class manager, the recording)
// are added and removed on its thread while the media thread notifies: each
// is called on the interface thread only, so its removal there waits for no
// other thread (a call held on the notifier's thread held the removal), and
// a notice on its way when the observer is removed and deleted never
// reaches it.
TEST(RoomStateHub, AnInterfaceObserverIsCalledOnItsThreadAndItsRemovalWaitsForNone)
{
    RoomStateNotifyInstanceImpl hub;
    QStringList log;
    QThread* gui = QThread::currentThread();
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    std::atomic<bool> offItsThread{false};
    std::atomic<bool> onItsThread{false};
    Recorder window(log, "window");
    window.onEmotion = [&, opened] {
        if (QThread::currentThread() != gui) {
            // A slow callback on the notifier's thread, as under load.
            offItsThread = true;
            opened.wait_for(std::chrono::milliseconds(testsupport::Quiet(3000)));
        } else {
            onItsThread = true;
        }
    };
    hub.addNotifyObserver(&window);
    std::thread notifier([&] { hub.notifyEmotionType(1); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return offItsThread || onItsThread; }));
    QElapsedTimer clock;
    clock.start();
    hub.removeNotifyObserver(&window);
    EXPECT_LT(clock.elapsed(), 1000) << "the removal waited for a call on the notifier's thread";
    EXPECT_FALSE(offItsThread.load());
    gate->set_value();
    notifier.join();

    // Removed and deleted with a notice from another thread on its way: the
    // notice reaches the observer added after it, and not the deleted one.
    QStringList later;
    auto going = std::make_unique<Recorder>(later, "going");
    Recorder witness(later, "witness");
    hub.addNotifyObserver(going.get());
    hub.addNotifyObserver(&witness);
    std::thread([&] { hub.notifyEmotionType(2); }).join();
    hub.removeNotifyObserver(going.get());
    going.reset();
    ASSERT_TRUE(testsupport::WaitFor([&] { return later.contains("witness:emotion 2"); }));
    EXPECT_EQ(later, QStringList{"witness:emotion 2"});
    hub.removeNotifyObserver(&witness);
}

} // namespace
