/*
 * Drives the video wall's model, view and manager inside a bare room window and checks where tiles
 * land, which texts go out and what is refused. A test signs a user in, which builds the room, a
 * whiteboard and the wall pair, then registers media managers as tiles and announces a course
 * area. Places then come from a teacher's text, a drop, a group or a direct call to the wall's
 * manager, and are read back as window positions in room coordinates. Tiles, wall and user source
 * are shared through the fixture, so signing in has to come first and teardown follows a fixed
 * order.
 */
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "helpers/BareRoomDialog.h"
#include "helpers/LogLines.h"
#include "helpers/RecordingMediaRoomService.h"
#include "helpers/RoomRecords.h"
#include "helpers/RoutingArea.h"
#include "room_ui/MediaManager.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/VideoWall.h"
#include "room_ui/VideoWallWidgets.h"
#include "room_ui/WallVideoManager.h"
#include "widgets/RoomBox.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Bit 56 puts this uid above 2^53, where a double no longer holds each integer: passed through one
// it would come back as 2^56 + 9200, and cut to 32 bits it would be plain 9201.
constexpr quint64 kTeacherUid = (quint64(1) << 56) | 9201;
constexpr quint64 kStudentUid = 9202;
// A base rather than a single member: tests add small offsets to it (1 to 7, 10, 20, 101 to 107)
// to get distinct uids, none of which meets kStudentUid.
constexpr quint64 kOtherStudents = 9300;

class SignedIn final : public IQZUserSource
{
public:
    // Not owned. It is read at each call, so a change to the user it points to shows at once;
    // while it is null the id is 0.
    const IQZUser* user = nullptr;
    quint64 GetCurrentUserID() const override { return user ? user->GetRelId() : 0; }
    const IQZUser* GetQZUser() const override { return user; }
};

// The room's own tiles for the wall: one manager per member.
class TestWall final : public ModelVideoWallBase
{
public:
    using ModelVideoWallBase::ModelVideoWallBase;
    // Borrowed pointers, owned by the fixture's m_managers. A test that destroys a manager midway
    // must erase its entry here first, or the wall could be handed a dangling pointer.
    std::map<quint64, IMediaManager*> tiles;
    // Uids in the order the wall reported them taken off; a uid reported twice would stand here
    // twice.
    QList<quint64> offWall;

    using ModelVideoWallBase::OnUserDefineVideoOnWall;
    using ModelVideoWallBase::SyncWallVideoWndPosition;

protected:
    QRect GetMediaAreaRect() override { return QRect(0, 0, 100, 600); }
    QRect GetOffWallAreaRect() override { return QRect(900, 0, 100, 600); }
    void FinishedOffWall(IMediaManager* manager) override { offWall.append(manager->Member().GetUID()); }
    void GetMediaWindowInfoBeforeOnWall(quint64 uid, IMediaManager** out) override
    {
        // For an unknown uid *out is left as the caller set it, so the caller has to start from a
        // null pointer. The receiver test takes this path with uid 424242, which has no tile.
        const auto it = tiles.find(uid);
        if (it != tiles.end()) {
            *out = it->second;
        }
    }
};

// A many-students course: the whiteboard lies at (15, 25) in the room.
class VideoWallTest : public ::testing::Test
{
protected:
    VideoWallTest()
    {
        // Style 2 is the default here. Tests for other styles overwrite it before SignIn, which
        // builds the context and the wall on this course.
        m_course.style = 2;
        m_course.int64s[30002] = kTeacherUid;
    }
    ~VideoWallTest() override
    {
        // Managers go while the wall still exists, because a tile that is destroyed takes itself
        // off the wall. The wall goes before the user source is put back, and resetting it again
        // is harmless where a test has already torn it down.
        m_managers.clear();
        m_wall.reset();
        // The provider is a singleton that outlives this fixture; left alone, it would keep
        // pointing at the destroyed m_source.
        DataProvider::GetInstance()->SetUserSource(m_previousSource);
    }

