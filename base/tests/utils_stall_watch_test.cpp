// The stall watch on this process's own event loop: a blocking read from a
// peer that never answers is a stall spent asleep, with its scope; work
// that computes is a stall spent on the processor; a page fault another
// thread holds (as a fork of the process holds every one) is named; an
// idle nested loop and
// short work are none, and so is work once the main loop has returned (the
// program's end). A hold past the hang limit reaches the hang handler
// while the thread is still held, once; a shorter one does not.
#include "testsupport/TestEnv.h"
#include "utils/StallWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/userfaultfd.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

enum class Hold
{
    Read = 1,     // a blocking read from the silent peer
    Compute = 2,  // the processor kept busy
    IdleLoop = 3, // a nested loop with nothing to do
    Fault = 4,    // a page another thread lets in only after a while
};

// A page whose first touch waits until another thread fills it, ms later
// (userfaultfd, for faults of user code only: no privilege needed).
class HeldPage
{
public:
    explicit HeldPage(int ms) : m_ms(ms)
    {
        m_fd = int(::syscall(SYS_userfaultfd, O_CLOEXEC | UFFD_USER_MODE_ONLY));
        uffdio_api api = {};
        api.api = UFFD_API;
        m_size = size_t(::sysconf(_SC_PAGESIZE));
        m_page = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        uffdio_register range = {};
        range.range.start = reinterpret_cast<unsigned long>(m_page);
        range.range.len = m_size;
        range.mode = UFFDIO_REGISTER_MODE_MISSING;
        m_ready = m_fd >= 0 && m_page != MAP_FAILED && ::ioctl(m_fd, UFFDIO_API, &api) == 0 &&
                  ::ioctl(m_fd, UFFDIO_REGISTER, &range) == 0;
        if (m_ready) {
            m_filler = std::thread([this] { Fill(); });
        }
    }
    ~HeldPage()
    {
        if (m_filler.joinable()) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_stop = true;
            }
            m_stopped.notify_all();
            m_filler.join();
        }
        if (m_page != MAP_FAILED) {
            ::munmap(m_page, m_size);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool Ready() const { return m_ready; }
    void Touch() { static_cast<volatile char*>(m_page)[0] = 1; }

private:
    void Fill()
    {
        pollfd fault{m_fd, POLLIN, 0};
        while (true) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_stop) {
                    return;
                }
            }
            if (::poll(&fault, 1, 50) > 0) {
                break;
            }
        }
        uffd_msg message = {};
        if (::read(m_fd, &message, sizeof(message)) != sizeof(message)) {
            return;
        }
        {
            // The span the fault is held: what the case plays.
            std::unique_lock<std::mutex> hold(m_lock);
            m_stopped.wait_for(hold, std::chrono::milliseconds(testsupport::Quiet(m_ms)),
                               [this] { return m_stop; });
        }
        uffdio_zeropage fill = {};
        fill.range.start = reinterpret_cast<unsigned long>(m_page);
        fill.range.len = m_size;
        ::ioctl(m_fd, UFFDIO_ZEROPAGE, &fill);
    }

    int m_ms;
    int m_fd = -1;
    size_t m_size = 0;
    void* m_page = MAP_FAILED;
    bool m_ready = false;
    std::mutex m_lock;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_filler;
};

struct Case
{
    const char* name;
    Hold hold;
    int ms;
    bool stall;
    bool afterTheLoop = false;
};

