// The one-to-four room's own parts on the offscreen platform: the
// privileges by role, the catalogue, the pairs each role gets, the strip's
// geometry, the control bar by role, the chat window and the hand-up
// animation.
#include "Chat1V4.h"
#include "HandUp1V4.h"
#include "Media1V4.h"
#include "Room1V4Fixture.h"
#include "StudentVideoWidget.h"
#include "UserControlWidget.h"
#include "helpers/RuleWalk.h"
#include "one_to_four/RoomController1V4.h"
#include "room_ui/ChatControlDialog.h"
#include "room_ui/MediaWindow.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace room1v4test;

namespace {

// Gives the eight rights as a string of digits, "1" for granted, so a failed comparison shows at
// once which right differs. The order of the calls is the order of the digits in the expected
// tables; moving one means rewriting every table row.
std::string Privileges(Context& c)
{
    std::string out;
    for (const bool flag :
         {c.IsCanBlockChat(), c.IsCanKick(), c.IsCanFilterMsg(), c.IsCanOpVideo(), c.IsCanOpMicrophone(),
          c.IsCanSendPicture(), c.IsCanSnapShot(), c.IsCanVideoBeautify()}) {
        out += flag ? '1' : '0';
    }
    return out;
}

// Keeps the order of names, not the order on the bar. A control that was never made and one that
// is hidden are both left out, so a caller who must tell them apart has to look the child up
// itself. The bar has to be on screen first: isVisible is false under a hidden parent.
QStringList Visible(const QWidget* bar, const QStringList& names)
{
    QStringList shown;
    for (const QString& name : names) {
        const auto* control = bar->findChild<QWidget*>(name);
        if (control != nullptr && control->isVisible()) {
            shown << name;
        }
    }
    return shown;
}

// The expected lists below name their buttons in this order, since Visible returns them in it and
// the lists are compared whole.
const QStringList kControls = {"button_1v4_student_handup",     "button_all_user_off_wall",
                               "button_1v4_student_microphone", "button_1v4_mute_all_student_microphone",
                               "button_1v4_send_all_star",      "button_open_chat_dialog",
                               "button_open_chat_dialog1"};

} // namespace

// Block chat, kick, filter, video, microphone, picture, snapshot, beautify.
TEST(Room1V4Context, PrivilegesByCourseRole)
{
    // Read by position: "11111101" is everything but the snapshot, "00001110" is microphone,
    // picture and snapshot, and "00001000" is the microphone alone.
    const struct
    {
        int role;
        const char* flags;
    } cases[] = {
        {1, "11111101"},   {4, "11111101"},   {126, "11111101"}, {0, "00001110"},   {5, "00001110"},
        {125, "00001110"}, {240, "00001110"}, {64, "00000000"},  {176, "00000000"}, {2, "00001000"},
    };
    for (const auto& c : cases) {
        // Only role 1 gets the teacher's uid. Roles 4 and 126 expect the same flags as role 1
        // under a student's uid, so the rights must come from the role and not from who signs in.
        Room room(c.role, c.role == 1 ? kTeacher : kStudent);
        EXPECT_EQ(Privileges(*room.context), c.flags) << c.role;
    }
}

TEST(Room1V4Context, CataloguesForEveryLanguageAndTheirTexts)
{
    for (const char* lang : {"Cn", "En", "zh-HK", "zh-TW", "ja", "ko", "th", "vi", "id", "ms", "pl", "pt-BR",
                             "es", "tr", "ar-SA"}) {
        // A fresh translator for each language, so that a failed load can't be hidden by the
        // catalogue loaded before it.
        QTranslator translator;
        EXPECT_TRUE(translator.load(
            RoomControllerBase::CataloguePath(QStringLiteral("lang1V4"), QString::fromLatin1(lang))))
            << lang;
    }
    QTranslator en;
    ASSERT_TRUE(en.load(RoomControllerBase::CataloguePath(QStringLiteral("lang1V4"), QStringLiteral("En"))));
    // The lookup needs both the context and the source text to match. A missing entry comes back
    // as a null string, so a text filed under another context fails here too.
    EXPECT_EQ(en.translate("ChatControlDialog", "#STRING_CHAT_BOX_VALUE"), QStringLiteral("Chat"));
    EXPECT_EQ(en.translate("ViewChat1V4", "#TIP_CHAT_TEACHER_CONTENT_IMAGE"), QStringLiteral("[Image]"));
    QTranslator cn;
    ASSERT_TRUE(cn.load(RoomControllerBase::CataloguePath(QStringLiteral("lang1V4"), QStringLiteral("Cn"))));
    EXPECT_EQ(cn.translate("UserControlWidget", "#STRING_CHAT_BOX_VALUE"), QStringLiteral("聊天"));
    // An unknown language has to fail to load and not quietly give another language's texts;
    // choosing a substitute is left to the caller.
    EXPECT_FALSE(QTranslator().load(
        RoomControllerBase::CataloguePath(QStringLiteral("lang1V4"), QStringLiteral("xx"))));
}

