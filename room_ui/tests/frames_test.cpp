/*
 * Exercises the room frames, the floating windows that accompany them and the countdown dialog
 * with real widgets. Frames are built alone or inside a BareRoomDialog, then their layouts, bridge
 * signals and the companion's geometry, visibility and mask are compared with fixed values. What
 * depends on the window system is polled with WaitFor; the rest is read straight after the call
 * that changes it. The countdown tests run the dialog's own event loop through exec and collect
 * its ticks while it blocks.
 */
#include "helpers/BareRoomDialog.h"
#include "helpers/RoomRecords.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/RoomFrames.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpacerItem>
#include <gtest/gtest.h>

namespace {

TEST(RoomFramesTest, SpacersForBothOrientations)
{
    // One expected spacer: the frame to ask, the size to ask for, and the hint and policies that
    // must come back.
    struct Row
    {
        bool left;
        int size;
        QSize hint;
        QSizePolicy::Policy horizontal, vertical;
    };
    // Size -1 asks for a stretch that expands along the frame's layout; a size of 0 or more would
    // be a fixed gap, so 12 gives 12x20 in the horizontal frame and 20x12 in the vertical one.
    // Across the layout the hint stays 20 with a Minimum policy.
    const Row rows[] = {
        {true, -1, {20, 20}, QSizePolicy::Expanding, QSizePolicy::Minimum},
        {true, 12, {12, 20}, QSizePolicy::Fixed, QSizePolicy::Minimum},
        {false, -1, {20, 20}, QSizePolicy::Minimum, QSizePolicy::Expanding},
        {false, 12, {20, 12}, QSizePolicy::Minimum, QSizePolicy::Fixed},
    };
    RoomLeftFrame left(nullptr, FrameCompanion::None, nullptr);
    RoomRightFrame right(nullptr, FrameCompanion::None, nullptr);
    EXPECT_NE(qobject_cast<QHBoxLayout*>(left.GetLayout()), nullptr);
    EXPECT_NE(qobject_cast<QVBoxLayout*>(right.GetLayout()), nullptr);
    for (const Row& row : rows) {
        RoomFrameBase& frame = row.left ? static_cast<RoomFrameBase&>(left) : right;
        // The spacer is not put in a layout here, so the test owns it and has to free it.
        std::unique_ptr<QSpacerItem> spacer(frame.CreateSpacer(row.size));
        EXPECT_EQ(spacer->sizeHint(), row.hint) << row.left << row.size;
        EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), row.horizontal) << row.left << row.size;
        EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), row.vertical) << row.left << row.size;
    }
    // The stretch is inserted ahead of the gap of 5, so item 0 must have the 20x20 hint. A count
    // of 2 also shows that the spacers created in the loop did not enter the layout by themselves.
    left.AddSpacer(5);
    left.InsertSpacer(0, -1);
    EXPECT_EQ(left.GetLayout()->count(), 2);
    EXPECT_EQ(left.GetLayout()->itemAt(0)->sizeHint(), QSize(20, 20));
}

TEST(RoomFramesTest, EveryResizeIsAnnouncedOnTheBridge)
{
    RoomMiddleFrame frame(nullptr, FrameCompanion::None, nullptr);
    QSignalSpy adjusted(RoomBridge::GetInstance(), &RoomBridge::signalAdjustFrame);
    // Qt holds the resize event of a hidden widget back until it is shown, so the exact count is
    // taken only from a visible frame further down.
    frame.resize(100, 100);
    frame.show();
    frame.resize(120, 90);
    EXPECT_GE(adjusted.count(), 1);
    // Showing may bring more than one resize, hence the loose check above and a fresh baseline
    // here: one more resize must add exactly one signal.
    const int before = adjusted.count();
    frame.resize(130, 90);
    EXPECT_EQ(adjusted.count(), before + 1);
}

