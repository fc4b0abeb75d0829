// The member list by groups on the offscreen platform: the person tile and
// the group header, a row's grid, the list's rows, entries and leaves, and
// the member model's class data in the real room dialog. Class messages
// are read from the signalling library's recording managers (installed
// for this binary by the pairs' tests).
#include "MultiMember1VMv.h"
#include "MultiMemberListItemWidget.h"
#include "MultiMemberListWidget.h"
#include "MultiMemberWidgets.h"
#include "Room1VMvFixture.h"
#include "helpers/LogLines.h"
#include "helpers/RoutingArea.h"
#include "helpers/SvcRecordingManagers.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomMembers.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"
#include "widgets/Toast.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSpacerItem>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace room1vmvtest;

namespace {

// Flattens the recorded storage requests into "key=value" strings, in the order sent and, within a
// request, in item order. A test comparing the whole list therefore checks the order of the keys,
// but not whether they went out in one request or in several.
QStringList StorageWrites()
{
    QStringList writes;
    for (const AddConsistentStorage_C2S& sent : svcfacadetest::RecordingClass()->AddConsistentStorageSeen) {
        for (const KeyValue& item : sent.items) {
            writes << QString::fromStdWString(item.key) + QLatin1Char('=') +
                          QString::fromStdWString(item.value);
        }
    }
    return writes;
}

// Forgets what was recorded so far, so that the next StorageWrites() lists just the step under
// test. GroupRoom calls it last in its constructor, and the tests call it between steps.
void ClearStorageWrites()
{
    svcfacadetest::RecordingClass()->AddConsistentStorageSeen.clear();
}

MemberPersonInfo Person(quint64 uid, const char* name = "stu", bool inClass = true)
{
    MemberPersonInfo info;
    info.uid = uid;
    info.name = name;
    info.in_class = inClass;
    return info;
}

// (row, column, column span) of a grid item.
struct Cell
{
    // These defaults stand for "not in the grid": no expected cell has a negative row, so a
    // missing tile fails the comparison instead of matching by chance.
    int row = -1;
    int column = -1;
    int span = 0;
    bool operator==(const Cell& other) const
    {
        return row == other.row && column == other.column && span == other.span;
    }
};

// Lets gtest print a failed comparison as "(1,2 span 2)" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Cell& cell)
{
    return out << '(' << cell.row << ',' << cell.column << " span " << cell.span << ')';
}

Cell CellOf(QGridLayout* grid, int index)
{
    Cell cell;
    int rowSpan = 0;
    // QGridLayout::indexOf gives -1 for a widget or item the layout does not hold; the cell then
    // keeps its defaults. rowSpan is read because getItemPosition demands it, and is dropped.
    if (index >= 0) {
        grid->getItemPosition(index, &cell.row, &cell.column, &rowSpan, &cell.span);
    }
    return cell;
}

// Every tile sits in the cell of its position; the filler, when there is
// one, right after the last tile to the end of its grid row.
void ExpectGridKeptInOrder(const MultiMemberListItemWidget& row, int columns)
{
    QGridLayout* grid = row.Grid();
    const auto& tiles = row.Tiles();
    for (size_t k = 0; k < tiles.size(); ++k) {
        const int position = static_cast<int>(k);
        // Position k maps to row k / columns and column k % columns: with 4 columns tile 5 belongs
        // at (1,1), one column wide.
        EXPECT_EQ(CellOf(grid, grid->indexOf(tiles[k])), (Cell{position / columns, position % columns, 1}))
            << "tile " << k;
    }
    const int n = static_cast<int>(tiles.size());
    // A full last row needs no filler, and neither does an empty grid, since 0 % columns is 0 too.
    if (n % columns == 0) {
        EXPECT_EQ(row.Filler(), nullptr);
        EXPECT_EQ(row.FillerIndex(), -1);
    } else {
        // With 6 tiles in 4 columns the filler is expected at (1,2) spanning 2, with index 6. When
        // this assertion fails it leaves this helper alone; the calling test goes on.
        ASSERT_NE(row.Filler(), nullptr);
        EXPECT_EQ(row.FillerIndex(), n);
        EXPECT_EQ(CellOf(grid, grid->indexOf(row.Filler())),
                  (Cell{n / columns, n % columns, columns - n % columns}));
    }
    // The total catches leftovers that the checks by position would miss, such as an old filler
    // still in the layout after a tile took its place.
    EXPECT_EQ(grid->count(), n + (row.Filler() ? 1 : 0));
}

} // namespace

// ------------------------------------------------------------- the tile

