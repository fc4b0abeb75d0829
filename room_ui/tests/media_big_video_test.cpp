/*
 * Checks how a room enlarges the teacher's video over the whiteboard, from the rectangle it gets
 * to who may change it and who is told. SignIn comes first in the fixture tests, since it builds
 * the context, the room with its board and tile, and the model on top of them. Messages and stored
 * entries enter through a RoutingArea, button presses as signals of the tile's manager. Results
 * are read back from the model, the manager and the two lists of recorded sends.
 */
#include "helpers/BareRoomDialog.h"
#include "helpers/RecordingMediaRoomService.h"
#include "helpers/RoomRecords.h"
#include "helpers/RoutingArea.h"
#include "room_ui/BigVideo.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The role number 1 sits in the top byte, so the uid needs all 64 bits; cut to 32 bits it would be
// plain 9401.
constexpr quint64 kTeacherUid = (quint64(1) << 56) | 9401;
constexpr quint64 kStudentUid = 9402;

// Replaces the two send hooks with recorders, so a test can tell a zoom that was announced from
// one that merely happened locally.
class SentBigVideo final : public ModelBigVideoBase
{
public:
    using ModelBigVideoBase::ModelBigVideoBase;
    QList<quint64> zoomSent;
    QList<quint64> restoreSent;

protected:
    void SendStudentZoomInBigVideo(quint64 uid) override { zoomSent.append(uid); }
    void SendStudentRestoreBigVideo(quint64 uid) override { restoreSent.append(uid); }
};

TEST(BigVideoRectTest, FitsTheWhiteboardAndNeverVanishes)
{
    struct Case
    {
        QSize board;
        QSize big;
    };
    // The expected sizes are all 4:3. 640x480 is the ceiling, a 500 wide board limits the width
    // (500 * 3 / 4 = 375), and 160x120 is the floor, kept even where the board is just 90 high or
    // empty.
    const Case cases[] = {
        {{1000, 700}, {640, 480}}, {{1000, 400}, {400, 300}}, {{500, 700}, {500, 375}},
        {{1000, 90}, {160, 120}},  {{0, 0}, {160, 120}},
    };
    for (const Case& c : cases) {
        // The board starts away from the origin, so a rectangle centred without adding the board's
        // offset would miss by 100.
        const QRect board(QPoint(100, 50), c.board);
        const QRect big = ModelBigVideoBase::BigVideoRect(board);
        EXPECT_EQ(big.size(), c.big) << c.board.width() << "x" << c.board.height();
        if (!c.board.isEmpty()) {
            // QRect::center() works in whole pixels, hence the tolerance of one.
            EXPECT_LE(qAbs(big.center().x() - board.center().x()), 1);
        }
    }
}

class BigVideoTest : public ::testing::Test
{
protected:
    void SignIn(quint64 uid, int role)
    {
        m_course.style = 2;
        m_course.int64s[30002] = kTeacherUid;
        m_course.ints[10003] = role;
        m_user.uid = uid;
        m_user.roleStyle = role;
        m_context = std::make_unique<TestContext>(&m_course, &m_user);
        m_context->UseRoomService(std::make_shared<RecordingMediaRoomService>());
        m_room = std::make_unique<BareRoomDialog>(m_context.get());
        m_room->resize(1200, 800);
        // The room owns board and tile as Qt children. Both carry their object names before
        // InitModel runs, because the model is handed the tile by name and not by pointer.
        auto* board = new QWidget(m_room.get());
        board->setObjectName(QStringLiteral("widget_whiteboard"));
        board->setGeometry(0, 0, 1000, 700);
        m_tile = new MediaWindow(m_room.get());
        m_tile->setObjectName(QStringLiteral("media_teacher"));
        m_tile->setGeometry(1000, 0, 200, 150);
        m_tile->InitMedia(m_context.get(), kTeacherUid, MEDIA_TOOLBAR_STYLE::Unset);
        m_model = std::make_unique<SentBigVideo>(m_context.get(), QStringLiteral("media_teacher"));
        m_model->InitModel();
    }

    IMediaManager* Teacher() const { return m_tile->GetMediaManager(); }

    TestCourse m_course;
    TestUser m_user;
    std::unique_ptr<TestContext> m_context;
    std::unique_ptr<RoomDialogBase> m_room;
    MediaWindow* m_tile = nullptr;
    std::unique_ptr<SentBigVideo> m_model;
};

