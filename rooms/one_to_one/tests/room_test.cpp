// The one-to-one room's context, areas and dialog on a recording room
// service: privileges by role, the pairs each area registers by role and
// course, the dialog's layout, the early-leave warning and the chat bubble.
#include "Chat1V1.h"
#include "Room1V1Fixture.h"
#include "SmallChatWindow1V1.h"
#include "VideoPreviewWidget.h"
#include "helpers/AreaPairs.h"
#include "helpers/LogLines.h"
#include "helpers/RuleWalk.h"
#include "one_to_one/RoomController1V1.h"
#include "room_ui/QuickSay.h"
#include "testsupport/TestEnv.h"

#include <QCheckBox>
#include <QLabel>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

// The indexes used here are 0 for captions and tools, 1 for chat, 2 for the media tiles, 3 for
// class control and downloads, and 4 for the board. The cast is not checked, so an index must be
// in range and its area really a RoomAreaDelegate. The room keeps ownership of what is returned.
RoomAreaDelegate* Area(Room& room, int index)
{
    return static_cast<RoomAreaDelegate*>(room.areas[size_t(index)].get());
}

} // namespace

// One column stands for four privileges that go together: blocking the chat, kicking, filtering
// messages and operating the video. Snapshots belong to the student roles alone, the microphone to
// them and the teacher, and pictures and beautifying to all five roles.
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

// Destruction is deferred, so the pointer is still valid right after the call and goes only once
// the event loop has run. The QPointer turns null by itself at that moment, which is how the test
// sees it.
TEST(Controller1V1, DestroyingNothingIsHarmlessAndAControllerGoesLater)
{
    RoomController1V1::DestroyController(nullptr);
    QPointer<IRoomController> controller = RoomController1V1::CreateController(7);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetClassIndex(), 7);
    // Inside its own signal the controller must survive the call.
    RoomController1V1::DestroyController(controller);
    EXPECT_TRUE(controller);
    QTRY_VERIFY_WITH_TIMEOUT(controller.isNull(), testsupport::Patience(5000));
}

