// The resource sampler pass by pass on fixture /proc snapshots with an
// injected clock and tick count, and on the machine's own /proc against a
// process whose use is known.
#include "LogRecordsTestSupport.h"
#include "logrecords/SysResLogType.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ns_qz_assistant;
using logrecords_test::FixtureTree;

namespace {

class SamplerTest : public ::testing::Test
{
protected:
    SamplerTest()
    {
        SysResSamplerHooks hooks;
        hooks.tickMs = [this] { return tick.load(); };
        hooks.nowMs = [this] { return now.load(); };
        hooks.dynamicInfo = [this](double appCpu, double sysCpu, double appMem, double sysMem) {
            dynamic = {appCpu, sysCpu, appMem, sysMem};
        };
        Stat(100, 800);
        tree.Write("/proc/meminfo", "MemTotal:       1000 kB\nMemAvailable:    250 kB\n");
        record = std::make_unique<SysResLogType>(SysResLogType::Sampler::None, hooks);
        record->SetAppProcessName("QZClient.exe");
        record->SetReporter([this] { ++reports; });
    }

    // Machine times: busy (user) and idle ticks, two processors.
    void Stat(quint64 busy, quint64 idle)
    {
        tree.Write("/proc/stat",
                   QStringLiteral("cpu  %1 0 0 %2 0 0 0 0 0 0\ncpu0 1 0 0 1\ncpu1 1 0 0 1\nintr 0\n")
                       .arg(busy)
                       .arg(idle)
                       .toLatin1());
    }
    void Process(int pid, const char* comm, quint64 cpuTicks, quint64 rssKiB, char state = 'S')
    {
        const QString dir = QStringLiteral("/proc/%1").arg(pid);
        tree.Write(dir + "/comm", QByteArray(comm) + "\n");
        tree.Write(dir + "/stat", QStringLiteral("%1 (%2) %3 1 1 1 0 -1 4194304 0 0 0 0 %4 0 0 0 20 0 1 0\n")
                                      .arg(pid)
                                      .arg(comm)
                                      .arg(state)
                                      .arg(cpuTicks)
                                      .toLatin1());
        // The kernel's two views of the resident set, in kB and in pages.
        tree.Write(dir + "/status",
                   QStringLiteral("Name:\t%1\nVmRSS:\t %2 kB\n").arg(comm).arg(rssKiB).toLatin1());
        tree.Write(dir + "/statm", QStringLiteral("%1 %2 0 1 0 1 0\n")
                                       .arg(rssKiB * 1024 / PageBytes() + 7)
                                       .arg(rssKiB * 1024 / PageBytes())
                                       .toLatin1());
    }
    static quint64 PageBytes() { return static_cast<quint64>(sysconf(_SC_PAGESIZE)); }
    static quint64 Ticks(double seconds) { return static_cast<quint64>(seconds * sysconf(_SC_CLK_TCK)); }

    FixtureTree tree;
    std::atomic<quint32> tick{0};
    std::atomic<quint64> now{1000000};
    std::vector<double> dynamic;
    int reports = 0;
    std::unique_ptr<SysResLogType> record;
};

} // namespace

TEST_F(SamplerTest, MachineLoadAndMemory)
{
    record->RunPass(); // starting times
    record->RunPass(); // nothing changed
    EXPECT_EQ(record->GetValues().systemCpu, 0.0f);
    EXPECT_EQ(record->GetValues().systemRam, 75.0f);
    Stat(200, 900); // 100 busy, 100 idle
    record->RunPass();
    EXPECT_EQ(record->GetValues().systemCpu, 50.0f);
    EXPECT_EQ(dynamic, (std::vector<double>{0, 50, 0, 75}));

    // An unreadable snapshot keeps the last values.
    tree.Remove("/proc/stat");
    record->RunPass();
    EXPECT_EQ(record->GetValues().systemCpu, 50.0f);
}