TEST(MemberTile, WidthsPulseHandAndOffline)
{
    // Zero, a negative width and one above 74 all end up as 74, while 46 is taken as given.
    for (const auto& [given, drawn] :
         std::vector<std::pair<int, int>>{{0, 74}, {-1, 74}, {80, 74}, {46, 46}}) {
        MultiMemberListItemPersonWidget tile(given);
        EXPECT_EQ(tile.DisplayWidth(), drawn) << given;
    }

    MultiMemberListItemPersonWidget tile(74);
    tile.SetPersonInfo(true, 1, Person(42));
    // The volume comes before the microphone is opened, so the frame has to stay 0 although 90
    // would otherwise give frame 4.
    tile.SetAudioVolume(90);
    EXPECT_EQ(tile.PulseFrame(), 0) << "a closed microphone shows no volume";
    tile.SetMicState(true);
    // The pairs sit on both sides of each step: 1 to 25 gives frame 1, 26 to 50 frame 2, 51 to 75
    // frame 3 and 76 to 100 frame 4. Zero and a negative volume give frame 0.
    for (const auto& [volume, frame] : std::vector<std::pair<int, int>>{
             {0, 0}, {25, 1}, {26, 2}, {50, 2}, {51, 3}, {75, 3}, {76, 4}, {100, 4}, {-5, 0}}) {
        tile.SetAudioVolume(volume);
        EXPECT_EQ(tile.PulseFrame(), frame) << volume;
    }

    tile.SetHandUpState(true);
    EXPECT_TRUE(tile.IsHandUp());
    EXPECT_TRUE(tile.IsHandUpTimerActive());
    // These 3 stars are the base for two later checks: they survive SetOffline(), and the
    // broadcast of 2 more brings them to 5.
    tile.SetStarCount(3);
    // The wall state reaches the tile through the shared bridge, matched by uid 42, without a call
    // on the tile itself.
    emit RoomBridge::GetInstance()->signalUpdateUserWallState(42, true);
    EXPECT_TRUE(tile.IsOnWall());
    EXPECT_FALSE(tile.IsMicOpen()) << "the wall closes the list's microphone";
    // Being on the wall also refuses a later opening, so the order of the two messages does not
    // matter.
    tile.SetMicState(true);
    EXPECT_FALSE(tile.IsMicOpen());

    // Offline clears in class, microphone, wall and hand together.
    tile.SetOffline();
    EXPECT_FALSE(tile.IsInClass());
    EXPECT_FALSE(tile.IsOnWall());
    EXPECT_FALSE(tile.IsHandUp());
    EXPECT_EQ(tile.StarCount(), 3);

    // On the wall a raised hand is no hand and starts no timer.
    MultiMemberListItemPersonWidget walled(74);
    walled.SetPersonInfo(true, 1, Person(43));
    // The wall state has to be set before the hand, as the refusal depends on it. The hand is then
    // tried on both paths, the direct call and the broadcast.
    walled.SetVideoWallState(true);
    walled.SetHandUpState(true);
    emit RoomBridge::GetInstance()->signalUserHandUp(43, true);
    EXPECT_FALSE(walled.IsHandUp());
    EXPECT_FALSE(walled.IsHandUpTimerActive());

    // Broadcasts for other uids change nothing; questions are answered for
    // the own uid only.
    int stars = -1;
    // Questions over the bridge are answered through the reference argument. Starting from -1
    // shows that no tile wrote to it for uid 99.
    emit RoomBridge::GetInstance()->signalGetUserStarNum(99, stars);
    EXPECT_EQ(stars, -1);
    // An offline tile still counts stars and still answers: 3 + 2 = 5.
    emit RoomBridge::GetInstance()->signalAddPersonStar(42, 2);
    emit RoomBridge::GetInstance()->signalGetUserStarNum(42, stars);
    EXPECT_EQ(stars, 5);
    // Starts as true, so the false below proves that the tile gave an answer.
    bool in = true;
    emit RoomBridge::GetInstance()->signalIsUserInClass(42, in);
    EXPECT_FALSE(in);
}

