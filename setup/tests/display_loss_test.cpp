// A setup program whose X server goes while its window is up: it ends once,
// at once, with status 1 and a line that names the display, never through
// Qt's exit or Xlib's (no "XIO:", no static ends on a dead connection). A
// program with a run log has the same line there, closed with the log's
// stop marker.
#include "common/AppPaths.h"
#include "common/LogDecoder.h"
#include "testsupport/OwnedProcess.h"
#include "testsupport/ProgramLog.h"
#include "testsupport/TestEnv.h"
#include "testsupport/VirtualScreen.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The limits for the window to appear and for the program to end once its display is gone. They
// are upper bounds: the waits return as soon as their condition holds.
constexpr int kShownMs = 30000;
constexpr int kEndMs = 10000;

// Gives the ids of the visible windows with this title, or an empty string when there are none or
// the search does not end in time. The title goes into a regular expression between ^ and $, so a
// longer title that merely contains it does not match, and it must hold no pattern characters.
QString Visible(const QProcessEnvironment& screen, const QString& title)
{
    QProcess search;
    search.setProcessEnvironment(screen);
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QLatin1Char('^') + title + QLatin1Char('$')});
    return testsupport::Ended(search, 10000)
               ? QString::fromLocal8Bit(search.readAllStandardOutput()).trimmed()
               : QString();
}

// The texts of a run log's records, one a line.
QStringList RunLogLines(const QString& path)
{
    QVector<setup::DecodedRecord> records;
    setup::DecodeRunLog(path, &records);
    QStringList lines;
    for (const setup::DecodedRecord& record : records) {
        // Trimmed so that the caller can compare the end of a line with text from standard error.
        lines << record.text.trimmed();
    }
    return lines;
}

// Both programs go through the same steps: wait for the window, kill the X server, then check the
// exit and the message. Only the case with a run log name goes on to compare the log.
TEST(SetupDisplayLoss, AWindowedSetupProgramEndsOnceWithCodeOneAndNamesTheDisplay)
{
    struct Case
    {
        const char* name;
        QString program;
        QStringList arguments;
        QString title;
        // The run log's name, "%1" for the pid; none for the box.
        QString runLog;
    };
    const Case cases[] = {
        {"the launcher's box",
         QStringLiteral("QZLaunchBox"),
         {QStringLiteral("box-of-a-lost-display"), QStringLiteral("Local files error")},
         QStringLiteral("box-of-a-lost-display"),
         QString()},
        {"the installer's window",
         QStringLiteral("QZSetup"),
         {},
         QStringLiteral("Tavlo"),
         QStringLiteral("QZSetup_%1_*.log")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a screen of its own, as the case kills it.
        testsupport::VirtualScreen xvfb;
        QString error;
        ASSERT_TRUE(xvfb.Start(QStringLiteral("800x600"), &error)) << error.toStdString();
        const QProcessEnvironment screen = xvfb.Environment(QProcessEnvironment::systemEnvironment());
        testsupport::OwnedProcess program;
        program.setProcessEnvironment(screen);
        testsupport::ProgramLog runLog(AppPaths::LogsDir(), c.runLog);
        program.start(testsupport::BinDir() + QLatin1Char('/') + c.program, c.arguments);
        ASSERT_TRUE(program.waitForStarted(testsupport::Patience(kShownMs)));
        runLog.SetPid(program.processId());
        // The wait also ends when the program does, so an early exit is reported at once with its
        // error output by the next check, not after the full time limit.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return !Visible(screen, c.title).isEmpty() || program.state() == QProcess::NotRunning; },
            kShownMs));
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();

        ASSERT_TRUE(xvfb.Kill());
        ASSERT_TRUE(testsupport::Ended(program, kEndMs))
            << "still running " << testsupport::Patience(kEndMs) << " ms after its display went";
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        // Checked before the exit code, because after a crash QProcess gives the signal number as
        // the exit code, and signal 1 would look like the expected 1.
        ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << "signal " << program.exitCode() << "\n"
                                                              << said.toStdString();
        EXPECT_EQ(program.exitCode(), 1) << said.toStdString();
        // Exactly one such line shows that the loss was handled once, even if more than one part
        // of the program noticed it.
        EXPECT_EQ(said.count(QStringLiteral("; ended at once")), 1) << said.toStdString();
        // Ends at the bracket, so the reason given inside it is not compared.
        const QString gone = QStringLiteral("the display ") + xvfb.Display() + QStringLiteral(" is gone (");
        EXPECT_TRUE(said.contains(gone)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("XIO:"))) << said.toStdString();
        if (c.runLog.isEmpty()) {
            continue;
        }
        const QStringList files = runLog.Files();
        // The file is found by the program's pid, so logs of other runs in the same folder do not
        // count.
        ASSERT_EQ(files.size(), 1)
            << "pid " << runLog.Pid() << " in " << AppPaths::LogsDir().toStdString() << ": "
            << QDir(AppPaths::LogsDir()).entryList(QDir::Files).join(' ').toStdString();
        const QStringList lines = RunLogLines(files.first());
        const QString all = lines.join(QLatin1Char('\n'));
        // The same line as on standard error, after the line's time stamp.
        QString own;
        for (const QString& line : said.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("; ended at once"))) {
                own = line.trimmed();
            }
        }
        ASSERT_TRUE(own.contains(gone)) << said.toStdString();
        EXPECT_EQ(all.count(QStringLiteral("; ended at once")), 1) << all.toStdString();
        ASSERT_GE(lines.size(), 2) << all.toStdString();
        // The stop marker is the last record, so the message must be the one before it. The
        // bracket before the text closes the time stamp, which shows that nothing else was put in
        // front of the message.
        EXPECT_TRUE(lines[lines.size() - 2].endsWith(QLatin1Char(']') + own)) << all.toStdString();
        EXPECT_TRUE(lines.last().contains(QStringLiteral("LogPrintEnd"))) << all.toStdString();
    }
}

} // namespace
