// The one-to-one room's context, areas and dialog on a recording room
// service: privileges by role, the pairs each area registers by role and
// course, the dialog's layout, the early-leave warning and the chat bubble.
#include "Room1V1Fixture.h"
#include "helpers/LogLines.h"
#include "one_to_one/RoomController1V1.h"

#include <QQuickItem>
#include <QQuickView>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

RoomWidget1V1* Area(Room& room, int index)
{
    return static_cast<RoomWidget1V1*>(room.areas[size_t(index)].get());
}

} // namespace

TEST(Context1V1, PrivilegesByRole)
{
    struct Case
    {
        int role;
        bool moderation;
        bool snapshot;
        bool microphone;
    };
    const Case cases[] = {
        {0, false, true, true},   // student
        {240, false, true, true}, // administrator as student
        {1, true, false, true},   // teacher
        {64, true, false, false}, // course consultant
        {3, true, false, false},  // observer
    };
    for (const Case& c : cases) {
        Room room(c.role, 5);
        Context& context = *room.context;
        EXPECT_EQ(context.IsCanBlockChat(), c.moderation) << c.role;
        EXPECT_EQ(context.IsCanKick(), c.moderation) << c.role;
        EXPECT_EQ(context.IsCanFilterMsg(), c.moderation) << c.role;
        EXPECT_EQ(context.IsCanOpVideo(), c.moderation) << c.role;
        EXPECT_EQ(context.IsCanSnapShot(), c.snapshot) << c.role;
        EXPECT_EQ(context.IsCanOpMicrophone(), c.microphone) << c.role;
        EXPECT_TRUE(context.IsCanSendPicture()) << c.role;
        EXPECT_TRUE(context.IsCanVideoBeautify()) << c.role;
    }
}

TEST(Controller1V1, DestroyingNothingIsHarmlessAndAControllerGoesLater)
{
    RoomController1V1::DestroyController(nullptr);
    QPointer<IRoomController> controller = RoomController1V1::CreateController(7);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetClassIndex(), 7);
    // Inside its own signal the controller must survive the call.
    RoomController1V1::DestroyController(controller);
    EXPECT_TRUE(controller);
    QTRY_VERIFY_WITH_TIMEOUT(controller.isNull(), 5000);
}

TEST(Areas1V1, PairsByRoleAndCourse)
{
    const QString mask = QStringLiteral("ModelMaskBase/ViewMaskBase");
    const QString tile = QStringLiteral("ModelMedia1V1/ViewMedia1V1");
    const QString wall = QStringLiteral("ModelVideoWall1V1/ViewVideoWall1V1");
    const QString big = QStringLiteral("ModelBigVideo1V1/ViewBigVideo1V1");
    const QString chat = QStringLiteral("ModelChat1V1/ViewChat1V1");
    const QString privateChat = QStringLiteral("ModelPrivateChat/ViewPrivateChat");
    struct Case
    {
        const char* who;
        int role;
        quint64 uid;
        quint64 controller;
        QStringList media;
        QStringList chatPairs;
        QMap<QString, quint64> tiles; // window name -> member
    };
    const QList<Case> cases = {
        {"teacher",
         1,
         kTeacher,
         0,
         {mask, tile, tile, wall, big},
         {chat},
         {{"above_mediawindow", kStudent}, {"blow_mediawindow", kTeacher}}},
        {"student",
         0,
         kStudent,
         0,
         {mask, tile, tile, tile, wall, big},
         {chat},
         {{"above_mediawindow", kTeacher}, {"blow_mediawindow", kStudent}}},
        {"controlling consultant",
         64,
         kConsultant,
         kConsultant,
         {mask, tile, tile, tile, wall, big},
         {chat, privateChat},
         {{"above_mediawindow", kStudent},
          {"blow_mediawindow", kTeacher},
          {"middle_mediawindow", kConsultant}}},
        {"observer",
         3,
         40001,
         kConsultant,
         {mask, tile, tile, wall, big},
         {chat},
         {{"above_mediawindow", kStudent}, {"blow_mediawindow", kTeacher}}},
    };
    for (const Case& c : cases) {
        Room room(c.role, c.uid);
        if (c.controller != 0) {
            room.course.int64s[31001] = c.controller;
        }
        room.MakeDialog();
        room.InitAreas();
        EXPECT_EQ(Area(room, 2)->RegisteredPairs(), c.media) << c.who;
        EXPECT_EQ(Area(room, 1)->RegisteredPairs(), c.chatPairs) << c.who;
        EXPECT_EQ(Area(room, 0)->RegisteredPairs(),
                  QStringList({"ModelVolumeBase/ViewVolumeBase", "ModelChannelBase/ViewChannelBase"}))
            << c.who;
        EXPECT_EQ(Area(room, 4)->RegisteredPairs(), QStringList({"ModelWhiteBoardBase/ViewWhiteBoardBase"}))
            << c.who;
        // The middle tile shows only with a member.
        auto* middle = room.dialog->findChild<QWidget*>("middle_mediawindow");
        ASSERT_NE(middle, nullptr);
        EXPECT_EQ(middle->isHidden(), !c.tiles.contains("middle_mediawindow")) << c.who;
        for (auto it = c.tiles.begin(); it != c.tiles.end(); ++it) {
            auto* window = room.dialog->findChild<QWidget*>(it.key());
            ASSERT_NE(window, nullptr) << c.who;
            EXPECT_EQ(window->property("member").toULongLong(), it.value())
                << c.who << " " << it.key().toStdString();
        }
    }
}

