// The one-to-many video room's own parts on the offscreen platform: the
// privileges by role, the catalogues, the pairs each role gets, the
// dialog's layout at two window scales, the control bar by role and
// course, the chat window's drag and close, and the hand-up animation.
#include "Chat1VMv.h"
#include "HandUp1VMv.h"
#include "Room1VMvFixture.h"
#include "UserControlWidget.h"
#include "bus/BroadcastSignalManager.h"
#include "data/DataProvider.h"
#include "helpers/AreaPairs.h"
#include "helpers/DialogFirstPaint.h"
#include "helpers/RuleWalk.h"
#include "imora/ClassStorageRecords.h"
#include "one_to_many/RoomController1VMv.h"
#include "qzcef/QZCefQt.h"
#include "room_ui/ChatControlDialog.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/ScreenSharingBase.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"
#include "widgets/ScaledImageWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QUrl>
#include <gtest/gtest.h>

using namespace room1vmvtest;

// The window scale is the main window's to set; the tests stand in for it.
class MainFrame
{
public:
    // The scale lives in a shared instance and outlasts the test, so whoever changes it must set
    // it back to 1.0.
    static void SetScale(double scale) { DataProvider::GetInstance()->SetWindowsScale(scale); }
};

namespace {

// The order of the fields is the order of the digits in the expected strings; a new flag has to
// take the same place here, in Of and in Text.
struct Privileges
{
    bool blockChat, kick, filterMsg, opVideo, opMicrophone, sendPicture, snapShot, beautify;
};

// The values are matched to the fields by position alone, and since all are bool the compiler
// would not notice two of them swapped.
Privileges Of(Context& c)
{
    return {c.IsCanBlockChat(),    c.IsCanKick(),        c.IsCanFilterMsg(), c.IsCanOpVideo(),
            c.IsCanOpMicrophone(), c.IsCanSendPicture(), c.IsCanSnapShot(),  c.IsCanVideoBeautify()};
}

// Gives one digit for each flag, so a failure shows the whole set at once. "11000101" reads: may
// block chat and kick, may not filter messages or operate video and microphone, may send pictures,
// no snapshot, may beautify.
std::string Text(const Privileges& p)
{
    return std::to_string(p.blockChat) + std::to_string(p.kick) + std::to_string(p.filterMsg) +
           std::to_string(p.opVideo) + std::to_string(p.opMicrophone) + std::to_string(p.sendPicture) +
           std::to_string(p.snapShot) + std::to_string(p.beautify);
}

// Asks isHidden and not isVisible, because a child of a bar that was never shown is not visible
// whatever its own state. A control that does not exist counts as not shown, and the result
// follows the order of names, not the layout.
QStringList Visible(const QWidget* bar, const QStringList& names)
{
    QStringList shown;
    for (const QString& name : names) {
        const auto* control = bar->findChild<QWidget*>(name);
        if (control != nullptr && !control->isHidden()) {
            shown << name;
        }
    }
    return shown;
}

// Delivers the press directly, before returning. The local and the global point are given
// separately, so a test can tell which of them the widget uses.
void Press(QWidget* widget, QPoint at, QPoint global)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Follows Qt's form for a drag: a move has no button that caused it, so that argument is NoButton,
// and the held left button is in the set of buttons.
void Move(QWidget* widget, QPoint at, QPoint global)
{
    QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

TEST(Room1VMvContext, PrivilegesByCourseRole)
{
    // role, administrator flag of the user record, expected flags.
    const struct
    {
        int role;
        int admin;
        const char* flags;
    } cases[] = {
        {1, 0, "11111111"},
        {4, 0, "11111111"},
        {6, 0, "11111111"},
        {7, 0, "11111111"},
        {126, 0, "11111111"},
        {240, 0, "11000101"},
        {0, 1, "11000101"},
        {0, 0, "00000101"},
        {64, 0, "00000101"},
        {176, 0, "00000101"},
        {-1, 0, "00000101"},
        // A teacher with the administrator flag stays a teacher.
        {1, 1, "11111111"},
    };
    // A new room for each row keeps the privileges of one role from reaching the next. The rows
    // have three outcomes: everything, the administrator's part "11000101", which role 240 has
    // without the flag, and "00000101" for the rest.
    for (const auto& c : cases) {
        Room room(c.role, kStudent, c.admin);
        EXPECT_EQ(Text(Of(*room.context)), c.flags) << "role " << c.role << " admin " << c.admin;
    }
}

TEST(Room1VMvContext, EveryCatalogueLoadsAndTheChatWindowSpeaksItsLanguage)
{
    // Here a catalogue is only loaded and not installed, so this loop proves that each file is in
    // the resources and readable, and leaves the program's language alone.
    for (const char* code : {"id", "vi", "Cn", "th", "ko", "es", "tr", "pt-BR", "ms", "zh-HK", "zh-TW", "ja",
                             "En", "pl", "ar-SA"}) {
        QTranslator translator;
        EXPECT_TRUE(translator.load(QStringLiteral(":/qm/res/lang/lang1VMv_%1.qm").arg(code))) << code;
    }
    Room room(0, kStudent);
    for (const auto& [code, chat] :
         {std::pair<const char*, QString>{"En", QStringLiteral("Chat")}, {"Cn", QStringLiteral("聊天")}}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/qm/res/lang/lang1VMv_%1.qm").arg(code)));
        // Installed before the dialog is made, so its title is already looked up in this language.
        QCoreApplication::installTranslator(&translator);
        ChatControlDialog dialog(room.context.get(), nullptr);
        EXPECT_EQ(dialog.Title()->text(), chat) << code;
        EXPECT_EQ(QCoreApplication::translate("ViewMicStudentMe1VMv", "NON_SWITCH_MICROPHONE").isEmpty(),
                  false);
        // Taken out again so that the next language, and the dialog without a catalogue after the
        // loop, do not find these texts.
        QCoreApplication::removeTranslator(&translator);
    }
    // Without a catalogue the key shows.
    ChatControlDialog bare(room.context.get(), nullptr);
    EXPECT_EQ(bare.Title()->text(), QStringLiteral("#STRING_CHAT_BOX_VALUE"));
}

TEST(Room1VMvAreas, EachRoleGetsItsPairsInOrder)
{
    const QStringList caption = {
        "ModelTimerBase/ViewTimerBase",         "ModelCaptionBase/ViewCaptionBase",
        "ModelVideoDecorate/ViewVideoDecorate", "ModelVolumeBase/ViewVolumeBase",
        "ModelChannelBase/ViewChannelBase",     "ModelIntellisenseBase/ViewIntellisenseBase"};
    const QString support = "ModelTechSupportBase/ViewTechSupportBase";
    const QString emoji = "ModelEmojiBase/ViewEmojiBase";
    const QString teacherTile = "ModelMedia1VMv/ViewMedia1VMv";
    const struct
    {
        int role;
        int admin;
        // Marks the roles that get a tile of their own and the support pair. Roles 64 and 176 are
        // no teachers, yet they get the teacher's form of the video wall.
        bool student;
    } cases[] = {{1, 0, false}, {0, 0, true}, {240, 0, true}, {0, 1, true}, {64, 0, false}, {176, 0, false}};
    for (const auto& c : cases) {
        Room room(c.role, c.student ? kStudent : (c.role == 1 ? kTeacher : 30001), c.admin);
        room.Open();
        QStringList expectedCaption = caption;
        // The lists are compared with their order, so the support pair must come after the
        // intellisense pair and before the emoji pair.
        if (c.student) {
            expectedCaption << support;
        }
        expectedCaption << emoji << "ModelScreenSharingBase/ViewScreenSharingBase";
        EXPECT_EQ(RegisteredPairs(*room.AreaOf<RoomCaptionWidget1VMv>()), expectedCaption) << c.role;
        EXPECT_EQ(RegisteredPairs(*room.AreaOf<RoomIMWidget1VMv>()),
                  QStringList({"ModelChat1VMv/ViewChat1VMv", "ModelTranslateBase/ViewTranslateBase"}));
        QStringList media = {"ModelMaskBase/ViewMaskBase", teacherTile};
        // A student has the same media pair twice, one for each tile. Role 0 therefore expects
        // mask, media, media, video wall, big video; role 64 expects mask, media, the teacher's
        // video wall, big video.
        if (c.student) {
            media << teacherTile << "ModelVideoWall1VMv/ViewVideoWall1VMv";
        } else {
            media << "ModelVideoWallTeacher1VMv/ViewVideoWallTeacher1VMv";
        }
        media << "ModelBigVideo1VMv/ViewBigVideo1VMv";
        EXPECT_EQ(RegisteredPairs(*room.AreaOf<RoomMediaWidget1VMv>()), media) << c.role;
        // This area and the white board's are the same in every row, so their lists stand outside
        // the branches.
        EXPECT_EQ(RegisteredPairs(*room.AreaOf<RoomOtherWidget1VMv>()),
                  QStringList({"ModelMultiMember1VMv/ViewMultiMember1VMv", "ModelHandUp/ViewHandUp",
                               "ModelMicStudentMe1VMv/ViewMicStudentMe1VMv",
                               "ModelMuteAll1VMv/ViewMuteAll1VMv", "ModelStar1VMv/ViewStar1VMv"}));
        EXPECT_EQ(RegisteredPairs(*room.AreaOf<RoomWBWidget1VMv>()),
                  QStringList({"ModelWhiteBoardBase/ViewWhiteBoardBase"}));
    }
}

// The teacher's share button sits in the caption and shows once the
// server's settings allow it; a student gets none and follows a teacher's
// announcement with the teacher's tile over the board.
TEST(Room1VMvAreas, ScreenSharingByRole)
{
    auto current = QSharedPointer<TestCourse>::create();
    current->style = 16;
    // The course is set on the shared provider before either room is made, and taken away at the
    // end so that later tests do not meet its style.
    DataProvider::GetInstance()->SetCurrentCourse(current);
    {
        // The block ends the teacher's room before the student's is made, so the two never listen
        // at the same time.
        Room room(1, kTeacher);
        room.Open();
        auto* share = room.Model<ModelScreenSharingBase>();
        ASSERT_NE(share, nullptr);
        auto* button = room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_screen_sharing"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isHidden());
        // Teachers refused by the settings: still hidden.
        share->onScreenSharingMostNumbers("6", "1", "0", "0", "1");
        // Lets posted work run first, so that a button still hidden is a result and not just a
        // check made too early.
        QApplication::processEvents();
        EXPECT_TRUE(button->isHidden());
        // Settings only ever hide it; the teacher's entry shows it.
        share->onScreenSharingMostNumbers("6", "1", "1", "0", "1");
        QApplication::processEvents();
        // Only the third argument went from "0" to "1", and that alone does not bring the button
        // up.
        EXPECT_TRUE(button->isHidden());
        // An empty argument is enough: the call itself is what shows the button, once the settings
        // have allowed it.
        share->OnTeacherEnterRoom({});
        EXPECT_FALSE(button->isHidden());
        // At least the pill's 80, with room for its text.
        EXPECT_EQ(button->height(), 28);
        EXPECT_GE(button->width(), 80);
        EXPECT_TRUE(button->TextShowsWhole()) << button->text().toStdString();
    }
    {
        Room room(0, kStudent);
        room.Open();
        EXPECT_EQ(room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_screen_sharing")),
                  nullptr);
        auto* above = room.dialog->findChild<MediaWindow*>(QStringLiteral("above_mediawindow"));
        ASSERT_NE(above, nullptr);
        IMediaManager* tile = above->GetMediaManager();
        ASSERT_NE(tile, nullptr);
        // Builds a storage notice with a single item, as the given user would have written it, and
        // hands it to the caption area. The writer travels in ownerId, which is what tells a
        // teacher's announcement from a student's.
        const auto entry = [&](quint64 writer, const wchar_t* value) {
            ConsistentStorageNotify_S2C record;
            record.classId = int64_t(room.course.id);
            record.operate = 2;
            KeyValueEx item;
            item.key = L"teacher_screen_sharing_";
            item.value = value;
            item.ownerId = int64_t(writer);
            record.items.push_back(item);
            room.AreaOf<RoomCaptionWidget1VMv>()->OnConsistentStorageNotify(room::Read(record));
        };
        const wchar_t* start = LR"({"screen_sharing_status":1,"capture_width":1280,"capture_height":720})";
        // The text is the same as the teacher's below; only the owner differs, so the tile staying
        // as it is shows that the writer is checked.
        entry(kStudent, start);
        EXPECT_FALSE(tile->ToolBarControl().IsZoomedIn());
        entry(kTeacher, start);
        EXPECT_TRUE(tile->ToolBarControl().IsZoomedIn());
        // Status 0 ends the sharing, and the sizes may be left out of the record then.
        entry(kTeacher, LR"({"screen_sharing_status":0})");
        EXPECT_FALSE(tile->ToolBarControl().IsZoomedIn());
    }
    DataProvider::GetInstance()->SetCurrentCourse({});
}

TEST(Room1VMvAreas, TheChatPageIsThePrograms)
{
    // Declared before the room, so the folder is removed only after the room is gone.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString before = QDir::currentPath();
    // The working folder is moved before the room is made and set back once the address is read,
    // so an address built from the working folder would point into the temporary one and fail the
    // comparison.
    QDir::setCurrent(elsewhere.path());
    Room room(0, kStudent);
    room.Open();
    const QString page = room.View<ViewChat1VMv>()->PageAddress();
    QDir::setCurrent(before);
    // A file address in the program's folder, whatever the working folder.
    EXPECT_EQ(page, QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                        QStringLiteral("/html/chat-1vN-multi.html"))
                        .toString());
}

TEST(Room1VMvDialog, TheMiddleFrameByRoleAndWindowScale)
{
    // The column is the height of its tiles plus a 10 that does not grow with the scale. At 1.0 a
    // teacher has 210 + 10 = 220 and the others 2 * 210 + 10 = 430; at 1.5 the tile is 315 high,
    // which gives 325 and 640.
    const struct
    {
        double scale;
        int role;
        int column;
        int tileW;
        int tileH;
    } cases[] = {
        {1.0, 1, 220, 280, 210},   {1.0, 0, 430, 280, 210}, {1.0, 64, 430, 280, 210},
        {1.0, 176, 430, 280, 210}, {1.5, 1, 325, 420, 315}, {1.5, 0, 640, 420, 315},
    };
    for (const auto& c : cases) {
        // Set before the room and the dialog are made, because the sizes checked below are those
        // the dialog is built with.
        MainFrame::SetScale(c.scale);
        Room room(c.role, c.role == 1 ? kTeacher : kStudent);
        room.MakeDialog();
        RoomDialog1VMv& dialog = *room.dialog;
        EXPECT_EQ(dialog.MediaColumn()->height(), c.column) << c.scale << " " << c.role;
        auto* above = dialog.findChild<MediaWindow*>(QStringLiteral("above_mediawindow"));
        ASSERT_NE(above, nullptr);
        EXPECT_EQ(above->size(), QSize(c.tileW, c.tileH));
        // The second tile exists for the roles other than 1, which is where the larger column
        // comes from. The object name is spelled this way in the lookup and has to match exactly.
        auto* below = dialog.findChild<MediaWindow*>(QStringLiteral("blow_mediawindow"));
        EXPECT_EQ(below != nullptr, c.role != 1) << c.role;
        ASSERT_NE(dialog.findChild<QWidget*>(QStringLiteral("member_list_table")), nullptr);
        // The bar keeps its 56 pixels at scale 1.5 too.
        EXPECT_EQ(dialog.ControlBar()->height(), 56);
        EXPECT_EQ(dialog.ControlBar()->objectName(), QStringLiteral("room_control_area"));
        EXPECT_TRUE(dialog.GetRoomRightFrame()->isHidden());
    }
    MainFrame::SetScale(1.0);
}

TEST(Room1VMvControlBar, ControlsByRoleCourseAndStickerFlag)
{
    // The order here is the order Visible returns, so the expected lists of the rows must name
    // their controls in the same sequence.
    const QStringList all = {
        "ControlOptionHandup",      "button_commend_video_wall",       "button_all_user_off_wall",
        "ControlButtonMuteMicAll",  "ControlButtonMicrophone",         "button_open_chat_dialog",
        "button_open_chat_dialog1", "button_auto_add_video_beautiful", "button_not_auto_add_video_beautiful"};
    // The teacher's rows turn one thing at a time: the commend button needs style 9 together with
    // sub type 8, and is gone with sub type 6 or with style 16. The sticker flag picks one of two
    // buttons: false shows the one that switches it on, true the other.
    const struct
    {
        int role;
        int style;
        int subType;
        bool autoSticker;
        QStringList shown;
    } cases[] = {
        {1,
         9,
         8,
         false,
         {"button_commend_video_wall", "button_all_user_off_wall", "ControlButtonMuteMicAll",
          "button_open_chat_dialog", "button_auto_add_video_beautiful"}},
        {1,
         9,
         6,
         true,
         {"button_all_user_off_wall", "ControlButtonMuteMicAll", "button_open_chat_dialog",
          "button_not_auto_add_video_beautiful"}},
        {1,
         16,
         8,
         false,
         {"button_all_user_off_wall", "ControlButtonMuteMicAll", "button_open_chat_dialog",
          "button_auto_add_video_beautiful"}},
        {0, 9, 8, false, {"ControlOptionHandup", "ControlButtonMicrophone", "button_open_chat_dialog"}},
        {64, 16, 8, true, {"ControlOptionHandup", "ControlButtonMicrophone", "button_open_chat_dialog"}},
        {176, 16, 8, false, {"ControlOptionHandup", "ControlButtonMicrophone", "button_open_chat_dialog"}},
        {3, 16, 8, false, {"ControlOptionHandup", "ControlButtonMicrophone", "button_open_chat_dialog"}},
    };
    for (const auto& c : cases) {
        Room room(c.role, c.role == 1 ? kTeacher : kStudent, 0, c.style);
        // The sub type and the sticker flag are set before InitUI, which decides from them what to
        // make and show.
        room.course.SetSubCourseType(c.subType);
        room.context->SetAutoAddVideoBeautify(c.autoSticker);
        UserControlWidget1VMv bar(room.context.get(), nullptr);
        bar.InitUI();
        EXPECT_EQ(Visible(&bar, all), c.shown) << c.role << " " << c.style << " " << c.subType;
        // A control the role does not show was never worked out for a show.
        for (const QString& name : all) {
            const auto* control = bar.findChild<QWidget*>(name);
            if (control != nullptr && !c.shown.contains(name)) {
                // Qt sets this attribute when a widget is polished, which comes before its first
                // show at the latest. A hidden control that has it went through that work for
                // nothing.
                EXPECT_FALSE(control->testAttribute(Qt::WA_WState_Polished)) << name.toStdString() << c.role;
            }
        }
        // Nor made, but the hidden halves of the shown pairs and the
        // all-off-wall button the wall model of a non-student finds.
        for (const QString& name : all) {
            if (!c.shown.contains(name) && name != QLatin1String("button_open_chat_dialog1") &&
                !name.contains(QLatin1String("auto_add_video_beautiful")) &&
                name != QLatin1String("button_all_user_off_wall")) {
                EXPECT_EQ(bar.findChild<QWidget*>(name), nullptr) << name.toStdString() << c.role;
            }
        }
        if (c.role == 1) {
            auto* offWall = bar.findChild<ImageColorButton*>(QStringLiteral("button_all_user_off_wall"));
            ASSERT_NE(offWall, nullptr);
            // In a fresh room the button is shown but cannot be pressed.
            EXPECT_FALSE(offWall->isEnabled());
        }
        // The sticker buttons exist for the teacher only.
        EXPECT_EQ(bar.findChild<QWidget*>(QStringLiteral("button_auto_add_video_beautiful")) != nullptr,
                  c.role == 1);
        // The bar hands out its chat window without a click, and asking for it must not bring it
        // up.
        ASSERT_NE(bar.GetChatControlDialog(), nullptr);
        EXPECT_TRUE(bar.GetChatControlDialog()->isHidden());
    }
}

TEST(Room1VMvControlBar, BothChatButtonsOpenTheChatWindow)
{
    Room room(0, kStudent);
    UserControlWidget1VMv bar(room.context.get(), nullptr);
    bar.InitUI();
    bar.show();
    for (const char* name :
         {"button_open_chat_dialog", "button_open_chat_dialog1", "button_open_chat_dialog"}) {
        // Hidden before every click, so each round has to open the window anew. The first button
        // comes again at the end to show that it still works after the other was used.
        bar.GetChatControlDialog()->hide();
        bar.findChild<ImageColorButton*>(QString::fromLatin1(name))->click();
        EXPECT_TRUE(bar.GetChatControlDialog()->isVisible()) << name;
    }
    // Again while shown: still shown.
    bar.findChild<ImageColorButton*>(QStringLiteral("button_open_chat_dialog"))->click();
    EXPECT_TRUE(bar.GetChatControlDialog()->isVisible());
}

TEST(Room1VMvControlBar, ACourseThatTurnsCommendShowsTheCommendButtonFirstInTheRow)
{
    Room room(1, kTeacher, 0, 9);
    // With sub type 6 the commend button is not made at first. It has to be added to a bar already
    // on screen when the type turns to 8, and must not simply land at the end of the row.
    room.course.SetSubCourseType(6);
    UserControlWidget1VMv bar(room.context.get(), nullptr);
    bar.InitUI();
    bar.show();
    room.course.SetSubCourseType(8);
    bar.UpdateControlVisibility();
    // Showing a control only posts a request to lay out the row again. It is delivered by hand
    // here, since the positions read below would otherwise be the old ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* commend = bar.findChild<ImageColorButton*>(QStringLiteral("button_commend_video_wall"));
    auto* offWall = bar.findChild<ImageColorButton*>(QStringLiteral("button_all_user_off_wall"));
    ASSERT_NE(commend, nullptr);
    ASSERT_NE(offWall, nullptr);
    EXPECT_TRUE(commend->isVisible());
    // First in the row, before the all-off-wall button.
    EXPECT_EQ(commend->x(), 9);
    // The margin of 9, the commend button's 24 and the gap of 9 put the second button at 42.
    EXPECT_EQ(offWall->x(), 9 + 24 + 9);
}

TEST(Room1VMvChatWindow, TheTitleBarDragsUnlessMaximised)
{
    Room room(0, kStudent);
    ChatControlDialog dialog(room.context.get(), nullptr);
    // Without a window frame, the position of the dialog and that of its contents are the same, so
    // the distances below are exact.
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog.move(100, 100);
    dialog.show();
    const QPoint start = dialog.pos();
    // Row 31 is the first below the part that drags, and row 30 the last inside it; the two
    // presses pin down that border.
    Press(&dialog, QPoint(50, 31), QPoint(150, 131));
    EXPECT_FALSE(dialog.IsDragging());
    Press(&dialog, QPoint(50, 30), QPoint(150, 130));
    EXPECT_TRUE(dialog.IsDragging());
    // The global point moves by (20, 20) from the press, the local one only by (10, 10). The
    // dialog must follow the global one, since local points shift along with the window being
    // dragged.
    Move(&dialog, QPoint(60, 40), QPoint(170, 150));
    EXPECT_EQ(dialog.pos(), start + QPoint(20, 20));
    // The release lies further on than the last move, at (25, 30) from the press, and the window
    // must still go there before the drag ends.
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(60, 40), QPoint(175, 160), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &release);
    EXPECT_FALSE(dialog.IsDragging());
    EXPECT_EQ(dialog.pos(), start + QPoint(25, 30));

