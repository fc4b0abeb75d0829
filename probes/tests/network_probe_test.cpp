// The network probe: IcmpPing's generations on a scripted echo, the periods
// and the selection of the run, and the real program on loopback ICMP.
#include "NetworkProbe.h"
#include "common/AppPaths.h"
#include "ping/IcmpEcho.h"
#include "testsupport/Icmp.h"
#include "testsupport/TestEnv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QThreadPool>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace netprobe;

namespace {

// Answers each target's echoes from a script: a time, -1 for a failure, or
// kHold (wait until released, then answer 99) or kHoldToEnd (wait until
// the test ends). Past its end the script's last entry repeats.
class ScriptedEcho
{
public:
    // Both marks lie below -1, so neither can be taken for a time or for a plain failure.
    static constexpr int kHold = -100;
    static constexpr int kHoldToEnd = -200;

    // An echo still held refers to this object and waits on its condition variable, so the
    // destructor has to wake it first.
    ~ScriptedEcho() { End(); }
    // Sets both flags, which frees either kind of hold, then gives the echoes on the global pool
    // up to five seconds to return.
    void End()
    {
        {
            // The lock is given up before the pool is waited for: a woken echo must take it again
            // to return, so holding it here would keep the pool busy until the timeout.
            std::lock_guard<std::mutex> lock(m_lock);
            m_released = true;
            m_ended = true;
        }
        m_changed.notify_all();
        QThreadPool::globalInstance()->waitForDone(5000);
    }

    void Script(const QString& target, QList<int> answers)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_scripts[target] = std::move(answers);
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The flag stays set, so a kHold entry reached later answers 99 at once. kHoldToEnd
            // entries look at the other flag and keep waiting.
            m_released = true;
        }
        m_changed.notify_all();
    }
    // Counts an echo when it begins, before any hold, so a test can wait until an echo is out. A
    // target never pinged gives 0.
    int Calls(const QString& target)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls.value(target);
    }
    IcmpPing::EchoFunction Function()
    {
        // The function captures this object, so the ScriptedEcho must outlive whatever calls it.
        // The tests declare it before the ping or probe, which are then destroyed first.
        return [this](const QString& target) {
            std::unique_lock<std::mutex> lock(m_lock);
            QList<int>& script = m_scripts[target];
            // Taking entries only while more than one is left makes the last one repeat: {10, 11}
            // answers 10, 11, 11 and so on. A target without a script gets an empty list and so
            // fails with -1.
            const int answer = script.size() > 1 ? script.takeFirst() : script.value(0, -1);
            ++m_calls[target];
            int time = answer;
            if (answer == kHold) {
                // The wait gives up the lock, so the test thread and echoes to other targets can
                // go on while this one is held.
                m_changed.wait(lock, [this]() { return m_released; });
                time = 99;
            } else if (answer == kHoldToEnd) {
                m_changed.wait(lock, [this]() { return m_ended; });
                time = 99;
            }
            // A time of 0 is a success and carries the target; only a negative time leaves the
            // text empty.
            return IcmpPing::PingResult{time, time >= 0 ? target : QString()};
        };
    }

private:
    // Guards the scripts, the counts and both flags, which pool threads and the test thread share.
    std::mutex m_lock;
    std::condition_variable m_changed;
    QMap<QString, QList<int>> m_scripts;
    QMap<QString, int> m_calls;
    bool m_released = false;
    bool m_ended = false;
};

TEST(NetworkProbeRulesTest, SelectionAndSessionResult)
{
    struct Row
    {
        int first;
        int second;
        bool second_selected;
    };
    // The lower average wins and -1 means no reply, so it must not pass for the smallest time:
    // {30, -1} stays with the first. A tie goes to the first, but two silent targets select the
    // second, and 0 is a real time.
    for (const Row& row : {Row{30, 30, false}, Row{40, 30, true}, Row{-1, -1, true}, Row{30, -1, false},
                           Row{-1, 30, true}, Row{0, 5, false}}) {
        EXPECT_EQ(SelectsSecond(row.first, row.second), row.second_selected)
            << row.first << " " << row.second;
    }
    // The sum 33 over 3 successes gives 11, and 1 failure in 4 echoes gives 25 percent.
    // QJsonObject keeps its keys sorted, so the text can be compared whole.
    EXPECT_EQ(Line(SessionResult("h", PeriodSums{33, 3, 1})),
              R"({"averageRttMs":11,"event":"pingSessionResult","failureCount":1,"packetLossRate":25,)"
              R"("successCount":3,"target":"h"})");
    // With no echo at all there is nothing to divide by: the average is -1 and the loss counts as
    // full.
    const QJsonObject none = SessionResult("h", PeriodSums{});
    EXPECT_EQ(none.value("averageRttMs").toInt(), -1);
    EXPECT_EQ(none.value("packetLossRate").toDouble(), 100);
    EXPECT_EQ(SessionResult("h", PeriodSums{0, 0, 4}).value("packetLossRate").toDouble(), 100);
}

