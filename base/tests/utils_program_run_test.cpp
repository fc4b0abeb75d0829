// Starting programs without waiting on them: a run tells when its program
// is up and done, with its output and exit code; a program that cannot
// start, one over its limit, one that ignores SIGTERM, a run destroyed
// while its program runs and a retired QProcess all end the program, and
// none of it waits on the caller's thread. No start forks this process.
#include "testsupport/TestEnv.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// How many hold a string's block: Qt's own count, read without ordering
// anything for the thread checker.
int Holders(const QString& text)
{
    return const_cast<QString&>(text).data_ptr()->ref.atomic.loadRelaxed();
}

// What a start hands to the launcher thread shares nothing with the
// caller's values: a text that a Qt object here keeps too (a local server's
// name given as an argument) is freed inside Qt, which counts its holders
// where the thread checker does not see, after the launcher let go of its
// copy with Qt's event.
TEST(ProgramRun, AStartSharesNoTextWithTheCallersQtObjects)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    auto argument = std::make_unique<QObject>();
    argument->setObjectName(QStringLiteral("the argument ") + pid);
    auto path = std::make_unique<QObject>();
    path->setObjectName(QDir(folder.path()).canonicalPath());
    auto value = std::make_unique<QObject>();
    value->setObjectName(QStringLiteral("the value ") + pid);
    const QString expected = argument->objectName() + '|' + path->objectName() + '|' + value->objectName();
    ProgramRun run;
    QSignalSpy finished(&run, &ProgramRun::Finished);
    {
        ProgramRun::Options options;
        options.workingDirectory = path->objectName();
        options.environment.insert("TAVLO_RUN_VALUE", value->objectName());
        run.Start(
            "/bin/sh",
            {"-c", "printf '%s|%s|%s' \"$1\" \"$PWD\" \"$TAVLO_RUN_VALUE\"", "sh", argument->objectName()},
            options);
    }
    // The object's hold and the name read here, no more: a copy that shared
    // the block would hold it until the launcher has run the start.
    for (const QObject* holder : {argument.get(), path.get()}) {
        const QString name = holder->objectName();
        EXPECT_EQ(Holders(name), 2) << name.toStdString();
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return finished.size() == 1; }, kWaitMs));
    EXPECT_EQ(finished.at(0).at(0).value<ProgramRun::Result>().output, expected.toUtf8());
    // Qt frees the names here.
    argument.reset();
    path.reset();
    value.reset();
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
        // exec: the shell becomes the program and keeps the ignored TERM; a
        // child of the shell would outlive the shell's kill.
        {"deaf to SIGTERM, over its limit",
         {"/bin/sh", "-c", "trap '' TERM; exec sleep 30"},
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
    ProgramRun::Run("/bin/sh", {"-c", "echo $$; exec sleep 30"}, {}, context.get(),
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
    process->start("/bin/sh", {"-c", "trap '' TERM; exec sleep 30"});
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

// Runs let go of just as their programs end, while the launcher thread is
// telling them the end: nothing of a run is left behind (the leak check at
// the exit of the checkers' build saw what a run had connected stay).
TEST(ProgramRun, RunsLetGoOfAsTheirProgramsEndLeaveNothingBehind)
{
    for (int i = 0; i < 200; ++i) {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        auto run = std::make_unique<ProgramRun>();
        ProgramRun::Options options;
        // Told on the launcher thread just before it tells the run.
        options.afterEnd = [ended](const ProgramRun::Result&) { ended->store(true); };
        run->Start("/bin/true", {}, options);
        QElapsedTimer clock;
        clock.start();
        // No events here: the run hears nothing before it goes.
        while (!ended->load() && clock.elapsed() < testsupport::Patience(kWaitMs)) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(ended->load());
        run.reset();
    }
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

    // Asked from another thread: told on the context's.
    bool toldHere = false;
    std::thread asker([&] {
        ProgramRun::StartDetached("/bin/true", {}, &context, [&](bool, qint64) {
            toldHere = QThread::currentThread() == context.thread();
            told.emplace_back(true, 0);
        });
    });
    asker.join();
    ASSERT_TRUE(testsupport::WaitFor([&] { return told.size() == 4; }, kWaitMs));
    EXPECT_TRUE(toldHere);
}

// A detached program outlives this one and whoever reads this program's
// output, so it keeps none of this program's pipes (its next write to one
// whose reader has gone would end it by SIGPIPE): a file or a terminal it
// keeps, a pipe it gets as /dev/null, and its input is /dev/null.
TEST(ProgramRun, ADetachedProgramKeepsNoPipeOfThisProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("own.log");
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "this program's output a pipe" : "this program's output a file");
        const QString said = dir.filePath(pipe ? "pipe.txt" : "file.txt");
        int ends[2] = {-1, -1};
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const int file =
            ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        std::fflush(stdout);
        const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        ASSERT_GE(saved, 0);
        ::dup2(pipe ? ends[1] : file, STDOUT_FILENO);
        const qint64 pid = ProgramRun::StartDetachedHere(
            "/bin/sh", {"-c",
                        "printf '%s\\n' \"$(readlink /proc/$$/fd/0)\" \"$(readlink /proc/$$/fd/1)\" "
                        "\"$(readlink /proc/$$/fd/2)\" > \"$0.part\" && mv \"$0.part\" \"$0\"",
                        said});
        ::dup2(saved, STDOUT_FILENO);
        for (const int fd : {saved, ends[0], ends[1], file}) {
            ::close(fd);
        }
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(testsupport::WaitFor([&] { return QFileInfo::exists(said); }, kWaitMs));
        QFile text(said);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        const QStringList streams = QString::fromUtf8(text.readAll()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(streams.size(), 3) << streams.join(' ').toStdString();
        EXPECT_EQ(streams[0].toStdString(), "/dev/null");
        EXPECT_EQ(streams[1].toStdString(),
                  pipe ? std::string("/dev/null") : QFileInfo(log).canonicalFilePath().toStdString());
        EXPECT_FALSE(streams[2].startsWith("pipe:") || streams[2].startsWith("socket:"))
            << streams[2].toStdString();
    }
}

// Detached starts whose contexts go just as the launcher thread tells them
// the start, with no events here in between: nothing of a start's answer is
// left behind (what the caller's answer holds goes with its context). A
// sweep of short delays after each start meets the telling itself now and
// then; the leak check of the checkers' build sees any block left.
TEST(ProgramRun, DetachedStartsWhoseContextsGoAsTheyAreToldLeaveNothingBehind)
{
    std::vector<std::weak_ptr<int>> answers;
    for (int i = 0; i < 1000; ++i) {
        auto held = std::make_shared<int>(i);
        answers.push_back(held);
        auto context = std::make_unique<QObject>();
        // A program that cannot start: the launcher thread tells it soon.
        ProgramRun::StartDetached("/nonexistent/program", {}, context.get(), [held](bool, qint64) {});
        held.reset();
        QElapsedTimer clock;
        clock.start();
        while (clock.nsecsElapsed() < (i % 250) * 1000) {
            std::this_thread::yield();
        }
        context.reset();
    }
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return std::all_of(answers.begin(), answers.end(),
                               [](const std::weak_ptr<int>& answer) { return answer.expired(); });
        },
        kWaitMs));
}