    // Call it once per test: a second call would save m_source itself as the previous source, and
    // the destructor would then restore a pointer to a dying member. Role 1 signs in the teacher,
    // role 0 a student.
    void SignIn(quint64 uid, int role)
    {
        m_user.uid = uid;
        m_user.roleStyle = role;
        // The role is held by the user and by the course. A later change to m_user alone, as in
        // the maximum test, leaves the course's value as it was.
        m_course.ints[10003] = role;
        m_source.user = &m_user;
        m_context = std::make_unique<TestContext>(&m_course, &m_user);
        m_context->UseRoomService(std::make_shared<RecordingMediaRoomService>());
        m_room = std::make_unique<BareRoomDialog>(m_context.get());
        m_room->move(0, 0);
        m_room->resize(1200, 800);
        auto* frame = new QWidget(m_room.get());
        frame->setObjectName(QStringLiteral("frame_whiteboard"));
        // Together with the board's own offset this gives the origin used by the expected places:
        // 10 + 5 = 15 across and 20 + 5 = 25 down. Both widgets are owned by their Qt parents.
        frame->setGeometry(10, 20, 1000, 700);
        auto* board = new QWidget(frame);
        board->setObjectName(QStringLiteral("widget_whiteboard"));
        board->setGeometry(5, 5, 900, 650);
        m_wall = std::make_shared<TestWall>(m_context.get());
        m_view = std::make_shared<ViewVideoWallBase>(m_context.get());
        // Model and view learn of one another before InitModel runs.
        m_wall->SetRoomView(m_view);
        m_view->SetRoomModel(m_wall);
        m_wall->InitModel();
        // After the model: its base starts the façade, which registers itself.
        m_previousSource = DataProvider::GetInstance()->GetUserSource();
        DataProvider::GetInstance()->SetUserSource(&m_source);
    }

    // Creates a manager and makes it findable by the wall. The returned pointer stays valid when
    // the vector grows, since the vector holds unique_ptrs. A second call for the same uid would
    // replace the map entry while the older manager lived on.
    IMediaManager* Tile(quint64 uid)
    {
        m_managers.push_back(
            std::make_unique<MediaManager>(m_context.get(), uid, MEDIA_TOOLBAR_STYLE::Unset, &m_tiles));
        m_wall->tiles[uid] = m_managers.back().get();
        return m_managers.back().get();
    }

    QPoint WindowAt(IMediaManager* manager) const
    {
        // The video window's geometry is read as global coordinates, as for a top-level window,
        // and mapped back into the room so that expectations don't depend on where the room stands
        // on the screen.
        return m_room->mapFromGlobal(manager->VideoControl().GetVideoWindow()->geometry().topLeft());
    }

    // Declaration order matters: members are destroyed in reverse, so the course, user and context
    // outlive the room, the managers and the wall built on them.
    TestCourse m_course;
    TestUser m_user;
    SignedIn m_source;
    IQZUserSource* m_previousSource = nullptr;
    std::unique_ptr<TestContext> m_context;
    std::unique_ptr<RoomDialogBase> m_room;
    QWidget m_tiles;
    std::vector<std::unique_ptr<MediaManager>> m_managers;
    std::shared_ptr<TestWall> m_wall;
    std::shared_ptr<ViewVideoWallBase> m_view;
};

TEST_F(VideoWallTest, TeacherSendsPlacesRelativeToAnInclusiveWall)
{
    SignIn(kTeacherUid, 1);
    LogLines log;
    m_wall->OnCourseAreaNotify(0, 0, 400, 300);
    EXPECT_EQ(m_wall->GetValidArea(), QRect(15, 25, 400, 300));
    // The drop point is global and the text carries it relative to the wall: (45, 65) in the room
    // minus the origin (15, 25) gives x 30, y 40. The size sent is right minus left of an
    // inclusive rectangle, so 400 x 300 goes out as 399 x 299.
    m_wall->slotVideoMoveOver(kStudentUid, m_room->mapToGlobal(QPoint(15 + 30, 25 + 40)));
    EXPECT_EQ(
        log.Count(QStringLiteral("key 90: [{\"height\":299,\"uid\":\"%1\",\"width\":399,\"x\":30,\"y\":40}]")
                      .arg(kStudentUid)),
        1);
}

