// The one-to-N room's controller, context, areas, dialog and teacher tile
// on a recording room service: privileges by role, the catalogues, the
// pairs each area registers by role and style, the middle frame's layout
// and what a tile does after an engine switch.
#include "Media1VN.h"
#include "Room1VNFixture.h"
#include "ScreenSharing1VN.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "helpers/AreaPairs.h"
#include "helpers/LogLines.h"
#include "helpers/RuleWalk.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassStorageRecords.h"
#include "one_to_n/RoomController1VN.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomFrames.h"
#include "widgets/ImageColorButton.h"
#include "widgets/RoomSheet.h"

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QPointer>
#include <QStyle>
#include <QTest>
#include <QTranslator>
#include <algorithm>
#include <gtest/gtest.h>

using namespace room1vntest;

TEST(Context1VN, PrivilegesByRole)
{
    // The two flags are independent: a student has no teacher rights but may use the microphone,
    // while an assistant has neither.
    struct Case
    {
        int role;
        bool teacher;
        bool microphone;
    };
    const Case cases[] = {
        {1, true, true},     {4, true, true},    {6, true, true},    {7, true, true},     {126, true, true},
        {0, false, true},    {5, false, true},   {125, false, true}, {240, false, true}, // students
        {176, false, false},                                                             // assistant
        {3, false, false},   {64, false, false}, {65, false, false}, {192, false, false}, {224, false, false},
        {-1, false, false},  {2, false, true},
    };
    for (const Case& c : cases) {
        // The user id is the same in every row, so a difference in the results can come from the
        // role alone.
        Room room(c.role, 5);
        Context& context = *room.context;
        EXPECT_EQ(context.IsCanBlockChat(), c.teacher) << c.role;
        EXPECT_EQ(context.IsCanKick(), c.teacher) << c.role;
        EXPECT_EQ(context.IsCanFilterMsg(), c.teacher) << c.role;
        EXPECT_EQ(context.IsCanOpVideo(), c.teacher) << c.role;
        EXPECT_EQ(context.IsCanVideoBeautify(), c.teacher) << c.role;
        // The snapshot right is the exact opposite of the teacher rights: every role in the table
        // that is not a teacher has it, even the unknown role -1.
        EXPECT_EQ(context.IsCanSnapShot(), !c.teacher) << c.role;
        EXPECT_TRUE(context.IsCanSendPicture()) << c.role;
        EXPECT_EQ(context.IsCanOpMicrophone(), c.microphone) << c.role;
    }
}

TEST(Controller1VN, DestroyingNothingIsHarmlessAndAControllerGoesLater)
{
    RoomController1VN::DestroyController(nullptr);
    // QPointer turns null when the object is deleted, which is how the test can tell a controller
    // that is still alive from one that is gone.
    QPointer<IRoomController> controller = RoomController1VN::CreateController(9);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetClassIndex(), 9);
    // The controller has its catalogue loaded (the language's, or English).
    EXPECT_NE(static_cast<RoomController1VN*>(controller.data())->Catalogue(QStringLiteral("lang1VN")),
              nullptr);
    // Inside its own signal the controller must survive the call.
    RoomController1VN::DestroyController(controller);
    // The call has to defer the deletion. Were the controller deleted at once, a caller inside one
    // of its signals would return into a destroyed object.
    EXPECT_TRUE(controller);
    EXPECT_TRUE(WaitUntil([&]() { return controller.isNull(); }));
}