// For callers that must have the answer on their own thread: a run waited
// for on a worker (its result, its limit; refused on the launcher thread,
// where it could never end), and a detached start told at once, in a
// session of its own and reaped when it ends.
TEST(ProgramRun, AWorkersWaitAndAStartToldAtOnce)
{
    ProgramRun::Result done;
    ProgramRun::Result limited;
    std::thread worker([&] {
        done = ProgramRun::RunAndWait("/bin/sh", {"-c", "echo hi; exit 2"}, {});
        ProgramRun::Options options;
        options.timeoutMs = 200;
        options.stopGraceMs = 0;
        limited = ProgramRun::RunAndWait("/bin/sleep", {"30"}, options);
    });
    worker.join();
    EXPECT_TRUE(done.started);
    EXPECT_EQ(done.exitCode, 2);
    EXPECT_EQ(done.output, "hi\n");
    EXPECT_TRUE(limited.started);
    EXPECT_TRUE(limited.timedOut);
    EXPECT_TRUE(limited.crashed);

    // The launcher thread's own wait: afterEnd runs there.
    ProgramRun::Result onLauncher;
    onLauncher.started = true;
    bool asked = false;
    ProgramRun::Options options;
    options.afterEnd = [&](const ProgramRun::Result&) {
        onLauncher = ProgramRun::RunAndWait("/bin/true", {}, {});
        asked = true;
    };
    ProgramRun run;
    run.Start("/bin/true", {}, options);
    ASSERT_TRUE(testsupport::WaitFor([&] { return run.Done(); }, kWaitMs));
    ASSERT_TRUE(asked);
    EXPECT_FALSE(onLauncher.started);
    EXPECT_FALSE(onLauncher.error.isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stat = dir.filePath("stat");
    const qint64 pid = ProgramRun::StartDetachedHere(
        "/bin/sh", {"-c", "read -r line < /proc/$$/stat; echo \"$line\" > \"$0\"", stat});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ProgramRun::StartDetachedHere("/nonexistent/program", {}), 0);
    // Gone only once reaped: a child that ended unreaped still answers.
    EXPECT_TRUE(testsupport::WaitFor([&] { return Gone(pid); }, kWaitMs));
    QFile file(stat);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    ASSERT_GT(fields.size(), 5);
    EXPECT_EQ(fields.at(0).toLongLong(), pid);
    EXPECT_EQ(fields.at(5).toLongLong(), pid) << "not a session of its own";
}

