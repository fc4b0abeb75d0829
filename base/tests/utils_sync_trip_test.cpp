// The tests' tripwire for disk syncs on a program's interface thread: every
// program a test starts has it preloaded, armed by the program's stall
// watch. A sync on that thread is noted with its stack and fails the test;
// the same sync on a worker passes.
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ProbeRun
{
    int exitCode = -1;
    QString output;
    QString trips;
};

// synctrip_probe KIND THREAD, noting its trips in a file of its own.
ProbeRun Probe(const QString& kind, const QString& thread)
{
    QTemporaryDir folder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString trips = folder.filePath(QStringLiteral("trips.log"));
    env.insert(QStringLiteral("TAVLO_SYNC_TRIPS"), trips);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(testsupport::BinDir() + QStringLiteral("/synctrip_probe"), {kind, thread, folder.path()});
    ProbeRun run;
    if (testsupport::Ended(probe, 20000) && probe.exitStatus() == QProcess::NormalExit) {
        run.exitCode = probe.exitCode();
    }
    run.output = QString::fromLocal8Bit(probe.readAll());
    QFile file(trips);
    if (file.open(QIODevice::ReadOnly)) {
        run.trips = QString::fromLocal8Bit(file.readAll());
    }
    return run;
}

TEST(SyncTrip, ASyncOnTheGuiThreadIsNotedWithItsCallerAndOnAWorkerIsNot)
{
    if (qEnvironmentVariableIsEmpty("LD_PRELOAD")) {
        GTEST_SKIP() << "a checkers' build runs without the tripwire";
    }
    struct Case
    {
        const char* kind;
        const char* call; // a pattern; null: no trip on either thread
        const char* caller;
    };
    const Case cases[] = {
        {"fsync", "fsync", nullptr},
        {"fdatasync", "fdatasync", nullptr},
        {"syncfs", "syncfs", nullptr},
        {"msync", "msync", nullptr},
        {"sync_file_range", "sync_file_range", nullptr},
        // Whichever the library chose.
        {"qsettings", "(fsync|fdatasync)", "QSettings::sync()"},
        {"qsavefile", "(fsync|fdatasync)", "QSaveFile::commit()"},
        {"sqlite", "(fsync|fdatasync)", "sqlite3_exec"},
        // Only schedules the write.
        {"msync-async", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const ProbeRun gui = Probe(QLatin1String(c.kind), QStringLiteral("gui"));
        ASSERT_EQ(gui.exitCode, 0) << gui.output.toStdString();
        if (c.call == nullptr) {
            EXPECT_TRUE(gui.trips.isEmpty()) << gui.trips.toStdString();
        } else {
            // The line names the call and the program; the stack its caller.
            const QRegularExpression line(QStringLiteral("^\\[SyncTrip\\] %1 on the GUI thread of "
                                                         "synctrip_probe \\(pid \\d+\\)$")
                                              .arg(QLatin1String(c.call)),
                                          QRegularExpression::MultilineOption);
            EXPECT_TRUE(line.match(gui.trips).hasMatch()) << gui.trips.toStdString();
            if (c.caller != nullptr) {
                EXPECT_TRUE(gui.trips.contains(QLatin1String(c.caller))) << gui.trips.toStdString();
            }
            // And on stderr, for the test's output.
            EXPECT_TRUE(gui.output.contains(QStringLiteral("[SyncTrip] "))) << gui.output.toStdString();
        }
        const ProbeRun worker = Probe(QLatin1String(c.kind), QStringLiteral("worker"));
        ASSERT_EQ(worker.exitCode, 0) << worker.output.toStdString();
        EXPECT_TRUE(worker.trips.isEmpty()) << worker.trips.toStdString();
    }
}

// Run by the next test as a test program of its own: a test whose program
// synced on its interface thread (THREAD=gui) or on a worker.
TEST(SyncTripRun, DISABLED_AProgramOfTheTestSyncs)
{
    QTemporaryDir folder;
    QProcess probe;
    probe.start(testsupport::BinDir() + QStringLiteral("/synctrip_probe"),
                {QStringLiteral("qsavefile"), qEnvironmentVariable("TAVLO_SYNC_TRIP_THREAD"), folder.path()});
    ASSERT_TRUE(testsupport::Ended(probe, 20000));
    EXPECT_EQ(probe.exitCode(), 0);
}

TEST(SyncTrip, TheTestMainFailsTheTestWhoseProgramSyncedOnItsGuiThreadOnly)
{
    if (qEnvironmentVariableIsEmpty("LD_PRELOAD")) {
        GTEST_SKIP() << "a checkers' build runs without the tripwire";
    }
    for (const QString& thread : {QStringLiteral("gui"), QStringLiteral("worker")}) {
        SCOPED_TRACE(thread.toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVLO_SYNC_TRIP_THREAD"), thread);
        // The inner test main makes its own home and trips file.
        env.remove(QStringLiteral("TAVLO_SYNC_TRIPS"));
        QProcess tests;
        tests.setProcessEnvironment(env);
        tests.setProcessChannelMode(QProcess::MergedChannels);
        tests.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=SyncTripRun.DISABLED_AProgramOfTheTestSyncs")});
        ASSERT_TRUE(testsupport::Ended(tests, 60000));
        const QString output = QString::fromLocal8Bit(tests.readAll());
        if (thread == QLatin1String("gui")) {
            EXPECT_NE(tests.exitCode(), 0) << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("a program synced the disk on its GUI thread in "
                                                       "SyncTripRun.DISABLED_AProgramOfTheTestSyncs")) &&
                        output.contains(QStringLiteral("QSaveFile::commit()")))
                << output.toStdString();
        } else {
            EXPECT_EQ(tests.exitCode(), 0) << output.toStdString();
            EXPECT_FALSE(output.contains(QStringLiteral("[SyncTrip]"))) << output.toStdString();
        }
    }
}

} // namespace
