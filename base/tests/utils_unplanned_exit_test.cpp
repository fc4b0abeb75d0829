// A watched program ended by an exit it did not make (Qt's, as its X server
// goes) ends at once with that exit's code: its reason in its log, the
// setting and the file it had queued on disk, and none of the exit steps
// made before (a static object's end, which the program's running threads
// would meet). Its own end still takes every step.
#include "testsupport/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(UnplannedExit, EndsAtOnceWithItsCodeAndWhatWasQueuedOnDiskAndTheOwnEndTakesEveryStep)
{
    struct Case
    {
        const char* mode;
        int exitCode;
        bool staticEnded;
        bool reasonLogged;
    };
    const Case cases[] = {
        {"display", 1, false, true},
        {"planned", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QProcess probe;
        probe.start(testsupport::BinDir() + QStringLiteral("/unplanned_exit_probe"),
                    {QString::fromLatin1(c.mode), folder.path()});
        ASSERT_TRUE(testsupport::Ended(probe, 20000));
        const QString output = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QString error = QString::fromLocal8Bit(probe.readAllStandardError());
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << error.toStdString();
        EXPECT_EQ(probe.exitCode(), c.exitCode) << error.toStdString();
        EXPECT_EQ(QFile::exists(folder.filePath(QStringLiteral("static-ended"))), c.staticEnded);
        EXPECT_EQ(Read(folder.filePath(QStringLiteral("queued.txt"))), QByteArray("queued"));
        QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        EXPECT_EQ(settings.value(QStringLiteral("Probe/Value")).toString(), QStringLiteral("kept"));
        const QString log = QString::fromUtf8(Read(output.section(QLatin1Char('\n'), 0, 0)));
        EXPECT_EQ(log.contains(QLatin1String("ended by an exit the program did not make, exit code 1: the "
                                             "display")),
                  c.reasonLogged)
            << log.right(2000).toStdString();
        // Said on standard error too, for a program with no log of its own.
        EXPECT_EQ(error.contains(QLatin1String("unplanned_exit_probe: ended by an exit the program did not "
                                               "make, exit code 1: the display")),
                  c.reasonLogged)
            << error.toStdString();
    }
}

} // namespace