TEST(MemberTile, MouseByViewAndWall)
{
    struct Case
    {
        const char* what;
        bool teacherView;
        bool inClass;
        bool onWall;
        bool releaseInside;
        // The bridge signals the press and release must cause, in this order. An empty list means
        // the tile stays silent.
        QStringList expected;
    };
    // A press is reported when the teacher views a student in class. The release then decides:
    // inside the tile it opens the panel, or calls the video back when the student is on the wall;
    // outside it reports the button going up.
    const std::vector<Case> cases = {
        {"teacher click", true, true, false, true, {"press", "panel(37)"}},
        {"teacher drag", true, true, false, false, {"press", "up"}},
        {"teacher on wall", true, true, true, true, {"press", "back"}},
        {"teacher, not in class", true, false, false, true, {}},
        {"student view", false, true, false, true, {}},
    };
    for (const Case& c : cases) {
        QWidget host;
        host.resize(300, 300);
        // The host owns the tile and deletes it at the end of the turn. The tile is made before
        // host.show(), so it is shown together with its parent.
        auto* tile = new MultiMemberListItemPersonWidget(46, &host);
        MemberPersonInfo info = Person(42, "Ann", c.inClass);
        tile->SetPersonInfo(c.teacherView, 1, info);
        tile->SetVideoWallState(c.onWall);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QStringList seen;
        RoomBridge* bridge = RoomBridge::GetInstance();
        // The bridge is one shared object that outlives the turn, while these lambdas hold the
        // local list by reference.
        const auto press = QObject::connect(
            bridge, &RoomBridge::signalLeftButtonDownOnMemberPersonItem,
            [&](quint64 uid, quintptr, QRect, QPoint) { seen << (uid == 42 ? "press" : "?"); });
        const auto panel = QObject::connect(
            bridge, &RoomBridge::signalShowPersonControlPanel,
            [&](int height, QPoint, quint64, bool) { seen << QStringLiteral("panel(%1)").arg(height); });
        const auto up =
            QObject::connect(bridge, &RoomBridge::signalLeftButtonUp, [&](QPoint) { seen << "up"; });
        const auto back =
            QObject::connect(bridge, &RoomBridge::signalBackVideo, [&](quint64) { seen << "back"; });
        QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        // (70,90) lies outside the 46 wide tile, which makes the release a drag.
        QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier,
                            c.releaseInside ? QPoint(20, 20) : QPoint(70, 90));
        // Without this the connections would stay on the bridge and the next case's signals would
        // write into a list that no longer exists.
        for (const auto& connection : {press, panel, up, back}) {
            QObject::disconnect(connection);
        }
        EXPECT_EQ(seen, c.expected) << c.what;
    }
}

TEST(MemberTile, NamesArePlainTextAndTheTipShowsOnlyOverTheName)
{
    MultiMemberListItemPersonWidget tile(74);
    tile.SetPersonInfo(false, 1, Person(42, "<b>Ann</b> & co"));
    // Qt guesses whether a tooltip is rich text, so an unescaped name with tags would be drawn as
    // markup. The escaped form shows the tags as typed.
    EXPECT_EQ(tile.toolTip(), Qt::convertFromPlainText(QStringLiteral("<b>Ann</b> & co")));
    EXPECT_FALSE(tile.toolTip().contains(QStringLiteral("<b>")));
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    // Paints at once, so the tile has been drawn before it is asked for a tip at a position.
    tile.repaint();
    QToolTip::hideText();
    QHelpEvent overHead(QEvent::ToolTip, QPoint(36, 30), tile.mapToGlobal(QPoint(36, 30)));
    QApplication::sendEvent(&tile, &overHead);
    EXPECT_FALSE(QToolTip::isVisible()) << "no tip over the head";
    // Same column as before but lower, 78 instead of 30, which is over the name.
    QHelpEvent overName(QEvent::ToolTip, QPoint(36, 78), tile.mapToGlobal(QPoint(36, 78)));
    QApplication::sendEvent(&tile, &overName);
    EXPECT_EQ(QToolTip::text(), tile.toolTip());
    QToolTip::hideText();
}

// ------------------------------------------------------------ the header