TEST_F(SamplerTest, ProgramProcessesSummedAndEndedOnesDropped)
{
    Process(100, "QZClient.exe", Ticks(1), 1048576);
    Process(200, "qzclient.exe", Ticks(1), 524288 + 1023);
    Process(300, "other", Ticks(1), 999999);
    // Entries of /proc that are not process ids, with the program's name.
    for (const char* entry : {"12ab", "99999999999", "0"}) {
        const QString dir = QStringLiteral("/proc/%1").arg(QLatin1String(entry));
        tree.Write(dir + "/comm", "QZClient.exe\n");
        tree.Write(dir + "/status", "Name:\tQZClient.exe\nVmRSS:\t 4096 kB\n");
        tree.Write(dir + "/statm", "2048 1024 0 1 0 1 0\n");
    }
    record->RunPass();
    record->RunPass(); // first sight: memory at once, no load yet
    EXPECT_EQ(record->GetValues().appCpu, 0.0f);
    EXPECT_EQ(record->GetValues().appRamMiB, 1536u);
    EXPECT_EQ(record->MeterCount(), 2);

    // One second later: 0.5 s and 1 s of processor time on two processors.
    now += 1000;
    Process(100, "QZClient.exe", Ticks(1.5), 1048576);
    Process(200, "qzclient.exe", Ticks(2), 524288 + 1023);
    record->RunPass();
    EXPECT_NEAR(record->GetValues().appCpu, 75.0f, 0.01);
    EXPECT_NE(record->GetText().find("\"app_ram_size\": 1536"), std::string::npos);

    // No time passed: 0, not a division by zero.
    record->RunPass();
    EXPECT_EQ(record->GetValues().appCpu, 0.0f);

    // An empty name stops the program part: the values stay.
    record->SetAppProcessName(QString());
    Process(100, "QZClient.exe", Ticks(1.5), 4096);
    record->RunPass();
    EXPECT_EQ(record->GetValues().appRamMiB, 1536u);
    record->SetAppProcessName("QZClient.exe");

    // 200 ends (gone from /proc), 100 turns zombie: both dropped a pass later.
    tree.Remove("/proc/200");
    Process(100, "QZClient.exe", Ticks(1.5), 0, 'Z');
    now += 1000;
    record->RunPass();
    EXPECT_EQ(record->GetValues().appCpu, 0.0f);
    EXPECT_EQ(record->MeterCount(), 2);
    record->RunPass();
    // Until the next listing only the program's known processes are read.
    EXPECT_EQ(record->MeterCount(), 0);
}

TEST_F(SamplerTest, AProgramProcessStartedLaterIsCountedWithinTenPasses)
{
    Process(100, "QZClient.exe", Ticks(1), 1024);
    record->RunPass();
    record->RunPass();
    EXPECT_EQ(record->GetValues().appRamMiB, 1u);
    Process(200, "QZClient.exe", Ticks(1), 2048);
    int passes = 0;
    while (record->GetValues().appRamMiB != 3u && passes < 20) {
        record->RunPass();
        ++passes;
    }
    EXPECT_EQ(record->GetValues().appRamMiB, 3u);
    EXPECT_LE(passes, 10);
    EXPECT_EQ(record->MeterCount(), 2);
}

TEST_F(SamplerTest, AProcessThatBecomesTheProgramIsCountedWithinTenPasses)
{
    // A launcher's process that execs the program keeps its pid: the name
    // read at first sight is not trusted for good.
    Process(300, "launcher", Ticks(1), 2048);
    record->RunPass();
    record->RunPass();
    EXPECT_EQ(record->MeterCount(), 0);
    Process(300, "QZClient.exe", Ticks(1), 2048);
    int passes = 0;
    while (record->MeterCount() == 0 && passes < 20) {
        record->RunPass();
        ++passes;
    }
    EXPECT_EQ(record->MeterCount(), 1);
    EXPECT_LE(passes, 10);
    EXPECT_EQ(record->GetValues().appRamMiB, 2u);

    // Its pid taken by another program after it ended: not counted as ours
    // once the names are read again.
    tree.Remove("/proc/300");
    record->RunPass();
    Process(300, "other", Ticks(1), 4096);
    record->RunPass();
    EXPECT_EQ(record->GetValues().appRamMiB, 0u);
}

TEST_F(SamplerTest, MinuteMarksAcrossAWrap)
{
    tick = 0xFFFFFF00u;
    record->RunPass();
    record->StartSysResUsedStatus();
    tick = 0xFFFFFF00u + 60000u; // exactly a minute: not yet
    record->RunPass();
    EXPECT_EQ(reports, 0);
    tick = 0xFFFFFF00u + 60001u; // past the wrap
    record->RunPass();
    EXPECT_EQ(reports, 1);
    tick = tick + 30000;
    record->RunPass();
    EXPECT_EQ(reports, 1);

    // Reporting off: the mark still moves on.
    record->StopSysResUsedStatus();
    tick = tick + 40000;
    record->RunPass();
    record->StartSysResUsedStatus();
    tick = tick + 30000;
    record->RunPass();
    EXPECT_EQ(reports, 1);
    tick = tick + 30001;
    record->RunPass();
    EXPECT_EQ(reports, 2);
}