    dialog.showMaximized();
    // Row 10 is well inside the title bar, so only the maximised state can be what refuses the
    // drag.
    Press(&dialog, QPoint(50, 10), QPoint(150, 110));
    EXPECT_FALSE(dialog.IsDragging());
}

TEST(Room1VMvChatWindow, TheCloseButtonAndACloseEventBothKeepTheChat)
{
    Room room(0, kStudent);
    ChatControlDialog dialog(room.context.get(), nullptr);
    dialog.show();
    ChatFrame* chat = dialog.GetChatFrame();
    ASSERT_NE(chat, nullptr);
    dialog.CloseButton()->click();
    EXPECT_TRUE(dialog.isHidden());
    // The same pointer means that the frame was kept and not made again, so what it holds survives
    // the closing.
    EXPECT_EQ(dialog.GetChatFrame(), chat);

    dialog.show();
    // close() returns false when the close event is refused. The dialog hides all the same, so it
    // is never closed in Qt's sense and cannot be deleted by it.
    EXPECT_FALSE(dialog.close());
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isHidden());
    ASSERT_EQ(dialog.GetChatFrame(), chat);
    dialog.show();
    EXPECT_TRUE(chat->isVisible());
}

TEST(Room1VMvHandUp, TheAnimationRunsFramesOneToFifteen)
{
    HandupStudentWidget1VMv popup;
    EXPECT_EQ(popup.size(), QSize(36, 39));
    auto* label = popup.findChild<QLabel*>(QStringLiteral("LoadingLabelPic"));
    ASSERT_NE(label, nullptr);
    // The slot is called by hand and the popup is not shown yet, so no timer adds steps. Fifteen
    // calls end on frame 15, and the next one goes back to 1, not to 0.
    for (int tick = 1; tick <= 15; ++tick) {
        popup.SlotPlayPng();
    }
    EXPECT_EQ(popup.FrameIndex(), 15);
    popup.SlotPlayPng();
    EXPECT_EQ(popup.FrameIndex(), 1);

    popup.show();
    // The timer lives only between show and close; 0 stands for no timer, so a closed popup costs
    // no further ticks.
    EXPECT_NE(popup.TimerId(), 0);
    popup.close();
    EXPECT_EQ(popup.TimerId(), 0);
}

