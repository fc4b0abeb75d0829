// A setup program whose X server goes while its box is up: it ends once,
// at once, with status 1 and a line that names the display, never through
// Qt's exit or Xlib's (no "XIO:", no static ends on a dead connection).
#include "testsupport/OwnedProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/VirtualScreen.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

constexpr int kShownMs = 30000;
constexpr int kEndMs = 10000;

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

TEST(SetupDisplayLoss, TheLaunchersBoxEndsOnceWithCodeOneAndNamesTheDisplay)
{
    testsupport::VirtualScreen xvfb;
    QString error;
    ASSERT_TRUE(xvfb.Start(QStringLiteral("800x600"), &error)) << error.toStdString();
    const QProcessEnvironment screen = xvfb.Environment(QProcessEnvironment::systemEnvironment());
    const QString title = QStringLiteral("box-of-a-lost-display");
    testsupport::OwnedProcess box;
    box.setProcessEnvironment(screen);
    box.start(testsupport::BinDir() + QStringLiteral("/QZLaunchBox"),
              {title, QStringLiteral("Local files error")});
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return !Visible(screen, title).isEmpty() || box.state() == QProcess::NotRunning; }, kShownMs));
    ASSERT_EQ(box.state(), QProcess::Running) << box.readAllStandardError().toStdString();

    ASSERT_TRUE(xvfb.Kill());
    ASSERT_TRUE(testsupport::Ended(box, kEndMs))
        << "still running " << testsupport::Patience(kEndMs) << " ms after its display went";
    const QString said = QString::fromLocal8Bit(box.readAllStandardError());
    ASSERT_EQ(box.exitStatus(), QProcess::NormalExit) << "signal " << box.exitCode() << "\n"
                                                      << said.toStdString();
    EXPECT_EQ(box.exitCode(), 1) << said.toStdString();
    EXPECT_EQ(said.count(QStringLiteral("; ended at once")), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("the display ") + xvfb.Display() + QStringLiteral(" is gone (")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("XIO:"))) << said.toStdString();
}

} // namespace
