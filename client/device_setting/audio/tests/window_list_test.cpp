// The top-level windows of a process on a virtual X server: this test's own
// windows, shown or hidden, and none for a process without windows.
#include "device_setting/audio/CAudioManager.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(TopLevelWindows, OwnWindowsAndNoneOfAnotherProcess)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget shown;
    shown.resize(120, 80);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    QWidget hidden;
    hidden.winId(); // made, never mapped
    QWidget child(&shown);
    child.setAttribute(Qt::WA_NativeWindow);
    child.show();

    const QList<quint32> own = TopLevelWindowsOf(quint32(getpid()));
    EXPECT_TRUE(own.contains(quint32(shown.winId())));
    EXPECT_TRUE(own.contains(quint32(hidden.winId())));
    // A child window is not a top-level one.
    EXPECT_FALSE(own.contains(quint32(child.winId())));

    // A live process without windows has none.
    QProcess other;
    other.start(QStringLiteral("cat"), QStringList());
    ASSERT_TRUE(other.waitForStarted(testsupport::Patience(5000)));
    EXPECT_TRUE(TopLevelWindowsOf(quint32(other.processId())).isEmpty());
    other.closeWriteChannel();
    EXPECT_TRUE(testsupport::Ended(other, 5000));
}
