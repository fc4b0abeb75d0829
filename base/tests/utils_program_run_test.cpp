// Starting programs without waiting on them: a run tells when its program
// is up and done, with its output and exit code; a program that cannot
// start, one over its limit, one that ignores SIGTERM, a run destroyed
// while its program runs and a retired QProcess all end the program, and
// none of it waits on the caller's thread.
#include "testsupport/TestEnv.h"
#include "utils/ProgramRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kWaitMs = 20000;

bool Gone(qint64 pid)
{
    // Reaped by the launcher thread once it has ended.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0;
}

TEST(ProgramRun, TellsWhenUpAndDoneWithOutputInputAndExitCode)
{
    ProgramRun run;
    QSignalSpy started(&run, &ProgramRun::Started);
    QSignalSpy finished(&run, &ProgramRun::Finished);
    run.Write("from the caller\n");
    run.CloseInput();
    run.Start("/bin/sh", {"-c", "echo up; read line; echo \"got $line\"; echo oops >&2; exit 3"});
    EXPECT_TRUE(run.Running());
    ASSERT_TRUE(testsupport::WaitFor([&] { return finished.size() == 1; }, kWaitMs));
    ASSERT_EQ(started.size(), 1);
    EXPECT_GT(started.at(0).at(0).toLongLong(), 0);
    EXPECT_EQ(run.Pid(), started.at(0).at(0).toLongLong());
    const auto result = finished.at(0).at(0).value<ProgramRun::Result>();
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.crashed);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.output, "up\ngot from the caller\n");
    EXPECT_EQ(result.errors, "oops\n");
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(run.Done());

    // Streamed output, the environment and the folder of the options.
    ProgramRun streamed;
    QSignalSpy chunks(&streamed, &ProgramRun::Output);
    QSignalSpy streamedEnd(&streamed, &ProgramRun::Finished);
    ProgramRun::Options options;
    options.stream = true;
    options.environment.insert("TAVLO_RUN_VALUE", "seven");
    options.workingDirectory = QDir::tempPath();
    streamed.Start("/bin/sh", {"-c", "echo $TAVLO_RUN_VALUE; pwd"}, options);
    ASSERT_TRUE(testsupport::WaitFor([&] { return streamedEnd.size() == 1; }, kWaitMs));
    QByteArray all;
    for (const auto& chunk : chunks) {
        all += chunk.at(0).toByteArray();
    }
    EXPECT_EQ(all, "seven\n" + QDir(QDir::tempPath()).canonicalPath().toUtf8() + "\n");
    EXPECT_TRUE(streamedEnd.at(0).at(0).value<ProgramRun::Result>().Ok());
}

// A receiver that reads each chunk and keeps none: the launcher thread's
// own copy of a chunk is then let go of after the receiver's, which the
// thread checker sees only when both counts are ours.
TEST(ProgramRun, StreamedChunksReadAndDroppedByTheReceiverAreWhole)
{
    ProgramRun run;
    QString heard;
    QObject::connect(&run, &ProgramRun::Output, &run,
                     [&heard](const QByteArray& bytes) { heard += QString::fromUtf8(bytes); });
    QSignalSpy finished(&run, &ProgramRun::Finished);
    ProgramRun::Options options;
    options.stream = true;
    run.Start("/bin/sh", {"-c", "i=0; while [ $i -lt 1000 ]; do echo line$i; i=$((i+1)); done"}, options);
    ASSERT_TRUE(testsupport::WaitFor([&] { return finished.size() == 1; }, kWaitMs));
    QString expected;
    for (int i = 0; i < 1000; ++i) {
        expected += QStringLiteral("line%1\n").arg(i);
    }
    EXPECT_EQ(heard, expected);
}

TEST(ProgramRun, EveryWayOfEndingEndsTheProgramWithoutWaitingHere)
{
    struct Case
    {
        const char* what;
        QStringList arguments;
        int timeoutMs;
        int graceMs;
        bool stop;
        bool started;
        bool timedOut;
    };
    const Case cases[] = {
        {"no such program", {"/nonexistent/program"}, 0, 3000, false, false, false},
        {"over its limit", {"/bin/sleep", "30"}, 200, 3000, false, true, true},
        {"deaf to SIGTERM, over its limit",
         {"/bin/sh", "-c", "trap '' TERM; sleep 30"},
         200,
         200,
         false,
         true,
         true},
        {"stopped", {"/bin/sleep", "30"}, 0, 3000, true, true, false},
    };
    for (const Case& c : cases) {
        ProgramRun run;
        QSignalSpy started(&run, &ProgramRun::Started);
        QSignalSpy finished(&run, &ProgramRun::Finished);
        ProgramRun::Options options;
        options.timeoutMs = c.timeoutMs;
        options.stopGraceMs = c.graceMs;
        QElapsedTimer clock;
        clock.start();
        run.Start(c.arguments.first(), c.arguments.mid(1), options);
        EXPECT_LT(clock.elapsed(), 1000) << c.what;
        if (c.stop) {
            ASSERT_TRUE(testsupport::WaitFor([&] { return started.size() == 1; }, kWaitMs)) << c.what;
            run.Stop();
        }
        ASSERT_TRUE(testsupport::WaitFor([&] { return finished.size() == 1; }, kWaitMs)) << c.what;
        const auto result = finished.at(0).at(0).value<ProgramRun::Result>();
        EXPECT_EQ(result.started, c.started) << c.what;
        EXPECT_EQ(result.timedOut, c.timedOut) << c.what;
        EXPECT_EQ(result.crashed, c.started) << c.what;
        EXPECT_FALSE(result.Ok()) << c.what;
        if (!c.started) {
            EXPECT_FALSE(result.error.isEmpty()) << c.what;
        } else {
            EXPECT_TRUE(Gone(run.Pid())) << c.what;
        }
    }
}