TEST(Room1VMvController, DestroyingDeletesLaterAndANullIsNothing)
{
    RoomController1VMv::DestroyController(nullptr);
    // A QPointer turns null when its object is destroyed, which lets the test watch the controller
    // past its deletion.
    QPointer<QObject> controller = RoomController1VMv::CreateController(3);
    ASSERT_FALSE(controller.isNull());
    EXPECT_EQ(static_cast<IRoomController*>(controller.data())->GetClassIndex(), 3);
    RoomController1VMv::DestroyController(static_cast<IRoomController*>(controller.data()));
    // Still there for the rest of the signal that asked for it.
    EXPECT_FALSE(controller.isNull());
    // Deferred deletions wait for the event loop, which does not run here, so they are asked for
    // by their type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(controller.isNull());
}

// Every class key a model of this room registers, in every role, has its
// writers' rule: a new handler without one fails here.
TEST(RoomRuleWalk, EveryRegisteredKeyHasARule)
{
    // The uid for role 64 carries the role in its top byte. The cast to quint64 comes before the
    // shift, since shifting a plain int by 56 is undefined.
    const struct
    {
        int role;
        quint64 uid;
    } rows[] = {{1, kTeacher}, {0, kStudent}, {64, (quint64(64) << 56) | 30001}, {3, 40001}, {240, 50001}};
    for (const auto& row : rows) {
        Room room(row.role, row.uid);
        room.Open();
        const RuleWalk walk = WalkClassRules(room.areas);
        // A walk that found no keys would also report none without a rule, so the count is checked
        // first.
        EXPECT_FALSE(walk.registered.isEmpty()) << row.role;
        EXPECT_TRUE(walk.withoutRule.isEmpty())
            << "role " << row.role << ": " << walk.withoutRule.join(QStringLiteral(", ")).toStdString();
    }
}