// Loaded the way the framework loads it: that exact file, no fallback.
TEST(Controller1VN, CataloguesForEveryCodeAndNoneForOthers)
{
    const struct
    {
        const char* code;
        const char* onMic;
        const char* handsUp;
    } cases[] = {
        {"En", "Student video", "Hands Up"},
        {"Cn", "上墙", "举手中"},
        {"ja", "Student video", "Hands Up"}, // English until translated
    };
    for (const auto& c : cases) {
        QTranslator translator;
        // CataloguePath is used as it stands, so a missing or misnamed file shows up here as a
        // failed load and is not hidden by another language's texts.
        ASSERT_TRUE(translator.load(
            RoomControllerBase::CataloguePath(QStringLiteral("lang1VN"), QString::fromLatin1(c.code)),
            QString(), QString(), QString()))
            << c.code;
        // The context is the widget's class name and the key starts with "#". Both must match the
        // catalogue, or the translator returns an empty result.
        EXPECT_EQ(translator.translate("HandupTeacherWidget", "#ON_MIC"), QString::fromUtf8(c.onMic))
            << c.code;
        EXPECT_EQ(translator.translate("HandupStudentWidget", "#TIMER_ONHANDUP_TEXT"),
                  QString::fromUtf8(c.handsUp))
            << c.code;
        EXPECT_EQ(translator.translate("TeacherHandUpListWidget", "#HANDUP_TITLE").isEmpty(), false)
            << c.code;
    }
    // The fifteen codes that must have a file of their own. The loop checks that each one loads,
    // not its texts, so an untranslated copy such as the Japanese one passes.
    for (const char* code : {"Cn", "En", "zh-HK", "zh-TW", "ms", "th", "ar-SA", "ja", "tr", "vi", "ko", "es",
                             "pl", "pt-BR", "id"}) {
        QTranslator translator;
        EXPECT_TRUE(translator.load(
            RoomControllerBase::CataloguePath(QStringLiteral("lang1VN"), QString::fromLatin1(code)),
            QString(), QString(), QString()))
            << code;
    }
    QTranslator none;
    // CataloguePath does no fallback for an unknown code: the path it gives for "fr" simply does
    // not load. The switch to English belongs to the controller, which the next test covers.
    EXPECT_FALSE(none.load(RoomControllerBase::CataloguePath(QStringLiteral("lang1VN"), QStringLiteral("fr")),
                           QString(), QString(), QString()));
    // A translator with nothing loaded returns a null string, not the key.
    // QCoreApplication::translate is what falls back to the key.
    EXPECT_EQ(none.translate("HandupTeacherWidget", "#ON_MIC"), QString());
}

// A language the rooms have no catalogue for shows English, never the
// texts' keys: the framework's texts and the room kind's alike.
TEST(Controller1VN, ALanguageWithoutCatalogueShowsEnglish)
{
    // Kept so the setting can be put back at the end; the language is stored in the common
    // configuration and would otherwise carry over into later tests.
    const QString before = ConfigManager::GetInstance()->GetLang();
    const auto setLanguage = [](const QString& code) {
        IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), code);
        *ConfigManager::GetInstance() = ConfigManager();
    };
    // Must come before the controller is created, since the catalogues are loaded with it.
    setLanguage(QStringLiteral("fr"));
    QPointer<IRoomController> controller = RoomController1VN::CreateController(7);
    ASSERT_TRUE(controller);
    // Asked through the application and not through a translator object, so this also proves that
    // the controller installed its catalogues.
    EXPECT_EQ(QCoreApplication::translate("HandupTeacherWidget", "#ON_MIC"), QStringLiteral("Student video"));
    EXPECT_EQ(QCoreApplication::translate("CommonWebWidget", "#button_book_a_lesson_goback_tip"),
              QStringLiteral("Back"));
    RoomController1VN::DestroyController(controller);
    // Delivers the pending deletion without running an event loop. The null receiver means the
    // events of every object, so the controller is gone before the language is set back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(controller);
    setLanguage(before);
}