TEST(MemberGroupHeader, CountsTitleAndRefusalsWithNobodyInClass)
{
    MultiMemberGroupHeaderWidget header;
    header.SetGroupInfo(true, 7, QStringLiteral("<i>Blue</i>"), false, 0);
    EXPECT_EQ(header.NameLabel()->textFormat(), Qt::PlainText);
    header.resize(400, 24);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    // The title keeps the tags as visible characters, which depends on the label's plain text
    // format checked above.
    EXPECT_EQ(header.NameLabel()->text(), QStringLiteral("<i>Blue</i>'s group"));

    // Three digits and two digits must leave the label at the same width of 24. The count left
    // behind, 99, is the base for the broadcasts below.
    header.SetGroupStarCount(100);
    EXPECT_EQ(header.StarCountLabel()->width(), 24);
    header.SetGroupStarCount(99);
    EXPECT_EQ(header.StarCountLabel()->width(), 24);
    EXPECT_EQ(header.StarCountLabel()->text(), QStringLiteral("99"));
    // The header takes stars for its own group 7 and ignores those for group 8: 99 + 2 = 101, not
    // 106.
    emit RoomBridge::GetInstance()->signalAddGroupStar(8, 5);
    emit RoomBridge::GetInstance()->signalAddGroupStar(7, 2);
    EXPECT_EQ(header.StarCount(), 101);

    QList<QPair<quint64, bool>> walls;
    QList<quint64> stars;
    const auto wall = QObject::connect(RoomBridge::GetInstance(), &RoomBridge::signalGroupVideoWall,
                                       [&](quint64 gid, bool on) {
                                           walls.append({gid, on});
                                       });
    const auto star = QObject::connect(RoomBridge::GetInstance(), &RoomBridge::signalSendGroupStar,
                                       [&](quint64 gid) { stars.append(gid); });
    // Nothing is connected to signalIsHaveUserInClass yet, so the header gets no yes and treats
    // the class as empty. The wall toggle falls back to unchecked, sends "off" for the group and
    // shows a notice; the star button sends nothing and shows its own.
    header.WallToggle()->click();
    EXPECT_FALSE(header.WallToggle()->isChecked());
    EXPECT_EQ(walls, (QList<QPair<quint64, bool>>{{7, false}}));
    EXPECT_EQ(header.WallToggle()->toolTip(), QStringLiteral("#TIP_GROUP_ON_WALLL"));
    EXPECT_EQ(header.WallToggle()->findChildren<NoticeTipWidget*>().size(), 1);
    header.StarButton()->click();
    EXPECT_TRUE(stars.isEmpty());
    EXPECT_EQ(header.StarButton()->findChildren<NoticeTipWidget*>().size(), 1);

    // With someone in class both go out.
    QObject::connect(&header, &MultiMemberGroupHeaderWidget::signalIsHaveUserInClass,
                     [](bool& anyone) { anyone = true; });
    // The slot connected above answers through the bool reference during the emit, so the same
    // clicks now pass. The first click already left {7, false} in the list, hence last().
    header.WallToggle()->click();
    header.StarButton()->click();
    EXPECT_EQ(walls.last(), (QPair<quint64, bool>{7, true}));
    EXPECT_EQ(stars, QList<quint64>{7});
    // The lambdas hold the local lists by reference and sit on the shared bridge, so they have to
    // go before the test returns.
    QObject::disconnect(wall);
    QObject::disconnect(star);

    // Only the teacher's view offers the controls.
    MultiMemberGroupHeaderWidget student;
    student.SetGroupInfo(false, 8, QStringLiteral("Red"), false, 0);
    // The header is shown because a child of a hidden window reports itself invisible anyway,
    // which would make the toggle's check pass for the wrong reason.
    student.show();
    EXPECT_FALSE(student.WallToggle()->isVisible());
    EXPECT_FALSE(student.MicToggle()->isEnabled());
    EXPECT_FALSE(student.StarButton()->isEnabled());
}

// --------------------------------------------------------------- the row

TEST(MemberRow, GridFillsInOrderThroughAddsAndRemovals)
{
    // Makes n persons with consecutive uids, from 100 unless told otherwise.
    const auto persons = [](int n, quint64 first = 100) {
        QList<MemberPersonInfo> list;
        for (int i = 0; i < n; ++i) {
            list.append(Person(first + static_cast<quint64>(i)));
        }
        return list;
    };
    // The counts cover the filler's cases in 4 columns: 6 leaves a gap of two, 8 fills its rows, 0
    // is empty and 5 leaves a gap of three.
    for (int n : {6, 8, 0, 5}) {
        MultiMemberListItemWidget row(1, 4, 46, 94);
        row.SetPersonList(1, persons(n));
        EXPECT_EQ(row.GetUserCount(), n);
        ExpectGridKeptInOrder(row, 4);
    }
    // A repeated uid is shown once.
    {
        MultiMemberListItemWidget row(0, 4, 46, 94);
        QList<MemberPersonInfo> twice = persons(3);
        // Uid 101 is already among 100, 101 and 102, so the count has to stay 3 and the grid must
        // show no gap for the repeat.
        twice.append(Person(101));
        row.SetPersonList(1, twice);
        EXPECT_EQ(row.GetUserCount(), 3);
        ExpectGridKeptInOrder(row, 4);
    }

    // Adding: 5 tiles, then one to (1,1), three more start the third grid
    // row.
    MultiMemberListItemWidget row(0, 4, 46, 94);
    row.SetPersonList(1, persons(5));
    // The filler occupies the very cell the next tile needs, so an addition has to move or drop
    // it. From (1,1) spanning 3 it goes to (1,2) spanning 2, then (1,3) spanning 1, disappears at
    // 8 tiles and returns at (2,1) spanning 3 with the ninth.
    for (int i = 0; i < 4; ++i) {
        row.AddPerson(1, Person(200 + static_cast<quint64>(i)));
        ExpectGridKeptInOrder(row, 4);
    }
    EXPECT_EQ(row.GetUserCount(), 9);
    EXPECT_EQ(CellOf(row.Grid(), row.Grid()->indexOf(row.Tile(200))), (Cell{1, 1, 1}));

    // Removing at position 1, then in a scattered order: every remaining
    // tile keeps the cell of its position and the removed one is gone.
    QPointer<MultiMemberListItemPersonWidget> removed = row.Tile(101);
    row.RemoveUser(101);
    EXPECT_TRUE(removed.isNull());
    EXPECT_FALSE(row.HasUser(101));
    ExpectGridKeptInOrder(row, 4);
    // Eight tiles are left here. Uid 999 is unknown and must change nothing; the other five go,
    // which leaves 103, 200 and 202 in their old order.
    for (quint64 uid : {203ULL, 100ULL, 201ULL, 104ULL, 999ULL, 102ULL}) {
        row.RemoveUser(uid);
        EXPECT_FALSE(row.HasUser(uid));
        ExpectGridKeptInOrder(row, 4);
    }
    EXPECT_EQ(row.GetUserCount(), 3);
    ASSERT_EQ(row.Tiles().size(), 3u);
    EXPECT_EQ(row.Tiles()[0]->Uid(), 103u);
    EXPECT_EQ(row.Tiles()[1]->Uid(), 200u);
    EXPECT_EQ(row.Tiles()[2]->Uid(), 202u);

    // The row comes out 20 higher than its person area: 100 gives 120.
    row.SetPersonAreaHeight(100);
    EXPECT_EQ(row.height(), 120);
    LogLines log;
    row.SetUserHeadIcon(555, QStringLiteral("/nowhere.png"));
    EXPECT_EQ(log.Count(QStringLiteral("can not find the user(555)")), 1);
    // This row has no header, and the call reports that by leaving the caller's rectangle as it
    // was; a caller has to set it beforehand.
    QRect untouched(1, 2, 3, 4);
    row.GetGroupStarRect(untouched);
    EXPECT_EQ(untouched, QRect(1, 2, 3, 4)) << "no header, no star place";
}