TEST(ProgramRun, ARunOrAProcessLetGoEndsItsProgram)
{
    // The run goes while its program runs: the program is stopped.
    qint64 pid = 0;
    {
        ProgramRun run;
        QSignalSpy started(&run, &ProgramRun::Started);
        run.Start("/bin/sleep", {"30"});
        ASSERT_TRUE(testsupport::WaitFor([&] { return started.size() == 1; }, kWaitMs));
        pid = run.Pid();
        ASSERT_FALSE(Gone(pid));
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return Gone(pid); }, kWaitMs));

    // Run's context goes first: no call, the program stopped.
    bool called = false;
    auto context = std::make_unique<QObject>();
    ProgramRun::Run("/bin/sh", {"-c", "echo $$; sleep 30"}, {}, context.get(),
                    [&called](const ProgramRun::Result&) { called = true; });
    context.reset();
    // Its end, had it come, would have been called by now.
    ProgramRun::Result quick;
    QObject other;
    ProgramRun::Run("/bin/true", {}, {}, &other, [&quick](const ProgramRun::Result& r) { quick = r; });
    ASSERT_TRUE(testsupport::WaitFor([&] { return quick.started; }, kWaitMs));
    EXPECT_TRUE(quick.Ok());
    EXPECT_FALSE(called);

    // A QProcess retired: SIGTERM, then SIGKILL after the grace, deleted
    // once it has ended; the call returns at once.
    auto* process = new QProcess();
    process->start("/bin/sh", {"-c", "trap '' TERM; sleep 30"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return process->state() == QProcess::Running; }, kWaitMs));
    const qint64 retired = process->processId();
    QPointer<QProcess> watch(process);
    QElapsedTimer clock;
    clock.start();
    ProgramRun::Retire(process, 300);
    EXPECT_LT(clock.elapsed(), 200);
    EXPECT_TRUE(testsupport::WaitFor([&] { return watch.isNull(); }, kWaitMs));
    EXPECT_TRUE(Gone(retired));
}

// A program of its own, started from the launcher thread: told with its
// pid, its standard files as the options say; one that cannot start is
// told too; a context gone first hears nothing.
TEST(ProgramRun, ADetachedStartIsToldWithoutWaitingHere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("out.txt");
    ProgramRun::Options options;
    options.workingDirectory = dir.path();
    options.inputFile = QProcess::nullDevice();
    options.outputFile = out;
    QObject context;
    std::vector<std::pair<bool, qint64>> told;
    const auto tell = [&told](bool started, qint64 pid) { told.emplace_back(started, pid); };
    QElapsedTimer clock;
    clock.start();
    ProgramRun::StartDetached("/bin/sh", {"-c", "pwd; read nothing; echo \"read $?\""}, options, &context,
                              tell);
    ProgramRun::StartDetached("/nonexistent/program", {}, &context, tell);
    EXPECT_LT(clock.elapsed(), 1000);
    ASSERT_TRUE(testsupport::WaitFor([&] { return told.size() == 2; }, kWaitMs));
    EXPECT_TRUE(told[0].first);
    EXPECT_GT(told[0].second, 0);
    EXPECT_FALSE(told[1].first);
    const QByteArray expected = QDir(dir.path()).canonicalPath().toUtf8() + "\nread 1\n";
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            QFile file(out);
            return file.open(QIODevice::ReadOnly) && file.readAll() == expected;
        },
        kWaitMs));

    bool called = false;
    auto gone = std::make_unique<QObject>();
    ProgramRun::StartDetached("/bin/true", {}, gone.get(), [&called](bool, qint64) { called = true; });
    gone.reset();
    ProgramRun::StartDetached("/bin/true", {}, &context, tell);
    ASSERT_TRUE(testsupport::WaitFor([&] { return told.size() == 3; }, kWaitMs));
    EXPECT_FALSE(called);
}

} // namespace
