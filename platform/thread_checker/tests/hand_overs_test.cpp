// Data handed to another thread by each of Qt's roads: the receiver sees
// what the sender wrote before. In the thread-checker build each road is a
// race report unless the checker is told of its hand-over; in the plain
// build the same cases check only the delivery.
#include "testsupport/TestEnv.h"
#include "thread_marks/LibraryWork.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Written by the sender with no lock, read by the receiver.
struct Payload
{
    int value = 0;
    std::string text;
};

} // namespace

Q_DECLARE_METATYPE(Payload)

namespace {

class Receiver : public QObject
{
    Q_OBJECT
public:
    std::atomic<int> seen{0};
    Payload* payload = nullptr;

public slots:
    void Take()
    {
        if (payload->value == 42 && payload->text == "handed over") {
            ++seen;
        }
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            Take();
            return true;
        }
        return QObject::event(e);
    }
};

class Sender : public QObject
{
    Q_OBJECT
signals:
    void Ready();
    void Said(const QString& text);
    void Sent(const Payload& payload);
};

class LaterSender : public Sender
{
    Q_OBJECT
signals:
    void Later(int step);
};

class HandOvers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_thread.start();
        m_receiver = new Receiver;
        m_receiver->moveToThread(&m_thread);
        m_receiver->payload = &m_payload;
    }
    void TearDown() override
    {
        QMetaObject::invokeMethod(
            m_receiver, [r = m_receiver] { delete r; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        ASSERT_TRUE(m_thread.wait(testsupport::Patience(30000)));
    }
    void Write()
    {
        m_payload.value = 42;
        m_payload.text = "handed over";
    }
    bool Seen(int count)
    {
        return testsupport::WaitFor([&] { return m_receiver->seen.load() == count; }, 30000);
    }

    QThread m_thread;
    Receiver* m_receiver = nullptr;
    Payload m_payload;
};

TEST_F(HandOvers, EachQueuedRoadShowsTheReceiverWhatWasWrittenBefore)
{
    Sender sender;
    QObject::connect(&sender, &Sender::Ready, m_receiver, &Receiver::Take, Qt::QueuedConnection);
    // Each queued signal is its own hand-over: of its sender and its signal,
    // also where the signal's class comes below another and where the
    // connection was made by signature.
    Sender sayer;
    QObject::connect(&sayer, &Sender::Said, m_receiver, &Receiver::Take, Qt::QueuedConnection);
    Sender bySignature;
    QObject::connect(&bySignature, SIGNAL(Ready()), m_receiver, SLOT(Take()), Qt::QueuedConnection);
    LaterSender later;
    QObject::connect(&later, &LaterSender::Later, m_receiver, &Receiver::Take, Qt::QueuedConnection);
    const std::vector<std::pair<const char*, std::function<void()>>> roads = {
        {"posted event", [&] { QCoreApplication::postEvent(m_receiver, new QEvent(QEvent::User)); }},
        {"queued call", [&] { QMetaObject::invokeMethod(m_receiver, [r = m_receiver] { r->Take(); }); }},
        {"queued call by name", [&] { QMetaObject::invokeMethod(m_receiver, "Take", Qt::QueuedConnection); }},
        {"queued signal", [&] { emit sender.Ready(); }},
        // A string of its own block, which the emitter lets go of at once:
        // the receiver's copy, ended by Qt after the call, frees it.
        {"queued signal with a string", [&] { emit sayer.Said(QString::number(42).repeated(20)); }},
        {"queued signal by signature", [&] { emit bySignature.Ready(); }},
        {"queued signal of a derived class", [&] { emit later.Later(3); }},
    };
    int count = 0;
    for (const auto& [name, road] : roads) {
        m_payload = Payload();
        Write();
        road();
        ASSERT_TRUE(Seen(++count)) << name;
        // The receiver's read is before the next write: it is waited for.
    }
}

TEST_F(HandOvers, WhatABlockingCallWroteIsTheCallersOnceItReturns)
{
    Payload answer;
    ASSERT_TRUE(QMetaObject::invokeMethod(
        m_receiver,
        [&answer] {
            answer.value = 42;
            answer.text = "handed back";
        },
        Qt::BlockingQueuedConnection));
    EXPECT_EQ(answer.value, 42);
    EXPECT_EQ(answer.text, "handed back");
}

// A queued call's function goes with the last of Qt's two holds on it: the
// receiver's after the call, or the caller's, when the receiver ran the call
// and let go of it before the caller's invokeMethod returned. Here the
// caller yields its core to the receiver as its post wakes it (both on one
// core, the caller of the idle class), so the calls end on the caller, whose
// own copy of the bytes the call read is then the last and frees them.
TEST_F(HandOvers, AQueuedCallsFunctionEndsAfterItsCallOnEitherThread)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int core = 0;
    while (!CPU_ISSET(core, &allowed)) {
        ++core;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    ASSERT_TRUE(QMetaObject::invokeMethod(
        m_receiver, [&one] { pthread_setaffinity_np(pthread_self(), sizeof one, &one); },
        Qt::BlockingQueuedConnection));
    constexpr int kCalls = 40;
    std::atomic<int> read{0};
    std::thread caller([&] {
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        const sched_param idle{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
        for (int i = 0; i < kCalls; ++i) {
            const QByteArray bytes(64, 'x');
            QMetaObject::invokeMethod(
                m_receiver,
                [bytes, &read] {
                    if (bytes.size() == 64 && bytes.constData()[63] == 'x') {
                        ++read;
                    }
                },
                Qt::QueuedConnection);
        }
    });
    caller.join();
    EXPECT_TRUE(testsupport::WaitFor([&] { return read.load() == kCalls; }, 30000));
}

TEST_F(HandOvers, PoolTasksSeeWhatTheirStarterWrote)
{
    QThreadPool pool;
    std::atomic<int> seen{0};
    const auto check = [&] {
        if (m_payload.value == 42 && m_payload.text == "handed over") {
            ++seen;
        }
    };
    Write();
    pool.start(check);
    ASSERT_TRUE(pool.waitForDone(30000));
    m_payload = Payload();
    Write();
    pool.start(QRunnable::create(check));
    ASSERT_TRUE(pool.waitForDone(30000));
    EXPECT_EQ(seen.load(), 2);
}

// A task the pool must not delete stays its owner's after it ran; one it
// may delete goes, also when the pool drops it unrun.
TEST_F(HandOvers, PoolTasksAreLetGoOfAsTheirOwnersSaid)
{
    struct Task : QRunnable
    {
        explicit Task(std::atomic<int>& gone) : gone(gone) {}
        ~Task() override { ++gone; }
        void run() override {}
        std::atomic<int>& gone;
    };
    std::atomic<int> gone{0};
    QThreadPool pool;
    auto kept = std::make_unique<Task>(gone);
    kept->setAutoDelete(false);
    pool.start(kept.get());
    pool.start(new Task(gone));
    ASSERT_TRUE(pool.waitForDone(30000));
    EXPECT_EQ(gone.load(), 1);

    pool.setMaxThreadCount(1);
    std::promise<void> release;
    pool.start([busy = release.get_future().share()] { busy.wait(); });
    pool.start(new Task(gone)); // queued behind the busy one, then dropped
    pool.clear();
    release.set_value();
    ASSERT_TRUE(pool.waitForDone(30000));
    EXPECT_EQ(gone.load(), 2);
    kept.reset();
    EXPECT_EQ(gone.load(), 3);
}

// Pool threads that end their tasks in turn file themselves among the
// pool's waiting threads, a list of Qt's that each of them grows.
TEST_F(HandOvers, PoolThreadsGoingIdleInTurnAreQtsOwnWork)
{
    constexpr int kThreads = 4;
    QThreadPool pool;
    pool.setMaxThreadCount(kThreads);
    std::atomic<int> ran{0};
    for (int round = 0; round < 8; ++round) {
        std::atomic<int> started{0};
        for (int i = 0; i < kThreads; ++i) {
            pool.start([&] {
                ++started;
                // All at once, so that the round needs every thread.
                while (started.load() < kThreads) {
                    std::this_thread::yield();
                }
                ++ran;
            });
        }
        ASSERT_TRUE(pool.waitForDone(testsupport::Patience(30000)));
    }
    EXPECT_EQ(ran.load(), 8 * kThreads);
}

// A future's result, made on the pool, read where it is taken: at once once
// it is finished, after a wait, and in its watcher's finished signal; the
// copy let go of last, on either side, frees it.
TEST_F(HandOvers, AFuturesResultIsSeenWhereItIsTaken)
{
    const auto make = [] {
        Payload made;
        made.value = 42;
        made.text = std::string(64, 'r'); // on the heap
        return made;
    };
    const auto whole = [](const Payload& p) { return p.value == 42 && p.text == std::string(64, 'r'); };

    QFuture<Payload> waited = QtConcurrent::run(make);
    EXPECT_TRUE(whole(waited.result()));

    QFuture<Payload> polled = QtConcurrent::run(make);
    ASSERT_TRUE(testsupport::WaitFor([&] { return polled.isFinished(); }, 30000));
    EXPECT_TRUE(whole(polled.result()));

    QFutureWatcher<Payload> watcher;
    bool seen = false;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] { seen = whole(watcher.result()); });
    watcher.setFuture(QtConcurrent::run(make));
    ASSERT_TRUE(testsupport::WaitFor([&] { return seen; }, 30000));

    // Let go of here first, then by the pool's task as it ends.
    for (int i = 0; i < 20; ++i) {
        QtConcurrent::run(make);
    }
    QThreadPool::globalInstance()->waitForDone(30000);
}