TEST(Areas1V1, TrialClassByTypeOrUsePoint)
{
    EXPECT_TRUE(RoomWBWidget::IsTrialClass(1, QString()));
    EXPECT_TRUE(RoomWBWidget::IsTrialClass(3, QStringLiteral("paid")));
    EXPECT_TRUE(RoomWBWidget::IsTrialClass(0, QStringLiteral("FrEe")));
    EXPECT_FALSE(RoomWBWidget::IsTrialClass(0, QStringLiteral(" free")));
    EXPECT_FALSE(RoomWBWidget::IsTrialClass(2, QStringLiteral("paid")));

    // The board's own pair in either kind of class; only a class that is
    // no trial says so.
    struct Case
    {
        int typeEx;
        const char* usePoint;
        int logged;
    };
    const Case cases[] = {{2, "paid", 1}, {1, "paid", 0}, {0, "FREE", 0}};
    for (const Case& c : cases) {
        LogLines log;
        Room room(0, kStudent);
        room.course.typeEx = c.typeEx;
        room.course.usePoint = QString::fromLatin1(c.usePoint);
        room.MakeDialog();
        room.InitAreas();
        EXPECT_EQ(Area(room, 4)->RegisteredPairs(), QStringList({"ModelWhiteBoardBase/ViewWhiteBoardBase"}))
            << c.typeEx << c.usePoint;
        EXPECT_EQ(
            log.Count(QStringLiteral("[info]eType(%1) & ERT_Ex_Exp == 0, is not exp class").arg(c.typeEx)),
            c.logged)
            << c.typeEx << c.usePoint;
    }
}

TEST(Dialog1V1, TeacherZoneSwitchesPagesStudentZoneHasTheChat)
{
    Room teacher(1, kTeacher);
    teacher.MakeDialog();
    ASSERT_NE(teacher.dialog->PageSwitch(), nullptr);
    ASSERT_NE(teacher.dialog->PageStack(), nullptr);
    EXPECT_EQ(teacher.dialog->PageStack()->currentIndex(), 0);
    EXPECT_NE(teacher.dialog->findChild<QWidget*>("room_middle_container_assistant"), nullptr);
    EXPECT_NE(teacher.dialog->findChild<QWidget*>("room_chat_web"), nullptr);
    teacher.dialog->PageSwitch()->SwitchToChat();
    EXPECT_EQ(teacher.dialog->PageStack()->currentIndex(), 1);

    Room student(0, kStudent);
    student.MakeDialog();
    EXPECT_EQ(student.dialog->PageSwitch(), nullptr);
    EXPECT_NE(student.dialog->findChild<QWidget*>("room_chat_web"), nullptr);
    auto* cc = student.dialog->findChild<QWidget*>("room_middle_container_cc");
    ASSERT_NE(cc, nullptr);
    EXPECT_TRUE(cc->isHidden());
    for (const char* name : {"above_mediawindow", "middle_mediawindow", "blow_mediawindow"}) {
        EXPECT_NE(student.dialog->findChild<QWidget*>(name), nullptr) << name;
    }
}