TEST_F(VideoWallTest, ReceiverScalesTheTeachersPlaceAndPullsItBack)
{
    SignIn(kStudentUid, 0);
    IMediaManager* student = Tile(kStudentUid);
    IMediaManager* other = Tile(kOtherStudents);
    const auto on = [](quint64 uid, int x, int y) {
        return QStringLiteral("[{\"height\":299,\"uid\":\"%1\",\"width\":399,\"x\":%2,\"y\":%3}]")
            .arg(uid)
            .arg(x)
            .arg(y);
    };
    m_wall->OnCourseAreaNotify(0, 0, 800, 600);
    // Before the engine is in, wall texts wait in order.
    m_wall->OnUserDefineDataNotify(1, kTeacherUid, 90, on(kStudentUid, 100, 50));
    m_wall->OnUserDefineDataNotify(1, kTeacherUid, 90, on(kOtherStudents, 0, 0));
    m_wall->OnUserDefineDataNotify(1, kTeacherUid, 91,
                                   QStringLiteral("[{\"uid\":\"%1\"}]").arg(kOtherStudents));
    EXPECT_EQ(m_wall->PendingWallCommands(), 3);
    EXPECT_FALSE(m_wall->IsVideoOnWall(kStudentUid));
    // The engine's arrival replays the three waiting texts: the student is placed, the other is
    // placed, then key 91 takes the other off. Replayed in another order, the other video could be
    // left on the wall.
    m_wall->OnAVSDKSwitched(ESDKSwitchMode(1), EAVSDKType(8), 0);
    EXPECT_EQ(m_wall->PendingWallCommands(), 0);
    ASSERT_TRUE(m_wall->IsVideoOnWall(kStudentUid));
    EXPECT_FALSE(m_wall->IsVideoOnWall(kOtherStudents));
    EXPECT_TRUE(student->WallPlacement().IsVideoOnWall());
    // 15 + floor(800 / 399 * 100), 25 + floor(600 / 299 * 50).
    EXPECT_EQ(WindowAt(student), QPoint(215, 125));
    EXPECT_EQ(student->VideoControl().GetVideoWindow()->size(), QSize(200, 150));
    // The teacher's rectangle is kept unscaled beside the window's real place, so that a later
    // change of the wall can be computed from it again without adding up rounding.
    EXPECT_EQ(student->WallPlacement().GetSvcWallVideoInfo(), QRect(100, 50, 399, 299));

    // Past the right edge: the window's left is the inclusive right minus its width.
    m_wall->OnUserDefineDataNotify(1, kTeacherUid, 90, on(kStudentUid, 390, 290));
    // The inclusive right is 15 + 800 - 1 = 814 and the bottom 25 + 600 - 1 = 624. Scaled, the
    // place would be (796, 606), where a 200 x 150 window runs over both edges, so both
    // coordinates are pulled back, to (614, 474).
    EXPECT_EQ(WindowAt(student), QPoint(814 - 200, 624 - 150));
    // Places far off the teacher's wall, either way, are pulled onto its edge.
    m_wall->OnUserDefineDataNotify(
        1, kTeacherUid, 90,
        QStringLiteral("[{\"height\":299,\"uid\":\"%1\",\"width\":399,\"x\":1e300,\"y\":-1e300}]")
            .arg(kStudentUid));
    EXPECT_EQ(WindowAt(student), QPoint(814 - 200, 25));
    // The stored place is clamped too: x to the teacher's width 399, y to 0. The huge values
    // therefore never reach an integer conversion unclamped.
    EXPECT_EQ(student->WallPlacement().GetSvcWallVideoInfo(), QRect(399, 0, 399, 299));

    // Only the course's teacher arranges the wall; broken texts change nothing.
    const QStringList refused = {
        QStringLiteral("{\"uid\":\"%1\"}").arg(kOtherStudents),
        QStringLiteral("not json"),
        QStringLiteral("[1, \"x\", null]"),
        QStringLiteral("[{\"uid\":\"%1\",\"x\":10,\"y\":10,\"width\":0,\"height\":299}]").arg(kOtherStudents),
        QStringLiteral("[{\"uid\":\"%1\",\"x\":10,\"y\":10}]").arg(kOtherStudents),
        QStringLiteral("[{\"uid\":\"%1\",\"x\":1e300,\"y\":1,\"width\":1e-300,\"height\":1e300}]")
            .arg(kOtherStudents),
        QStringLiteral("[{\"uid\":\"%1\",\"x\":\"1e999\",\"y\":\"-1e999\",\"width\":399,\"height\":299}]")
            .arg(kOtherStudents),
        on(424242, 10, 10),
    };
    // The entries fail at different stages: an object instead of an array, text that does not
    // parse, elements that are not objects, a zero or absent size, numbers whose scaling
    // overflows, strings beyond a double's range, and a uid without a tile.
    for (const QString& text : refused) {
        m_wall->OnUserDefineDataNotify(1, kTeacherUid, 90, text);
        EXPECT_FALSE(m_wall->IsVideoOnWall(kOtherStudents)) << text.toStdString();
    }
    // This text is well formed and names a real tile; what differs is the sender, a student. It
    // goes through the routing helper instead of straight into the wall.
    RoutingArea area(m_context.get(), m_wall.get());
    area.UserDataKey(90).UserDataKey(91);
    area.UserData(kStudentUid, 90, on(kOtherStudents, 0, 0));
    EXPECT_FALSE(m_wall->IsVideoOnWall(kOtherStudents));
    EXPECT_FALSE(other->WallPlacement().IsVideoOnWall());
    // The one video left is the student's, so the entry for 424242 added nothing either.
    EXPECT_EQ(m_wall->GetCurrentWallVideoCount(), 1);

    // The teacher leaving takes every video back.
    m_wall->OnTeacherLeaveRoom(Member(kTeacherUid, 1));
    EXPECT_EQ(m_wall->GetCurrentWallVideoCount(), 0);
    EXPECT_FALSE(student->WallPlacement().IsVideoOnWall());
}