// Checks, for each kind of member, the model and view pairs of the areas and which member each
// tile window belongs to. The lists are compared whole, so the order of registration counts as
// well as the contents.
TEST(Areas1V1, PairsByRoleAndCourse)
{
    const QString mask = QStringLiteral("ModelMaskBase/ViewMaskBase");
    const QString tile = QStringLiteral("ModelMedia1V1/ViewMedia1V1");
    const QString wall = QStringLiteral("ModelVideoWall1V1/ViewVideoWall1V1");
    const QString big = QStringLiteral("ModelBigVideo1V1/ViewBigVideo1V1");
    const QString qzp = QStringLiteral("ModelQZPMediaBase/ViewQZPMediaBase");
    const QString engine = QStringLiteral("ModelAutoSwitchSDK1V1/ViewAutoSwitchSDK1V1");
    const QString chat = QStringLiteral("ModelChat1V1/ViewChat1V1");
    const QString translate = QStringLiteral("ModelTranslate1V1/ViewTranslateBase");
    const QString quick = QStringLiteral("ModelQuickToSayBase/ViewQuickToSayBase");
    const QString privateChat = QStringLiteral("ModelPrivateChat/ViewPrivateChat");
    struct Case
    {
        const char* who;
        int role;
        quint64 uid;
        // 0 means that the course is given no controller.
        quint64 controller;
        QStringList media;
        QStringList chatPairs;
        QMap<QString, quint64> tiles; // window name -> member
        bool allowControl = false;
    };
    // The media list and the tile map need not agree in number. The student registers three tiles
    // but only two have a member, because without a controller the middle one stays empty. The
    // teacher and the observers register just two.
    const QList<Case> cases = {
        {"teacher",
         1,
         kTeacher,
         0,
         {mask, tile, tile, qzp, engine, wall, big},
         {chat, translate, quick},
         {{"above_mediawindow", kStudent}, {"blow_mediawindow", kTeacher}}},
        {"student",
         0,
         kStudent,
         0,
         {mask, tile, tile, tile, qzp, engine, wall, big},
         {chat, translate, quick},
         {{"above_mediawindow", kTeacher}, {"blow_mediawindow", kStudent}}},
        {"controlling consultant",
         64,
         kConsultant,
         kConsultant,
         {mask, tile, tile, tile, qzp, engine, wall, big},
         {chat, translate, quick, privateChat},
         {{"above_mediawindow", kStudent},
          {"blow_mediawindow", kTeacher},
          {"middle_mediawindow", kConsultant}}},
        {"observer",
         3,
         40001,
         kConsultant,
         {mask, tile, tile, qzp, engine, wall, big},
         {chat, translate, quick},
         {{"above_mediawindow", kStudent}, {"blow_mediawindow", kTeacher}}},
        {"observer of a course that allows control",
         3,
         40001,
         kConsultant,
         {mask, tile, tile, qzp, engine, wall, big},
         {chat, translate, quick},
         {{"above_mediawindow", kStudent}, {"blow_mediawindow", kTeacher}},
         true},
    };
    for (const Case& c : cases) {
        Room room(c.role, c.uid);
        // The controller and the permission are entered before the dialog and the areas are made,
        // since the choice of pairs depends on them.
        if (c.controller != 0) {
            room.course.int64s[31001] = c.controller;
        }
        room.course.SetAllowControl(c.allowControl);
        room.MakeDialog();
        room.InitAreas();
        EXPECT_EQ(RegisteredPairs(*Area(room, 2)), c.media) << c.who;
        EXPECT_EQ(RegisteredPairs(*Area(room, 1)), c.chatPairs) << c.who;
        // The teacher's two courseware rows after the caption; after the
        // decorations the teacher's assist panel, the student's class help
        // and material row, the material row of the other roles; the Cocos
        // list for everyone last.
        QStringList caption{"ModelTimerBase/ViewTimerBase", "ModelCaptionBase/ViewCaptionBase"};
        // The expected list grows in the order of registration, so each role's additions stand
        // exactly where they belong between the common pairs.
        if (c.role == 1) {
            caption << "ModelSwitchH5ListTeacher1V1/ViewSwitchH5ListTeacher1V1"
                    << "ModelDynamicMaterialTeacher1V1/ViewDynamicMaterialTeacher1V1";
        }
        caption << "ModelVideoDecorate/ViewVideoDecorate";
        if (c.role == 1) {
            caption << "ModelTokoAssist/ViewTokoAssist";
        } else if (c.role == 0) {
            caption << "ModelTechSupport1V1/ViewTechSupport1V1"
                    << "ModelDynamicMaterialStudent1V1/ViewDynamicMaterial1V1";
        } else {
            caption << "ModelDynamicMaterial1V1/ViewDynamicMaterial1V1";
        }
        caption << "ModelIntellisense1V1/ViewIntellisenseBase"
                << "ModelVolumeBase/ViewVolumeBase"
                << "ModelChannelBase/ViewChannelBase"
                << "ModelScreenSharing1V1/ViewScreenSharing1V1"
                << "ModelInstruction/ViewInstruction"
                << "ModelSwitchCocosLIstTeacher1V1/ViewSwitchCocosLIstTeacher1V1";
        EXPECT_EQ(RegisteredPairs(*Area(room, 0)), caption) << c.who;
        // Class control by role (the consultant's pair for course role 64
        // or a course that allows control), then the teacher's assistant
        // page and overtime reminder.
        QStringList other{"ModelAVBandWidth/ViewAVBandWidth",
                          "ModelCourseSubstitute1V1/ViewCourseSubstitute1V1"};
        if (c.role == 0) {
            other << "ModelControlRoomStudent1V1/ViewControlRoom1V1";
        } else if (c.role == 1) {
            other << "ModelControlRoom1V1/ViewControlRoomTeacher1V1"
                  << "ModelTeacherAssistant1V1/ViewTeacherAssistant1V1"
                  << "ModelCourseOverTimeBase/ViewCourseOverTimeBase";
        } else if (c.role == 64 || c.allowControl) {
            // Reached by the consultant and by the observer whose course allows control. The
            // student and the teacher are settled in the branches above, so the permission would
            // make no difference to them.
            other << "ModelControlRoomCC1V1/ViewControlRoomCC1V1";
        } else {
            other << "ModelControlRoom1V1/ViewControlRoom1V1";
        }
        // Whatever the role, the two download pairs come after everything else in this area.
        EXPECT_EQ(RegisteredPairs(*Area(room, 3)),
                  other + QStringList({"ModelVideoFileDownload/ViewVideoFileDownload",
                                       "ModelTokoAssistFileDownload1V1/ViewTokoAssistFileDownload"}))
            << c.who;
        EXPECT_EQ(RegisteredPairs(*Area(room, 4)), QStringList({"ModelWhiteBoardBase/ViewWhiteBoardBase"}))
            << c.who;
        // The middle tile shows only with a member; the controller's own
        // waits for Class Control.
        auto* middle = room.dialog->findChild<QWidget*>("middle_mediawindow");
        ASSERT_NE(middle, nullptr);
        // The dialog is never shown here, so isVisible would be false for any tile; isHidden tells
        // whether the tile itself was hidden. In four rows that is for want of a member, in the
        // consultant's because the role is 64.
        EXPECT_EQ(middle->isHidden(), !c.tiles.contains("middle_mediawindow") || c.role == 64) << c.who;
        for (auto it = c.tiles.begin(); it != c.tiles.end(); ++it) {
            auto* window = room.dialog->findChild<QWidget*>(it.key());
            ASSERT_NE(window, nullptr) << c.who;
            // The window carries its member's uid as a dynamic property, which ties the tile to
            // the member without asking the model.
            EXPECT_EQ(window->property("member").toULongLong(), it.value())
                << c.who << " " << it.key().toStdString();
        }
    }
}