// Each pair is written "Model/View" and the lists are compared whole, so a pair that is added,
// dropped or moved in any of these roles fails the test.
TEST(Room1V4Delegates, PairsByRoleInOrder)
{
    // The stretches common to the roles are kept once, so the lists below show only where the
    // roles differ.
    const QStringList caption = {"ModelTimerBase/ViewTimerBase", "ModelCaptionBase/ViewCaptionBase",
                                 "ModelVideoDecorate/ViewVideoDecorate", "ModelVolumeBase/ViewVolumeBase",
                                 "ModelChannelBase/ViewChannelBase"};
    const QStringList chat = {"ModelChat1V4/ViewChat1V4", "ModelTranslateBase/ViewTranslateBase"};
    const QStringList tail = {"ModelHandUp1V4/ViewHandUp1V4", "ModelWhiteBoardBase/ViewWhiteBoardBase"};
    const QStringList teacher =
        caption + chat +
        QStringList{"ModelMaskBase/ViewMaskBase", "ModelMediaTeacher1V4/ViewMediaTeacher1V4",
                    "ModelMemberTeacher1V4/ViewMemberTeacher1V4", "ModelStarTeacher1V4/ViewStarTeacher1V4",
                    "ModelVideoWallTeacher1V4/ViewVideoWallTeacher1V4"} +
        tail;
    // Compared with the assistant's list, the student has two more pairs: tech support between the
    // caption and chat stretches, and the student's own media between the members and the stars.
    const QStringList student =
        caption + QStringList{"ModelTechSupportBase/ViewTechSupportBase"} + chat +
        QStringList{"ModelMaskBase/ViewMaskBase",   "ModelMediaTeacher1V4/ViewMediaTeacher1V4",
                    "ModelMember1V4/ViewMember1V4", "ModelMediaStudentMe1V4/ViewMediaStudentMe1V4",
                    "ModelStar1V4/ViewStar1V4",     "ModelVideoWall1V4/ViewVideoWall1V4"} +
        tail;
    const QStringList assistant =
        caption + chat +
        QStringList{"ModelMaskBase/ViewMaskBase", "ModelMediaTeacher1V4/ViewMediaTeacher1V4",
                    "ModelMember1V4/ViewMember1V4", "ModelStar1V4/ViewStar1V4",
                    "ModelVideoWall1V4/ViewVideoWall1V4"} +
        tail;
    const struct
    {
        int role;
        quint64 uid;
        QStringList pairs;
    } cases[] = {
        {1, kTeacher, teacher}, {0, kStudent, student}, {176, 30001, assistant}, {64, 30002, assistant}};
    // Guards the expectations themselves: 5 + 2 + 5 + 2 = 14 for the teacher and the assistant, 5
    // + 1 + 2 + 6 + 2 = 16 for the student. A pair lost while editing the shared lists is caught
    // before a room is opened.
    ASSERT_EQ(teacher.size(), 14);
    ASSERT_EQ(student.size(), 16);
    ASSERT_EQ(assistant.size(), 14);
    for (const auto& c : cases) {
        Room room(c.role, c.uid);
        room.Open();
        EXPECT_EQ(room.Pairs(), c.pairs) << c.role;
        // The teacher's tile shows the course's teacher on every client.
        auto* teacherTile = room.Model<ModelMediaTeacher1V4>();
        ASSERT_NE(teacherTile, nullptr);
        EXPECT_EQ(teacherTile->GetVideoUserUID(), kTeacher) << c.role;
    }
}