TEST(SamplerThread, RunsAndStopsPromptly)
{
    FixtureTree tree;
    std::atomic<int> passes{0};
    SysResSamplerHooks hooks;
    hooks.dynamicInfo = [&passes](double, double, double, double) { ++passes; };
    auto record = std::make_unique<SysResLogType>(SysResLogType::Sampler::Start, hooks);
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.load() >= 1; }, testsupport::Patience(5000)));
    QElapsedTimer timer;
    timer.start();
    record.reset();
    EXPECT_LT(timer.elapsed(), 2000);
}

namespace {

// A process of the test's own whose use is known: it holds 64 MiB it has
// written, and spends the processor time it is asked for, answering with
// its own processor clock. Its name is one no other process has.
class KnownProcess
{
public:
    KnownProcess() : name(QStringLiteral("smp%1").arg(getpid()).left(15))
    {
        int toChild[2];
        int toParent[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(toParent, O_CLOEXEC) != 0) {
            return;
        }
        const QByteArray comm = name.toLatin1();
        pid = ::fork();
        if (pid == 0) {
            // Only system calls from here: the parent has threads.
            ::prctl(PR_SET_NAME, comm.constData());
            const size_t bytes = 64u << 20;
            void* held = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (held == MAP_FAILED) {
                ::_exit(1);
            }
            for (size_t i = 0; i < bytes; i += 4096) {
                static_cast<volatile char*>(held)[i] = 1;
            }
            qint64 spinNs = 0;
            for (;;) {
                timespec t{};
                ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
                const qint64 start = qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
                qint64 used = start;
                while (used - start < spinNs) {
                    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
                    used = qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
                }
                if (::write(toParent[1], &used, sizeof used) != sizeof used ||
                    ::read(toChild[0], &spinNs, sizeof spinNs) != sizeof spinNs || spinNs < 0) {
                    ::_exit(0);
                }
            }
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        command = toChild[1];
        answer = toParent[0];
    }
    ~KnownProcess()
    {
        if (command >= 0) {
            ::close(command);
        }
        if (answer >= 0) {
            ::close(answer);
        }
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Its processor time in ns after spending spinNs more; -1 when it did
    // not answer in time.
    qint64 Spend(qint64 spinNs)
    {
        if (::write(command, &spinNs, sizeof spinNs) != sizeof spinNs) {
            return -1;
        }
        return Answer();
    }
    qint64 Answer()
    {
        pollfd wait{answer, POLLIN, 0};
        qint64 used = -1;
        if (::poll(&wait, 1, testsupport::Patience(10000)) != 1 ||
            ::read(answer, &used, sizeof used) != sizeof used) {
            return -1;
        }
        return used;
    }
    // Its resident set as status reports it, in bytes.
    quint64 StatusResident() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) {
            return 0;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').value(0).toULongLong() * 1024;
            }
        }
        return 0;
    }

    const QString name;
    pid_t pid = -1;
    int command = -1;
    int answer = -1;
};

} // namespace

TEST(SamplerOnTheMachine, AProcessWhoseUseIsKnownIsReadAsItIs)
{
    KnownProcess known;
    ASSERT_GT(known.pid, 0);
    ASSERT_GE(known.Answer(), 0) << "the known process did not start";

    std::atomic<quint64> now{5000000};
    SysResSamplerHooks hooks;
    hooks.nowMs = [&now] { return now.load(); };
    hooks.dynamicInfo = [](double, double, double, double) {};
    SysResLogType record(SysResLogType::Sampler::None, hooks);
    record.SetAppProcessName(known.name);
    record.RunPass();
    record.RunPass(); // first sight of the process: its memory, no load yet
    ASSERT_EQ(record.MeterCount(), 1);
    const quint64 resident = known.StatusResident();
    EXPECT_GE(resident, quint64(64) << 20);
    EXPECT_NEAR(double(record.GetValues().appRamMiB), double(resident >> 20), 1.0);

    // 300 ms of processor time over a second of the sampler's clock.
    const qint64 before = known.Spend(0);
    const qint64 after = known.Spend(300000000);
    ASSERT_GE(before, 0);
    ASSERT_GE(after - before, 300000000);
    now += 1000;
    record.RunPass();
    const double processors = double(sysconf(_SC_NPROCESSORS_ONLN));
    const double expected = double(after - before) / 1e9 / processors * 100.0;
    // The kernel counts in clock ticks: two of them either way.
    const double tick = 2.0 / double(sysconf(_SC_CLK_TCK)) / processors * 100.0;
    EXPECT_NEAR(record.GetValues().appCpu, expected, tick) << "processors " << processors;
    EXPECT_NEAR(double(record.GetValues().appRamMiB), double(known.StatusResident() >> 20), 1.0);
}
