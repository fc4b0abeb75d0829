// The person panel and the star tip on the offscreen platform, and the
// member view that opens the panel on a tile in the real room dialog.
#include "MultiMember1VMv.h"
#include "MultiMemberListWidget.h"
#include "PersonControlPanelWnd.h"
#include "Room1VMvFixture.h"
#include "helpers/SvcRecordingManagers.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomMembers.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace room1vmvtest;

namespace {

// Writes the bridge's signals down as short strings in the order they arrive, so one list
// comparison checks both what was sent and the sequence. A boolean is written as 0 or 1, so a
// closed microphone of user 42 reads "mic(42,0)".
struct BridgeRecorder
{
    QStringList seen;
    // Kept for the destructor: the lambdas capture this and have no receiver object that would end
    // the connections, while the bridge is a shared instance that later tests emit on.
    QList<QMetaObject::Connection> connections;
    BridgeRecorder()
    {
        RoomBridge* bridge = RoomBridge::GetInstance();
        connections << QObject::connect(
            bridge, &RoomBridge::signalSendStar, [this](quint64 uid, long type, long n) {
                seen << QStringLiteral("star(%1,%2,%3)").arg(uid).arg(type).arg(n);
            });
        connections << QObject::connect(bridge, &RoomBridge::signalEnableMic, [this](quint64 uid, bool open) {
            seen << QStringLiteral("mic(%1,%2)").arg(uid).arg(open);
        });
        connections << QObject::connect(bridge, &RoomBridge::signalClosePanel, [this]() { seen << "close"; });
    }
    // Without this, a signal emitted after the recorder is gone would write into a destroyed list.
    ~BridgeRecorder()
    {
        for (const auto& connection : connections) {
            QObject::disconnect(connection);
        }
    }
};

} // namespace

TEST(PersonPanel, SizesByHeightAndWhatEachControlSends)
{
    struct Case
    {
        int height;
        int direction;
        int width;
        int control;
        int spacing;
        QMargins margins;
    };
    // The second row is the first at 93 / 62 = 1.5 times with the halves dropped: 119 gives 178.5
    // and 178 is expected, 43 gives 64.5 and 64 is expected. Direction 1 only swaps the left and
    // right margins, 43 and 10.
    for (const Case& c : std::vector<Case>{{62, 0, 119, 32, 10, QMargins(43, 0, 10, 0)},
                                           {93, 0, 178, 48, 15, QMargins(64, 0, 15, 0)},
                                           {62, 1, 119, 32, 10, QMargins(10, 0, 43, 0)}}) {
        PersonControlPanelWnd panel(c.height, c.direction, QString(), 1, 1, 30, 1);
        EXPECT_EQ(panel.size(), QSize(c.width, c.height)) << c.height;
        EXPECT_EQ(panel.StarButton()->size(), QSize(c.control, c.control)) << c.height;
        EXPECT_EQ(panel.MicBox()->size(), QSize(c.control, c.control)) << c.height;
        EXPECT_EQ(panel.Row()->spacing(), c.spacing) << c.height;
        EXPECT_EQ(panel.Row()->contentsMargins(), c.margins) << c.height << " " << c.direction;
    }

    // The recorder is connected before the panel gets its user, so a command sent by merely
    // showing the state would be caught.
    BridgeRecorder bridge;
    PersonControlPanelWnd panel(62, 0, QString(), 1, 1, 30, 1);
    // Showing an open microphone is no command.
    panel.SetUser(42, true);
    EXPECT_TRUE(panel.MicBox()->isChecked());
    EXPECT_TRUE(bridge.seen.isEmpty());
    // The box is checked, so this click unchecks it and the command carries 0. Either control
    // sends its own command first and the close after it.
    panel.MicBox()->click();
    panel.StarButton()->click();
    EXPECT_EQ(bridge.seen, QStringList({"mic(42,0)", "close", "star(42,0,1)", "close"}));
}