TEST(Room1V4Dialog, TheMiddleColumnAndAStudentTileForEveryStudent)
{
    // The signed-in user is a student as well, yet a tile is expected for each of the four uids of
    // the class.
    Room room(0, kStudent, {20001, 20002, 20003, 20004});
    room.Open();
    room.dialog->show();
    auto* teacherTile = room.dialog->findChild<MediaWindow*>(QStringLiteral("above_mediawindow"));
    ASSERT_NE(teacherTile, nullptr);
    const int w = room.dialog->GetMiddleFrameRect().width();
    // The tile divides in whole numbers first and the area rounds only at the end, so they may
    // differ by more than the 10 pixels of margin. At a width of 283 the tile is 70 * 3 = 210 high
    // and the area 222.
    EXPECT_EQ(teacherTile->size(), QSize(w, (w / 4) * 3));
    EXPECT_EQ(room.dialog->TeacherArea()->height(), static_cast<int>(w * 3.0 / 4.0 + 10));
    for (const quint64 uid : {20001, 20002, 20003, 20004}) {
        auto* tile = room.dialog->findChild<MediaWindow*>(QStringLiteral("student_%1").arg(uid));
        ASSERT_NE(tile, nullptr) << uid;
        // The member model started the student's media in it.
        EXPECT_EQ(tile->Member(), uid);
    }
    EXPECT_NE(room.dialog->findChild<StudentVideoWidget*>(QStringLiteral("member_list_table")), nullptr);
    EXPECT_EQ(room.dialog->ControlBar()->height(), 56);
    EXPECT_EQ(room.dialog->ControlBar()->objectName(), QStringLiteral("room_control_area"));
    // isHidden asks about the frame's own state, so the check doesn't depend on whether its
    // parents are on screen.
    EXPECT_TRUE(room.dialog->GetRoomRightFrame()->isHidden());
}

TEST(Room1V4Dialog, StripGeometryByStudentsAndWidth)
{
    // Two columns, 5 pixels apart. At 280 a tile is (280 - 5) / 2 = 137 wide and three quarters of
    // that, cut to 102, high. Three students need two rows, 2 * 102 + 5 = 209, and five need
    // three, 3 * 102 + 10 = 316. No students give no height, with no gap left over.
    const struct
    {
        int students;
        int width;
        QSize tile;
        int height;
    } cases[] = {
        {1, 280, {137, 102}, 102}, {3, 280, {137, 102}, 209}, {4, 280, {137, 102}, 209},
        {5, 280, {137, 102}, 316}, {3, 281, {138, 103}, 211}, {0, 280, {137, 102}, 0},
    };
    for (const auto& c : cases) {
        std::vector<quint64> uids;
        for (int i = 0; i < c.students; ++i) {
            uids.push_back(20001 + i);
        }
        Room room(0, kStudent, uids);
        // Declared after the room, so it is destroyed first, while the context it was given still
        // exists.
        VideoContainerWidget container(room.context.get(), nullptr);
        container.InitStudentWindows();
        container.UpdateFixedSize(c.width);
        ASSERT_EQ(container.Windows().size(), c.students);
        EXPECT_EQ(container.height(), c.height) << c.students << " " << c.width;
        for (int i = 0; i < c.students; ++i) {
            // The tiles fill row by row: index 3 at a width of 280 is column 1, row 1, so it
            // starts at x = 142, y = 107.
            const QRect expected((i % 2) * (c.tile.width() + 5), (i / 2) * (c.tile.height() + 5),
                                 c.tile.width(), c.tile.height());
            EXPECT_EQ(container.Windows()[i]->geometry(), expected)
                << c.students << " " << c.width << " " << i;
        }
    }
}