TEST(StallWatch, BlockingWaitsAndLongWorkAreStallsIdleLoopsAreNot)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const Case cases[] = {
        {"a read from a silent peer", Hold::Read, 700, true},
        {"work that computes", Hold::Compute, 700, true},
        {"a page fault another thread holds", Hold::Fault, 700, true},
        {"a nested loop waiting for a timer", Hold::IdleLoop, 700, false},
        {"a short read", Hold::Read, 40, false},
        // The program's end, its windows gone: its bounded waits are its own.
        {"work after the main loop's end", Hold::Compute, 700, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        std::unique_ptr<StallWatch> watch(
            StallWatch::Start(200, [&lines](const QString& line) { lines << line; }));
        ASSERT_NE(watch, nullptr);
        ASSERT_EQ(StallWatch::Instance(), watch.get());
        if (c.afterTheLoop) {
            watch->EndOfLoop();
        }
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, silent.serverPort());
        ASSERT_TRUE(socket.waitForConnected(testsupport::Patience(2000)));
        std::unique_ptr<HeldPage> page;
        if (c.hold == Hold::Fault) {
            page = std::make_unique<HeldPage>(c.ms);
            if (!page->Ready()) {
                // A kernel without userfaultfd: nothing to hold the fault.
                continue;
            }
        }
        QTimer trigger;
        trigger.setSingleShot(true);
        bool ran = false;
        QObject::connect(&trigger, &QTimer::timeout, [&]() {
            StallScope scope("test::HoldTheThread");
            if (c.hold == Hold::Read) {
                EXPECT_FALSE(socket.waitForReadyRead(testsupport::Quiet(c.ms)));
            } else if (c.hold == Hold::Fault) {
                page->Touch();
            } else if (c.hold == Hold::Compute) {
                QElapsedTimer spin;
                spin.start();
                volatile quint64 sum = 0;
                while (spin.elapsed() < testsupport::Quiet(c.ms)) {
                    sum = sum + 1;
                }
            } else {
                QEventLoop loop;
                QTimer::singleShot(c.ms, &loop, &QEventLoop::quit);
                loop.exec();
            }
            ran = true;
        });
        trigger.start(0);
        ASSERT_TRUE(testsupport::WaitFor([&]() { return ran; }, 5000));
        // Two more beats have turned since: a stall would be in by now.
        const int beats = watch->Beats();
        ASSERT_TRUE(testsupport::WaitFor([&]() { return watch->Beats() >= beats + 2; }, 3000));
        const QJsonObject report = watch->Report();
        const QList<StallWatch::Stall> stalls = watch->Stalls();
        if (!c.stall) {
            EXPECT_EQ(report.value("count").toInt(), 0) << lines.join('\n').toStdString();
            EXPECT_EQ(lines.filter(QStringLiteral("[StallWatch] GUI thread stalled")).size(), 0);
            EXPECT_EQ(lines.filter(QStringLiteral("[StallWatch] program's end held the GUI thread")).size(),
                      c.afterTheLoop ? 1 : 0)
                << lines.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(stalls.size(), 1) << lines.join('\n').toStdString();
        const StallWatch::Stall& stall = stalls.first();
        EXPECT_GE(stall.ms, c.ms - 50);
        if (c.hold == Hold::Fault) {
            EXPECT_GE(stall.blockedMs, c.ms / 2);
            EXPECT_TRUE(stall.what.contains(QLatin1String("asleep in a page fault")))
                << stall.what.toStdString();
        } else if (c.hold == Hold::Read) {
            EXPECT_LT(stall.cpuMs, stall.ms / 2);
            EXPECT_GE(stall.blockedMs, c.ms / 2);
            // Qt's wait on the socket is a poll.
            EXPECT_TRUE(stall.what.contains(QLatin1String("asleep in ppoll")) ||
                        stall.what.contains(QLatin1String("asleep in poll")))
                << stall.what.toStdString();
        } else {
            EXPECT_LT(stall.blockedMs, stall.ms / 4);
        }
        EXPECT_LE(stall.cpuMs + stall.blockedMs, stall.ms + 20);
        EXPECT_TRUE(stall.what.contains(QLatin1String("QTimer"))) << stall.what.toStdString();
        EXPECT_TRUE(stall.what.contains(QLatin1String("scope test::HoldTheThread")))
            << stall.what.toStdString();
        EXPECT_EQ(report.value("count").toInt(), 1);
        EXPECT_EQ(report.value("longestMs").toInt(), stall.ms);
        const QJsonObject reported = report.value("stalls").toArray().first().toObject();
        EXPECT_EQ(reported.value("what").toString(), stall.what);
        EXPECT_EQ(reported.value("blockedMs").toInt(), stall.blockedMs);
        ASSERT_EQ(lines.filter(QStringLiteral("[StallWatch] GUI thread stalled")).size(), 1);
        EXPECT_TRUE(lines.filter(QStringLiteral("stalled")).first().contains(stall.what));
    }
    EXPECT_EQ(StallWatch::Instance(), nullptr);
}