// A sender of no thread, deleted on a worker after a receiver of its
// signals went on this thread, which read the sender as it went: Qt's
// connection lock orders the two, and the only other order between the
// threads here is one the checker does not count (a relaxed flag).
TEST_F(HandOvers, ASenderDeletedAfterItsReceiverWentOnAnotherThreadIsNotReadWhileFreed)
{
    auto* sender = new Sender;
    sender->moveToThread(nullptr);
    auto* receiver = new QObject;
    QObject::connect(sender, &Sender::Ready, receiver, [] {});
    std::atomic<bool> receiverGone{false};
    std::thread worker([&] {
        while (!receiverGone.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        delete sender;
    });
    delete receiver;
    receiverGone.store(true, std::memory_order_relaxed);
    worker.join();
}

// A queued signal's call with an argument of ours, dropped undelivered as
// its receiver goes here while the emitter still runs: Qt takes the call
// off this thread's queue under the lock it was posted under, and our
// destructor ends the copy the emit made on the worker.
TEST_F(HandOvers, AnArgumentOfACallDroppedWithItsReceiverEndsAfterItsCopy)
{
    qRegisterMetaType<Payload>();
    Sender sender;
    auto* receiver = new QObject;
    int delivered = 0;
    QObject::connect(
        &sender, &Sender::Sent, receiver, [&delivered](const Payload&) { ++delivered; },
        Qt::QueuedConnection);
    std::atomic<bool> emitted{false};
    std::atomic<bool> dropped{false};
    std::thread worker([&] {
        Payload payload;
        payload.value = 42;
        payload.text = std::string(64, 'd'); // on the heap
        emit sender.Sent(payload);
        emitted.store(true, std::memory_order_relaxed);
        while (!dropped.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
    });
    while (!emitted.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
    delete receiver;
    dropped.store(true, std::memory_order_relaxed);
    worker.join();
    EXPECT_EQ(delivered, 0);
}

// Workers emit queued signals with arguments to this thread at once: Qt
// copies the arguments and grows this thread's event list in each emit,
// under its own lock; the slots, ours, still run checked.
TEST_F(HandOvers, SignalsQueuedFromManyThreadsAtOnceReachTheirReceiver)
{
    QObject context;
    int received = 0;
    constexpr int kEach = 300;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back(QThread::create([&context, &received] {
            Sender sender;
            QObject::connect(&sender, &Sender::Said, &context,
                             [&received](const QString& text) { received += text.size() == 12 ? 1 : 0; });
            for (int i = 0; i < kEach; ++i) {
                emit sender.Said(QStringLiteral("said ") + QString::number(1000000 + i));
            }
        }));
    }
    for (auto& worker : workers) {
        worker->start();
    }
    for (auto& worker : workers) {
        ASSERT_TRUE(worker->wait(testsupport::Patience(30000)));
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return received == 3 * kEach; }, 30000));
}

