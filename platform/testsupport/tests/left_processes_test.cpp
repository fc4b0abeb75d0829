// The test main fails a program whose tests leave a process of theirs
// running, and ends it: the planted test below, run in a copy of this
// program, leaves one in a session of its own (as a client's restart or a
// report is started), whose starter ends at once.
#include "testsupport/LeftProcesses.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

namespace {

// Reads the state from /proc, since a process that has ended keeps its entry there until its
// parent reaps it: a zombie ("State:\tZ") counts as ended, as does a missing entry.
bool Running(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    // An entry that goes between the open and the read gives empty text, which counts as running;
    // a later call then finds no file.
    const QByteArray text = status.readAll();
    return !text.contains("State:\tZ") && !text.contains("State:\tX");
}

TEST(LeftProcessesPlanted, LeavesAProgramInASessionOfItsOwn)
{
    // Without the variable this must skip, or an ordinary run would fail on its own planted
    // process.
    if (qEnvironmentVariable("TAVLO_PLANT_LEFT_PROCESS") != QLatin1String("1")) {
        GTEST_SKIP() << "planted for LeftProcesses, run by it";
    }
    QProcess starter;
    // With --fork, setsid returns at once while the sleep runs on, no child of this program; its
    // 300 seconds outlast the 10 the test main waits.
    starter.start(QStringLiteral("setsid"),
                  {QStringLiteral("--fork"), QStringLiteral("sleep"), QStringLiteral("300")});
    ASSERT_TRUE(testsupport::Ended(starter, 10000));
    ASSERT_EQ(starter.exitCode(), 0) << starter.readAllStandardError().toStdString();
}

TEST(LeftProcesses, AProgramATestLeftRunningFailsItsTestsAndIsEnded)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVLO_PLANT_LEFT_PROCESS"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The filter also keeps the copy from running this test again and starting further copies.
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=LeftProcessesPlanted.*")});
    ASSERT_TRUE(testsupport::Ended(run, 60000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    // The planted test itself passes; the failure is added in the test main's ProcessesLeftCheck.
    EXPECT_NE(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("the tests left processes of theirs running")))
        << output.toStdString();
    // The sleep's id is known only from that failure's text: "4242: sleep 300" gives 4242.
    const QRegularExpressionMatch left =
        QRegularExpression(QStringLiteral("(\\d+): sleep 300")).match(output);
    ASSERT_TRUE(left.hasMatch()) << output.toStdString();
    const qint64 pid = left.captured(1).toLongLong();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !Running(pid); }))
        << "the program left behind still runs";
    // After a failed wait, keeps the sleep from outliving this run too.
    if (Running(pid)) {
        ::kill(pid_t(pid), SIGKILL);
    }
}

TEST(LeftProcesses, AChildTheTestStillHoldsIsNotLeftBehind)
{
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    // The child must be running before the look, or an empty list would prove nothing.
    ASSERT_TRUE(child.waitForStarted(testsupport::Patience(10000)));
    EXPECT_TRUE(testsupport::ProcessesLeftBehind().isEmpty())
        << testsupport::ProcessesLeftBehind().join(QLatin1Char('\n')).toStdString();
    child.kill();
    EXPECT_TRUE(testsupport::Ended(child, 10000));
}

} // namespace