// The pairs are compared in order, not as a set, so registering the same pairs in another sequence
// fails. A pair is written as the model's class name, a slash and the view's.
TEST(Areas1VN, PairsByRoleAndStyle)
{
    const QString timer = QStringLiteral("ModelTimerBase/ViewTimerBase");
    const QString caption = QStringLiteral("ModelCaptionBase/ViewCaptionBase");
    const QString clicker = QStringLiteral("ModelClickerBase/ViewClickerBase");
    const QString tool = QStringLiteral("ModelToolBase/ViewToolBase");
    const QString share = QStringLiteral("ModelScreenSharing1VN/ViewScreenSharing1VN");
    const QString volume = QStringLiteral("ModelVolumeBase/ViewVolumeBase");
    const QString channel = QStringLiteral("ModelChannelBase/ViewChannelBase");
    const QString teacherChat = QStringLiteral("ModelChatTeacher1VN/ViewChatTeacher1VN");
    const QString studentChat = QStringLiteral("ModelChatStudent1VN/ViewChatStudent1VN");
    const QString translate = QStringLiteral("ModelTranslateBase/ViewTranslateBase");
    const QString mask = QStringLiteral("ModelMaskBase/ViewMaskBase");
    const QString tile = QStringLiteral("ModelMedia1VN/ViewMedia1VN");
    const QString board = QStringLiteral("ModelWhiteBoardBase/ViewWhiteBoardBase");
    const QString wall = QStringLiteral("ModelVideoWall1VN/ViewVideoWall1VN");
    const QString big = QStringLiteral("ModelBigVideo1VN/ViewBigVideo1VN");
    const QString star = QStringLiteral("ModelStar1VN/ViewStar1VN");
    const QString teacherWall = QStringLiteral("ModelVideoWallTeacher1VN/ViewVideoWallTeacher1VN");
    const struct
    {
        // Style 1 expects two tile and big-video pairs where styles 14 and 26 expect one, and the
        // star pair appears in the style 26 row alone. The wall differs by role: the student rows
        // have the plain one, the others the teachers'.
        int role;
        int style;
        QStringList caption;
        QStringList chat;
        QStringList media;
    } cases[] = {
        {1,
         1,
         {timer, caption, clicker, tool, share, volume, channel},
         {teacherChat, translate},
         {mask, tile, big, tile, big, teacherWall}},
        {1,
         14,
         {timer, caption, clicker, tool, share, volume, channel},
         {teacherChat, translate},
         {mask, tile, big, teacherWall}},
        {0,
         26,
         {timer, caption, star, clicker, tool, share, volume, channel},
         {studentChat, translate},
         {mask, tile, big, wall}},
        {0,
         14,
         {timer, caption, clicker, tool, share, volume, channel},
         {studentChat, translate},
         {mask, tile, big, wall}},
        {176,
         1,
         {timer, caption, clicker, tool, share, volume, channel},
         {studentChat, translate},
         {mask, tile, big, tile, big, teacherWall}},
        // A guest: no clicker, the teachers' wall.
        {64,
         14,
         {timer, caption, tool, share, volume, channel},
         {studentChat, translate},
         {mask, tile, big, teacherWall}},
    };
    for (const auto& c : cases) {
        Room room(c.role, 5, c.style);
        room.MakeDialog();
        room.InitAreas();
        // Joins a list into one line, so a mismatch prints two readable strings that can be
        // compared word by word.
        const auto text = [](const QStringList& pairs) { return pairs.join(QLatin1Char(' ')).toStdString(); };
        EXPECT_EQ(text(RegisteredPairs(*room.Area(0))), text(c.caption)) << c.role << "/" << c.style;
        EXPECT_EQ(text(RegisteredPairs(*room.Area(1))), text(c.chat)) << c.role << "/" << c.style;
        EXPECT_EQ(text(RegisteredPairs(*room.Area(2))), text(c.media)) << c.role << "/" << c.style;
        // The hand-up and board areas register the same single pair for every role and style in
        // the table, so they have no column there.
        EXPECT_EQ(RegisteredPairs(*room.Area(3)), QStringList{"ModelHandUpBase/ViewHandUpBase"});
        EXPECT_EQ(RegisteredPairs(*room.Area(4)), QStringList{board});
    }
    // The lecture style has a chat kind of its own; the other two styles checked here share "1vN".
    EXPECT_EQ(RoomIMWidget1VN::ChatKind(COURSE_STYLE_LECTURE), QStringLiteral("1vMLC"));
    EXPECT_EQ(RoomIMWidget1VN::ChatKind(COURSE_STYLE_1VMLC), QStringLiteral("1vN"));
    EXPECT_EQ(RoomIMWidget1VN::ChatKind(COURSE_STYLE_OPEN), QStringLiteral("1vN"));
}

namespace {

// The stored entry the class storage delivers to an area.
ConsistentStorageNotify_S2C SharingEntry(quint64 classId, quint64 writer, const wchar_t* value)
{
    ConsistentStorageNotify_S2C record;
    record.classId = int64_t(classId);
    record.operate = 2;
    KeyValueEx item;
    item.key = L"teacher_screen_sharing_";
    item.value = value;
    // The owner is the member who wrote the entry. The student's side goes by it when it decides
    // whether to follow the announcement.
    item.ownerId = int64_t(writer);
    record.items.push_back(item);
    return record;
}

} // namespace