TEST_F(HandOvers, AThreadsWorkIsSeenByItsWaiter)
{
    Payload written;
    QThread* worker = QThread::create([&] {
        written.value = 42;
        written.text = "handed over";
    });
    worker->start();
    ASSERT_TRUE(worker->wait(testsupport::Patience(30000)));
    EXPECT_EQ(written.value, 42);
    EXPECT_EQ(written.text, "handed over");
    delete worker;
}

// Qt's end of a thread wakes its waiters on the thread's own wait condition
// after the finished signal, under Qt's lock; a wait that finds the thread
// ended under that lock returns without touching the condition, which the
// thread's delete then frees: the free comes after the wake by Qt's lock
// alone, unseen (cmake/sanitizers/tsan.supp names Qt's destroying frame).
// Short threads one after the other, each waited for and deleted at once,
// with a slot on finished, with or without an event loop, and once the
// thread has gone entirely before its wait.
class ShortThread : public QThread
{
public:
    ShortThread(bool loop) : m_loop(loop) {}
    std::atomic<pid_t> tid{0};

protected:
    void run() override
    {
        tid.store(pid_t(::gettid()), std::memory_order_relaxed);
        if (m_loop) {
            exec();
        }
    }

private:
    const bool m_loop;
};

bool GoneFromTheProcess(pid_t tid)
{
    return tid != 0 &&
           ::access(QByteArray("/proc/self/task/" + QByteArray::number(tid)).constData(), F_OK) != 0;
}