namespace {

// The room through its controller on the recording service, with its areas
// at hand.
class OpenedRoom final : public RoomController1VMv
{
public:
    OpenedRoom() : RoomController1VMv(0) {}
    WidgetDelegates areas;
    RoomDialogBase* Dialog() const { return GetRoomDialog(); }
    // Looks through the areas for the chat view and gives null as long as the pair is not made,
    // which the test uses to see when that happens. Areas of another kind fail the cast and are
    // passed over.
    ViewChat1VMv* ChatView() const
    {
        for (const auto& area : areas) {
            auto* own = dynamic_cast<RoomAreaDelegate*>(area.get());
            if (ViewChat1VMv* view = own != nullptr ? own->FindView<ViewChat1VMv>() : nullptr) {
                return view;
            }
        }
        return nullptr;
    }

protected:
    // Puts the recording service where a real one would go, so the window and the service manager
    // handed in are not used.
    RoomContext* CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget*,
                                   IServiceCourseMgr*) override
    {
        return new Context(course, user, new RecordingMediaRoomService());
    }
    // The base fills the list first; copied any earlier, areas would be empty.
    void CreateWidget(WidgetDelegates& delegates) override
    {
        RoomController1VMv::CreateWidget(delegates);
        areas = delegates;
    }
};

} // namespace

