// AssistPanel whose X server goes (it crashes, or the session closes under
// it) while it waits on the relay: Qt ends it with exit code 1 beside the
// browser's and the relay link's threads. It ends once within seconds with
// that code, not a signal, and says on standard error which display it lost.
#include "common/IPCInterface.h"
#include "testsupport/OwnedProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/VirtualScreen.h"

#include <QScopedPointer>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 60000; // a cold browser start on a loaded machine
constexpr int kEndMs = 10000;

TEST(PanelDisplayGone, ThePanelEndsOnceWithQtsCodeAndSaysWhichDisplayWent)
{
    // The relay's end as the service holds it, in this test's runtime folder.
    QScopedPointer<IPCInterface> relay(new IPCInterface(kIPCServer, QStringLiteral("OrvaneNoticeUI")));
    QStringList received;
    QObject::connect(relay.data(), &IPCInterface::emitRecvData,
                     [&received](const QString& text) { received << text; });
    ASSERT_TRUE(relay->start());
    testsupport::VirtualScreen screen;
    QString error;
    ASSERT_TRUE(screen.Start(QStringLiteral("1280x800"), &error)) << error.toStdString();
    testsupport::OwnedProcess panel;
    panel.setProcessEnvironment(screen.Environment(QProcessEnvironment::systemEnvironment()));
    panel.start(testsupport::BinDir() + QStringLiteral("/AssistPanel"), QStringList());
    // Registered: its browser is up and its loop runs.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return panel.state() == QProcess::NotRunning ||
                   received.join(QLatin1Char('\n')).contains(QStringLiteral("assist_panel_registered"));
        },
        kStartMs));
    ASSERT_EQ(panel.state(), QProcess::Running) << panel.readAllStandardError().toStdString();

    ASSERT_TRUE(screen.Kill());
    ASSERT_TRUE(testsupport::WaitFor([&] { return panel.state() == QProcess::NotRunning; }, kEndMs))
        << "still running " << testsupport::Patience(kEndMs) << " ms after its display went";
    const QString said = QString::fromLocal8Bit(panel.readAllStandardError());
    ASSERT_EQ(panel.exitStatus(), QProcess::NormalExit) << "signal " << panel.exitCode() << "\n"
                                                        << said.toStdString();
    EXPECT_EQ(panel.exitCode(), 1) << said.toStdString();
    EXPECT_EQ(said.count(QStringLiteral("ended by an exit the program did not make")), 1)
        << said.toStdString();
    EXPECT_TRUE(said.contains(
        QStringLiteral("ended by an exit the program did not make, exit code 1: the display %1 is gone")
            .arg(screen.Display())))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("XIO:"))) << said.toStdString();
}

} // namespace
