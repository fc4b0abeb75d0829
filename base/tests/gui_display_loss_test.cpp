// A windowed program whose X server goes while a thread of its own is in an
// Xlib call: Xlib's word of the broken connection takes the program's one
// unplanned end (no Xlib exit, no second exit beside Qt's), alone or with
// Qt's own exit for the same loss on the window's thread.
#include "testsupport/OwnedProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/VirtualScreen.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 20000;
constexpr int kEndMs = 10000;

TEST(DisplayLoss, AnXlibCallThatMeetsTheLossEndsTheProgramOnceWithCodeOneAndItsReason)
{
    struct Case
    {
        const char* mode;
        const char* reason; // how the watch's line goes on after the display's name
    };
    // Alone, the worker's call is what meets the loss; beside Qt's exit,
    // either may tell it first.
    const Case cases[] = {{"xlib", " is gone (Xlib: its connection broke"}, {"both", " is gone ("}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        testsupport::VirtualScreen screen;
        QString error;
        ASSERT_TRUE(screen.Start(QStringLiteral("640x480"), &error)) << error.toStdString();
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        testsupport::OwnedProcess probe;
        probe.setProcessEnvironment(screen.Environment(QProcessEnvironment::systemEnvironment()));
        probe.start(testsupport::BinDir() + QStringLiteral("/display_loss_probe"),
                    {QString::fromLatin1(c.mode), folder.path()});
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return probe.canReadLine() || probe.state() == QProcess::NotRunning; }, kStartMs));
        ASSERT_EQ(probe.readLine().trimmed(), QByteArray("ready"))
            << probe.readAllStandardError().toStdString();

        ASSERT_TRUE(screen.Kill());
        probe.write("go\n");
        ASSERT_TRUE(testsupport::WaitFor([&] { return probe.state() == QProcess::NotRunning; }, kEndMs))
            << "still running " << testsupport::Patience(kEndMs) << " ms after its display went";
        const QString said = QString::fromLocal8Bit(probe.readAllStandardError());
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << "signal " << probe.exitCode() << "\n"
                                                            << said.toStdString();
        EXPECT_EQ(probe.exitCode(), 1) << said.toStdString();
        const QString line =
            QStringLiteral("ended by an exit the program did not make, exit code 1: the display ") +
            screen.Display() + QLatin1String(c.reason);
        EXPECT_EQ(said.count(QStringLiteral("ended by an exit the program did not make")), 1)
            << said.toStdString();
        EXPECT_TRUE(said.contains(line)) << said.toStdString();
        // Xlib's own word comes only where its exit would follow.
        EXPECT_FALSE(said.contains(QStringLiteral("XIO:"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("the Xlib call returned"))) << said.toStdString();
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("static-ended"))))
            << "no exit step ran: " << said.toStdString();
    }
}

} // namespace