TEST_F(VideoWallTest, OneToManyStudentsCourseWantsItsOwnEntry)
{
    // In this style a receiver looks for its own uid in the text. The array below names just the
    // other student, so the whole text is dropped with one "no self" line, although the other tile
    // exists.
    m_course.style = 1;
    SignIn(kStudentUid, 0);
    Tile(kStudentUid);
    IMediaManager* other = Tile(kOtherStudents);
    m_wall->OnAVSDKSwitched(ESDKSwitchMode(1), EAVSDKType(8), 0);
    m_wall->OnCourseAreaNotify(0, 0, 800, 600);
    LogLines log;
    m_wall->OnUserDefineDataNotify(
        1, kTeacherUid, 90,
        QStringLiteral("[{\"height\":299,\"uid\":\"%1\",\"width\":399,\"x\":0,\"y\":0}]")
            .arg(kOtherStudents));
    EXPECT_FALSE(other->WallPlacement().IsVideoOnWall());
    EXPECT_EQ(log.Count(QStringLiteral("no self")), 1);
}

TEST_F(VideoWallTest, GroupOfFiveFillsThreeColumnsThenASecondRow)
{
    SignIn(kTeacherUid, 1);
    m_wall->OnCourseAreaNotify(0, 0, 700, 400);
    std::vector<quint64> group;
    for (quint64 i = 1; i <= 5; ++i) {
        Tile(kOtherStudents + i);
        group.push_back(kOtherStudents + i);
    }
    // Three columns fit, as 700 / 200 rounds down to 3. The two rows take 2 * 150 = 300 of the
    // height 400, which leaves 50 above, so the first row is at 25 + 50 = 75 and the second at 75
    // + 150 = 225, with no gap between rows.
    m_wall->SendGroupMembersOnWall(group);
    // Videos of 200 x 150, spaced (700 - 3 * 200) / 2 = 50, centred in height.
    const QPoint expected[] = {{15, 75}, {265, 75}, {515, 75}, {15, 225}, {265, 225}};
    for (int i = 0; i < 5; ++i) {
        IMediaManager* manager = m_wall->tiles[group[size_t(i)]];
        EXPECT_TRUE(manager->WallPlacement().IsVideoOnWall()) << i;
        EXPECT_EQ(WindowAt(manager), expected[i]) << i;
    }

    // A group above the wall's maximum places nothing.
    m_wall->GetWallVideoManager()->RemoveAllWallVideos();
    std::vector<quint64> crowd;
    for (quint64 i = 1; i <= 7; ++i) {
        Tile(kOtherStudents + 100 + i);
        crowd.push_back(kOtherStudents + 100 + i);
    }
    m_wall->SendGroupMembersOnWall(crowd);
    EXPECT_EQ(m_wall->GetCurrentWallVideoCount(), 0);

    // One video per row leaves no gap to spread.
    m_wall->OnCourseAreaNotify(0, 0, 300, 600);
    std::vector<quint64> pair{kOtherStudents + 1, kOtherStudents + 2};
    m_wall->SendGroupMembersOnWall(pair);
    EXPECT_EQ(WindowAt(m_wall->tiles[kOtherStudents + 1]), QPoint(15, 175));
    EXPECT_EQ(WindowAt(m_wall->tiles[kOtherStudents + 2]), QPoint(15, 325));
}

