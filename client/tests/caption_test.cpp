// The caption bar's signalling status strip: what it shows when, the
// countdown and the reconnects, the reconnect link.
#include "bus/BroadcastSignalManager.h"
#include "caption/SvcStatusWidget.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct StatusStrip
{
    StatusStrip()
    {
        widget.resize(400, 40);
        widget.SetIntervals(40, 2);
        widget.SetReconnect([this] { ++reconnects; });
    }
    void Release(const QPoint& at)
    {
        QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &release);
    }
    SvcStatusWidget widget;
    int reconnects = 0;
};

TEST(SvcStatus, ConnectedAfterSignInThenNothing)
{
    StatusStrip s;
    // Before sign-in the online state changes nothing.
    s.widget.OnOnlineStateChanged(EOnlineState(0));
    EXPECT_EQ(s.widget.Status(), 0);
    EXPECT_FALSE(s.widget.isVisible());

    s.widget.SetLoginState(1);
    EXPECT_EQ(s.widget.Status(), 1);
    EXPECT_TRUE(s.widget.isVisible());
    EXPECT_TRUE(testsupport::WaitFor([&] { return s.widget.Status() == 0; }, 3000));
    EXPECT_FALSE(s.widget.isVisible());
}

TEST(SvcStatus, FailureCountsDownReconnectsAndRestarts)
{
    StatusStrip s;
    s.widget.SetLoginState(1);
    // Through the bus, as the signalling facade raises it.
    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZCallback_OnOnlineStateChanged(
        EOnlineState(2));
    EXPECT_TRUE(testsupport::WaitFor([&] { return s.widget.Status() == -1; }, 3000));
    EXPECT_TRUE(testsupport::WaitFor([&] { return s.reconnects >= 1; }, 3000));
    EXPECT_GT(s.widget.Countdown(), 0);

    // Back online: connected again; signed out: hidden with the timers stopped.
    s.widget.OnOnlineStateChanged(EOnlineState(1));
    EXPECT_EQ(s.widget.Status(), 1);
    s.widget.OnOnlineStateChanged(EOnlineState(0));
    s.widget.SetLoginState(0);
    EXPECT_FALSE(s.widget.isVisible());
    for (QTimer* timer : s.widget.findChildren<QTimer*>()) {
        EXPECT_FALSE(timer->isActive());
    }
}

TEST(SvcStatus, TheReconnectLinkWhereItWasLastDrawn)
{
    StatusStrip s;
    s.widget.SetIntervals(40, 60000);
    s.widget.SetLoginState(1);
    s.widget.OnSVCStateChanged(QZSVCState(0), 0, QString());
    s.widget.OnOnlineStateChanged(EOnlineState(2));
    s.widget.grab(); // paints, which places the link
    const QRect area = s.widget.ReconnectArea();
    ASSERT_FALSE(area.isEmpty());
    EXPECT_GT(area.left(), 21);

    s.Release(area.center());
    EXPECT_EQ(s.reconnects, 1);
    EXPECT_EQ(s.widget.Countdown(), SvcStatusWidget::kCountdown);
    s.Release(QPoint(area.left() - 5, area.center().y()));
    EXPECT_EQ(s.reconnects, 1);

    // The area stays where it was drawn after the display changed.
    s.widget.OnOnlineStateChanged(EOnlineState(1));
    s.Release(area.center());
    EXPECT_EQ(s.reconnects, 2);
}

} // namespace
