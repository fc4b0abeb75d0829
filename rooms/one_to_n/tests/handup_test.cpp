// Hand-up on the offscreen platform with ticks given by the test: the
// student's button and on-wall strip, the teacher's counter bar and hand-up
// window, and the pair that turns them into hand-state requests on a
// recording room service.
#include "HandUp1VN.h"
#include "HandUpWidgets1VN.h"
#include "Room1VNFixture.h"
#include "config/IniManager.h"
#include "helpers/ShownToasts.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/RoomBridge.h"
#include "widgets/ImageCheckBox.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace room1vntest;

namespace {

// The user's own id in the widget tests. A strip row with this id is marked as "me", and the
// student button sends it with its signal.
constexpr USERID kOwn = 20003;

// The spies read the members' ids.
const int kUserIdType = qRegisterMetaType<USERID>("USERID");

// The shared pointer lets a test keep the same object the window holds, so a turn that the window
// counts can be read back through the test's own copy of the pointer.
QSharedPointer<HandMember> NewMember(USERID uid, const QString& name)
{
    return QSharedPointer<HandMember>::create(uid, name);
}

// The button as drawn on a see-through picture.
QImage Drawn(QWidget* button)
{
    // QImage comparison also compares the format, so this must stay the same format as in Frame or
    // the two pictures would never be equal.
    QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. Without the fill, the parts the button leaves
    // unpainted would differ from run to run.
    image.fill(Qt::transparent);
    // The flags leave out DrawWindowBackground, which render would otherwise include, so the
    // window's background colour does not get into the comparison.
    button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A frame of the hand picture drawn as the button's whole face.
QImage Frame(const QImage& picture, const QRect& source, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The source frame is scaled to the target rectangle. With a 24x24 frame and a 24x24 button it
    // is copied pixel for pixel.
    painter.drawImage(QRect(QPoint(), size), picture, source);
    return image;
}

// Reads the name from the row's label, so a test checks what the teacher sees and not what the
// member object holds. A row without that label gives an empty string, which fails a comparison
// with a real name instead of crashing.
QString RowName(QWidget* row)
{
    auto* label = row->findChild<QLabel*>(QStringLiteral("label_name"));
    return label ? label->text() : QString();
}

} // namespace

// The number follows Latin text after a space and Chinese text directly. With no text at all there
// is no leading space either, so 3 gives "3s".
TEST(HandUpStudent, TheCountdownReadsAsTextInEachScript)
{
    EXPECT_EQ(HandupStudentWidget1VN::CountdownFor(QStringLiteral("Hands Up"), 8),
              QStringLiteral("Hands Up 8s"));
    EXPECT_EQ(HandupStudentWidget1VN::CountdownFor(QString::fromUtf8("举手中"), 8),
              QString::fromUtf8("举手中8s"));
    EXPECT_EQ(HandupStudentWidget1VN::CountdownFor(QString(), 3), QStringLiteral("3s"));
}

// The countdown is driven by calling its slot directly. The real timer is running as well, but it
// cannot fire between these calls because the event loop does not run there, so the tick count is
// exact.
TEST(HandUpStudent, APressRaisesForTenTicksThenLowersOnce)
{
    QWidget board;
    board.resize(600, 500);
    board.show();
    HandupStudentWidget1VN hand(&board, kOwn);
    QSignalSpy spy(&hand, &HandupStudentWidget1VN::signalStudentHandUp);
    // On a 600x500 board this puts the widget at (512, 358): flush with the right edge, and 142 -
    // 87 = 55 pixels above the bottom.
    EXPECT_EQ(hand.geometry(), QRect(600 - 88, 500 - 142, 88, 87));
    // The 56 pixel button is centred in the width, (88 - 56) / 2 = 16, and ends at the widget's
    // lower edge, 31 + 56 = 87. The space above it is for the bubble.
    EXPECT_EQ(hand.Button()->geometry(), QRect(16, 31, 56, 56));
    // Cut to the round button (its box's corners are the board's), and to
    // the bubble only while it shows.
    const QPoint bubble(44, 15);
    // This is the button's centre: 16 + 28 = 44 and 31 + 28 = 59.
    EXPECT_TRUE(hand.mask().contains(QPoint(44, 59)));
    // The four corner points lie one pixel inside the button's box, so they are outside the circle
    // though still inside the square. The bubble point is in this list because no countdown runs
    // yet.
    for (const QPoint& corner : {QPoint(17, 32), QPoint(70, 32), QPoint(17, 85), QPoint(70, 85), bubble}) {
        EXPECT_FALSE(hand.mask().contains(corner)) << corner.x() << "," << corner.y();
    }

    hand.OnClickHandupSlot(false);
    EXPECT_TRUE(hand.mask().contains(bubble));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<USERID>(), kOwn);
    // The second argument is the direction of the hand: true raises it, false lowers it.
    EXPECT_TRUE(spy.at(0).at(1).toBool());
    // The button stays disabled for the whole countdown, so a second press cannot raise the hand
    // again while it is up.
    EXPECT_FALSE(hand.Button()->isEnabled());
    EXPECT_TRUE(hand.CountdownTimer()->isActive());
    // No translator is installed by this test, so the key itself is the text. It ends in a Latin
    // letter and therefore gets the space before the number.
    EXPECT_EQ(hand.CountdownText(), QStringLiteral("#TIMER_ONHANDUP_TEXT 10s"));
    // Nine ticks take the count from 10 to 1. The hand is still up at 1; the tenth tick is the one
    // that lowers it.
    for (int tick = 1; tick < 10; ++tick) {
        hand.OnTimeOutSlot();
    }
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(hand.CountdownText(), QStringLiteral("#TIMER_ONHANDUP_TEXT 1s"));
    EXPECT_FALSE(hand.Button()->isEnabled());
    hand.OnTimeOutSlot();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(spy.at(1).at(1).toBool());
    EXPECT_TRUE(hand.Button()->isEnabled());
    EXPECT_FALSE(hand.CountdownTimer()->isActive());
    // With the countdown over, the bubble's area is cut out of the mask again, so the widget no
    // longer covers the board there.
    EXPECT_FALSE(hand.mask().contains(bubble));