// The teacher's share button sits in the caption and shows once the
// server's settings allow sharing in this class; a student gets none and
// follows a teacher's announcement with the teacher's tile over the board.
TEST(Areas1VN, ScreenSharingByRole)
{
    // The share button depends on the current course, so one has to be set before either room is
    // built. It is global state and is cleared at the end of the test.
    auto current = QSharedPointer<TestCourse>::create();
    current->style = 1;
    DataProvider::GetInstance()->SetCurrentCourse(current);
    {
        Room room(1, kTeacher);
        room.MakeDialog();
        room.InitAreas();
        auto* share = room.Area(0)->FindModel<ModelScreenSharing1VN>();
        ASSERT_NE(share, nullptr);
        auto* button = room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_screen_sharing"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isHidden());
        // The room clears an earlier share as it opens: that waits for the
        // class entry (a refused one keeps it waiting); later ones do not.
        EXPECT_TRUE(share->HasHeldAnnouncement());
        ClassEnter_S2C refused;
        // A result other than zero is a refused entry. The default record used further down counts
        // as a successful one.
        refused.result = 1;
        share->OnEnterClass(&refused);
        // Lets whatever the entry queued run first, so that the flag is read after the handling
        // and not before it.
        QApplication::processEvents();
        EXPECT_TRUE(share->HasHeldAnnouncement());
        ClassEnter_S2C entered;
        share->OnEnterClass(&entered);
        QApplication::processEvents();
        EXPECT_FALSE(share->HasHeldAnnouncement());
        // After the entry a stop goes out directly, so nothing is held any more.
        share->SendStopScreenSharing();
        EXPECT_FALSE(share->HasHeldAnnouncement());
        // The one-to-N class follows the open-class switch of the settings,
        // which only ever hide the button; the teacher's entry shows it.
        share->onScreenSharingMostNumbers("6", "1", "1", "0", "1");
        QApplication::processEvents();
        EXPECT_TRUE(button->isHidden());
        share->OnTeacherEnterRoom({});
        EXPECT_FALSE(button->isHidden());
        share->onScreenSharingMostNumbers("6", "1", "1", "0", "0");
        QApplication::processEvents();
        EXPECT_TRUE(button->isHidden());
    }
    {
        Room room(0, kStudent);
        room.MakeDialog();
        room.InitAreas();
        EXPECT_EQ(room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_screen_sharing")),
                  nullptr);
        // This is the teacher's tile above the chat. Its zoomed state tells whether the student's
        // screen shows the share over the board.
        auto* above = room.dialog->findChild<MediaWindow*>(QStringLiteral("above_mediawindow"));
        ASSERT_NE(above, nullptr);
        IMediaManager* tile = above->GetMediaManager();
        ASSERT_NE(tile, nullptr);
        // The value is wide-character JSON: status 1 starts a share and comes with the captured
        // size, status 0 ends it and needs no size.
        const wchar_t* start = LR"({"screen_sharing_status":1,"capture_width":960,"capture_height":720})";
        // The same key and value as the teacher's entry below, differing in the writer alone. A
        // member who is not the teacher must not be able to move the tile on other screens.
        auto fromStudent = SharingEntry(room.course.id, 20001, start);
        room.Area(0)->OnConsistentStorageNotify(room::Read(fromStudent));
        EXPECT_FALSE(tile->ToolBarControl().IsZoomedIn());
        auto fromTeacher = SharingEntry(room.course.id, kTeacher, start);
        room.Area(0)->OnConsistentStorageNotify(room::Read(fromTeacher));
        // Proves that the entry's form was right, so the ignored one above was refused for its
        // writer and not for its content.
        EXPECT_TRUE(tile->ToolBarControl().IsZoomedIn());
        auto stop = SharingEntry(room.course.id, kTeacher, LR"({"screen_sharing_status":0})");
        room.Area(0)->OnConsistentStorageNotify(room::Read(stop));
        EXPECT_FALSE(tile->ToolBarControl().IsZoomedIn());
    }
    DataProvider::GetInstance()->SetCurrentCourse({});
}