TEST(RoomFramesTest, TheCompanionFollowsTheFrameAndTheDialog)
{
    // Locals are destroyed in reverse order, so the dialog goes before the context it was given,
    // and the context before its course and user.
    TestCourse course;
    TestUser user;
    TestContext context(&course, &user);
    BareRoomDialog dialog(&context);
    dialog.setGeometry(100, 100, 600, 400);
    // Declared after the dialog so that it is destroyed first; a stack widget still listed as a
    // child would be deleted by its parent.
    RoomLeftFrame frame(&dialog, FrameCompanion::TopWidget, &dialog);
    frame.setGeometry(10, 20, 200, 150);
    dialog.show();
    QWidget* top = frame.GetTopWidget();
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(testsupport::WaitFor([&] { return top->isVisible(); }));
    EXPECT_TRUE(top->isWindow());
    EXPECT_EQ(top->size(), QSize(200, 150));
    // The companion is a window of its own, so its position is in screen coordinates and has to be
    // compared with the frame's origin mapped to the screen.
    EXPECT_EQ(top->pos(), frame.mapToGlobal(QPoint(0, 0)));

    // Only the dialog moves, the frame's place inside it does not change, so the companion has to
    // follow the window too.
    dialog.move(150, 130);
    ASSERT_TRUE(testsupport::WaitFor([&] { return top->pos() == frame.mapToGlobal(QPoint(0, 0)); }));

    frame.hide();
    EXPECT_FALSE(top->isVisible());
    frame.show();
    EXPECT_TRUE(top->isVisible());

    // The transparent overlay is cut to what floats on it, so the rest of
    // the frame shows (a screen without compositing painted it black).
    EXPECT_EQ(top->mask(), QRegion(-1, -1, 1, 1));
    // With nothing floating on it the mask is a single pixel outside the widget, since an empty
    // region would remove the mask and show the whole window.
    auto* first = new QWidget(top);
    first->setGeometry(0, 0, 50, 20);
    first->show();
    auto* second = new QWidget(top);
    second->setGeometry(100, 120, 40, 30);
    second->show();
    EXPECT_EQ(top->mask(), QRegion(0, 0, 50, 20) + QRegion(100, 120, 40, 30));
    second->move(110, 100);
    EXPECT_EQ(top->mask(), QRegion(0, 0, 50, 20) + QRegion(110, 100, 40, 30));
    first->hide();
    EXPECT_EQ(top->mask(), QRegion(110, 100, 40, 30));
    // A child cut to a shape of its own cuts the window to that shape.
    const QRegion round(0, 0, 40, 30, QRegion::Ellipse);
    second->setMask(round);
    // The moves and hides above update the mask without help; after a child's own mask changes the
    // test reports it through this call.
    qobject_cast<RoomTopWidget*>(top)->ChildShapeChanged();
    // The child's mask is in its own coordinates, so it is shifted by the child's position,
    // 110,100, to match the overlay's.
    EXPECT_EQ(top->mask(), round.translated(110, 100));
    // The first child is still hidden, so this removes the last visible one and the off-widget
    // pixel must return.
    delete second;
    EXPECT_EQ(top->mask(), QRegion(-1, -1, 1, 1));
}

// The companion is the room window's tool window: the room is the active
// window once it shows, and stays it with the keyboard in its edit when the
// companion shows again (a platform that activates each window it shows
// gets the room's activation back). Before, the companion showed at its
// construction, ahead of its room, and took the activation at each show.
TEST(RoomFramesTest, TheCompanionLeavesTheRoomActiveWithItsKeyboard)
{
    TestCourse course;
    TestUser user;
    TestContext context(&course, &user);
    BareRoomDialog dialog(&context);
    dialog.setGeometry(100, 100, 600, 400);
    auto* frame = new RoomLeftFrame(&dialog, FrameCompanion::TopWidget, &dialog);
    frame->setGeometry(10, 20, 200, 150);
    auto* edit = new QLineEdit(&dialog);
    edit->setGeometry(10, 200, 200, 30);
    QWidget* top = frame->GetTopWidget();
    ASSERT_NE(top, nullptr);
    // The companion already exists but must wait for its room before it shows.
    EXPECT_FALSE(top->isVisible());
    dialog.show();
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(dialog.isActiveWindow());
    edit->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), edit);

    // Pending events run first, so that an activation change already queued can take effect;
    // otherwise the old, still correct state could pass at once.
    const auto roomKeepsTheKeyboard = [&] {
        QCoreApplication::processEvents();
        return testsupport::WaitFor(
            [&] { return QApplication::activeWindow() == &dialog && QApplication::focusWidget() == edit; });
    };
    EXPECT_TRUE(roomKeepsTheKeyboard());
    frame->hide();
    EXPECT_FALSE(top->isVisible());
    frame->show();
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(roomKeepsTheKeyboard());

    // With the room, the companion goes and comes after it again.
    dialog.hide();
    EXPECT_FALSE(top->isVisible());
    dialog.show();
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(roomKeepsTheKeyboard());
}

TEST(CountdownTest, ThreeSecondsTickTwoOneZeroThenFinish)
{
    CircularCountdownWidget countdown(3);
    QList<int> ticks;
    QStringList shown;
    QObject::connect(&countdown, &CircularCountdownWidget::countdownTick, [&](int left) {
        // The text is read inside the slot, which proves that the label is already updated when
        // the tick is sent.
        ticks << left;
        shown << countdown.text();
    });
    QSignalSpy finished(&countdown, &CircularCountdownWidget::countdownFinished);
    countdown.startCountdown();
    // The starting number is shown at once but not sent as a tick, so the ticks begin at 2.
    EXPECT_EQ(countdown.text(), "3");
    QElapsedTimer clock;
    clock.start();
    // Blocks until the countdown closes the dialog itself; the ticks arrive during this call.
    EXPECT_EQ(countdown.exec(), QDialog::Accepted);
    EXPECT_EQ(ticks, (QList<int>{2, 1, 0}));
    EXPECT_EQ(shown, (QStringList{"2", "1", "0"}));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_GE(clock.elapsed(), 2500); // coarse timers may fire a little early
}

TEST(CountdownTest, ZeroSecondsFinishesOnTheFirstTickWithoutTicking)
{
    CircularCountdownWidget countdown(0);
    QSignalSpy ticks(&countdown, &CircularCountdownWidget::countdownTick);
    QSignalSpy finished(&countdown, &CircularCountdownWidget::countdownFinished);
    countdown.startCountdown();
    EXPECT_EQ(countdown.text(), "0");
    // Even with nothing to count, the dialog must close by itself as accepted; a count that ran on
    // to -1 would appear among the ticks.
    EXPECT_EQ(countdown.exec(), QDialog::Accepted);
    EXPECT_EQ(ticks.count(), 0);
    EXPECT_EQ(finished.count(), 1);
}

} // namespace