TEST_F(VideoWallTest, CommendationsTakeTheNextFreeCell)
{
    SignIn(kTeacherUid, 1);
    m_wall->OnCourseAreaNotify(0, 0, 800, 400);
    IMediaManager* first = Tile(kOtherStudents + 1);
    IMediaManager* second = Tile(kOtherStudents + 2);
    EXPECT_TRUE(m_wall->AddCommendVideoOnWall(kOtherStudents + 1));
    // The inset of 20 and 50 inside a cell is the same for both videos; the second lies one
    // 200-wide cell further right, at (235, 75).
    EXPECT_EQ(WindowAt(first), QPoint(15 + 20, 25 + 50));
    EXPECT_TRUE(m_wall->AddCommendVideoOnWall(kOtherStudents + 2));
    EXPECT_EQ(WindowAt(second), QPoint(15 + 200 + 20, 25 + 50));
    // Already on the wall: nothing moves.
    EXPECT_TRUE(m_wall->AddCommendVideoOnWall(kOtherStudents + 1));
    EXPECT_EQ(WindowAt(first), QPoint(35, 75));
}

TEST_F(VideoWallTest, DropBeforeTheCourseAreaIsPlacedOnceItArrives)
{
    SignIn(kTeacherUid, 1);
    IMediaManager* student = Tile(kStudentUid);
    // Without a course area there is nowhere to place the video: the call returns false but keeps
    // the uid, and the area's arrival places it at the wall's top left and empties the cache.
    EXPECT_FALSE(m_wall->UserVideoOnWall(kStudentUid, QString()));
    EXPECT_EQ(m_wall->GetCachedIds(), QList<quint64>{kStudentUid});
    m_wall->OnCourseAreaNotify(0, 0, 800, 600);
    EXPECT_TRUE(student->WallPlacement().IsVideoOnWall());
    EXPECT_EQ(WindowAt(student), QPoint(15, 25));
    EXPECT_TRUE(m_wall->GetCachedIds().isEmpty());

    // Taken off by the teacher: key 91 goes out and the tile is told.
    LogLines log;
    m_wall->slotVideoOffWall(kStudentUid);
    EXPECT_FALSE(student->WallPlacement().IsVideoOnWall());
    EXPECT_EQ(m_wall->offWall, QList<quint64>{kStudentUid});
    EXPECT_EQ(log.Count(QStringLiteral("key 91: [{\"uid\":\"%1\"}]").arg(kStudentUid)), 1);
    // Not on the wall: nothing is sent.
    m_wall->slotVideoOffWall(kStudentUid);
    // The count covers both calls, so a total of one shows that the second call sent nothing.
    EXPECT_EQ(log.Count(QStringLiteral("key 91:")), 1);
}