namespace {

// The middle frame's widgets, top to bottom, by object name or class.
QStringList MiddleFrame(RoomDialog1VN& dialog)
{
    QStringList names;
    // A middle frame of another type gives an empty list, which then fails the comparison in the
    // test instead of crashing here.
    auto* frame = qobject_cast<RoomFrameBase*>(dialog.GetRoomMiddleFrame());
    if (!frame) {
        return names;
    }
    QBoxLayout* layout = frame->GetLayout();
    // Walks the layout and not the child list, because the layout's order is the order on the
    // screen. Hidden widgets are listed too.
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* widget = layout->itemAt(i)->widget()) {
            // The chat is recognised by its class, so the result does not depend on its object
            // name. An unnamed widget would show up as an empty string.
            names << (qobject_cast<ChatFrame*>(widget) ? QStringLiteral("chat") : widget->objectName());
        } else if (layout->itemAt(i)->spacerItem()) {
            names << QStringLiteral("spacer");
        }
    }
    return names;
}

} // namespace

TEST(Dialog1VN, MiddleFrameByRoleAndHiddenRightFrame)
{
    // A spacing of -1 means that the spacing is not checked for that role. The teacher's column
    // has the hand-up container and a spacer below the tile; the other two roles start with the
    // tile alone.
    const struct
    {
        int role;
        QStringList middle;
        int spacing;
    } cases[] = {
        {1, {"above_mediawindow", "room_mid_widget_container_handup_onmic", "spacer"}, -1},
        {0, {"above_mediawindow"}, 10},
        {176, {"above_mediawindow"}, 10},
    };
    for (const auto& c : cases) {
        Room room(c.role, 5);
        room.MakeDialog();
        RoomDialog1VN& dialog = *room.dialog;
        EXPECT_EQ(dialog.objectName(), QStringLiteral("RoomDialog1VN"));
        // Checked before the areas are initialised, when the dialog has made its own widgets but
        // nothing has asked for the chat yet.
        EXPECT_EQ(MiddleFrame(dialog), c.middle) << c.role;
        // The chat comes at the bottom when the chat pair asks for it, once.
        room.InitAreas();
        // The chat is appended behind whatever is there, so in the teacher's column it comes after
        // the spacer.
        EXPECT_EQ(MiddleFrame(dialog), c.middle + QStringList{"chat"}) << c.role;
        // The dialog must hand out the frame already in the column. If it made a second one, the
        // two pointers would differ.
        EXPECT_EQ(dialog.GetChatFrame(), dialog.findChild<ChatFrame*>());
        auto* frame = qobject_cast<RoomFrameBase*>(dialog.GetRoomMiddleFrame());
        ASSERT_NE(frame, nullptr);
        if (c.spacing >= 0) {
            EXPECT_EQ(frame->GetLayout()->spacing(), c.spacing) << c.role;
        }
        auto* tile = dialog.findChild<MediaWindow*>(QStringLiteral("above_mediawindow"));
        ASSERT_NE(tile, nullptr);
        const int width = frame->minimumWidth();
        // The tile is 4:3 with the division done first, so the height is a multiple of 3: a width
        // of 280 gives 210, and 282 also gives 70 * 3 = 210, not 211.
        EXPECT_EQ(tile->size(), QSize(width, width / 4 * 3)) << c.role;
        EXPECT_TRUE(dialog.GetRoomRightFrame()->isHidden()) << c.role;
        EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("frame_whiteboard")), nullptr) << c.role;
    }
}