// The type is tested as a bit: 1, 3 and 5 contain it and make a trial class whatever the use point
// says, while 0 and 2 do not. For those the use point decides, compared without regard to case but
// not trimmed, so "FrEe" counts and " free" does not.
TEST(Areas1V1, TrialClassByTypeOrUsePoint)
{
    EXPECT_TRUE(RoomWBWidget1V1::IsTrialClass(1, QString()));
    EXPECT_TRUE(RoomWBWidget1V1::IsTrialClass(3, QStringLiteral("paid")));
    EXPECT_TRUE(RoomWBWidget1V1::IsTrialClass(0, QStringLiteral("FrEe")));
    EXPECT_FALSE(RoomWBWidget1V1::IsTrialClass(0, QStringLiteral(" free")));
    EXPECT_FALSE(RoomWBWidget1V1::IsTrialClass(2, QStringLiteral("paid")));

    // The board's own pair in either kind of class, and in a trial class
    // the change-book pair of the role; only a class that is no trial says
    // so.
    const QString board = QStringLiteral("ModelWhiteBoardBase/ViewWhiteBoardBase");
    struct Case
    {
        int typeEx;
        const char* usePoint;
        int role;
        quint64 uid;
        // How often the line about an ordinary class must be logged. Type 0 with "FREE" lacks the
        // bit as well, yet logs nothing, because the use point already makes it a trial class.
        int logged;
        QStringList pairs;
    };
    // The change-book model differs for the student, the teacher and the rest, but the student and
    // the rest share one view.
    const QList<Case> cases = {
        {2, "paid", 0, kStudent, 1, {board}},
        {2, "paid", 1, kTeacher, 1, {board}},
        {1, "paid", 0, kStudent, 0, {board, "ModelChangeBook1V1/ViewChangeBook1V1"}},
        {0, "FREE", 1, kTeacher, 0, {board, "ModelChangeBookTeacher1V1/ViewChangeBookTeacher1V1"}},
        {5, "paid", 64, kConsultant, 0, {board, "ModelChangeBookOther1V1/ViewChangeBook1V1"}},
        {1, "", 3, 40001, 0, {board, "ModelChangeBookOther1V1/ViewChangeBook1V1"}},
    };
    for (const Case& c : cases) {
        // Created anew for each row and before the room, so it starts at zero and catches what the
        // areas log while starting up.
        LogLines log;
        Room room(c.role, c.uid);
        room.course.typeEx = c.typeEx;
        room.course.usePoint = QString::fromLatin1(c.usePoint);
        room.MakeDialog();
        room.InitAreas();
        EXPECT_EQ(RegisteredPairs(*Area(room, 4)), c.pairs) << c.typeEx << c.usePoint << " role " << c.role;
        EXPECT_EQ(
            log.Count(QStringLiteral("[info]eType(%1) & ERT_Ex_Exp == 0, is not exp class").arg(c.typeEx)),
            c.logged)
            << c.typeEx << c.usePoint;
    }
}