// -------------------------------------------------------------- the list

TEST(MemberList, SizesByModeCountAndParent)
{
    QWidget parent;
    parent.resize(280, 400);
    MultiMemberListWidget list(&parent);
    struct Case
    {
        int mode;
        int count;
        int width;
        int height;
    };
    // The same mode can give two widths: in mode 1 six persons get 46 and three get 69. In mode 0
    // four tiles of 69 fit into the parent's 280, so nine need three lines of 100, and nobody
    // needs no height.
    for (const Case& c : std::vector<Case>{
             {0, 9, 69, 300}, {1, 6, 46, 94}, {1, 3, 69, 124}, {0, 0, 69, 0}, {0, 1, 69, 100}}) {
        int width = 0;
        int height = 0;
        list.GetPersonWidthAndItemHeight(c.mode, c.count, width, height);
        EXPECT_EQ(width, c.width) << c.mode << " " << c.count;
        EXPECT_EQ(height, c.height) << c.mode << " " << c.count;
    }
    MultiMemberListWidget orphan;
    LogLines log;
    int width = 0;
    int height = 0;
    // The size depends on the parent, so a list without one logs the lack and still hands out a
    // usable width of 46.
    orphan.GetPersonWidthAndItemHeight(1, 6, width, height);
    EXPECT_EQ(width, 46);
    EXPECT_EQ(log.Count(QStringLiteral("member list parent widget is null")), 1);
}

namespace {

// The teacher's room over a course of groups 7 (three students), 8 (six)
// and 9 (none), with the dialog's member list.
struct GroupRoom
{
    // Declared first and therefore destroyed last: list, model and route all point into this room,
    // and route goes before it.
    Room room;
    MultiMemberListWidget* list = nullptr;
    ModelMultiMember1VMv* model = nullptr;
    std::unique_ptr<RoutingArea> route;

    explicit GroupRoom(int role = 1, quint64 uid = kTeacher) : room(role, uid)
    {
        // The groups have to be in the course before Open(), because the list builds its group
        // rows while the areas are set up.
        room.course.AddGroup(7, QStringLiteral("Blue"), {20001, 20002, 20003});
        room.course.AddGroup(8, QStringLiteral("Red"), {20011, 20012, 20013, 20014, 20015, 20016});
        room.course.AddGroup(9, QStringLiteral("Empty"), {});
        room.Open();
        list = room.dialog->findChild<MultiMemberListWidget*>(QStringLiteral("member_list_table"));
        model = room.Model<ModelMultiMember1VMv>();
        route = std::make_unique<RoutingArea>(room.context.get(), model);
        // The prefixes of the class data keys that the tests send through Store().
        for (const char* prefix :
             {"handup_", "groupMuteFlag_", "micDisabledByTeaFlag_", "micDisabledByMeFlag_", "penColor_"}) {
            route->StorageKey(QString::fromLatin1(prefix));
        }
        // Drops whatever opening the room wrote, so a test's first StorageWrites() starts from
        // nothing.
        ClearStorageWrites();
    }
    // Adds the member to the room's members before telling the list, so the list finds the member
    // already there. Leave() keeps the same order with the removal.
    void Enter(quint64 uid, int role = 0)
    {
        auto member = Member(uid, role, QStringLiteral("student %1").arg(uid));
        room.context->GetRoomMembers()->AddMember(member);
        list->OnUserEnterRoom(member);
    }
    void Leave(quint64 uid, int role = 0)
    {
        auto member = Member(uid, role);
        room.context->GetRoomMembers()->DelMember(member);
        list->OnUserLeaveRoom(member);
    }
    // Null when no row shows the uid, which the tests use to check that a tile is gone.
    MultiMemberListItemPersonWidget* Tile(quint64 uid) const
    {
        auto* row = list->RowShowing(uid);
        return row ? row->Tile(uid) : nullptr;
    }
    // Delivers a key as if this writer had stored it. The writer matters, as the model weighs who
    // wrote a key as well as what it says.
    void Store(const QString& key, const QString& value, quint64 writer = kTeacher)
    {
        route->Storage(writer, key, value);
    }
    unsigned long Rights(quint64 uid) const { return room.context->GetRoomMembers()->GetUserClassRight(uid); }
};

} // namespace