TEST_F(BigVideoTest, StudentFollowsTheTeacherOnceTheEngineIsIn)
{
    SignIn(kStudentUid, 0);
    RoutingArea area(m_context.get(), m_model.get());
    area.UserDataKey(110).UserDataKey(111).StorageKey(QStringLiteral("teacher_big_video_"));
    area.UserData(kTeacherUid, 111);
    EXPECT_FALSE(m_model->IsBigVideo());
    // The zoom (key 111) arrived before the engine was in, so it was held back; this call is what
    // applies it. Key 110 restores.
    m_model->OnAVSDKSwitched(ESDKSwitchMode(1), EAVSDKType(8), 0);
    EXPECT_TRUE(m_model->IsBigVideo());
    EXPECT_TRUE(Teacher()->ToolBarControl().IsZoomedIn());
    EXPECT_EQ(Teacher()->VideoControl().GetVideoWindow()->size(), QSize(640, 480));

    // Another sender changes nothing; the teacher's restore does.
    area.UserData(kStudentUid, 110);
    EXPECT_TRUE(m_model->IsBigVideo());
    area.UserData(kTeacherUid, 110);
    EXPECT_FALSE(m_model->IsBigVideo());
    EXPECT_FALSE(Teacher()->ToolBarControl().IsZoomedIn());

    // The stored entry: "1" zooms in, anything else restores; a student's
    // entry (which a late joiner would read too) changes nothing.
    area.Storage(kStudentUid, QStringLiteral("teacher_big_video_"), QStringLiteral("1"));
    EXPECT_FALSE(m_model->IsBigVideo());
    area.Storage(kTeacherUid, QStringLiteral("teacher_big_video_"), QStringLiteral("1"));
    EXPECT_TRUE(m_model->IsBigVideo());
    area.Storage(kStudentUid, QStringLiteral("teacher_big_video_"), QStringLiteral("0"));
    EXPECT_TRUE(m_model->IsBigVideo());
    // The key differs in its first letter's case alone, which is enough for it not to match.
    area.Storage(kTeacherUid, QStringLiteral("Teacher_big_video_"), QStringLiteral("0"));
    EXPECT_TRUE(m_model->IsBigVideo());
    area.Storage(kTeacherUid, QStringLiteral("teacher_big_video_"), QStringLiteral("0"));
    EXPECT_FALSE(m_model->IsBigVideo());
    EXPECT_TRUE(m_model->zoomSent.isEmpty());
}

TEST_F(BigVideoTest, TeacherZoomsTellsTheStudentsAndIsBlockedWhileSharing)
{
    SignIn(kTeacherUid, 1);
    emit Teacher()->signalZoomInVideo();
    EXPECT_TRUE(m_model->IsBigVideo());
    EXPECT_EQ(m_model->zoomSent, QList<quint64>{kTeacherUid});
    emit Teacher()->signalRestoreVideo();
    EXPECT_FALSE(m_model->IsBigVideo());
    EXPECT_EQ(m_model->restoreSent, QList<quint64>{kTeacherUid});

    m_model->StartScreenSharing();
    emit Teacher()->signalZoomInVideo();
    emit Teacher()->signalQzpToZoomInVideo();
    EXPECT_FALSE(m_model->IsBigVideo());
    m_model->StopScreenSharing();

    // From the player's side a wall video leaves the wall first.
    Teacher()->WallPlacement().SetVideoOnWall(true);
    QSignalSpy offWall(RoomBridge::GetInstance(), &RoomBridge::signalVideoOffWall);
    emit Teacher()->signalQzpToZoomInVideo();
    ASSERT_EQ(offWall.count(), 1);
    EXPECT_EQ(offWall.at(0).at(0).toULongLong(), kTeacherUid);
    EXPECT_TRUE(m_model->IsBigVideo());

    // A late student learns that the video is big; the room's restore needs no message.
    m_model->OnUserEnterRoom(Member(kStudentUid, 0));
    // One send from the first zoom, one from the zoom off the wall and one for the late student;
    // the two attempts while sharing added none.
    EXPECT_EQ(m_model->zoomSent.size(), 3);
    emit RoomBridge::GetInstance()->signalRestoreBigVideo();
    EXPECT_FALSE(m_model->IsBigVideo());
    EXPECT_EQ(m_model->restoreSent.size(), 1);
}

} // namespace