TEST(PersonPanel, TheTipElidesTheNameAndCountsWithAPlus)
{
    StarTipWnd tip;
    tip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip));
    // The markup in the name is deliberate: the label must show it as plain text, and the tool
    // tip, which Qt would otherwise read as rich text, must hold it escaped.
    const QString name = QStringLiteral("A very long member name that does not fit <b>here</b>");
    tip.SetTip(name, 3);
    EXPECT_EQ(tip.CountLabel()->text(), QStringLiteral("+3"));
    // 0x2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(tip.NameLabel()->text().endsWith(QChar(0x2026))) << tip.NameLabel()->text().toStdString();
    EXPECT_EQ(tip.NameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(tip.NameLabel()->toolTip(), Qt::convertFromPlainText(name));
}

TEST(PersonPanel, TheViewOpensItBesideTheTileAndKeepsItUnderTheMouse)
{
    Room room(1, kTeacher);
    room.course.AddGroup(7, QStringLiteral("Blue"), {20001});
    room.Open();
    room.dialog->resize(1000, 700);
    room.dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room.dialog.get()));
    auto* view = room.View<ViewMultiMember1VMv>();
    ASSERT_NE(view, nullptr);
    // Opening the room may already have written records; clearing them makes the checks below
    // count only what the panel causes.
    svcfacadetest::RecordingClass()->AddConsistentStorageSeen.clear();

    // Away from the right edge: to the right, the right picture, no
    // microphone command although the microphone is open.
    const QPoint roomRight = room.dialog->mapToGlobal(QPoint(room.dialog->width(), 0));
    // 400 pixels remain to the right edge, enough for a panel 119 wide. The 60 given in the signal
    // comes out as a panel 62 high.
    const QPoint anchor(roomRight.x() - 400, roomRight.y() + 100);
    emit RoomBridge::GetInstance()->signalShowPersonControlPanel(60, anchor, 20001, true);
    ASSERT_NE(view->Panel(), nullptr);
    EXPECT_EQ(view->Panel()->Direction(), 0);
    EXPECT_EQ(view->Panel()->size(), QSize(119, 62));
    EXPECT_EQ(view->Panel()->pos(), anchor);
    EXPECT_TRUE(view->Panel()->isVisible());
    EXPECT_TRUE(svcfacadetest::RecordingClass()->AddConsistentStorageSeen.empty());

    // Near the right edge it opens to the left of the point.
    const QPoint nearEdge(roomRight.x() - 50, anchor.y());
    emit RoomBridge::GetInstance()->signalShowPersonControlPanel(60, nearEdge, 20001, false);
    ASSERT_NE(view->Panel(), nullptr);
    EXPECT_EQ(view->Panel()->Direction(), 1);
    // Only 50 pixels remain here, so the panel ends at the point instead of starting there: its
    // left edge lies 119 further left.
    EXPECT_EQ(view->Panel()->pos(), nearEdge - QPoint(119, 0));

    // Leaving the tile onto the panel keeps it; elsewhere deletes it.
    QPointer<PersonControlPanelWnd> panel = view->Panel();
    // The point (20, 20) lies inside the 119 by 62 panel, while (-200, 300) further down lies
    // outside it. The QPointer shows the deletion without touching a dead object.
    QCursor::setPos(panel->mapToGlobal(QPoint(20, 20)));
    emit RoomBridge::GetInstance()->signalDestroyPanel();
    EXPECT_FALSE(panel.isNull());
    QCursor::setPos(panel->mapToGlobal(QPoint(-200, 300)));
    emit RoomBridge::GetInstance()->signalDestroyPanel();
    // No events are processed in between, so the panel has to be deleted within the signal itself.
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(view->Panel(), nullptr);

    // A control used hides it.
    emit RoomBridge::GetInstance()->signalShowPersonControlPanel(60, anchor, 20001, false);
    view->Panel()->MicBox()->click();
    EXPECT_FALSE(view->Panel()->isVisible());
    // One click makes one storage record; opening the panels and moving the mouse added none.
    EXPECT_EQ(svcfacadetest::RecordingClass()->AddConsistentStorageSeen.size(), 1u);
}