TEST(IcmpPingTest, ErrorsLeaveItAsItWas)
{
    ScriptedEcho echo;
    IcmpPing ping(echo.Function());
    QSignalSpy errors(&ping, &IcmpPing::errorOccurred);
    // A target of blanks alone counts as empty.
    ping.start("  \t");
    EXPECT_FALSE(ping.isRunning());
    EXPECT_FALSE(ping.setPingIntervalMs(0));
    EXPECT_FALSE(ping.setPingIntervalMs(-5));
    EXPECT_EQ(ping.interval(), 1000);
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0].first().toString(), "Ping target must not be empty.");
    EXPECT_EQ(errors[1].first().toString(), "Ping interval must be greater than zero milliseconds.");
    QSignalSpy running(&ping, &IcmpPing::runningChanged);
    ping.stop(); // not running: nothing
    EXPECT_TRUE(running.isEmpty());
}

// A result that comes back after a restart belongs to the old generation.
TEST(IcmpPingTest, LateResultOfAnEarlierStartIsDropped)
{
    ScriptedEcho echo;
    echo.Script("old", {ScriptedEcho::kHold});
    echo.Script("new", {7});
    IcmpPing ping(echo.Function());
    // A second echo to "new" within the test would add a reply and break the count of one below.
    ping.setPingIntervalMs(60000); // only the first, immediate echo
    QSignalSpy replies(&ping, &IcmpPing::pingReply);
    QSignalSpy failures(&ping, &IcmpPing::pingFailed);
    // The script is stored under "old", so the wait below succeeds only if the blanks are trimmed
    // before the echo is sent.
    ping.start(" old ");
    // The old echo must be out before the restart, otherwise there would be no late result to
    // drop.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return echo.Calls("old") == 1; }, 5000));
    ping.start("new");
    ASSERT_TRUE(replies.wait(testsupport::Patience(5000)));
    // The held echo now answers 99, and the wait for the pool lets it finish before the events are
    // processed.
    echo.End();
    // Delivers what the late answer may have queued, so that a wrongly accepted 99 would show in
    // the counts below.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0][0].toString(), "new");
    EXPECT_EQ(replies[0][1].toInt(), 7);
    EXPECT_TRUE(failures.isEmpty());
}

// The run on a scripted echo: the first target answers 10, 11 and 12 ms
// and fails once, and its next echo is still out when its period ends; it
// comes back during the second period and is counted nowhere.
TEST(NetworkProbeRunTest, PeriodsSelectionAndLateResult)
{
    ScriptedEcho echo;
    // The first period sums 10, 11 and 12 to 33, an average of 11, with 1 failure in 4. The 5 is
    // left for the period after the selection; it would spoil the 11 if another echo went out
    // while one is held.
    echo.Script("first", {10, 11, 12, -1, ScriptedEcho::kHold, 5});
    // Two answers average 25, and the third echo is held so that the second period counts exactly
    // two.
    echo.Script("second", {20, 30, ScriptedEcho::kHoldToEnd});
    ProbeSettings settings;
    settings.firstTarget = "first";
    settings.secondTarget = "second";
    settings.intervalMs = 20;
    settings.periodMs = 800;
    settings.repeatMs = 60000;
    QList<QJsonObject> lines;
    NetworkProbe probe(
        settings, [&](const QByteArray& line) { lines << QJsonDocument::fromJson(line).object(); },
        echo.Function());
    // The second target's first reply lets the first target's held echo return in the middle of
    // the second period. Were its 99 counted there, the average would be 49 instead of 25.
    QObject::connect(probe.ping(), &IcmpPing::pingReply, [&](const QString& target, int) {
        if (target == "second") {
            echo.Release();
        }
    });
    probe.start();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return lines.size() >= 4; }, 15000));
    EXPECT_EQ(lines[0], (QJsonObject{{"event", "pingSessionResult"},
                                     {"target", "first"},
                                     {"averageRttMs", 11},
                                     {"successCount", 3},
                                     {"failureCount", 1},
                                     {"packetLossRate", 25}}));
    EXPECT_EQ(lines[1].value("target").toString(), "second");
    EXPECT_EQ(lines[1].value("averageRttMs").toInt(), 25);
    EXPECT_EQ(lines[1].value("successCount").toInt(), 2);
    EXPECT_EQ(lines[1].value("failureCount").toInt(), 0);
    // The keys of the two averages are fixed names: they carry the first and the second target's
    // values whatever the targets are.
    EXPECT_EQ(lines[2], (QJsonObject{{"event", "targetSelected"},
                                     {"googleAverageRttMs", 11},
                                     {"baiduAverageRttMs", 25},
                                     {"target", "first"}}));
    EXPECT_EQ(lines[3].value("target").toString(), "first");
    EXPECT_EQ(lines[3].value("averageRttMs").toInt(), 5);
    echo.End();
}