TEST_F(HandOvers, ShortThreadsAreWaitedForAndDeletedAtOnce)
{
    struct Case
    {
        bool loop;
        bool goneBeforeTheWait;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        for (int i = 0; i < 100; ++i) {
            auto* worker = new ShortThread(c.loop);
            std::atomic<int> finished{0};
            QObject::connect(
                worker, &QThread::finished, worker, [&finished] { ++finished; }, Qt::DirectConnection);
            worker->start();
            if (c.loop) {
                worker->quit();
            }
            if (c.goneBeforeTheWait) {
                // Told by a relaxed read alone, which orders nothing.
                const QDeadlineTimer deadline(testsupport::Patience(30000));
                while (!GoneFromTheProcess(worker->tid.load(std::memory_order_relaxed)) &&
                       !deadline.hasExpired()) {
                    std::this_thread::yield();
                }
            }
            ASSERT_TRUE(worker->wait(testsupport::Patience(30000))) << "loop " << c.loop << ", round " << i;
            EXPECT_EQ(finished.load(), 1);
            delete worker;
        }
    }
}

// A slot connected while the thread runs, then called on it by the signal
// Qt emits there itself as the thread ends: it reads what its connector
// wrote before, and its own captures.
TEST_F(HandOvers, ASlotQtCallsOnAnotherThreadSeesWhatItsConnectorWrote)
{
    QThread worker;
    worker.start();
    auto written = std::make_unique<Payload>();
    written->value = 42;
    written->text = "handed over";
    std::atomic<int> seen{0};
    QObject::connect(
        &worker, &QThread::finished, &worker,
        [payload = written.get(), &seen] {
            if (payload->value == 42 && payload->text == "handed over") {
                ++seen;
            }
        },
        Qt::DirectConnection);
    worker.quit();
    ASSERT_TRUE(worker.wait(testsupport::Patience(30000)));
    EXPECT_EQ(seen.load(), 1);
}