// The teacher reaches the chat through the page switch, and the student has it in place without
// one.
TEST(Dialog1V1, TeacherZoneSwitchesPagesStudentZoneHasTheChat)
{
    Room teacher(1, kTeacher);
    teacher.MakeDialog();
    ASSERT_NE(teacher.dialog->PageSwitch(), nullptr);
    ASSERT_NE(teacher.dialog->PageStack(), nullptr);
    EXPECT_EQ(teacher.dialog->PageStack()->currentIndex(), 0);
    EXPECT_NE(teacher.dialog->findChild<QWidget*>("room_middle_container_assistant"), nullptr);
    EXPECT_NE(teacher.dialog->findChild<QWidget*>("room_chat_web"), nullptr);
    // The switch numbers its pages from 1 and the stack from 0, so the chat is page 2 there and
    // index 1 here.
    teacher.dialog->PageSwitch()->SwitchToChat();
    EXPECT_EQ(teacher.dialog->PageStack()->currentIndex(), 1);

    Room student(0, kStudent);
    student.MakeDialog();
    // A student's dialog has no page switch at all, so code serving every role has to test the
    // pointer first.
    EXPECT_EQ(student.dialog->PageSwitch(), nullptr);
    EXPECT_NE(student.dialog->findChild<QWidget*>("room_chat_web"), nullptr);
    auto* cc = student.dialog->findChild<QWidget*>("room_middle_container_cc");
    ASSERT_NE(cc, nullptr);
    EXPECT_TRUE(cc->isHidden());
    // All three tile windows exist even though the student's middle one may have no member; an
    // empty tile is hidden, not left out.
    for (const char* name : {"above_mediawindow", "middle_mediawindow", "blow_mediawindow"}) {
        EXPECT_NE(student.dialog->findChild<QWidget*>(name), nullptr) << name;
    }
}

// The box appears from the start up to 300 seconds before the end, both limits included: 4600 -
// 300 = 4300 still asks, 4301 does not. Answer 1 leaves; answer 2 and a closed box, 0, stay. Rows
// that are not asked carry answer 2 and still leave, which shows that the answer was never
// consulted.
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
        // The clock refers to the row itself, which is fine because the room is gone before the
        // loop moves on.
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
    // At 100 the clock has passed the limit of 0 - 300 = -300. The subtraction has to be signed:
    // wrapped round to a huge number, it would make the box appear.
    room.dialog->SetClock([]() { return qint64(100); });
    EXPECT_TRUE(room.dialog->CheckLeaveClass());
    EXPECT_EQ(room.dialog->asked, 0);
}

// A text without a translated line passes through untouched, markup included. Once there is one,
// every span goes together with its content, so the third text loses both x and y, and blank space
// around the rest is trimmed.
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
    // Shortens the bubble's life so that the test can wait for it to disappear by itself.
    dialog.SetBubbleMs(50);

    // With false the message is counted for the badge but neither shown in the bubble nor kept as
    // a line, which is why a single line is found after the second message.
    dialog.OnRecOtherChatMsg(false, QString());
    EXPECT_EQ(dialog.PageSwitch()->UnreadCount(), 1);
    EXPECT_FALSE(dialog.Bubble()->isVisible());

    dialog.OnRecOtherChatMsg(true, QStringLiteral("Stu:<i>hi</i>"));
    EXPECT_EQ(dialog.PageSwitch()->UnreadCount(), 2);
    EXPECT_TRUE(dialog.Bubble()->isVisible());
    // Read from the root object of the QML view, so this checks the text that reached the scene
    // and not just the dialog's own copy.
    EXPECT_EQ(dialog.Bubble()->rootObject()->property("messageText").toString(),
              QStringLiteral("Stu:<i>hi</i>"));
    EXPECT_EQ(dialog.OtherChatLines(), QStringList{QStringLiteral("Stu:<i>hi</i>")});
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Bubble()->isVisible(), testsupport::Patience(5000));

    // On the chat page: nothing counted, no bubble.
    dialog.PageSwitch()->SwitchToChat();
    // Switching to the chat has cleared the two counted messages, and this one must not start a
    // new count.
    dialog.OnRecOtherChatMsg(true, QStringLiteral("Stu:again"));
    EXPECT_EQ(dialog.PageSwitch()->UnreadCount(), 0);
    EXPECT_FALSE(dialog.Bubble()->isVisible());

    // A long class keeps the newest 200 lines, not every line.
    for (int i = 0; i < 250; ++i) {
        dialog.OnRecOtherChatMsg(true, QStringLiteral("Stu:%1").arg(i));
    }
    const QStringList kept = dialog.OtherChatLines();
    ASSERT_EQ(kept.size(), 200);
    EXPECT_EQ(kept.first(), QStringLiteral("Stu:50"));
    EXPECT_EQ(kept.last(), QStringLiteral("Stu:249"));
}