TEST_F(VideoWallTest, ManagerRescalesForANewWallAndHoldsItsMaximum)
{
    SignIn(kTeacherUid, 1);
    WallVideoManager* manager = m_wall->GetWallVideoManager();
    EXPECT_EQ(manager->GetMaxCount(), WallVideoManager::kDefaultMaxCount);
    manager->SetPreviousValidArea(QRect(0, 0, 400, 300));
    IMediaManager* video = Tile(kOtherStudents);
    ASSERT_TRUE(
        manager->AddUserWallVideo(video, QRect(m_room->mapToGlobal(QPoint(100, 50)), QSize(200, 150))));
    // The wall doubles from 400 x 300 to 800 x 600, so the place (100, 50) becomes (200, 100). The
    // size is not scaled: it comes from the default rectangle passed in, 220 x 165.
    manager->OnAreaChanged(QRect(0, 0, 800, 600), QRect(), QRect(0, 0, 220, 165), false);
    EXPECT_EQ(WindowAt(video), QPoint(200, 100));
    EXPECT_EQ(video->VideoControl().GetVideoWindow()->size(), QSize(220, 165));

    // Six at most; the seventh brings the teacher's limit box.
    for (quint64 i = 1; i <= 5; ++i) {
        EXPECT_TRUE(manager->AddUserWallVideo(Tile(kOtherStudents + i), QRect(0, 0, 10, 10)));
    }
    int boxes = 0;
    // Queued before the call because the limit box is modal and blocks inside AddUserWallVideo;
    // the timer fires in the box's own event loop and closes it. Without it the test would hang.
    QTimer::singleShot(0, [&boxes]() {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++boxes;
            box->close();
        }
    });
    EXPECT_FALSE(manager->AddUserWallVideo(Tile(kOtherStudents + 10), QRect(0, 0, 10, 10)));
    EXPECT_EQ(boxes, 1);
    // A student at the maximum is refused silently. No timer is left to close a box at this point,
    // so one opening here would block.
    m_user.roleStyle = 0;
    EXPECT_FALSE(manager->CanAddWallVideo());
    EXPECT_EQ(boxes, 1);

    // A tile that goes leaves the wall.
    m_wall->tiles.erase(kOtherStudents + 1);
    for (auto it = m_managers.begin(); it != m_managers.end(); ++it) {
        if ((*it)->Member().GetUID() == kOtherStudents + 1) {
            m_managers.erase(it);
            // Erasing invalidates the iterator, so the loop must stop here.
            break;
        }
    }
    EXPECT_EQ(manager->GetWallVideos().size(), 5);
    EXPECT_TRUE(manager->CanAddWallVideo());

    // The tip shows at its first place until it is hidden.
    manager->ShowOffWallTip(QRect(10, 10, 300, 250));
    manager->ShowOffWallTip(QRect(50, 50, 300, 250));
    EXPECT_EQ(manager->OffWallTip()->geometry(), QRect(10, 10, 300, 250));
    manager->HideOffWallTip();
    manager->ShowOffWallTip(QRect(50, 50, 300, 250));
    EXPECT_EQ(manager->OffWallTip()->geometry(), QRect(50, 50, 300, 250));

    // A large uid crosses the position signal whole (its place goes out
    // through the façade, which then stands in for the signed-in user).
    const quint64 wide = (quint64(1) << 56) | 0x80000001ull;
    QList<quint64> seen;
    // The uid travels as two halves, here 0x01000000 and 0x80000001. The lower half has its top
    // bit set, so a sign extension along the way would change the rebuilt sum.
    QObject::connect(manager, &WallVideoManager::signalUpdateVideoWall,
                     [&seen](quint64 upper, quint64 lower) { seen.append((upper << 32) + lower); });
    IMediaManager* wideVideo = Tile(wide);
    EXPECT_TRUE(manager->AddUserWallVideo(wideVideo, QRect(0, 0, 10, 10)));
    manager->UpdateWallVideoPos(wide, QRect(0, 0, 800, 600), QRect(), QRect(0, 0, 220, 165), true);
    EXPECT_EQ(seen, QList<quint64>{wide});
}