TEST(MemberList, GroupRowsEntriesAndTheUngroupedRow)
{
    GroupRoom m;
    ASSERT_NE(m.list, nullptr);
    ASSERT_EQ(m.list->RowCount(), 2) << "no row for the empty group";
    EXPECT_EQ(m.list->Rows()[0].gid, 7u);
    EXPECT_EQ(m.list->Rows()[1].gid, 8u);
    EXPECT_EQ(m.list->Rows()[0].row->GetUserCount(), 3);
    EXPECT_EQ(m.list->Rows()[1].row->GetUserCount(), 6);
    ASSERT_NE(m.list->Rows()[0].row->Header(), nullptr);
    EXPECT_TRUE(m.list->Rows()[0].row->Header()->MicToggle()->isEnabled());
    // Both group rows hold six tiles on one line.
    EXPECT_EQ(m.list->Rows()[0].row->height(), m.list->Rows()[1].row->height());
    // Every group member starts with the microphone and video rights.
    EXPECT_EQ(m.Rights(20001), unsigned(CLASS_USER_RIGHT_MIC | CLASS_USER_RIGHT_VIDEO));
    // A set right bit means closed here: CLASS_USER_RIGHT_MIC goes with a closed microphone, and
    // clearing it opens the tile's.
    EXPECT_EQ(m.Rights(20016), unsigned(CLASS_USER_RIGHT_MIC | CLASS_USER_RIGHT_VIDEO));

    // A grouped student goes online in place, microphone closed while the
    // right is set; teachers, assistants and observers change nothing.
    m.Enter(20001);
    ASSERT_NE(m.Tile(20001), nullptr);
    EXPECT_TRUE(m.Tile(20001)->IsInClass());
    EXPECT_FALSE(m.Tile(20001)->IsMicOpen());
    m.Enter(kTeacher, 1);
    m.Enter(30001, 176);
    m.Enter(30002, 64);
    EXPECT_EQ(m.list->RowCount(), 2);
    m.Leave(20001);
    EXPECT_FALSE(m.Tile(20001)->IsInClass()) << "a group tile stays, out of class";

    // States for a student without a tile wait for the tile, once.
    m.list->SetUserPenColor(40001, 0x123456);
    m.list->SetUserStarCount(40001, 4);
    m.list->SetHandUpState(40001, true);
    // Pen colour, stars and hand share one entry under the uid, and the student's first tile takes
    // them over together.
    EXPECT_EQ(m.list->Pending().count(40001), 1u);
    m.Enter(40001);
    m.Enter(40002);
    ASSERT_EQ(m.list->RowCount(), 3);
    // The row for students outside the groups is made with the first of them and stands after the
    // group rows.
    EXPECT_EQ(m.list->Rows()[2].gid, MultiMemberListWidget::kUngroupedId);
    ASSERT_NE(m.Tile(40001), nullptr);
    EXPECT_EQ(m.Tile(40001)->PenColor(), QRgb(0x123456));
    EXPECT_EQ(m.Tile(40001)->StarCount(), 4);
    EXPECT_TRUE(m.Tile(40001)->IsHandUp());
    EXPECT_TRUE(m.Tile(40001)->IsMicOpen()) << "no right set for an ungrouped student";
    EXPECT_EQ(m.list->Pending().count(40001), 0u);
    EXPECT_EQ(m.list->Rows()[2].row->GetUserCount(), 2);

    m.Leave(40001);
    EXPECT_EQ(m.list->Rows()[2].row->GetUserCount(), 1);
    EXPECT_EQ(m.Tile(40001), nullptr);
    // Unlike a group's row, the ungrouped one goes with its last student. Both the list's own rows
    // and the items of its list view must drop back to 2.
    m.Leave(40002);
    EXPECT_EQ(m.list->RowCount(), 2);
    EXPECT_EQ(m.list->List()->count(), 2);

    // A state for a uid that is not in the room is neither shown nor kept.
    m.list->SetUserMicState(50001, true);
    EXPECT_EQ(m.list->Pending().count(50001), 0u);
}