// A program started while another thread changes this process's
// environment (the browser engine's start sets its variables as the report
// program starts) gets the environment whole: each change made before the
// start, none half made. Adding names moves glibc's list of them.
TEST(ProgramRun, AStartWhileAnotherThreadChangesTheEnvironmentGetsItWhole)
{
    ProgramRun::ChangeEnvironment([] { qputenv("TAVLO_SEEN_BY_THE_CHILD", "yes"); });
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; i < 400 && !done.load(); ++i) {
            const QByteArray name = "TAVLO_CHANGED_" + QByteArray::number(i);
            ProgramRun::ChangeEnvironment([&] { qputenv(name.constData(), QByteArray(64, 'x')); });
        }
    });
    std::vector<ProgramRun::Result> results;
    std::thread starter([&] {
        for (int i = 0; i < 20; ++i) {
            results.push_back(
                ProgramRun::RunAndWait("/bin/sh", {"-c", "echo \"$TAVLO_SEEN_BY_THE_CHILD\""}, {}));
        }
        done.store(true);
    });
    starter.join();
    changer.join();
    for (const ProgramRun::Result& result : results) {
        EXPECT_TRUE(result.Ok()) << result.error.toStdString();
        EXPECT_EQ(result.output, "yes\n");
    }
    ProgramRun::ChangeEnvironment([] {
        qunsetenv("TAVLO_SEEN_BY_THE_CHILD");
        for (int i = 0; i < 400; ++i) {
            qunsetenv("TAVLO_CHANGED_" + QByteArray::number(i));
        }
    });
}

// The channels, files and failures of the options, each as QProcess gave
// them: merged or forwarded channels, output and errors to files, a large
// output read whole, input its reader never takes, a folder or input file
// that is not there (not started, with a reason), an end by a signal.
TEST(ProgramRun, ChannelsFilesAndFailuresOfTheOptions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString outFile = dir.filePath("out.txt");
    const QString errFile = dir.filePath("err.txt");
    struct Case
    {
        const char* what;
        QString script;
        std::function<void(ProgramRun::Options&)> set;
        QByteArray input;
        bool started;
        int exitCode;
        QByteArray output;
        QByteArray errors;
    };
    const QByteArray big(300000, 'x');
    const Case cases[] = {
        {"merged",
         "echo a; echo b >&2; echo c",
         [](ProgramRun::Options& o) { o.channels = QProcess::MergedChannels; },
         {},
         true,
         0,
         "a\nb\nc\n",
         {}},
        {"errors forwarded",
         "echo a; echo b >&2",
         [](ProgramRun::Options& o) { o.channels = QProcess::ForwardedErrorChannel; },
         {},
         true,
         0,
         "a\n",
         {}},
        {"to files",
         "echo a; echo b >&2; exit 4",
         [&](ProgramRun::Options& o) {
             o.outputFile = outFile;
             o.errorFile = errFile;
         },
         {},
         true,
         4,
         {},
         {}},
        {"a large output",
         "head -c 300000 /dev/zero | tr '\\0' x",
         [](ProgramRun::Options&) {},
         {},
         true,
         0,
         big,
         {}},
        {"input never read",
         "exec 0<&-; exit 5",
         [](ProgramRun::Options&) {},
         QByteArray(1 << 20, 'i'),
         true,
         5,
         {},
         {}},
        {"no such folder",
         "true",
         [&](ProgramRun::Options& o) { o.workingDirectory = dir.filePath("missing"); },
         {},
         false,
         -1,
         {},
         {}},
        {"no such input file",
         "true",
         [&](ProgramRun::Options& o) { o.inputFile = dir.filePath("missing"); },
         {},
         false,
         -1,
         {},
         {}},
        {"ended by a signal", "kill -KILL $$", [](ProgramRun::Options&) {}, {}, true, -1, {}, {}},
    };
    for (const Case& c : cases) {
        ProgramRun run;
        QSignalSpy started(&run, &ProgramRun::Started);
        QSignalSpy finished(&run, &ProgramRun::Finished);
        ProgramRun::Options options;
        c.set(options);
        if (!c.input.isEmpty()) {
            run.Write(c.input);
        }
        run.Start("/bin/sh", {"-c", c.script}, options);
        ASSERT_TRUE(testsupport::WaitFor([&] { return finished.size() == 1; }, kWaitMs)) << c.what;
        const auto result = finished.at(0).at(0).value<ProgramRun::Result>();
        EXPECT_EQ(result.started, c.started) << c.what;
        EXPECT_EQ(started.size(), c.started ? 1 : 0) << c.what;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(result.crashed, c.started && c.exitCode < 0) << c.what;
        EXPECT_EQ(result.output.size(), c.output.size()) << c.what;
        EXPECT_TRUE(result.output == c.output) << c.what;
        EXPECT_EQ(result.errors, c.errors) << c.what;
        EXPECT_EQ(result.error.isEmpty(), c.started && c.exitCode >= 0)
            << c.what << ": " << result.error.toStdString();
    }
    QFile out(outFile);
    QFile err(errFile);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly) && err.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "a\n");
    EXPECT_EQ(err.readAll(), "b\n");
}