// The same slot connected first, then the data written, then the thread
// told to end: its end comes after the telling.
TEST_F(HandOvers, AThreadsEndSeesWhatItsQuitterWroteBefore)
{
    QThread worker;
    worker.start();
    auto written = std::make_unique<Payload>();
    std::atomic<int> seen{0};
    QObject::connect(
        &worker, &QThread::finished, &worker,
        [payload = written.get(), &seen] {
            if (payload->value == 42 && payload->text == "handed over") {
                ++seen;
            }
        },
        Qt::DirectConnection);
    written->value = 42;
    written->text = "handed over";
    worker.quit();
    ASSERT_TRUE(worker.wait(testsupport::Patience(30000)));
    EXPECT_EQ(seen.load(), 1);
}

TEST_F(HandOvers, ADeleteHandedToTheObjectsThreadSeesItsLastWrites)
{
    struct Owned : QObject
    {
        Payload* payload = nullptr;
        std::atomic<int>* checked = nullptr;
        ~Owned() override
        {
            if (payload->value == 42) {
                ++*checked;
            }
        }
    };
    std::atomic<int> checked{0};
    auto* owned = new Owned;
    owned->payload = &m_payload;
    owned->checked = &checked;
    owned->moveToThread(&m_thread);
    Write();
    owned->deleteLater();
    ASSERT_TRUE(testsupport::WaitFor([&] { return checked.load() == 1; }, 30000));
}

// A future's result is a copy its task made; the reader finds it through
// the future once it is ready, also in a watcher's slot, and the last of
// them to let go deletes it.
TEST_F(HandOvers, AFuturesResultIsSeenByEachReaderAndByItsLastHolder)
{
    const auto task = [this] {
        Write();
        Payload result;
        result.value = 42;
        result.text = "result";
        return result;
    };
    const auto written = [this](const Payload& result) {
        return result.value == 42 && result.text == "result" && m_payload.value == 42 &&
               m_payload.text == "handed over";
    };

    EXPECT_TRUE(written(QtConcurrent::run(task).result())) << "waited for";
    m_payload = Payload();

    QFutureWatcher<Payload> watcher;
    std::atomic<int> seen{0};
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &watcher, [&] {
        if (written(watcher.result())) {
            ++seen;
        }
    });
    watcher.setFuture(QtConcurrent::run(task));
    EXPECT_TRUE(testsupport::WaitFor([&] { return seen.load() == 1; }, 30000)) << "in the watcher's slot";
    m_payload = Payload();

    // The reader lets go first and says so by a flag that orders nothing:
    // the writer's thread, last, deletes what the reader read.
    std::atomic<bool> readerDone{false};
    std::promise<QFuture<Payload>> handed;
    std::thread last([&] {
        QFutureInterface<Payload> store;
        store.reportStarted();
        handed.set_value(store.future());
        store.reportResult(task());
        store.reportFinished();
        while (!readerDone.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
    });
    QFuture<Payload> future = handed.get_future().get();
    EXPECT_TRUE(written(future.result())) << "let go of last by the writer";
    future = QFuture<Payload>();
    readerDone.store(true, std::memory_order_relaxed);
    last.join();
}

// A library not built for the checker runs its own work on our thread (the
// browser engine's start): what the library's thread made and handed over
// by its own means, here a flag that orders nothing, is used inside the
// call on ours, also after the call has delivered this thread's events.
TEST(LibraryWork, WhatTheLibrarysThreadMadeIsUsedInsideItsWorkOnOurs)
{
    QObject here;
    bool delivered = false;
    QMetaObject::invokeMethod(
        &here, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    int ends[2] = {-1, -1};
    std::atomic<bool> made{false};
    std::thread library([&] {
        thread_checker::LibrarysOwnWork([&] { return ::pipe2(ends, O_CLOEXEC); });
        made.store(true, std::memory_order_relaxed);
    });
    while (!made.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
    const ssize_t sent = thread_checker::LibrarysOwnWork([&] {
        QCoreApplication::sendPostedEvents();
        return ::write(ends[1], "x", 1);
    });
    EXPECT_TRUE(delivered);
    library.join();
    char got = 0;
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(::read(ends[0], &got, 1), 1);
    EXPECT_EQ(got, 'x');
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace

#include "hand_overs_test.moc"