TEST(Dialog1V1, EarlyLeaveIsAskedOnlyOfATeacherDuringTheClass)
{
    // The class runs from 1000 to 4600: the box from 1000 to 4300.
    struct Case
    {
        const char* what;
        int role;
        qint64 now;
        bool demo;
        int answer;
        bool leaves;
        int asked;
    };
    const Case cases[] = {
        {"student", 0, 2000, false, 2, true, 0},
        {"consultant", 64, 2000, false, 2, true, 0},
        {"teacher at the start", 1, 1000, false, 2, false, 1},
        {"teacher at the end less 300", 1, 4300, false, 1, true, 1},
        {"teacher a second before", 1, 999, false, 2, true, 0},
        {"teacher in the last minutes", 1, 4301, false, 2, true, 0},
        {"teacher of a demo class", 1, 2000, true, 2, true, 0},
        {"teacher closes the box", 1, 2000, false, 0, false, 1},
    };
    for (const Case& c : cases) {
        Room room(c.role, c.role == 1 ? kTeacher : kStudent);
        room.course.SetTimes(1000, 4600, 4600);
        room.course.SetDemoClassRoom(c.demo);
        room.MakeDialog();
        room.dialog->SetClock([&c]() { return c.now; });
        room.dialog->answer = c.answer;
        EXPECT_EQ(room.dialog->CheckLeaveClass(), c.leaves) << c.what;
        EXPECT_EQ(room.dialog->asked, c.asked) << c.what;
    }
}

TEST(Dialog1V1, ATimelessCourseNeverAsks)
{
    // End 0: end - 300 is below zero, not a far future.
    Room room(1, kTeacher);
    room.MakeDialog();
    room.dialog->SetClock([]() { return qint64(100); });
    EXPECT_TRUE(room.dialog->CheckLeaveClass());
    EXPECT_EQ(room.dialog->asked, 0);
}

TEST(Dialog1V1, BubbleTextLosesTheTranslatedOriginal)
{
    EXPECT_EQ(RoomDialog1V1::BubbleText(QStringLiteral("<b>plain</b>")), QStringLiteral("<b>plain</b>"));
    EXPECT_EQ(RoomDialog1V1::BubbleText(
                  QStringLiteral("<span class=\"trans-line\">original</span>\n\n  \ntranslated  ")),
              QStringLiteral("translated"));
    EXPECT_EQ(
        RoomDialog1V1::BubbleText(QStringLiteral("a<span class=\"trans-line\">x</span>b<span>y</span>c")),
        QStringLiteral("abc"));
}

TEST(Dialog1V1, OtherMembersMessagesCountAndPopTheBubbleOnTheInformationPage)
{
    Room room(1, kTeacher);
    room.MakeDialog();
    RoomDialog1V1& dialog = *room.dialog;
    ASSERT_NE(dialog.Bubble(), nullptr);
    ASSERT_NE(dialog.Bubble()->rootObject(), nullptr);
    dialog.SetBubbleMs(50);

    dialog.OnRecOtherChatMsg(false, QString());
    EXPECT_EQ(dialog.PageSwitch()->UnreadCount(), 1);
    EXPECT_FALSE(dialog.Bubble()->isVisible());

    dialog.OnRecOtherChatMsg(true, QStringLiteral("Stu:<i>hi</i>"));
    EXPECT_EQ(dialog.PageSwitch()->UnreadCount(), 2);
    EXPECT_TRUE(dialog.Bubble()->isVisible());
    EXPECT_EQ(dialog.Bubble()->rootObject()->property("messageText").toString(),
              QStringLiteral("Stu:<i>hi</i>"));
    EXPECT_EQ(dialog.OtherChatLines(), QStringList{QStringLiteral("Stu:<i>hi</i>")});
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Bubble()->isVisible(), 5000);

    // On the chat page: nothing counted, no bubble.
    dialog.PageSwitch()->SwitchToChat();
    dialog.OnRecOtherChatMsg(true, QStringLiteral("Stu:again"));
    EXPECT_EQ(dialog.PageSwitch()->UnreadCount(), 0);
    EXPECT_FALSE(dialog.Bubble()->isVisible());
}