// The small window stands in for the chat panel: it appears only when the panel is folded and
// there is a text to show, and goes when the panel opens.
TEST(Dialog1V1, StudentsSmallChatWindowRemindsOnlyWhileTheChatIsFolded)
{
    Room room(0, kStudent);
    room.MakeDialog();
    room.InitAreas();
    // A child widget is visible only when its parents are, so without this the isVisible checks
    // below would say nothing about the panel.
    room.dialog->show();
    auto* view = Area(room, 1)->FindView<ViewChat1V1>();
    ASSERT_NE(view, nullptr);
    // Turns null when the window is deleted, which the last check relies on.
    QPointer<SmallChatWindow1V1> small = view->SmallChatWindow();
    ASSERT_TRUE(small);
    EXPECT_EQ(small->parentWidget(), room.dialog.get());
    EXPECT_TRUE(small->isHidden());
    auto* chatSwitch = room.dialog->findChild<QCheckBox*>("checkbox_chat_switch");
    auto* control = room.dialog->findChild<QWidget*>("room_middle_container_chat_control");
    auto* chat = room.dialog->findChild<QWidget*>("room_chat_web");
    ASSERT_NE(chatSwitch, nullptr);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chatSwitch->isChecked());

    // The open panel shows the message itself.
    view->ShowSmallChatWindow("hi");
    EXPECT_FALSE(small->isVisible());

    chatSwitch->setChecked(false);
    EXPECT_FALSE(chat->isVisible());
    // An empty text brings up nothing, even with the panel folded.
    view->ShowSmallChatWindow(QString());
    EXPECT_FALSE(small->isVisible());
    view->ShowSmallChatWindow("<b>hi</b>");
    EXPECT_TRUE(small->isVisible());
    EXPECT_EQ(small->TextLabel()->text(), "<b>hi</b>");
    // The middle of the control bar's upper edge in screen coordinates, the spot the window has to
    // stand on.
    const QPoint top = control->mapToGlobal(QPoint(control->width() / 2, 0));
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height. Adding
    // 1 gives the first row below the window, so the two touch without a gap.
    EXPECT_EQ(small->geometry().bottom() + 1, top.y());
    EXPECT_EQ(small->x() + small->width() / 2, top.x());

    // Opening the panel again takes the reminder away.
    chatSwitch->setChecked(true);
    EXPECT_TRUE(chat->isVisible());
    EXPECT_FALSE(small->isVisible());

    // It goes with the room's windows.
    Area(room, 1)->UnInit();
    EXPECT_TRUE(small.isNull());
}

// The tools are the same in the three roles. The folding switch and the small window are a
// student's, so code used for the other roles must expect a null small window.
TEST(Dialog1V1, EveryoneHasTheChatToolsOnlyAStudentTheSwitchAndTheSmallWindow)
{
    for (int role : {0, 1, 64}) {
        Room room(role, role == 1 ? kTeacher : role == 0 ? kStudent : kConsultant);
        room.MakeDialog();
        room.InitAreas();
        room.dialog->show();
        // A teacher's chat tools lie on a page of the stack that is not shown at first, so they
        // become visible only after the switch.
        if (room.dialog->PageSwitch()) {
            room.dialog->PageSwitch()->SwitchToChat();
        }
        for (const char* name : {"button_quick_to_say", "button_trans_chat", "button_send_chat"}) {
            auto* tool = room.dialog->findChild<QWidget*>(name);
            ASSERT_NE(tool, nullptr) << role << name;
            EXPECT_TRUE(tool->isVisible()) << role << name;
        }
        auto* quickView = Area(room, 1)->FindView<ViewQuickToSayBase>();
        ASSERT_NE(quickView, nullptr);
        QTest::mouseClick(room.dialog->findChild<QWidget*>("button_quick_to_say"), Qt::LeftButton);
        ASSERT_NE(quickView->Popup(), nullptr) << role;
        EXPECT_TRUE(quickView->Popup()->isVisible()) << role;
        // The student stops here, because the checks that follow are about the switch and the
        // small window being absent.
        if (role == 0) {
            continue;
        }
        EXPECT_EQ(room.dialog->findChild<QCheckBox*>("checkbox_chat_switch"), nullptr) << role;
        auto* view = Area(room, 1)->FindView<ViewChat1V1>();
        ASSERT_NE(view, nullptr) << role;
        EXPECT_EQ(view->SmallChatWindow(), nullptr) << role;
        // Searches the dialog's children too, so a window created but not handed to the view would
        // also be found.
        EXPECT_EQ(room.dialog->findChild<SmallChatWindow1V1*>(), nullptr) << role;
    }
}