// A class without a row shows the list's white only; its list view comes
// with the first row, in the list's place, shown.
TEST(MemberList, AClassWithoutRowsIsWhiteUntilTheFirstRowBringsTheList)
{
    Room room(1, kTeacher);
    room.Open();
    auto* list = room.dialog->findChild<MultiMemberListWidget*>(QStringLiteral("member_list_table"));
    ASSERT_NE(list, nullptr);
    room.dialog->resize(1280, 720);
    room.dialog->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(list->RowCount(), 0);
    EXPECT_EQ(list->findChild<QListWidget*>(), nullptr);
    // An empty size would make both images null and therefore equal, and the comparison below
    // would prove nothing.
    ASSERT_FALSE(list->size().isEmpty());
    QImage white(list->size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    // Both images are brought to RGB32 so that the comparison is about colours and not about
    // format or alpha.
    EXPECT_EQ(list->grab().toImage().convertToFormat(QImage::Format_RGB32), white);

    auto member = Member(40001, 0, QStringLiteral("student 40001"));
    room.context->GetRoomMembers()->AddMember(member);
    list->OnUserEnterRoom(member);
    ASSERT_NE(list->List(), nullptr);
    EXPECT_EQ(list->List()->objectName(), QStringLiteral("list_members_"));
    // Checked before any event runs, so the new list view must get its place when it is made and
    // not from a later layout pass. The second check shows that the events leave it there.
    EXPECT_EQ(list->List()->geometry(), list->rect()) << "in its place at once";
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->List()->isVisible());
    EXPECT_EQ(list->List()->geometry(), list->rect());
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_TRUE(list->Rows()[0].row->isVisible());
    EXPECT_EQ(list->Rows()[0].row->width(), list->List()->viewport()->width());
    EXPECT_NE(list->grab().toImage().convertToFormat(QImage::Format_RGB32), white) << "the row shows";
}

TEST(MemberList, AVirtualGroupWithoutMembersKeepsItsRow)
{
    Room room(1, kTeacher);
    room.course.SetVirtualGroup(5);
    room.Open();
    auto* list = room.dialog->findChild<MultiMemberListWidget*>(QStringLiteral("member_list_table"));
    ASSERT_NE(list, nullptr);
    // The empty group 9 of GroupRoom gets no row, while an empty virtual group does. Its height of
    // 20 is a row's height with no person area.
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_EQ(list->Rows()[0].row->height(), 20);
    EXPECT_EQ(list->Rows()[0].row->Header(), nullptr);
}

// ------------------------------------------------------------ the model

TEST(MemberModel, GroupMicrophonesFromTheHeader)
{
    GroupRoom m;
    m.Enter(20001);
    m.Enter(20002);
    QList<QPair<quint64, bool>> updates;
    QObject::connect(m.model, &ModelMultiMember1VMv::signalUpdateMicState, [&](quint64 uid, bool open) {
        updates.append({uid, open});
    });

    // Opening Blue from its header: every member released, the group key
    // last, the rights cleared, the tiles of members in class open.
    auto* header = m.list->RowOf(7)->Header();
    header->MicToggle()->click();
    // The stored values are mute flags, so opening writes 0 and closing writes 1, the reverse of
    // the bool in the signals.
    EXPECT_EQ(StorageWrites(), QStringList({"micDisabledByTeaFlag_20001=0", "micDisabledByTeaFlag_20002=0",
                                            "micDisabledByTeaFlag_20003=0", "groupMuteFlag_7=0"}));
    // The signal goes out for 20003 as well, although that student has not entered; it is the tile
    // that stays closed.
    EXPECT_EQ(updates, (QList<QPair<quint64, bool>>{{20001, true}, {20002, true}, {20003, true}}));
    EXPECT_EQ(m.Rights(20001) & CLASS_USER_RIGHT_MIC, 0u);
    EXPECT_TRUE(m.Tile(20001)->IsMicOpen());
    EXPECT_FALSE(m.Tile(20003)->IsMicOpen()) << "not in the room";
    EXPECT_EQ(header->MicToggle()->toolTip(), QStringLiteral("#TIP_GROUP_CLOSEMIC"));

    // Closing it again.
    ClearStorageWrites();
    header->MicToggle()->click();
    EXPECT_EQ(StorageWrites().last(), QStringLiteral("groupMuteFlag_7=1"));
    EXPECT_EQ(StorageWrites().first(), QStringLiteral("micDisabledByTeaFlag_20001=1"));
    EXPECT_NE(m.Rights(20001) & CLASS_USER_RIGHT_MIC, 0u);
    EXPECT_FALSE(m.Tile(20001)->IsMicOpen());

    // An unknown group still writes its key; one member from the panel's
    // request.
    ClearStorageWrites();
    // Group 77 has no members to release, so its own key is all that is written. The request for
    // 20002 in turn writes just the member's key, and it opens that microphone although group 7 is
    // closed at this point.
    emit RoomBridge::GetInstance()->signalOperateGroupMic(77, true);
    emit RoomBridge::GetInstance()->signalEnableMic(20002, true);
    EXPECT_EQ(StorageWrites(), QStringList({"groupMuteFlag_77=0", "micDisabledByTeaFlag_20002=0"}));
    EXPECT_TRUE(m.Tile(20002)->IsMicOpen());
}

