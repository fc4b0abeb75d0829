// The intellisense widgets: tip items, the monitor window's tip list and
// figures, the value rings and the status button.
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "helpers/LogLines.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "helpers/SvcRecordingManagers.h"
#include "room_ui/IntelliSenseMgr.h"
#include "room_ui/IntelliSenseRecords.h"
#include "room_ui/IntellisenseWidgets.h"
#include "room_ui/ModelIntellisenseBase.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/ViewIntellisenseBase.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimerEvent>
#include <QTranslator>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {
// ---------------------------------------------------------------- widgets

class RoomCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so a missing catalogue shows as
        // one failure instead of many wrong texts. The widgets are created after this, with the
        // translator in place.
        ASSERT_TRUE(m_translator.load(QStringLiteral(":/qm/res/lang/langRoom_En.qm")));
        QCoreApplication::installTranslator(&m_translator);
    }
    // The application keeps only a pointer to the translator, so it is taken out before the member
    // is destroyed, and later tests run without this catalogue.
    void TearDown() override { QCoreApplication::removeTranslator(&m_translator); }
    QTranslator m_translator;
};

using IntellisenseTips = RoomCatalogue;

TEST_F(IntellisenseTips, TipTextsAndTheReconnectAction)
{
    // The texts are compared exactly, with the spaces some of them have before a comma or at the
    // end. Within a kind the level picks the text: for kind 5, level 2 offers the action, 3 has a
    // text without it, and 1 has neither.
    struct Case
    {
        int kind;
        int level;
        const char* text;
        bool operate;
    } cases[] = {
        {0, 1, "Can't find your camera.", false},
        {0, 0, "Your camera is close , please open", false},
        {1, 4, "Your microphone volume is low", false},
        {1, 1, "Can't find your microphone.", false},
        {1, 0, "Your microphone is mute , please unmute", false},
        {2, 4, "Your speaker volume is low", false},
        {2, 0, "Your speaker is mute , please unmute", false},
        {3, 0, "Your CPU usage is high ", false},
        {4, 9, "Your memory usage is high", false},
        {5, 2, "Your network is unstable.", true},
        {5, 3, "Your network is disconnected. ", false},
        {5, 1, "", false},
    };
    for (const Case& c : cases) {
        IntellisenseTipItem item;
        item.SetTip(c.kind, c.level);
        EXPECT_EQ(item.TipText(), QString::fromUtf8(c.text)) << c.kind << "/" << c.level;
        EXPECT_EQ(item.OperateShown(), c.operate) << c.kind << "/" << c.level;
    }
    IntellisenseTipItem network;
    network.SetTip(5, 2);
    // The button is looked up by its object name, so renaming it breaks this lookup and not the
    // build.
    auto* button = network.findChild<QPushButton*>(QStringLiteral("button_operate"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Reconnect"));
    QSignalSpy operate(&network, &IntellisenseTipItem::signalOperate);
    button->click();
    EXPECT_EQ(operate.count(), 1);
    IntellisenseTipItem other;
    other.SetTip(7, 0);
    EXPECT_TRUE(other.TipText().isEmpty()) << "an unknown kind sets nothing";
}

TEST_F(IntellisenseTips, MonitorListsTipsInOrderAndSizesItself)
{
    AVMonitorMultiVideoWnd monitor(false, QStringLiteral(":/videoDecorate/res/image/videoDecorate/bg.png"),
                                   nullptr);
    monitor.UpdateTips();
    EXPECT_TRUE(monitor.TipList()->isHidden());
    EXPECT_EQ(monitor.ComputedHeight(), 90);

    QSignalSpy reconnect(&monitor, &AVMonitorMultiVideoWnd::signalNetworReconnect);
    // The network is reported first, yet the processor tip stands above it: the place in the list
    // does not follow the order of calls. Two tips limit the list to 96, and the height becomes
    // 216, which is 90 + 96 and 30 more.
    monitor.SetDeviceState(5, 2, 100);
    monitor.SetDeviceState(3, 1, 100);
    EXPECT_EQ(monitor.TipTexts(), (QStringList{"Your CPU usage is high ", "Your network is unstable."}));
    EXPECT_EQ(monitor.TipList()->maximumHeight(), 96);
    EXPECT_EQ(monitor.ComputedHeight(), 216);
    auto* cpuTip =
        qobject_cast<IntellisenseTipItem*>(monitor.TipList()->itemWidget(monitor.TipList()->item(0)));
    auto* netTip =
        qobject_cast<IntellisenseTipItem*>(monitor.TipList()->itemWidget(monitor.TipList()->item(1)));
    ASSERT_TRUE(cpuTip && netTip);
    // The divider stands between tips, so the last one has none.
    EXPECT_TRUE(cpuTip->SpliterShown());
    EXPECT_FALSE(netTip->SpliterShown());
    netTip->findChild<QPushButton*>(QStringLiteral("button_operate"))->click();
    EXPECT_EQ(reconnect.count(), 1);

    monitor.SetDeviceState(0, 1, 3);
    EXPECT_EQ(monitor.TipTexts().size(), 2) << "a closed camera without the flag";
    // An open microphone with state 4 gives the text of level 4, while the speaker with state 1
    // and open state 3 gives the mute text of level 0. Both tips come after processor and network,
    // so the list is not sorted by type number either.
    monitor.SetDeviceState(1, 4, 2);
    monitor.SetDeviceState(2, 1, 3);
    EXPECT_EQ(monitor.TipTexts().mid(2),
              (QStringList{"Your microphone volume is low", "Your speaker is mute , please unmute"}));
    monitor.ResetDeviceStates();
    EXPECT_TRUE(monitor.TipTexts().isEmpty());
    EXPECT_TRUE(monitor.TipList()->isHidden());

    monitor.SetCpuValue(37);
    monitor.SetDelayValue(123);
    EXPECT_EQ(monitor.Cpu(), 37);
    EXPECT_EQ(monitor.CpuRing()->Ring()->FormatValueText(monitor.CpuRing()->Ring()->Value()),
              QStringLiteral("37%"));
    EXPECT_EQ(monitor.DelayRing()->Ring()->FormatValueText(123), QStringLiteral("123 ms"));
    EXPECT_EQ(monitor.MemRing()->Caption()->text(), QStringLiteral("Memory"));
    monitor.resize(337, 90);
    // The point is the middle of the window's top edge: at a width of 337 the left edge is 500 -
    // 168 = 332. The expectation reads width() because a layout may hold the window wider than the
    // resize asked.
    monitor.MoveAnchoredAt(QPoint(500, 300));
    EXPECT_EQ(monitor.pos(), QPoint(500 - monitor.width() / 2, 300));
}

TEST(ValueRings, ColoursClampingFormatsAndEmptyRange)
{
    IntellisenseRingWidget percent(nullptr, IntellisenseRingWidget::Kind::Percent);
    IntellisenseRingWidget delay(nullptr, IntellisenseRingWidget::Kind::DelayMs);
    // The rows stand on the limits of each kind: percent is green at 40, orange at 41 and red at
    // 81; delay is still orange at 400 and red at 401. The kinds also differ in range, since 150
    // is cut to 100 for percent while 401 ms stays as it is.
    struct Case
    {
        IntellisenseRingWidget* ring;
        double value;
        QColor colour;
        const char* text;
    } cases[] = {
        {&percent, 40, QColor(0, 255, 0), "40%"},     {&percent, 41, QColor(255, 170, 6), "41%"},
        {&percent, 81, QColor(255, 0, 0), "81%"},     {&percent, 150, QColor(255, 0, 0), "100%"},
        {&delay, 400, QColor(255, 170, 6), "400 ms"}, {&delay, 401, QColor(239, 48, 48), "401 ms"},
        {&delay, 100, QColor(3, 214, 42), "100 ms"},
    };
    for (const Case& c : cases) {
        c.ring->SetValue(c.value);
        EXPECT_EQ(c.ring->Ring()->ValueColor(), c.colour) << c.value;
        EXPECT_EQ(c.ring->Ring()->FormatValueText(c.ring->Ring()->Value()), QString::fromLatin1(c.text))
            << c.value;
    }
    RingWidget ring;
    ring.SetValue(30);
    // Bounds given the wrong way round are swapped, and 30 lies between 10 and 50, so it is kept.
    ring.SetRange(50, 10);
    EXPECT_EQ(ring.Minimum(), 10);
    EXPECT_EQ(ring.Maximum(), 50);
    EXPECT_EQ(ring.Value(), 30);
    ring.SetRange(0, 20);
    EXPECT_EQ(ring.Value(), 20) << "clamped into the new range";
    // With the range 0 to 20, %m gives 21, one more than the maximum, so it is not the upper bound
    // that is printed.
    ring.SetFormat(QStringLiteral("%v of %m"));
    EXPECT_EQ(ring.FormatFlags(), 5);
    EXPECT_EQ(ring.FormatValueText(20), QStringLiteral("20 of 21"));

    // An empty range draws no arc and shows no share; painting must not
    // divide by it.
    RingWidget empty;
    empty.SetTextStyle(1);
    empty.SetRange(5, 5);
    empty.SetValue(9);
    EXPECT_FALSE(empty.DrawsArc());
    EXPECT_EQ(empty.FormatValueText(5), QStringLiteral("0%"));
    // grab() runs the paint code without showing the window, and that is the code that must cope
    // with the empty range 5 to 5.
    empty.resize(48, 48);
    EXPECT_FALSE(empty.grab().isNull());
    RingWidget zero;
    EXPECT_FALSE(zero.DrawsArc()) << "a value at the start draws only the track";
}

TEST(StatusButton, FacesWarningTimerAndClicks)
{
    IntellisenseWidget button;
    EXPECT_EQ(button.ShownFace()->objectName(), QStringLiteral("label_loading"));
    button.SetState(IntellisenseWidget::Warning);
    EXPECT_EQ(button.ShownFace()->objectName(), QStringLiteral("label_warning"));
    EXPECT_EQ(button.WarningTimer()->interval(), 3000);
    EXPECT_TRUE(button.WarningTimer()->isActive());
    button.SetState(IntellisenseWidget::Normal);
    EXPECT_EQ(button.ShownFace()->objectName(), QStringLiteral("button_normal"));
    button.SetState(5);
    EXPECT_EQ(button.ShownFace()->objectName(), QStringLiteral("button_normal"))
        << "an unknown state shows nothing new";
    // Leaving the warning state does not stop the timer started above. When it fires, the face
    // turns to error although normal, and then the unknown 5, were set in the meantime.
    QSignalSpy timedOut(button.WarningTimer(), &QTimer::timeout);
    ASSERT_TRUE(timedOut.wait(testsupport::Patience(5000))) << "the warning timer keeps running";
    EXPECT_EQ(button.ShownFace()->objectName(), QStringLiteral("button_error"));
    EXPECT_EQ(button.GetState(), IntellisenseWidget::Error);

    QSignalSpy clicked(&button, &IntellisenseWidget::signalClicked);
    button.findChild<QPushButton*>(QStringLiteral("button_error"))->click();
    EXPECT_EQ(clicked.count(), 1);
    button.SetState(IntellisenseWidget::Warning);
    button.show();
    QWidget* warning = button.ShownFace();
    const QPointF inside(5, 5);
    const QPointF outside(200, 200);
    // The warning face is driven by raw mouse events. sendEvent delivers at once and no event loop
    // runs in between, so the 3000 ms timer cannot switch the face meanwhile. No second press is
    // sent: the release outside must not clear the first one.
    QMouseEvent press(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(warning, &press);
    QMouseEvent releaseOut(QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(warning, &releaseOut);
    EXPECT_EQ(clicked.count(), 1) << "released outside";
    QMouseEvent releaseIn(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(warning, &releaseIn);
    EXPECT_EQ(clicked.count(), 2) << "the press is remembered";
}

} // namespace