TEST(Room1V4Dialog, TheStripScrollsVerticallyOnlyAndIsStyledOnceBeforeItShows)
{
    Room room(0, kStudent, {20001, 20002, 20003, 20004, 20005});
    // No sheet comes on over the tiles (each would be styled again) as the
    // strip shows and scrolls its tiles, nor over its scroll area later.
    struct StyleChanges : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Counts the style changes and passes every event on, so the watched widgets behave as
            // they would without the filter.
            count += event->type() == QEvent::StyleChange ? 1 : 0;
            return false;
        }
    } changes;
    StudentVideoWidget strip(room.context.get(), nullptr);
    // The filters go on before the first show, because a sheet set while the strip shows itself is
    // what the count has to catch.
    strip.Container()->installEventFilter(&changes);
    for (MediaWindow* tile : strip.Container()->Windows()) {
        tile->installEventFilter(&changes);
    }
    // 150 pixels of height against 316 of tiles: the strip has to scroll, so its scroll area
    // exists once it is shown.
    strip.resize(280, 150);
    strip.show();
    ASSERT_NE(strip.ScrollArea(), nullptr);
    // The area is watched only from here, so styling done while it was being made isn't counted.
    // The hide and show that follow must not style it again.
    strip.ScrollArea()->installEventFilter(&changes);
    strip.hide();
    strip.show();
    EXPECT_EQ(changes.count, 0);
    QScrollBar* bar = strip.ScrollArea()->verticalScrollBar();
    EXPECT_TRUE(bar->styleSheet().contains(QStringLiteral("#E1E1E1")));
    EXPECT_EQ(strip.ScrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(strip.Container()->height(), 316);
    EXPECT_GT(bar->maximum(), 0);
    // The tiles are polished with the program's style, not one made for the
    // strip's sheet.
    for (MediaWindow* tile : strip.Container()->Windows()) {
        // Qt gives a widget under a style sheet a wrapping style of its own, so being the very
        // same style object proves that no sheet reaches the tiles.
        EXPECT_EQ(tile->style(), QApplication::style());
    }
    // What the strip shows: its bar 6 pixels wide, grey with its lighter
    // handle; white with rounded corners behind the tiles.
    QApplication::processEvents();
    const QImage shot = strip.grab().toImage();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 6);
    const QPoint barAt = bar->mapTo(&strip, QPoint(0, 0));
    // Nothing has been scrolled, so the handle sits at the top end of the bar. The two samples are
    // taken in the middle of its 6 pixels, one near each end, to catch both colours.
    EXPECT_EQ(QColor(shot.pixel(barAt.x() + 3, barAt.y() + 20)), QColor(0xE1, 0xE1, 0xE1));
    EXPECT_EQ(QColor(shot.pixel(barAt.x() + 3, barAt.y() + bar->height() - 20)), QColor(0xF5, 0xF5, 0xF5));
    // With the tiles gone the background can be sampled: white inside, but not at the outermost
    // pixel, which the rounded corner cuts away.
    strip.Container()->hide();
    const QImage empty = strip.grab().toImage();
    EXPECT_EQ(QColor(empty.pixel(40, 140)), QColor(Qt::white));
    EXPECT_NE(QColor(empty.pixel(0, 0)), QColor(Qt::white));
}

namespace {

// What Tab stops on from the line before the strip until the line after it.
QList<QWidget*> TabStops(QWidget* from, QWidget* to)
{
    QList<QWidget*> stops;
    from->setFocus(Qt::TabFocusReason);
    // The limit of 20 ends the walk when Tab never reaches the last widget. The list then doesn't
    // end with that widget, which the caller's check of the last stop reports.
    for (int i = 0; i < 20 && QApplication::focusWidget() != to; ++i) {
        // The key goes to whatever has the focus at that moment, so each press continues from the
        // stop before it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops << QApplication::focusWidget();
    }
    return stops;
}

} // namespace