// The chat pair is made after the room's first picture with its areas (a
// line that comes before makes it at once); the chat window with its page
// is made when the user first opens it, takes the send right given before,
// and the page gets the line that came before when it has loaded.
TEST(Controller1VMv, TheChatComesAfterTheFirstPictureAndKeepsALineThatCameBefore)
{
    const struct
    {
        const char* name;
        bool lineFirst;
    } cases[] = {{"a quiet room", false}, {"a line before the chat", true}};
    for (const auto& c : cases) {
        Course course;
        course.ints[10003] = 0;
        course.int64s[30002] = kTeacher;
        TestUser user;
        user.uid = kStudent;
        OpenedRoom room;
        // Made before InitController, so that it is already watching when the dialog paints for
        // the first time.
        DialogFirstPaint picture(&room);
        const QString line = QStringLiteral("the line of %1").arg(QLatin1String(c.name));
        // Starts as true, the value that fails, so the check also catches a signal that never
        // came.
        bool chatAtAreas = true;
        bool madeOnTheLine = false;
        QObject::connect(&room, &RoomControllerBase::AreasReadySignal, [&]() {
            chatAtAreas = room.Dialog()->findChild<QWidget*>(QStringLiteral("room_chat_web")) != nullptr;
            // The line is sent from inside the signal, while the chat pair does not exist yet.
            // Looking for the view right after the emit shows that it is made within that call and
            // not at some later turn of the event loop.
            if (c.lineFirst) {
                emit BroadcastSignalManager::GetInstance()
                    ->signal_IServiceQZRoomTextCallback_OnRecvTextMessage(kTeacher, QStringLiteral("Teacher"),
                                                                          1, 1, line, QString(), false);
                madeOnTheLine = room.ChatView() != nullptr && room.ChatView()->IsInitialised();
            }
        });
        bool leftMade = false;
        bool paintedFirst = false;
        QObject::connect(&room, &RoomControllerBase::LeftPartsMadeSignal, [&]() {
            leftMade = true;
            // The state is copied at the moment of the signal; read after the wait, it could have
            // become true in the meantime and would say nothing of the order.
            paintedFirst = picture.painted;
        });
        // Both connections stand before this call, since a signal sent during it would otherwise
        // be missed.
        ASSERT_TRUE(room.InitController(&course, &user, nullptr, nullptr)) << c.name;
        ASSERT_TRUE(testsupport::WaitFor([&]() { return leftMade; }, 10000)) << c.name;
        EXPECT_FALSE(chatAtAreas) << c.name;
        EXPECT_TRUE(paintedFirst) << c.name;
        EXPECT_EQ(madeOnTheLine, c.lineFirst) << c.name;

        ViewChat1VMv* view = room.ChatView();
        ASSERT_NE(view, nullptr) << c.name;
        EXPECT_TRUE(view->IsInitialised()) << c.name;
        // The view is ready at this point, but neither the page nor its window exists: those wait
        // for the click.
        EXPECT_EQ(room.Dialog()->findChild<QWidget*>(QStringLiteral("room_chat_web")), nullptr) << c.name;
        EXPECT_EQ(room.Dialog()->findChild<ChatControlDialog*>(), nullptr) << c.name;
        // Sending forbidden before the first open.
        view->SetChatEnable(false);
        auto* open = room.Dialog()->findChild<ImageColorButton*>(QStringLiteral("button_open_chat_dialog"));
        ASSERT_NE(open, nullptr) << c.name;
        open->click();
        auto* chat = room.Dialog()->findChild<ChatControlDialog*>();
        ASSERT_NE(chat, nullptr) << c.name;
        EXPECT_TRUE(chat->isVisible()) << c.name;
        auto* page = qobject_cast<QZCefQt*>(chat->findChild<QWidget*>(QStringLiteral("room_chat_web")));
        ASSERT_NE(page, nullptr) << c.name;
        auto* send = chat->findChild<QWidget*>(QStringLiteral("button_send_chat"));
        ASSERT_NE(send, nullptr) << c.name;
        // The window was made after sending had been forbidden, so the view must have kept the
        // state and passed it on. Allowing it again then has to reach the window that is already
        // there.
        EXPECT_FALSE(send->isEnabled()) << c.name;
        view->SetChatEnable(true);
        EXPECT_TRUE(send->isEnabled()) << c.name;
        // Each held call carries its record as base64.
        int heldLines = 0;
        // Matches a whole script call and captures the text between the last pair of quotes, which
        // is the encoded record.
        static const QRegularExpression call(QStringLiteral("^comm_chat_set\\(\"data\", \"([^\"]*)\"\\)$"));
        for (const QString& script : view->HeldScripts()) {
            const QRegularExpressionMatch match = call.match(script);
            // The line cannot be searched for in the script itself because of the encoding, so
            // each record is decoded first. The condition counts as 0 or 1, so the sum is the
            // number of held calls with this line: exactly one if it came early, so it is neither
            // lost nor doubled.
            heldLines +=
                match.hasMatch() &&
                QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1())).contains(line);
        }
        EXPECT_EQ(heldLines, c.lineFirst ? 1 : 0) << c.name;
        // The load is reported by hand with the page's own address. After it the view must count
        // the page as loaded and hold nothing back.
        emit page->OnLoadEnd(view->PageAddress(), true, 200);
        EXPECT_TRUE(view->IsPageLoaded()) << c.name;
        EXPECT_TRUE(view->HeldScripts().isEmpty()) << c.name;
    }
}