// The chat comes after the room's first picture: it takes the rest of the
// column, and what stands above it stays where the first picture had it.
TEST(Dialog1VN, TheChatComingAfterThePictureMovesNothingAboveIt)
{
    // The areas are left out on purpose in this test: initialising them would bring the chat in
    // before the first picture is measured.
    for (const int role : {1, 0}) {
        Room room(role, 5);
        room.MakeDialog();
        RoomDialog1VN& dialog = *room.dialog;
        dialog.resize(1000, 700);
        dialog.show();
        // Delivers the waiting layout requests directly, so the geometries read next are final
        // without running the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto* frame = qobject_cast<RoomFrameBase*>(dialog.GetRoomMiddleFrame());
        ASSERT_NE(frame, nullptr);
        QList<QRect> before;
        int bottom = 0;
        // Direct children are enough: widgets deeper down move with their parents and would only
        // repeat the result. Hidden ones are skipped because their geometry is not part of the
        // picture.
        for (QWidget* widget : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (widget->isVisible()) {
                before << widget->geometry();
                // Keeps the lowest pixel row taken so far, which the chat must start below.
                bottom = std::max(bottom, widget->geometry().bottom());
            }
        }
        ASSERT_FALSE(before.isEmpty());
        EXPECT_EQ(before.first().top(), 0) << role;

        // The first call for the frame makes it and puts it in the column, which is the change
        // this test measures.
        ChatFrame* chat = dialog.GetChatFrame();
        ASSERT_NE(chat, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QList<QRect> after;
        for (QWidget* widget : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The chat itself is left out, so both lists hold the same widgets in the same child
            // order and can be compared as a whole.
            if (widget->isVisible() && widget != chat) {
                after << widget->geometry();
            }
        }
        EXPECT_EQ(after, before) << role;
        EXPECT_GT(chat->geometry().top(), bottom) << role;
        // QRect::bottom is the last row inside the rectangle, top + height - 1, so a frame 700
        // high ends at 699. Equality means the chat reaches the column's end.
        EXPECT_EQ(chat->geometry().bottom(), frame->height() - 1) << role;
    }
}

// The room's window carries no style sheet: none of its widgets is under
// Qt's style-sheet style unless a sheet of its own (or of a widget it sits
// in) puts it there, and the room looks as it did when the window carried
// its font rule.
TEST(Dialog1VN, TheWindowCarriesNoSheetAndLooksAsUnderItsOldOne)
{
    for (const int role : {1, 0}) {
        // Index 0 is the window without a sheet and index 1 the same room with it; the two are
        // compared after both passes.
        QImage pictures[2];
        for (const bool oldSheet : {false, true}) {
            Room room(role, role == 1 ? kTeacher : kStudent);
            room.MakeDialog();
            RoomDialog1VN& dialog = *room.dialog;
            // The sheet is set before the areas are initialised, so widgets made by the pairs are
            // created under it as they would be in a window that carries it from the start.
            if (oldSheet) {
                dialog.setStyleSheet(RoomDialogSheet());
            }
            room.InitAreas();
            dialog.resize(1000, 700);
            dialog.show();
            // A window not yet exposed may still lack its final layout, and the two grabs would
            // then differ for reasons that have nothing to do with the sheet.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            pictures[oldSheet ? 1 : 0] = dialog.grab().toImage();
            // The second pass is needed for its picture alone. With a sheet on the window every
            // widget below it is sheeted, so the check that follows would say nothing.
            if (oldSheet) {
                continue;
            }
            EXPECT_TRUE(dialog.styleSheet().isEmpty());
            QList<QWidget*> widgets = dialog.findChildren<QWidget*>();
            // findChildren does not return the object it is called on, so the window is added by
            // hand.
            widgets.prepend(&dialog);
            for (QWidget* widget : widgets) {
                bool sheeted = false;
                // A sheet applies to its widget and to everything inside it, so the search goes up
                // through the parents and stops at the first sheet found.
                for (QWidget* up = widget; up != nullptr && !sheeted; up = up->parentWidget()) {
                    sheeted = !up->styleSheet().isEmpty();
                }
                // Works both ways: it catches a widget under the sheet style without a reason, and
                // one whose own or inherited sheet was not applied.
                EXPECT_EQ(widget->style()->inherits("QStyleSheetStyle"), sheeted)
                    << role << " " << widget->metaObject()->className() << " "
                    << widget->objectName().toStdString();
            }
        }
        // An exact comparison, pixel by pixel, so a font that differs by a single step in one
        // label is enough to fail.
        EXPECT_EQ(pictures[0], pictures[1]) << role;
    }
}

TEST(Dialog1VN, KeepsOtherMembersLinesOnly)
{
    Room room(0, 5);
    room.MakeDialog();
    // With false as the first argument nothing is kept, so the property below holds just the line
    // from the second call.
    room.dialog->OnRecOtherChatMsg(false, QString());
    room.dialog->OnRecOtherChatMsg(true, QStringLiteral("Tea:hello"));
    EXPECT_EQ(room.dialog->property("otherChatLines").toStringList(), QStringList{"Tea:hello"});
}

namespace {

// Keeps the video requests in call order and cuts each at its first comma. "SubscribeVideo(5,77)"
// becomes "SubscribeVideo(5", which is why the expected student entry has no closing bracket,
// while "StartVideo(1)" has no comma and stays whole.
QStringList VideoCalls(const QStringList& calls)
{
    QStringList video;
    for (const QString& call : calls) {
        if (call.startsWith(QLatin1String("StartVideo")) ||
            call.startsWith(QLatin1String("SubscribeVideo")) ||
            call.startsWith(QLatin1String("PublishVideo"))) {
            // Without the window handle, which is the tile's own.
            video << call.section(QLatin1Char(','), 0, 0);
        }
    }
    return video;
}

} // namespace

// After a successful switch the teacher publishes the own camera; a
// student subscribes to the teacher's tile; a failed switch does nothing;
// the shared-window tile has no window in this dialog and says so each
// time.
TEST(Media1VN, ClassStartByRoleAndSwitchResult)
{
    const struct
    {
        int role;
        quint64 uid;
        unsigned long error;
        // The expected calls of one switch. Nothing else that VideoCalls lets through may turn up,
        // so a PublishVideo call would fail the row as well.
        QStringList video;
    } cases[] = {
        {1, kTeacher, 0, {"StartVideo(1)"}},
        {0, kStudent, 0, {QStringLiteral("SubscribeVideo(%1").arg(kTeacher)}},
        {1, kTeacher, 7, {}},
        {0, kStudent, 7, {}},
    };
    for (const auto& c : cases) {
        Room room(c.role, c.uid);
        room.MakeDialog();
        room.InitAreas();
        auto* tile = room.Area(2)->FindModel<ModelMedia1VN>();
        ASSERT_NE(tile, nullptr);
        // The media area can hold more than one tile; this makes sure that the model found is the
        // teacher's.
        EXPECT_EQ(tile->GetVideoUserUID(), kTeacher);
        // Drops what building the room recorded, so the list holds the effect of the switches
        // alone.
        room.service->calls.clear();
        // Every successful switch repeats the calls.
        for (int i = 0; i < 2; ++i) {
            tile->OnAVSDKSwitched(SDK_SWITCH_IN_CLASS, SDK_STRELL8, c.error);
        }
        // Two switches must give the same calls twice in a row. For a failed switch twice nothing
        // is still an empty list.
        QStringList twice = c.video;
        twice += c.video;
        EXPECT_EQ(VideoCalls(room.service->calls), twice) << c.role << " " << c.error;
    }
}

TEST(Media1VN, ATileWithoutItsWindowWarnsAtEachClassStart)
{
    Room room(0, kStudent);
    room.MakeDialog();
    room.InitAreas();
    // Made by hand for a window name this dialog does not have, so the model's lookup finds
    // nothing.
    ModelMedia1VN shared(room.context.get(), SHARED_WINDOW_UID, QStringLiteral("middle_mediawindow"));
    shared.InitModel();
    // The missing window is not an error at this point: the model stays usable and has a null
    // manager, which the later calls must check for.
    EXPECT_EQ(shared.GetMediaManager(), nullptr);
    LogLines log;
    shared.OnAVSDKSwitched(SDK_SWITCH_IN_CLASS, SDK_STRELL8, 0);
    shared.OnAVSDKSwitched(SDK_SWITCH_IN_CLASS, SDK_STRELL8, 0);
    shared.OnAVSDKSwitched(SDK_SWITCH_IN_CLASS, SDK_STRELL8, 3);
    // Three switches but two warnings: the one with error 3 returns before the manager is looked
    // at.
    EXPECT_EQ(log.Count(QStringLiteral("warning : media manager is nullptr.")), 2);
}

// Every class key a model of this room registers, in every role, has its
// writers' rule: a new handler without one fails here.
TEST(RoomRuleWalk, EveryRegisteredKeyHasARule)
{
    const struct
    {
        int role;
        quint64 uid;
    } rows[] = {{1, kTeacher}, {0, kStudent}, {64, (quint64(64) << 56) | 30001}, {3, 40001}, {240, 50001}};
    // The guest's id in these rows carries the role 64 in its top byte. The cast to quint64 comes
    // before the shift because shifting a 32 bit int by 56 is undefined.
    for (const auto& row : rows) {
        Room room(row.role, row.uid);
        room.MakeDialog();
        room.InitAreas();
        const RuleWalk walk = WalkClassRules(room.areas);
        // Without this a walk that found no keys would pass the next check for a wrong reason.
        EXPECT_FALSE(walk.registered.isEmpty()) << row.role;
        // The message lists the keys that lack a rule, so a failure names what has to be added.
        EXPECT_TRUE(walk.withoutRule.isEmpty())
            << "role " << row.role << ": " << walk.withoutRule.join(QStringLiteral(", ")).toStdString();
    }
}