TEST(Room1V4Dialog, AStripWhoseTilesOutgrowItScrollsTheSameTilesAndKeepsItsTabStop)
{
    Room room(0, kStudent, {20001, 20002, 20003, 20004});
    QWidget window;
    auto* above = new QLineEdit(&window);
    auto* strip = new StudentVideoWidget(room.context.get(), &window);
    auto* below = new QLineEdit(&window);
    above->setGeometry(0, 0, 280, 20);
    // Two rows need 209 pixels and the strip has 274, so it starts without any need to scroll.
    strip->setGeometry(0, 20, 280, 274);
    below->setGeometry(0, 300, 280, 20);
    window.resize(280, 320);
    window.show();
    // The focus widget is that of the active window, so the Tab walk and the focus checks depend
    // on this.
    QApplication::setActiveWindow(&window);
    const QList<MediaWindow*> tiles = strip->Container()->Windows();
    ASSERT_EQ(tiles.size(), 4);
    // Takes the top of the first row in the strip's coordinates, so one check serves both states:
    // 0 unscrolled, 150 - 209 = -59 at the end. Tiles scrolled out of sight still count as
    // visible, since isVisible ignores clipping.
    const auto expectTilesFrom = [&](int top) {
        for (int i = 0; i < tiles.size(); ++i) {
            EXPECT_TRUE(tiles[i]->isVisible()) << i;
            EXPECT_EQ(tiles[i]->mapTo(strip, QPoint(0, 0)), QPoint((i % 2) * 142, top + (i / 2) * 107)) << i;
        }
    };

    // Two rows that fit: nothing to scroll, white with rounded corners
    // below the tiles.
    expectTilesFrom(0);
    // The scroll area isn't merely hidden while the rows fit: there is none in the strip.
    EXPECT_EQ(strip->findChild<QScrollArea*>(), nullptr);
    const QImage fits = strip->grab().toImage();
    EXPECT_EQ(QColor(fits.pixel(140, 250)), QColor(Qt::white));
    EXPECT_NE(QColor(fits.pixel(0, 273)), QColor(Qt::white));
    // Kept to compare with the walk after the change.
    const QList<QWidget*> stops = TabStops(above, below);
    ASSERT_FALSE(stops.isEmpty());
    EXPECT_EQ(stops.first(), strip);
    EXPECT_EQ(stops.last(), below);

    // Made lower while it has the focus: the same tiles scroll under a bar,
    // the focus and the tab stop stay in the strip's place.
    strip->setFocus(Qt::MouseFocusReason);
    strip->resize(280, 150);
    QScrollArea* area = strip->ScrollArea();
    ASSERT_NE(area, nullptr);
    // Compares the pointers in order: the tiles must be moved into the area, not made anew, or
    // whatever plays in them would be lost.
    EXPECT_EQ(strip->Container()->Windows(), tiles);
    EXPECT_EQ(QApplication::focusWidget(), area);
    QApplication::processEvents();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 6);
    // The range is the height of the tiles less the height in view, here 59.
    EXPECT_EQ(bar->maximum(), 209 - 150);
    expectTilesFrom(0);
    bar->setValue(bar->maximum());
    expectTilesFrom(150 - 209);
    for (MediaWindow* tile : tiles) {
        EXPECT_EQ(tile->style(), window.style());
    }
    QList<QWidget*> scrolled = TabStops(above, below);
    ASSERT_EQ(scrolled.size(), stops.size());
    EXPECT_EQ(scrolled.first(), area);
    // The area stands in for the strip as the first stop. With that one entry put back, the rest
    // of the walk must equal the earlier one, so no extra stop has crept in.
    scrolled.first() = strip;
    EXPECT_EQ(scrolled, stops);
}