TEST_F(VideoWallTest, OneToOneWallFollowsTheTeachersRectangleOnly)
{
    m_course.style = 0;
    SignIn(kTeacherUid, 1);
    WallVideoManager* manager = m_wall->GetWallVideoManager();
    IMediaManager* video = Tile(kStudentUid);
    manager->AddUserWallVideo(video, QRect(m_room->mapToGlobal(QPoint(40, 40)), QSize(200, 150)));
    LogLines log;
    // No teacher's rectangle has been set yet, so its size is zero and cannot be divided by: the
    // manager logs the error and leaves the window at (40, 40).
    manager->OnAreaChanged(QRect(0, 0, 800, 600), QRect(), QRect(0, 0, 220, 165), false);
    EXPECT_EQ(log.Count(QStringLiteral("error width or height  == 0")), 1);
    EXPECT_EQ(WindowAt(video), QPoint(40, 40));
    video->WallPlacement().SetSvcWallVideoInfo(100, 50, 400, 300);
    manager->OnAreaChanged(QRect(10, 10, 800, 600), QRect(), QRect(0, 0, 220, 165), false);
    // Scaled from the teacher's 400 x 300 to 800 x 600 and shifted by the wall's origin: 10 + 2 *
    // 100 = 210 and 10 + 2 * 50 = 110.
    EXPECT_EQ(WindowAt(video), QPoint(210, 110));
}

TEST_F(VideoWallTest, DragWindowFollowsThePointerAndGoesAtTheRelease)
{
    SignIn(kTeacherUid, 1);
    QWidget tile;
    tile.resize(160, 120);
    m_view->SetClickSelectedUID(0);
    m_view->PrepareDragToWall(QPoint(100, 100), QRect(80, 90, 160, 120), &tile);
    m_view->SetClickSelectedUID(kStudentUid);
    // A release without a move drops nothing.
    m_view->OnLeftButtonUp();
    EXPECT_EQ(m_view->GetDragWindow(), nullptr);
    EXPECT_TRUE(m_view->IsPrepared());

    m_view->OnMouseMove(QPoint(130, 90));
    ASSERT_NE(m_view->GetDragWindow(), nullptr);
    m_view->OnMouseMove(QPoint(160, 80));
    // The tile keeps its offset from the pointer: pressed at (100, 100) with its corner at (80,
    // 90), it follows a move of (60, -20) to (140, 70).
    EXPECT_EQ(m_view->GetDragWindow()->geometry().topLeft(), QPoint(80 + 60, 90 - 20));
    QPoint top(-1, -1);
    m_view->GetDragWindowTopLeft(top);
    EXPECT_EQ(top, QPoint(140, 70));
    // Dropped outside any wall: refused, and the picture goes.
    m_view->OnLeftButtonUp();
    // No course area was announced, so there is no wall to drop on. Unlike the release without a
    // move, this one also ends the prepared state.
    EXPECT_EQ(m_view->GetDragWindow(), nullptr);
    EXPECT_FALSE(m_view->IsPrepared());
    EXPECT_EQ(m_wall->GetCurrentWallVideoCount(), 0);
    EXPECT_EQ(m_view->GetWbRectInRoom(), QRect(15, 25, 900, 650));
}