// Beats come a tenth of the threshold apart (20 ms at the tests' 200, 50 ms
// at the product's 500, never more than 100 ms): at rest the interface
// thread is woken that often, and a stall is still found and timed from
// within one beat of its start.
TEST(StallWatch, BeatsComeATenthOfTheThresholdApartAndStallsAreStillTimed)
{
    struct BeatCase
    {
        int thresholdMs;
        int beatMs;
        int holdMs;
    };
    const BeatCase cases[] = {{200, 20, 400}, {500, 50, 800}, {2000, 100, 2300}};
    for (const BeatCase& c : cases) {
        SCOPED_TRACE(c.thresholdMs);
        QStringList lines;
        std::unique_ptr<StallWatch> watch(
            StallWatch::Start(c.thresholdMs, [&lines](const QString& line) { lines << line; }));
        ASSERT_NE(watch, nullptr);
        EXPECT_EQ(watch->BeatMs(), c.beatMs);
        // At rest: five gaps between beats last at least four beats' time
        // (a wait may end early once, as a condition's may).
        ASSERT_TRUE(testsupport::WaitFor([&]() { return watch->Beats() >= 1; }, 3000));
        const int first = watch->Beats();
        QElapsedTimer rest;
        rest.start();
        ASSERT_TRUE(testsupport::WaitFor([&]() { return watch->Beats() >= first + 5; }, 5000));
        EXPECT_GE(rest.elapsed(), 4 * c.beatMs);

        bool ran = false;
        QTimer::singleShot(0, [&]() {
            QElapsedTimer spin;
            spin.start();
            volatile quint64 sum = 0;
            while (spin.elapsed() < testsupport::Quiet(c.holdMs)) {
                sum = sum + 1;
            }
            ran = true;
        });
        ASSERT_TRUE(testsupport::WaitFor([&]() { return ran; }, 10000));
        const int beats = watch->Beats();
        ASSERT_TRUE(testsupport::WaitFor([&]() { return watch->Beats() >= beats + 2; }, 3000));
        const QList<StallWatch::Stall> stalls = watch->Stalls();
        ASSERT_EQ(stalls.size(), 1) << lines.join('\n').toStdString();
        EXPECT_GE(stalls.first().ms, c.holdMs - c.beatMs - 30);
        EXPECT_LE(stalls.first().ms, c.holdMs + testsupport::Patience(500));
        EXPECT_EQ(lines.filter(QStringLiteral("[StallWatch] GUI thread stalled")).size(), 1);
    }
}