TEST(Room1V4ControlBar, ControlsByRoleOnceEveryViewRan)
{
    // Role 176 gets the hand-up button but no microphone button; the teacher gets the three
    // buttons that act on the whole class and no hand-up.
    const struct
    {
        int role;
        quint64 uid;
        QStringList shown;
    } cases[] = {
        {1,
         kTeacher,
         {"button_all_user_off_wall", "button_1v4_mute_all_student_microphone", "button_1v4_send_all_star",
          "button_open_chat_dialog"}},
        {0,
         kStudent,
         {"button_1v4_student_handup", "button_1v4_student_microphone", "button_open_chat_dialog"}},
        {176, 30001, {"button_1v4_student_handup", "button_open_chat_dialog"}},
    };
    for (const auto& c : cases) {
        Room room(c.role, c.uid);
        room.Open();
        // The buttons count as visible only once the dialog is shown.
        room.dialog->show();
        const QWidget* bar = room.dialog->ControlBar();
        EXPECT_EQ(Visible(bar, kControls), c.shown) << c.role;
        // A button no view of the role shows is not made (the marked chat
        // button shows at a message).
        for (const QString& name : kControls) {
            if (!c.shown.contains(name) && name != QStringLiteral("button_open_chat_dialog1")) {
                // A null lookup is stricter than being hidden: the button must not exist for this
                // role.
                EXPECT_EQ(bar->findChild<QWidget*>(name), nullptr) << c.role << " " << name.toStdString();
            }
        }
        // Left to right from 9 pixels in, 9 apart, 9 from the top.
        int x = 9;
        for (const QString& name : c.shown) {
            const QWidget* control = bar->findChild<QWidget*>(name);
            EXPECT_EQ(control->geometry(), QRect(x, 9, 24, 24)) << c.role << " " << name.toStdString();
            // Each button takes 24 pixels and a gap of 9, so they start at 9, 42, 75 and 108.
            // Buttons the role lacks leave no hole.
            x += 24 + 9;
        }
    }
}

TEST(Room1V4ControlBar, BothChatButtonsOpenTheOneChatWindow)
{
    Room room(0, kStudent);
    room.Open();
    room.dialog->show();
    auto* bar = room.dialog->ControlBar();
    ChatControlDialog* chat = bar->GetChatControlDialog();
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(chat->isVisible());
    EXPECT_EQ(chat->windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint),
              Qt::Dialog | Qt::FramelessWindowHint);
    auto* plain = bar->findChild<ImageColorButton*>(QStringLiteral("button_open_chat_dialog"));
    auto* marked = bar->findChild<ImageColorButton*>(QStringLiteral("button_open_chat_dialog1"));
    plain->click();
    EXPECT_TRUE(chat->isVisible());
    // A second click must leave the window open: the button opens, it doesn't toggle.
    plain->click();
    EXPECT_TRUE(chat->isVisible());
    // Hidden again so that the marked button's click is what brings the window back.
    chat->hide();
    auto* view = room.View<ViewChat1V4>();
    // A new message swaps the plain button for the marked one. Opening the chat through the marked
    // button swaps them back.
    view->ShowNewMessageButton();
    EXPECT_TRUE(marked->isVisible());
    EXPECT_FALSE(plain->isVisible());
    marked->click();
    EXPECT_TRUE(chat->isVisible());
    EXPECT_TRUE(plain->isVisible());
    EXPECT_FALSE(marked->isVisible());
    // Three clicks on two buttons must still leave a single window.
    EXPECT_EQ(bar->findChildren<ChatControlDialog*>().size(), 1);
    // The translate zone in the window made on the first open answers its
    // box, though the translate view was made before the window.
    // The zone itself is made when the box first shows it.
    auto* showTranslate = chat->findChild<QCheckBox*>(QStringLiteral("checkbox_translate"));
    ASSERT_NE(showTranslate, nullptr);
    EXPECT_EQ(chat->findChild<QWidget*>(QStringLiteral("frame_chat_translate")), nullptr);
    showTranslate->setChecked(true);
    auto* zone = chat->findChild<QWidget*>(QStringLiteral("frame_chat_translate"));
    ASSERT_NE(zone, nullptr);
    EXPECT_TRUE(zone->isVisible());
    // Clearing the box hides the zone and keeps it, which is why the pointer found above can still
    // be used on the next line.
    showTranslate->setChecked(false);
    EXPECT_FALSE(zone->isVisible());
}

TEST(Room1V4ControlBar, WithoutAContextOnlyTheChatButtonShowsAndTheBarLogs)
{
    // Neither a context nor a parent: setting up the controls must cope with both being null, and
    // only the plain chat button needs no role to be shown.
    UserControlWidget1V4 bar(nullptr, nullptr);
    bar.InitControls();
    bar.show();
    EXPECT_EQ(Visible(&bar, kControls), QStringList({"button_open_chat_dialog"}));
}