// A drop onto a full wall brings the teacher's limit box; the class ends
// while it is up and the wall's model and view go: the drop returns
// without touching them, and the dragged picture went with the view.
TEST_F(VideoWallTest, TheClassEndingDuringTheLimitBoxOfADropTouchesNothingGone)
{
    SignIn(kTeacherUid, 1);
    m_wall->OnCourseAreaNotify(0, 0, 800, 600);
    WallVideoManager* manager = m_wall->GetWallVideoManager();
    for (quint64 i = 1; i <= 6; ++i) {
        ASSERT_TRUE(manager->AddUserWallVideo(Tile(kOtherStudents + i), QRect(0, 0, 10, 10)));
    }
    Tile(kStudentUid);
    QWidget picture;
    picture.resize(160, 120);
    m_view->PrepareDragToWall(QPoint(100, 100), QRect(80, 90, 160, 120), &picture);
    m_view->SetClickSelectedUID(kStudentUid);
    m_view->OnMouseMove(QPoint(300, 300));
    // A QPointer turns null when the widget is destroyed, which lets the test see afterwards that
    // the picture is gone without touching it.
    QPointer<const QWidget> drag(m_view->GetDragWindow());
    ASSERT_FALSE(drag.isNull());
    bool boxShown = false;
    // Runs inside the limit box's event loop, while OnLeftButtonUp is still on the stack. It does
    // not close the box itself, so the drop returns only if the teardown ends that loop.
    QTimer::singleShot(0, [&] {
        if (QApplication::activeModalWidget() != nullptr) {
            boxShown = true;
            BeginRoomClosing();
            m_wall.reset();
            m_view.reset();
        }
    });
    // A raw pointer on purpose: a copied shared_ptr would keep the view alive through the reset,
    // and the case under test would not arise.
    ViewVideoWallBase* view = m_view.get();
    view->OnLeftButtonUp();
    EndRoomClosing();
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(drag.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A group whose members do not all fit: the limit box once, and none of
// them placed or announced (key 90), none left floating.
TEST_F(VideoWallTest, AGroupThatDoesNotFitIsRefusedWhole)
{
    SignIn(kTeacherUid, 1);
    m_wall->OnCourseAreaNotify(0, 0, 800, 600);
    WallVideoManager* manager = m_wall->GetWallVideoManager();
    for (quint64 i = 1; i <= 5; ++i) {
        ASSERT_TRUE(manager->AddUserWallVideo(Tile(kOtherStudents + i), QRect(0, 0, 10, 10)));
    }
    IMediaManager* first = Tile(kOtherStudents + 20);
    IMediaManager* second = Tile(kOtherStudents + 21);
    int boxes = 0;
    QTimer::singleShot(0, [&boxes] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++boxes;
            box->close();
        }
    });
    LogLines log;
    // Five are up and two more would make seven. The first of the pair would fit as the sixth, so
    // the room has to be checked for the whole group before placing starts. The group itself is
    // below the maximum, unlike the crowd of seven in the group test.
    std::vector<quint64> group{kOtherStudents + 20, kOtherStudents + 21};
    m_wall->SendGroupMembersOnWall(group);
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(first->WallPlacement().IsVideoOnWall());
    EXPECT_FALSE(second->WallPlacement().IsVideoOnWall());
    EXPECT_EQ(manager->GetWallVideos().size(), 5);
    EXPECT_EQ(log.Count(QStringLiteral("key 90:")), 0);

    // A teardown during that box: the placement stops there.
    QTimer::singleShot(0, [this] {
        if (QApplication::activeModalWidget() != nullptr) {
            BeginRoomClosing();
            m_wall.reset();
            m_view.reset();
        }
    });
    // As with the dropped view, the wall is called through a raw pointer so that resetting m_wall
    // inside the box really destroys it during the call.
    ModelVideoWallBase* wall = m_wall.get();
    wall->SendGroupMembersOnWall(group);
    EndRoomClosing();
    EXPECT_EQ(m_wall, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