// The preview is a window without a parent that the dialog nevertheless owns, so no parent deletes
// it and the dialog has to. Its signals decide whether the room closes.
TEST(Dialog1V1, RecordingPreviewIsTheDialogsAndAFinishedUploadClosesTheRoom)
{
    Room room(1, kTeacher);
    room.MakeDialog();
    QPointer<VideoPreviewWidget> preview = room.dialog->Preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->parentWidget(), nullptr);
    EXPECT_TRUE(preview->isHidden());
    EXPECT_TRUE(preview->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NE(preview->SubmitButton(), nullptr);
    // The class id appears twice in the path, as the folder and as the file name, so recordings of
    // different classes do not overwrite each other.
    const QString id = QString::number(room.context->GetCID());
    EXPECT_TRUE(room.dialog->RecordingPath().endsWith("/ai_training_video/" + id + "/" + id + ".mp4"))
        << room.dialog->RecordingPath().toStdString();

    QSignalSpy closing(room.dialog.get(), &RoomDialogBase::BeginCloseRoomSignal);
    // A failed upload must leave the room open; only a successful one closes it.
    emit preview->uploadCompleted(false, QStringLiteral("failed"));
    EXPECT_EQ(closing.count(), 0);
    emit preview->uploadCompleted(true, QString());
    EXPECT_EQ(closing.count(), 1);

    // The preview is gone as soon as the dialog is, without the event loop having to run.
    room.dialog.reset();
    EXPECT_TRUE(preview.isNull());
}

// Here the room closes although no upload has completed: the preview's request to leave is enough
// by itself.
TEST(Dialog1V1, LeavingFromAFailedUploadClosesTheRoom)
{
    Room room(1, kTeacher);
    room.MakeDialog();
    QSignalSpy closing(room.dialog.get(), &RoomDialogBase::BeginCloseRoomSignal);
    emit room.dialog->Preview()->existRoom();
    EXPECT_EQ(closing.count(), 1);
}

// Every class key a model of this room registers, in every role, has its
// writers' rule: a new handler without one fails here.
TEST(RoomRuleWalk, EveryRegisteredKeyHasARule)
{
    // The rows for 64 and 65 use uids with the role in the top byte, so the areas are also built
    // for members known by such an id.
    const struct
    {
        int role;
        quint64 uid;
    } rows[] = {
        {1, kTeacher}, {0, kStudent}, {64, (quint64(64) << 56) | 30001}, {65, (quint64(65) << 56) | 30002},
        {3, 40001},    {240, 50001}};
    for (const auto& row : rows) {
        // The kind of board is varied as well, which makes 6 * 2 = 12 rooms, so that keys
        // registered for only one kind are met too.
        for (bool h5board : {false, true}) {
            Room room(row.role, row.uid);
            room.course.SetH5ClassRoom(h5board);
            room.MakeDialog();
            room.InitAreas();
            const RuleWalk walk = WalkClassRules(room.areas);
            // Without this check a walk that found no keys would pass the next one, since an empty
            // list has no key without a rule.
            EXPECT_FALSE(walk.registered.isEmpty()) << row.role;
            // The failure message lists the keys concerned, so the handler that needs a rule can
            // be found from the test output.
            EXPECT_TRUE(walk.withoutRule.isEmpty())
                << "role " << row.role << ": " << walk.withoutRule.join(QStringLiteral(", ")).toStdString();
        }
    }
}