    // The board grows: the button keeps to its bottom-right corner.
    board.resize(900, 700);
    // The expected corner is (812, 558), the same distances from the right and bottom edges as
    // before. The check polls because the widget may follow the resize through an event.
    EXPECT_TRUE(WaitUntil([&]() { return hand.geometry() == QRect(900 - 88, 700 - 142, 88, 87); }));
}

TEST(HandUpStudent, OnTheWallMidCountdownStopsItAndAPressOnlyNotifies)
{
    // The button also works without a board to sit on; a null parent is valid here.
    HandupStudentWidget1VN hand(nullptr, kOwn);
    QSignalSpy spy(&hand, &HandupStudentWidget1VN::signalStudentHandUp);
    hand.OnClickHandupSlot(false);
    hand.OnTimeOutSlot();
    hand.OnTimeOutSlot();
    hand.SetOnMic(true);
    // Two ticks have left 8 seconds. Going on the wall must drop that rest, or the countdown's end
    // would lower the hand of a member who is already on the wall.
    EXPECT_FALSE(hand.CountdownTimer()->isActive());
    EXPECT_TRUE(hand.Button()->isEnabled());
    EXPECT_EQ(hand.RemainingSeconds(), 0);
    EXPECT_EQ(spy.count(), 1) << "no lowering";

    // Two presses in a row check that a repeated press while the notice shows still sends nothing
    // and leaves one notice with its timer running.
    hand.OnClickHandupSlot(false);
    hand.OnClickHandupSlot(false);
    EXPECT_EQ(spy.count(), 1) << "a press on the wall sends nothing";
    EXPECT_EQ(hand.NoticeText(), QStringLiteral("#TIP_STUDENT_ONMIC_INVALID"));
    ASSERT_NE(hand.NoticeTimer(), nullptr);
    EXPECT_TRUE(hand.NoticeTimer()->isActive());
    EXPECT_EQ(hand.NoticeTimer()->interval(), 3000);
    // Calling the slot directly replaces the three second wait.
    hand.OnTimeOutNoticeSlot();
    EXPECT_TRUE(hand.NoticeText().isEmpty());
    // Off the wall the button raises again.
    hand.SetOnMic(false);
    hand.OnClickHandupSlot(false);
    // The second signal is the new raise; the two presses made on the wall added none.
    EXPECT_EQ(spy.count(), 2);
}

