// The resource sampler pass by pass on fixture /proc snapshots with an
// injected clock and tick count.
#include "LogRecordsTestSupport.h"
#include "logrecords/SysResLogType.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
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
        tree.Write(dir + "/status",
                   QStringLiteral("Name:\t%1\nVmRSS:\t %2 kB\n").arg(comm).arg(rssKiB).toLatin1());
    }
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