TEST(MemberModel, ClassDataCountsOnlyFromItsWriter)
{
    // The user is student 20002, a member of group 7 looking at classmate 20001, so this room
    // reads the class data without the teacher's controls.
    GroupRoom m(0, 20002);
    m.Enter(20001);
    auto* tile = m.Tile(20001);
    ASSERT_NE(tile, nullptr);
    const QString lock = QStringLiteral("micDisabledByTeaFlag_20001");
    const QString own = QStringLiteral("micDisabledByMeFlag_20001");

    // The teacher's release opens the tile; another student's lock does
    // nothing.
    m.Store(lock, QStringLiteral("0"));
    EXPECT_TRUE(tile->IsMicOpen());
    m.Store(lock, QStringLiteral("1"), 20002);
    EXPECT_TRUE(tile->IsMicOpen());
    // The teacher's lock wins over the student's own opening.
    m.Store(lock, QStringLiteral("1"));
    EXPECT_FALSE(tile->IsMicOpen());
    // The student's own flag now says open, but the teacher's lock still stands. The flag is
    // remembered: once the lock is lifted below, the tile opens without another write from the
    // student.
    m.Store(own, QStringLiteral("0"), 20001);
    EXPECT_FALSE(tile->IsMicOpen());
    m.Store(lock, QStringLiteral("0"));
    m.Store(own, QStringLiteral("1"), 20002);
    EXPECT_TRUE(tile->IsMicOpen()) << "only the member closes its own";
    m.Store(own, QStringLiteral("1"), 20001);
    EXPECT_FALSE(tile->IsMicOpen());

    // Group keys from a teacher only; "2" closes, a non-number opens.
    auto* row = m.list->RowOf(7);
    // The header starts closed and the values alternate, so each accepted key shows as a change
    // and the student's refused one as none.
    m.Store(QStringLiteral("groupMuteFlag_7"), QStringLiteral("0"), 20002);
    EXPECT_FALSE(row->Header()->IsGroupMicOpen());
    m.Store(QStringLiteral("groupMuteFlag_7"), QStringLiteral("x"));
    EXPECT_TRUE(row->Header()->IsGroupMicOpen());
    m.Store(QStringLiteral("groupMuteFlag_7"), QStringLiteral("2"));
    EXPECT_FALSE(row->Header()->IsGroupMicOpen());

    // Hands and pen colours from the member itself.
    m.Store(QStringLiteral("handup_20001"), QStringLiteral("20001"), 20002);
    EXPECT_FALSE(tile->IsHandUp());
    m.Store(QStringLiteral("handup_20001"), QStringLiteral("20001"), 20001);
    EXPECT_TRUE(tile->IsHandUp());
    m.Store(QStringLiteral("handup_20001"), QString(), 20001);
    EXPECT_FALSE(tile->IsHandUp());
    // The value is hexadecimal, padded in front with blanks to six characters, and reads as
    // 0x00FF00.
    m.Store(QStringLiteral("penColor_20001"), QStringLiteral("  ff00"), 20001);
    EXPECT_EQ(tile->PenColor(), QRgb(0x00FF00));
    // "abc" is valid hexadecimal, so it is the writer that gets it refused: even the teacher
    // cannot set a member's colour.
    m.Store(QStringLiteral("penColor_20001"), QStringLiteral("abc"), kTeacher);
    EXPECT_EQ(tile->PenColor(), QRgb(0x00FF00));
    LogLines log;
    // Here the writer is right and the value is not a number. It is logged once and the earlier
    // colour stays.
    m.Store(QStringLiteral("penColor_20001"), QStringLiteral("green"), 20001);
    EXPECT_EQ(log.Count(QStringLiteral("color is error")), 1);
    EXPECT_EQ(tile->PenColor(), QRgb(0x00FF00));
    // Nothing here writes: the student only reads.
    EXPECT_TRUE(StorageWrites().isEmpty());

    // The class service's colour for me goes out blank-padded, and my own
    // tile takes it.
    GetPenColor_S2C mine;
    // 0xFF00 has four hexadecimal digits, so two blanks go in front, the same form that was read
    // from the other student above.
    mine.color = 0xFF00;
    m.model->OnGetPenColorNotify(&mine);
    EXPECT_EQ(StorageWrites(), QStringList({"penColor_20002=  ff00"}));
    // Uid 20002 never went through Enter(), but as a group member it has had a tile since the room
    // opened.
    ASSERT_NE(m.Tile(20002), nullptr);
    EXPECT_EQ(m.Tile(20002)->PenColor(), QRgb(0x00FF00));
}