struct Program
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Program RunProbe(const QStringList& args)
{
    QProcess process;
    process.start(testsupport::BinDir() + "/QZNetworkProbe", args);
    // A gtest ASSERT needs a function that returns void, so this helper can only use EXPECT.
    EXPECT_TRUE(testsupport::Ended(process, 20000));
    // A crash becomes -2, which no expected exit code can match.
    return Program{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
                   process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(NetworkProbeProgramTest, CommandLine)
{
    const QByteArray invalid = R"({"event":"invalidArguments","message":"--interval must be positive."})"
                               "\n";
    // Text that is no number gets the same message as zero or less, and "12x" is refused rather
    // than read as 12.
    for (const QStringList& args : {QStringList{"--interval", "0"}, QStringList{"-i", "-5"},
                                    QStringList{"--interval", "word"}, QStringList{"--interval=12x"}}) {
        const Program run = RunProbe(args);
        EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_EQ(run.out, invalid) << args.join(' ').toStdString();
    }
    // Errors of the option syntax itself go to stderr and leave stdout empty, unlike the bad
    // values above, which are reported as an event.
    const Program unknown = RunProbe({"--bogus"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_TRUE(unknown.err.contains("bogus")) << unknown.err.toStdString();
    const Program missing = RunProbe({"--interval"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    const Program help = RunProbe({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Asynchronous ICMP network probe.")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("Ping interval in milliseconds."));
}

// The real program on loopback: "::1" has no IPv4 address (a failing target
// without a packet sent), 127.0.0.1 answers.
TEST(NetworkProbeProgramTest, LoopbackPeriods)
{
    if (icmpecho::EchoOnce("127.0.0.1", 1000, "probe").status == icmpecho::EchoStatus::NoSocket) {
        ICMP_UNAVAILABLE("no echo socket for 127.0.0.1");
    }
    {
        // The block ends the QSettings object, which writes the values to disk before the program
        // starts and reads them.
        QSettings test(AppPaths::TestModeIniPath(), QSettings::IniFormat);
        test.setValue("NetworkProbe/FirstTarget", "::1");
        test.setValue("NetworkProbe/SecondTarget", "127.0.0.1");
        test.setValue("NetworkProbe/PeriodMs", 300);
        test.setValue("NetworkProbe/RepeatMs", 600);
    }
    QProcess process;
    process.start(testsupport::BinDir() + "/QZNetworkProbe", {"--interval", "50"});
    ASSERT_TRUE(process.waitForStarted(testsupport::Patience(10000)));
    QList<QJsonObject> lines;
    // Keeps the tail of a read that stopped in the middle of a line until its newline arrives.
    QByteArray pending;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            process.waitForReadyRead(testsupport::Patience(50));
            pending += process.readAllStandardOutput();
            while (pending.contains('\n')) {
                const int end = pending.indexOf('\n');
                lines << QJsonDocument::fromJson(pending.left(end)).object();
                pending.remove(0, end + 1);
            }
            return lines.size() >= 5;
        },
        20000));
    process.kill();
    testsupport::Ended(process, 5000);
    // The number of failures depends on timing, so the field is compared with itself here and only
    // checked to be above zero below.
    EXPECT_EQ(lines[0], (QJsonObject{{"event", "pingSessionResult"},
                                     {"target", "::1"},
                                     {"averageRttMs", -1},
                                     {"successCount", 0},
                                     {"failureCount", lines[0].value("failureCount")},
                                     {"packetLossRate", 100}}));
    EXPECT_GT(lines[0].value("failureCount").toInt(), 0);
    EXPECT_EQ(lines[1].value("target").toString(), "127.0.0.1");
    EXPECT_GT(lines[1].value("successCount").toInt(), 0);
    // A loopback reply can take less than a millisecond, so 0 is a valid average.
    EXPECT_GE(lines[1].value("averageRttMs").toInt(), 0);
    EXPECT_EQ(lines[2].value("event").toString(), "targetSelected");
    EXPECT_EQ(lines[2].value("googleAverageRttMs").toInt(), -1);
    EXPECT_EQ(lines[2].value("target").toString(), "127.0.0.1");
    EXPECT_EQ(lines[3].value("target").toString(), "127.0.0.1");
    EXPECT_EQ(lines[4].value("target").toString(), "127.0.0.1"); // the repeat
}

} // namespace