TEST(StallWatch, AHoldPastTheHangLimitIsReportedWhileTheThreadIsHeld)
{
    QStringList lines;
    std::mutex linesLock;
    std::unique_ptr<StallWatch> watch(StallWatch::Start(200, [&](const QString& line) {
        std::lock_guard<std::mutex> lock(linesLock);
        lines << line;
    }));
    ASSERT_NE(watch, nullptr);
    struct Hang
    {
        qint64 heldMs;
        QString what;
        bool whileHeld;
    };
    std::mutex hangsLock;
    QList<Hang> hangs;
    std::atomic<bool> holding{false};
    watch->SetHangHandler(1000, [&](qint64 heldMs, const QString& what) {
        std::lock_guard<std::mutex> lock(hangsLock);
        hangs.append({heldMs, what, holding.load()});
    });
    EXPECT_EQ(watch->HangMs(), 1000);
    for (const int holdMs : {300, 1600}) {
        SCOPED_TRACE(holdMs);
        bool ran = false;
        QTimer::singleShot(0, [&]() {
            StallScope scope("test::HeldOnPurpose");
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            holding = false;
            ran = true;
        });
        ASSERT_TRUE(testsupport::WaitFor([&]() { return ran; }, 5000));
        const int beats = watch->Beats();
        ASSERT_TRUE(testsupport::WaitFor([&]() { return watch->Beats() >= beats + 2; }, 3000));
    }
    std::lock_guard<std::mutex> lock(hangsLock);
    ASSERT_EQ(hangs.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(hangs[0].whileHeld);
    EXPECT_GE(hangs[0].heldMs, 1000);
    EXPECT_TRUE(hangs[0].what.contains(QLatin1String("scope test::HeldOnPurpose")))
        << hangs[0].what.toStdString();
    EXPECT_TRUE(hangs[0].what.contains(QLatin1String("asleep in"))) << hangs[0].what.toStdString();
    std::lock_guard<std::mutex> linesGuard(linesLock);
    EXPECT_EQ(lines.filter(QStringLiteral("reported as a hang")).size(), 1);
    // Both holds are stalls, each one log line naming what ran.
    const QStringList stalls = lines.filter(QStringLiteral("[StallWatch] GUI thread stalled"));
    EXPECT_EQ(stalls.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(stalls.filter(QStringLiteral("scope test::HeldOnPurpose")).size(), 2);
}

// A program's main loop returning is what tells the watch its end began.
TEST(StallWatch, TheMainLoopsReturnBeginsTheProgramsEnd)
{
    QStringList lines;
    std::unique_ptr<StallWatch> watch(
        StallWatch::Start(200, [&lines](const QString& line) { lines << line; }));
    ASSERT_NE(watch, nullptr);
    ASSERT_FALSE(watch->Ending());
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_TRUE(watch->Ending());
    EXPECT_EQ(lines.filter(QStringLiteral("[StallWatch] the main loop has ended")).size(), 1);
}

// A class whose meta-object is made at run time, as a QML type's is: moc's
// one-name table of Plain, with the name in a block of the test's own.
class Plain : public QObject
{
    Q_OBJECT
};

struct NameTable
{
    QByteArrayData name[1];
    char text[32];
};

class MadeAtRunTime : public QObject
{
public:
    MadeAtRunTime(const QMetaObject* meta, std::function<void()> onEvent)
        : m_meta(meta), m_onEvent(std::move(onEvent))
    {
    }
    const QMetaObject* metaObject() const override { return m_meta; }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            m_onEvent();
            return true;
        }
        return QObject::event(event);
    }

private:
    const QMetaObject* m_meta;
    std::function<void()> m_onEvent;
};

// The class goes while the interface thread is still held in its event
// (its name overwritten first, as a reused block would be): the stall names
// the class as it was when the event began.
TEST(StallWatch, AStallNamesTheClassOfItsEventAsItWasWhenTheEventBegan)
{
    auto* table = new NameTable{{Q_STATIC_BYTE_ARRAY_DATA_HEADER_INITIALIZER_WITH_OFFSET(
                                    16, offsetof(NameTable, text) - offsetof(NameTable, name))},
                                "RunTimeMadeClass"};
    const Plain plain;
    QMetaObject meta = *plain.metaObject();
    meta.d.stringdata = table->name;
    ASSERT_STREQ(meta.className(), "RunTimeMadeClass");

    QStringList lines;
    std::unique_ptr<StallWatch> watch(
        StallWatch::Start(200, [&lines](const QString& line) { lines << line; }));
    ASSERT_NE(watch, nullptr);
    bool ran = false;
    MadeAtRunTime object(&meta, [&] {
        std::memset(table->text, 'X', 16);
        delete table;
        QElapsedTimer spin;
        spin.start();
        volatile quint64 sum = 0;
        while (spin.elapsed() < testsupport::Quiet(700)) {
            sum = sum + 1;
        }
        ran = true;
    });
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return ran; }, 5000));
    const int beats = watch->Beats();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return watch->Beats() >= beats + 2; }, 3000));
    const QList<StallWatch::Stall> stalls = watch->Stalls();
    ASSERT_EQ(stalls.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(stalls.first().what.startsWith(QLatin1String("RunTimeMadeClass (User)")))
        << stalls.first().what.toStdString();
}

} // namespace

#include "utils_stall_watch_test.moc"