// The faults this thread takes writing one byte of each page. Unchecked by
// the thread checker: its record of each write lies on pages of its own,
// which it drops and makes again on its own, and their faults were counted
// with the region's (a run's start that copied nothing counted 2058 for
// the 2048 pages).
__attribute__((no_sanitize("thread"))) long WriteFaults(volatile char* bytes, size_t pages, size_t page)
{
    rusage before = {};
    ::getrusage(RUSAGE_THREAD, &before);
    for (size_t i = 0; i < pages; ++i) {
        bytes[i * page] = char(bytes[i * page] + 1);
    }
    rusage after = {};
    ::getrusage(RUSAGE_THREAD, &after);
    return long(after.ru_minflt - before.ru_minflt);
}

// A fork of this process would write-protect each of its private pages for
// the child's copy (the page tables copied under the address space's lock,
// which holds every other thread that touches memory meanwhile), so the
// next write to each faults; a start that shares the address space leaves
// them alone. The fork row shows that the count sees a fork.
TEST(ProgramRun, AStartCopiesNoneOfThisProcesssPages)
{
    constexpr size_t kPages = 2048;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    void* region = ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    ::madvise(region, kPages * page, MADV_NOHUGEPAGE);
    auto* bytes = static_cast<volatile char*>(region);
    // The write faults this thread takes over the whole region.
    const auto faults = [&] { return WriteFaults(bytes, kPages, page); };
    faults();
    ASSERT_LT(faults(), long(kPages / 10)) << "the region is not settled";

    QObject context;
    struct Case
    {
        const char* what;
        std::function<bool()> start; // true once the child is there
        bool forks;
    };
    const Case cases[] = {
        {"a fork",
         [] {
             const pid_t pid = ::fork();
             if (pid == 0) {
                 ::_exit(0);
             }
             int status = 0;
             return pid > 0 && ::waitpid(pid, &status, 0) == pid;
         },
         true},
        {"a run",
         [] {
             ProgramRun run;
             QSignalSpy finished(&run, &ProgramRun::Finished);
             run.Start("/bin/true", {});
             return testsupport::WaitFor([&] { return finished.size() == 1; }, kWaitMs) &&
                    finished.at(0).at(0).value<ProgramRun::Result>().Ok();
         },
         false},
        {"a detached start",
         [&context] {
             bool started = false;
             bool told = false;
             ProgramRun::StartDetached("/bin/true", {}, &context, [&](bool ok, qint64) {
                 started = ok;
                 told = true;
             });
             return testsupport::WaitFor([&] { return told; }, kWaitMs) && started;
         },
         false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.start()) << c.what;
        const long counted = faults();
        if (c.forks) {
            EXPECT_GE(counted, long(kPages * 9 / 10)) << c.what;
        } else {
            EXPECT_LT(counted, long(kPages / 10)) << c.what;
        }
    }
    ::munmap(region, kPages * page);
}

} // namespace