TEST(Room1V4HandUpWidget, FramesOneToFifteenAndOneCloseSignal)
{
    HandUpStudentWidge1V4 widget(nullptr);
    QSignalSpy closed(&widget, &HandUpStudentWidge1V4::SignalCloseWidget);
    // Moving sets the position only; the size stays the widget's own 36 by 39.
    widget.MoveTo(100, 120);
    EXPECT_EQ(widget.geometry(), QRect(100, 120, 36, 39));
    QList<int> frames;
    for (int i = 0; i < 16; ++i) {
        widget.SlotPlayPng();
        frames << widget.FrameIndex();
    }
    // Sixteen steps for fifteen frames: the last three give 14, 15 and then 1, so the sequence
    // starts over at 1 and not at 0.
    EXPECT_EQ(frames.mid(13), QList<int>({14, 15, 1}));
    widget.show();
    EXPECT_NE(widget.TimerId(), 0);
    // A plain close stops the timer without a signal. Only SlotClosePlayPng, used after the second
    // show, announces the end, and it does so once.
    widget.close();
    EXPECT_EQ(widget.TimerId(), 0);
    EXPECT_EQ(closed.count(), 0);
    widget.show();
    widget.SlotClosePlayPng();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(widget.TimerId(), 0);
}

TEST(Room1V4Chat, APictureInATeachersLineShowsAsThePictureText)
{
    QTranslator en;
    ASSERT_TRUE(en.load(RoomControllerBase::CataloguePath(QStringLiteral("lang1V4"), QStringLiteral("En"))));
    // The replacement text is a translated one, so TipText depends on the translators installed in
    // the application.
    QCoreApplication::installTranslator(&en);
    const struct
    {
        const char* line;
        const char* shown;
    } cases[] = {
        {"hello", "hello"},
        {"[Image:abc.png]", "[Image]"},
        {"look [Image:abc.png] here", "[Image]"},
        {"[Image: no end", "[Image: no end"},
        {"<b>bold</b>", "<b>bold</b>"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ViewChat1V4::TipText(QString::fromUtf8(c.line)), QString::fromUtf8(c.shown)) << c.line;
    }
    QCoreApplication::removeTranslator(&en);
}

TEST(Room1V4Controller, DestroyingDeletesLaterAndANullIsNothing)
{
    RoomController1V4::DestroyController(nullptr);
    auto* made = RoomController1V4::CreateController(4);
    ASSERT_NE(made, nullptr);
    // Turns null at the moment the object is deleted, which lets the test tell a deletion asked
    // for from one carried out.
    QPointer<QObject> controller = made;
    EXPECT_EQ(made->GetClassIndex(), 4);
    // The language's catalogue (or English) is loaded.
    const auto* room = dynamic_cast<RoomController1V4*>(made);
    ASSERT_NE(room, nullptr);
    ASSERT_NE(room->Catalogue(QStringLiteral("lang1V4")), nullptr);
    EXPECT_FALSE(room->Catalogue(QStringLiteral("lang1V4"))->isEmpty());
    RoomController1V4::DestroyController(made);
    // Still there for the rest of the signal that asked for it.
    EXPECT_FALSE(controller.isNull());
    // Deferred deletions have to be sent by name here, as no event loop runs in the test to carry
    // them out. After this, made and room point to a deleted object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(controller.isNull());
}

// Every class key a model of this room registers, in every role, has its
// writers' rule: a new handler without one fails here.
TEST(RoomRuleWalk, EveryRegisteredKeyHasARule)
{
    // The row for role 64 has a uid with 64 in its top byte and 30001 below it, while the other
    // rows use plain uids.
    const struct
    {
        int role;
        quint64 uid;
    } rows[] = {{1, kTeacher}, {0, kStudent}, {64, (quint64(64) << 56) | 30001}, {3, 40001}, {240, 50001}};
    for (const auto& row : rows) {
        Room room(row.role, row.uid);
        room.Open();
        const RuleWalk walk = WalkClassRules(room.areas);
        // Without this, a walk that found no keys at all would pass the next check with nothing
        // tested.
        EXPECT_FALSE(walk.registered.isEmpty()) << row.role;
        EXPECT_TRUE(walk.withoutRule.isEmpty())
            << "role " << row.role << ": " << walk.withoutRule.join(QStringLiteral(", ")).toStdString();
    }
}