TEST(HandUpStudent, OnWallStripFollowsTheListAndMarksMeOnce)
{
    QWidget chat;
    chat.resize(260, 400);
    chat.show();
    StudentHandUpListWidget strip(kOwn, &chat);
    const ToastWatch toasts;
    // The name carries markup on purpose. It must reach the label unchanged and be shown as typed,
    // which the plain text format below ensures.
    const auto a = NewMember(1, QStringLiteral("<b>Ann</b>"));
    const auto me = NewMember(kOwn, QStringLiteral("Me"));
    const auto c = NewMember(3, QStringLiteral("Cy"));

    strip.UpdateOnMicList(ListOf({a, me, c}));
    ASSERT_EQ(strip.Rows().size(), 3);
    // Rows are 32 pixels high, so three give 96. The strip takes the chat's full width and sits at
    // its top.
    EXPECT_EQ(strip.geometry(), QRect(0, 0, 260, 96));
    EXPECT_EQ(strip.Rows()[0]->Name(), QStringLiteral("<b>Ann</b>"));
    auto* label = strip.Rows()[0]->findChild<QLabel*>(QStringLiteral("label_name"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(strip.Rows()[0]->IsMeShown());
    EXPECT_TRUE(strip.Rows()[1]->IsMeShown());
    EXPECT_EQ(toasts.Texts(),
              QStringList{QCoreApplication::translate("StudentHandUpListWidget", "#TIP_STUDENT_ONMIC")});

    // The same three members in another order. The own row already exists, so the toast does not
    // come a second time.
    strip.UpdateOnMicList(ListOf({me, c, a}));
    EXPECT_EQ(toasts.Texts().size(), 1) << "only when the own row is made";
    strip.UpdateOnMicList(ListOf({me}));
    ASSERT_EQ(strip.Rows().size(), 1);
    EXPECT_EQ(strip.geometry(), QRect(0, 0, 260, 32));
    // The volume is routed to the row by member id. The test asks just for a level above zero, so
    // the scale from 80 to a level can change freely.
    strip.UpdateVolume(kOwn, 80);
    EXPECT_GT(strip.Rows()[0]->Volume()->GetLevel(), 0);
    strip.UpdateOnMicList(ListOf({}));
    EXPECT_TRUE(strip.Rows().isEmpty());
    // With nobody on the wall the strip gives up its height, so the chat is not covered by an
    // empty band.
    EXPECT_EQ(strip.height(), 0);
}

TEST(HandUpTeacher, BarBlinksByCountsAndItsPressOpensTheWindow)
{
    HandupTeacherWidget bar(nullptr);
    bar.resize(280, 40);
    bar.show();
    EXPECT_EQ(bar.height(), 40);
    QSignalSpy shown(&bar, &HandupTeacherWidget::signalShowHandupWidget);
    // Three members on the wall but no raised hand: the blink depends on the second count alone.
    bar.OnHandupOnMicCountChangeSlot(3, 0);
    EXPECT_EQ(bar.Button()->BlinkState(), 0);
    bar.OnHandupOnMicCountChangeSlot(3, 2);
    EXPECT_EQ(bar.Button()->BlinkState(), 1);
    // While blinking, a tick flips the state between 1 and -1; 0 means no blink. The two signs
    // select the two picture frames compared at the end of this test.
    bar.Button()->OnBlinkTick();
    EXPECT_EQ(bar.Button()->BlinkState(), -1);
    bar.Button()->OnBlinkTick();
    EXPECT_EQ(bar.Button()->BlinkState(), 1);
    bar.Button()->click();
    EXPECT_EQ(shown.count(), 1);
    // The press acknowledges the hands and stops the blink, though the count is still 2. The next
    // count report, even with the same numbers, starts it again.
    EXPECT_EQ(bar.Button()->BlinkState(), 0);
    bar.OnHandupOnMicCountChangeSlot(3, 2);
    EXPECT_EQ(bar.Button()->BlinkState(), 1) << "blinks again after a press";
    EXPECT_EQ(bar.OnMicCount(), 3);
    EXPECT_EQ(bar.HandUpCount(), 2);
    bar.grab(); // paints and places the button
    // The button is centred in the bar's right half: 140 + 70 = 210 is the middle, less half of 24
    // gives 198. Vertically, (40 - 24) / 2 = 8.
    EXPECT_EQ(bar.Button()->geometry(), QRect(280 / 2 + 280 / 4 - 12, 8, 24, 24));

    // The blink shows the hand picture's pressed frame, then its disabled one.
    const QImage hand(IniManager::GetImageResFolderPath() + QStringLiteral("/handup/hand.png"));
    ASSERT_FALSE(hand.isNull());
    const QSize face = bar.Button()->size();
    // The picture holds 24 pixel frames side by side, so x = 48 is the third and x = 72 the
    // fourth. The state is 1 here, which shows the third.
    EXPECT_EQ(Drawn(bar.Button()), Frame(hand, QRect(48, 0, 24, 24), face));
    bar.Button()->OnBlinkTick();
    EXPECT_EQ(Drawn(bar.Button()), Frame(hand, QRect(72, 0, 24, 24), face));
    // Guards the two checks above: if both frames looked alike, a button that never changed its
    // picture would still pass.
    EXPECT_NE(Frame(hand, QRect(48, 0, 24, 24), face), Frame(hand, QRect(72, 0, 24, 24), face));
}

TEST(HandUpTeacher, WindowRowsNamesAnnouncementsAndLeaving)
{
    TeacherHandUpListWidget window(false, nullptr);
    QSignalSpy changes(&window, &TeacherHandUpListWidget::signalHandUpStateChange);
    QSignalSpy offWall(&window, &TeacherHandUpListWidget::signalOffWall);
    const auto ann = NewMember(1, QStringLiteral("Ann"));
    const auto bo = NewMember(2, QStringLiteral("Bo"));

    window.UpdateHandUpList(ListOf({ann}));
    ASSERT_EQ(window.Rows().size(), 1);
    EXPECT_EQ(RowName(window.Rows()[0]), QStringLiteral("Ann"));

    // Ticking the row: one change with the plain name, the row stays, the
    // member counts a turn on the wall.
    window.Rows()[0]->Box()->click();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<USERID>(), USERID(1));
    EXPECT_EQ(changes.at(0).at(1).toString(), QStringLiteral("Ann"));
    EXPECT_TRUE(changes.at(0).at(2).toBool());
    // The tick is a request. The hand row goes when a later hand-up list no longer holds the
    // member, not at the click.
    EXPECT_EQ(window.Rows().size(), 1);
    EXPECT_EQ(ann->turns, 1);

    // On the wall: a new row, announced once; again in the next list:
    // nothing.
    window.UpdateOnMicList(ListOf({ann, bo}));
    // Ann's hand row is still there because the hand-up list was not updated, so she has two rows
    // for now: one hand row plus the wall rows for Ann and Bo.
    EXPECT_EQ(window.Rows().size(), 3);
    // One change from the click and one for each of the two new wall rows.
    EXPECT_EQ(changes.count(), 3);
    window.UpdateOnMicList(ListOf({ann, bo}));
    EXPECT_EQ(changes.count(), 3);
    // Unticking an on-wall row: one change with false.
    TeacherHandUpItemWidget* boRow = window.Rows()[2];
    // Index 2 is Bo's row because hand rows come first and wall rows follow in list order. The
    // check makes a change in that order fail here and not in the click below.
    ASSERT_TRUE(boRow->IsOnMicRow());
    boRow->Box()->click();
    ASSERT_EQ(changes.count(), 4);
    EXPECT_FALSE(changes.at(3).at(2).toBool());
    // Leaving the wall: one off-wall signal each.
    window.UpdateOnMicList(ListOf({ann}));
    ASSERT_EQ(offWall.count(), 1);
    EXPECT_EQ(offWall.at(0).at(0).value<USERID>(), USERID(2));
    EXPECT_TRUE(window.EmptyHint()->isHidden());
    // Emptying the hand-up list takes Ann's hand row away without an off-wall signal. Her signal,
    // the second in total, comes from the emptied wall list on the next line.
    window.UpdateHandUpList(ListOf({}));
    window.UpdateOnMicList(ListOf({}));
    EXPECT_TRUE(window.Rows().isEmpty());
    EXPECT_EQ(offWall.count(), 2);
    // Nobody left: the window says why it is empty.
    EXPECT_FALSE(window.EmptyHint()->isHidden());
    EXPECT_FALSE(window.EmptyHint()->text().isEmpty());

    // A second raise after two turns on the wall shows the turns.
    ann->SetHandState(HAND_STATE_ON_MIC);
    window.UpdateHandUpList(ListOf({ann}));
    // The number appears once there are turns to show; on her first raise the same row read plain
    // "Ann".
    EXPECT_EQ(RowName(window.Rows()[0]), QStringLiteral("Ann (2)"));
    const auto marked = NewMember(5, QStringLiteral("<i>x</i>"));
    window.UpdateHandUpList(ListOf({ann, marked}));
    auto* label = window.Rows()[1]->findChild<QLabel*>(QStringLiteral("label_name"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(HandUpTeacher, WindowDragsOnlyByItsTitleStrip)
{
    TeacherHandUpListWidget window(false, nullptr);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    // Presses at the given height, moves 30 pixels right and 20 down with the button held, and
    // releases. The move event is built by hand so that it states the held left button and its
    // global position explicitly.
    const auto drag = [&](int y) {
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(50, y));
        QMouseEvent move(QEvent::MouseMove, QPoint(80, y + 20), window.mapToGlobal(QPoint(80, y + 20)),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(80, y + 20));
    };
    // The strip's last row is y = 40. A press at 41 must leave the window in place, and this case
    // runs first so that the start position is still valid for the next.
    drag(41);
    EXPECT_EQ(window.pos(), start);
    drag(40);
    EXPECT_NE(window.pos(), start);
}

namespace {

// The hand-up pair of a full room with the user in that role.
struct HandUpRoom
{
    // Declared first, so the room exists before the constructor body looks up the pair. The two
    // pointers below are borrowed from the room and must not be used after it.
    Room room;
    ViewHandUpBase* view = nullptr;
    ModelHandUpBase* model = nullptr;

    HandUpRoom(int role, quint64 uid, int admin = 0) : room(role, uid)
    {
        // Set before the dialog and the areas are made, so the pair is built with the flag already
        // in place.
        room.user.admin = admin;
        room.MakeDialog();
        room.InitAreas();
        view = room.Area(3)->FindView<ViewHandUpBase>();
        model = room.Area(3)->FindModel<ModelHandUpBase>();
    }
    // The recorded requests in call order, each as SetHandState(state,uid). In these tests 1
    // raises a hand, 2 puts the member on the wall and 0 takes the hand down.
    QStringList Hands() const { return room.service->calls.filter(QStringLiteral("SetHandState")); }
};

} // namespace

TEST(HandUpPair, TeachersTickAndUntickAndTheWallsDrop)
{
    HandUpRoom r(1, kTeacher);
    ASSERT_NE(r.view, nullptr);
    ASSERT_NE(r.view->CounterBar(), nullptr);
    EXPECT_EQ(r.view->HandButton(), nullptr);
    // The window comes with the first hand: empty lists make none.
    EXPECT_EQ(r.view->TeacherList(), nullptr);
    r.model->OnHandStateChanged(ListOf({}), ListOf({}));
    EXPECT_EQ(r.view->TeacherList(), nullptr);
    // The bridge is one shared instance, so the wall's news passes through it and not through the
    // pair. The spies must exist before the click they are meant to catch.
    QSignalSpy onWall(RoomBridge::GetInstance(), &RoomBridge::signalHandupOnWall);
    QSignalSpy offWall(RoomBridge::GetInstance(), &RoomBridge::signalOffWall);

    const auto ann = NewMember(kStudent, QStringLiteral("Ann"));
    r.model->OnHandStateChanged(ListOf({}), ListOf({ann}));
    EXPECT_EQ(r.view->CounterBar()->HandUpCount(), 1);
    ASSERT_NE(r.view->TeacherList(), nullptr);
    ASSERT_EQ(r.view->TeacherList()->Rows().size(), 1);
    // The click travels from the row through the window and the pair to two places: a state 2
    // request to the room service, and the bridge's on-wall signal with the member's plain name.
    r.view->TeacherList()->Rows()[0]->Box()->click();
    EXPECT_EQ(r.Hands(), QStringList{QStringLiteral("SetHandState(2,%1)").arg(kStudent)});
    ASSERT_EQ(onWall.count(), 1);
    EXPECT_EQ(onWall.at(0).at(1).toString(), QStringLiteral("Ann"));
    EXPECT_TRUE(onWall.at(0).at(2).toBool());

    // The class puts her on the wall (announced again), then the wall
    // drops her: state 0 and the wall's news with an empty name.
    r.model->OnHandStateChanged(ListOf({ann}), ListOf({}));
    EXPECT_EQ(r.view->CounterBar()->OnMicCount(), 1);
    EXPECT_EQ(r.view->CounterBar()->HandUpCount(), 0);
    r.room.service->calls.clear();
    // Drops the announcement made by the list update above, so the count of 1 below belongs to the
    // wall's drop alone.
    onWall.clear();
    emit RoomBridge::GetInstance()->signalHanup1VN(kStudent, QString(), false);
    EXPECT_EQ(r.Hands(), QStringList{QStringLiteral("SetHandState(0,%1)").arg(kStudent)});
    ASSERT_EQ(onWall.count(), 1);
    EXPECT_TRUE(onWall.at(0).at(1).toString().isEmpty());
    EXPECT_FALSE(onWall.at(0).at(2).toBool());
    r.model->OnHandStateChanged(ListOf({}), ListOf({}));
    EXPECT_EQ(offWall.count(), 1);
}

TEST(HandUpPair, TheCounterBarOpensTheWindowBeforeAnyHand)
{
    HandUpRoom r(1, kTeacher);
    ASSERT_NE(r.view->CounterBar(), nullptr);
    ASSERT_EQ(r.view->TeacherList(), nullptr);
    // The bar's signal is sent directly; that a real press sends it is checked in the bar's own
    // test.
    emit r.view->CounterBar()->signalShowHandupWidget();
    TeacherHandUpListWidget* window = r.view->TeacherList();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Rows().isEmpty());
    EXPECT_FALSE(window->EmptyHint()->isHidden());
    // Made once: a hand later fills the same window.
    r.model->OnHandStateChanged(ListOf({}), ListOf({NewMember(kStudent, QStringLiteral("Ann"))}));
    // The same pointer proves that the later hand reused the window, so one the teacher has
    // already opened is filled and not replaced.
    EXPECT_EQ(r.view->TeacherList(), window);
    EXPECT_EQ(window->Rows().size(), 1);
}

TEST(HandUpPair, StudentsHandTheTeachersLeavingAndTheAdminFlag)
{
    {
        HandUpRoom r(0, kStudent);
        ASSERT_NE(r.view->HandButton(), nullptr);
        ASSERT_NE(r.view->StudentList(), nullptr);
        EXPECT_EQ(r.view->TeacherList(), nullptr);
        r.view->HandButton()->OnClickHandupSlot(false);
        for (int i = 0; i < 10; ++i) {
            r.view->HandButton()->OnTimeOutSlot();
        }
        // A raise followed by the countdown's end gives exactly one request of each kind, in this
        // order.
        EXPECT_EQ(r.Hands(), (QStringList{QStringLiteral("SetHandState(1,%1)").arg(kStudent),
                                          QStringLiteral("SetHandState(0,%1)").arg(kStudent)}));
        // Not on the wall: the teacher's leaving sends nothing.
        r.room.service->calls.clear();
        r.model->OnTeacherLeaveRoom({});
        EXPECT_TRUE(r.Hands().isEmpty());
        // On the wall: once off.
        r.model->OnHandStateChanged(ListOf({NewMember(kStudent, QStringLiteral("Me"))}), ListOf({}));
        EXPECT_TRUE(r.view->HandButton()->IsOnMic());
        r.model->OnTeacherLeaveRoom({});
        EXPECT_EQ(r.Hands(), QStringList{QStringLiteral("SetHandState(0,%1)").arg(kStudent)});
    }
    {
        // With the admin flag set, raising and lowering both send state 2, the request a teacher's
        // tick sends, so an admin goes to the wall without waiting.
        HandUpRoom r(0, kStudent, 1);
        r.view->OnStudentHandUp(kStudent, true);
        r.view->OnStudentHandUp(kStudent, false);
        // Another member's hand is never this client's to set.
        r.view->OnStudentHandUp(kTeacher, false);
        EXPECT_EQ(r.Hands(), (QStringList{QStringLiteral("SetHandState(2,%1)").arg(kStudent),
                                          QStringLiteral("SetHandState(2,%1)").arg(kStudent)}));
    }
    {
        // The big video takes the teacher's tile off the wall on a
        // student's screen: the wall's news lowers no hand (the room
        // service would lower the student's own).
        HandUpRoom r(0, kStudent);
        emit RoomBridge::GetInstance()->signalHanup1VN(kTeacher, QString(), false);
        // An id that is neither the user's nor the teacher's must not lower the user's hand
        // either.
        emit RoomBridge::GetInstance()->signalHanup1VN(20009, QString(), false);
        EXPECT_TRUE(r.Hands().isEmpty()) << r.Hands().join(QStringLiteral(", ")).toStdString();
    }
}

TEST(HandUpPair, RolesWithoutWidgetsStillCountAndMissingListsCountZero)
{
    for (const int role : {176, 64, 3}) {
        HandUpRoom r(role, 5);
        ASSERT_NE(r.view, nullptr) << role;
        EXPECT_EQ(r.view->TeacherList(), nullptr) << role;
        EXPECT_EQ(r.view->HandButton(), nullptr) << role;
        QSignalSpy counts(r.view, &ViewHandUpBase::signalHandupOnMicCountChange);
        // Two on the wall and one raised hand. The counts are signalled although these roles have
        // no widget to show them.
        r.model->OnHandStateChanged(ListOf({NewMember(1, "a"), NewMember(2, "b")}),
                                    ListOf({NewMember(3, "c")}));
        // Null lists must be read as empty ones, and must reset the counts of 2 and 1 to 0 instead
        // of leaving them.
        r.model->OnHandStateChanged({}, {});
        ASSERT_EQ(counts.count(), 2) << role;
        EXPECT_EQ(counts.at(0).at(0).toInt(), 2) << role;
        EXPECT_EQ(counts.at(0).at(1).toInt(), 1) << role;
        EXPECT_EQ(counts.at(1).at(0).toInt(), 0) << role;
        EXPECT_EQ(counts.at(1).at(1).toInt(), 0) << role;
    }
    // A student's hand-up count is always 0.
    HandUpRoom student(0, kStudent);
    QSignalSpy counts(student.view, &ViewHandUpBase::signalHandupOnMicCountChange);
    // The list does hold a raised hand, so the 0 below comes from the role and not from an empty
    // list.
    student.model->OnHandStateChanged(ListOf({}), ListOf({NewMember(3, "c")}));
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts.at(0).at(1).toInt(), 0);
}
