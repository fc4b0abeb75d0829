// The one-to-N video wall in the real dialog on a recording room service:
// the class's stored entries count only from their writers, which tile
// carries a member's video on the wall, and the teacher's side (hand-up
// placements, the microphone ban that follows the wall).
#include "Room1VNFixture.h"
#include "Wall1VN.h"
#include "helpers/LogLines.h"
#include "helpers/RoutingArea.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomMembers.h"
#include "room_ui/WallVideoManager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace room1vntest;

namespace {

// A third uid, for a member who is neither the room's student nor its teacher.
constexpr quint64 kOther = 20001;
// The teacher's uid in the low bits with a 1 placed at bit 56. The cast comes before the shift
// because shifting a 32-bit int by 56 would be undefined.
constexpr quint64 kTeacherWriter = (quint64(1) << 56) | kTeacher;

// Looks in area 2, so InitAreas must have run first. A search by the base type ModelVideoWall1VN
// also finds the teacher's model, which PrefixesByRole relies on for roles 1 and 176.
template <typename M> M* WallOf(Room& room)
{
    return room.Area(2)->FindModel<M>();
}

} // namespace

TEST(Wall1VN, PrefixesByRole)
{
    // The lists are compared as QStringList, so the order of the prefixes counts as well as their
    // presence.
    const struct
    {
        int role;
        QStringList prefixes;
    } cases[] = {
        {0,
         {"handup_", "videoDisabledFlag_", "penColor_", "micDisabledByTeaFlag_",
          "auto_add_video_beautiful_"}},
        {1, {"handup_", "videoDisabledFlag_", "penColor_", "micDisabledByMeFlag_"}},
        {176,
         {"handup_", "videoDisabledFlag_", "penColor_", "auto_add_video_beautiful_", "micDisabledByMeFlag_"}},
    };
    for (const auto& c : cases) {
        // Role 176 runs under the student's uid, so what differs from role 0 comes from the role
        // and not from the user.
        Room room(c.role, c.role == 1 ? kTeacher : kStudent);
        room.MakeDialog();
        room.InitAreas();
        auto* wall = WallOf<ModelVideoWall1VN>(room);
        ASSERT_NE(wall, nullptr) << c.role;
        EXPECT_EQ(wall->StoragePrefixes(), c.prefixes) << c.role;
        // The teacher's model serves role 176 as well; only role 0 gets the plain wall model.
        EXPECT_EQ(dynamic_cast<ModelVideoWallTeacher1VN*>(wall) != nullptr, c.role != 0) << c.role;
    }
}

// Pen colours: only the member's own entry, only hexadecimal values, only
// keys that name a member.
TEST(Wall1VN, PenColoursCountOnlyFromTheMemberAndOnlyAsHex)
{
    Room room(0, kStudent);
    room.MakeDialog();
    room.InitAreas();
    auto* wall = WallOf<ModelVideoWall1VN>(room);
    ASSERT_NE(wall, nullptr);
    LogLines log;
    // The entries run in order against the same model, so the refused and unreadable ones for 42
    // also show that they neither replace nor clear the ff0000 stored first.
    const struct
    {
        quint64 writer;
        QString key;
        QString value;
    } entries[] = {
        {42, "penColor_42", "ff0000"},
        {kOther, "penColor_42", "00ff00"}, // another member
        {42, "penColor_42", "zz0000"},     // no colour
        {42, "penColor_42", ""},           // empty
        {42, "penColor_x42", "0000ff"},    // no member
        {kOther, "penColor_20001", "1a2b3c"},
    };
    RoutingArea route(room.context.get(), wall);
    route.StorageKey(QStringLiteral("penColor_"));
    for (const auto& e : entries) {
        route.Storage(e.writer, e.key, e.value);
    }
    // The colours are held without alpha: QRgb(0xff0000) has an alpha byte of 0. A parser that
    // stored 0xffff0000, as qRgb() would build it, would fail this comparison.
    const QMap<quint64, QRgb> expected{{42, QRgb(0xff0000)}, {kOther, QRgb(0x1a2b3c)}};
    EXPECT_EQ(wall->PenColors(), expected);
    // A value that is no colour, the empty one among them.
    EXPECT_EQ(log.Count(QStringLiteral("is no colour, ignored")), 2);
    // Another member's entry and a key naming no member are nobody's.
    EXPECT_EQ(log.Count(QStringLiteral("refused: not a writer the key's rule names")), 2);
}

TEST(Wall1VN, TheTeachersTileIsReusedAndAWallTileMadeOnce)
{
    Room room(0, kStudent);
    room.MakeDialog();
    room.InitAreas();
    auto* wall = WallOf<ModelVideoWall1VN>(room);
    IMediaManager* teacher = nullptr;
    // The teacher already has a tile outside the wall, so the call hands that one out and the
    // wall's own count stays at 0.
    wall->GetMediaWindowInfoBeforeOnWall(kTeacher, &teacher);
    ASSERT_NE(teacher, nullptr);
    EXPECT_EQ(teacher->Member().GetUID(), kTeacher);
    EXPECT_EQ(wall->WallWindowCount(), 0);

    IMediaManager* first = nullptr;
    IMediaManager* again = nullptr;
    // The first call makes the tile and the second must find it by uid: the same pointer comes
    // back and the count stays at 1.
    wall->GetMediaWindowInfoBeforeOnWall(kOther, &first);
    wall->GetMediaWindowInfoBeforeOnWall(kOther, &again);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ(wall->WallWindowCount(), 1);
    EXPECT_EQ(wall->FindUserMediaManager(kOther), first);
    LogLines log;
    // A null out pointer must be logged and not written through, even though the uid already has a
    // tile.
    wall->GetMediaWindowInfoBeforeOnWall(kOther, nullptr);
    EXPECT_EQ(log.Count(QStringLiteral("p_meida_manager is nullptr")), 1);

    // The spy starts only after the tile was made, so the single signal counted below belongs to
    // taking it off. Its argument 1 is the new state, false for off the wall.
    QSignalSpy state(wall, &ModelVideoWall1VN::signalUserVideoOnWall);
    wall->FinishedOffWall(first);
    EXPECT_EQ(wall->WallWindowCount(), 0);
    ASSERT_EQ(state.count(), 1);
    EXPECT_FALSE(state.at(0).at(1).toBool());
}

TEST(Wall1VN, BridgeQuestionsAreAnsweredAndTheOffWallButtonGoesThroughTheHandUpList)
{
    Room room(0, kStudent);
    room.MakeDialog();
    room.InitAreas();
    // The answer comes back through a reference argument. It starts as true so that false can only
    // come from a slot that ran during the emit; an unanswered question would leave true.
    bool onWall = true;
    emit RoomBridge::GetInstance()->signalIsUserVideoWall(kOther, onWall);
    EXPECT_FALSE(onWall);
    QRect star(1, 2, 3, 4);
    onWall = true;
    emit RoomBridge::GetInstance()->signalGetStarPos(kOther, star, onWall);
    EXPECT_FALSE(onWall);
    // For a member who is not on the wall the rectangle must come back untouched, so the caller's
    // own value survives.
    EXPECT_EQ(star, QRect(1, 2, 3, 4));

    // The off-wall button ends in a hand-up signal with an empty text and false, the same pair the
    // teacher's test uses to take a placement away.
    QSignalSpy hand(RoomBridge::GetInstance(), &RoomBridge::signalHanup1VN);
    emit RoomBridge::GetInstance()->signalVideoOffWall(kOther);
    ASSERT_EQ(hand.count(), 1);
    EXPECT_TRUE(hand.at(0).at(1).toString().isEmpty());
    EXPECT_FALSE(hand.at(0).at(2).toBool());

    // The own microphone is never switched from the wall; another's is.
    room.service->calls.clear();
    emit RoomBridge::GetInstance()->signalOperateUserMic(kStudent, true);
    EXPECT_TRUE(room.service->calls.filter("MuteUser").isEmpty());
    // The bool reaches the service as a number: false for 20001 is recorded as MuteUser(20001,0).
    emit RoomBridge::GetInstance()->signalOperateUserMic(kOther, false);
    EXPECT_EQ(room.service->calls.filter("MuteUser"),
              QStringList{QStringLiteral("MuteUser(%1,0)").arg(kOther)});
}

TEST(WallTeacher1VN, HandUpPlacementsAndTheMicrophoneBanFollowTheWall)
{
    Room room(1, kTeacher);
    room.MakeDialog();
    room.InitAreas();
    auto* wall = WallOf<ModelVideoWallTeacher1VN>(room);
    ASSERT_NE(wall, nullptr);
    // Placements form a set of uids kept from bridge signals: true adds the uid, false removes it,
    // and signalOffWall removes it too, as 8 shows.
    emit RoomBridge::GetInstance()->signalHandupOnWall(7, QStringLiteral("x"), true);
    EXPECT_TRUE(wall->HandupWallUsers().contains(7));
    emit RoomBridge::GetInstance()->signalHandupOnWall(7, QString(), false);
    EXPECT_FALSE(wall->HandupWallUsers().contains(7));
    emit RoomBridge::GetInstance()->signalHandupOnWall(8, QString(), true);
    emit RoomBridge::GetInstance()->signalOffWall(8);
    EXPECT_TRUE(wall->HandupWallUsers().isEmpty());
    emit RoomBridge::GetInstance()->signalHandupOnWall(9, QString(), true);
    // Uid 0 names none of the placed members, so 9 stays. The close that follows then has
    // something left to clear.
    emit RoomBridge::GetInstance()->signalBackVideo(0);
    EXPECT_EQ(wall->HandupWallUsers().size(), 1);
    wall->OnBeginCloseRoom();
    EXPECT_TRUE(wall->HandupWallUsers().isEmpty());

    RoomMembers* members = room.context->GetRoomMembers();
    ASSERT_NE(members, nullptr);
    // The right bit records a ban, not a permission: disabling the microphone sets
    // CLASS_USER_RIGHT_MIC and enabling it clears the bit again.
    wall->EnableUserMic(7, false);
    EXPECT_EQ(members->GetUserClassRight(7) & CLASS_USER_RIGHT_MIC, CLASS_USER_RIGHT_MIC);
    wall->EnableUserMic(7, true);
    EXPECT_EQ(members->GetUserClassRight(7) & CLASS_USER_RIGHT_MIC, 0u);

    // The teacher's own microphone goes through the wall as well.
    room.service->calls.clear();
    // In the student's room the same signal for the own uid leads to no MuteUser call; here it
    // must lead to one.
    emit RoomBridge::GetInstance()->signalOperateUserMic(kTeacher, false);
    EXPECT_EQ(room.service->calls.filter("MuteUser"),
              QStringList{QStringLiteral("MuteUser(%1,0)").arg(kTeacher)});
}

TEST(WallTeacher1VN, AnAssistantFollowsNoWallDataAndKeepsNoPlacements)
{
    Room room(176, 5);
    room.MakeDialog();
    room.InitAreas();
    auto* wall = WallOf<ModelVideoWallTeacher1VN>(room);
    ASSERT_NE(wall, nullptr);
    // The entry comes from the teacher and names a member, yet no tile may appear for role 176.
    wall->OnUserDefineDataNotify(room.course.id, kTeacherWriter, ModelVideoWallBase::kOnWallKey,
                                 QStringLiteral("{\"uid\":\"20001\"}"));
    EXPECT_EQ(wall->WallWindowCount(), 0);
    // The placement is still recorded for role 176; only the clearing at close is left out, so 9
    // remains.
    emit RoomBridge::GetInstance()->signalHandupOnWall(9, QString(), true);
    wall->OnBeginCloseRoom();
    EXPECT_EQ(wall->HandupWallUsers().size(), 1) << "only a teacher takes them off at close";
}

// The character request goes only to an https service with its key and
// token, both encoded; its reply is logged by its message only.
TEST(Wall1VN, CharacterRequestOnlyWithEveryPartAndHttps)
{
    // Encoding keeps each value inside its own parameter: a raw & in k&1 would end appkey early.
    // The space becomes %20 and the equals sign %3D, while the port is kept.
    const QString good = ModelVideoWall1VN::CharacterUrl(QStringLiteral("https://okg.example:8443"),
                                                         QStringLiteral("k&1"), QStringLiteral("t 2="));
    EXPECT_EQ(good, QStringLiteral("https://okg.example:8443/service/okg/v1/simulation/character"
                                   "?appkey=k%261&token=t%202%3D"));
    // The log is watched from before the first refusal, since that is the one carrying the token
    // that must not show up in a line.
    LogLines log;
    EXPECT_TRUE(ModelVideoWall1VN::CharacterUrl(QStringLiteral("http://okg.example"), QStringLiteral("k"),
                                                QStringLiteral("secret-token"))
                    .isEmpty());
    EXPECT_TRUE(
        ModelVideoWall1VN::CharacterUrl(QString(), QStringLiteral("k"), QStringLiteral("t")).isEmpty());
    EXPECT_TRUE(
        ModelVideoWall1VN::CharacterUrl(QStringLiteral("https://okg.example"), QString(), QStringLiteral("t"))
            .isEmpty());
    EXPECT_TRUE(
        ModelVideoWall1VN::CharacterUrl(QStringLiteral("https://okg.example"), QStringLiteral("k"), QString())
            .isEmpty());
    EXPECT_EQ(log.Count(QStringLiteral("secret-token")), 0);

    Room room(0, kStudent);
    room.MakeDialog();
    room.InitAreas();
    auto* wall = WallOf<ModelVideoWall1VN>(room);
    // Each body stops at a different stage: no bytes, an array instead of an object, an empty msg,
    // and a full reply. An empty body is logged with the result code, the 7 passed below.
    const struct
    {
        QByteArray body;
        const char* logged;
    } replies[] = {
        {QByteArray(), "data empty, res_code = 7"},
        {"[1,2]", "reply is no object"},
        {R"({"msg":"","data":[]})", "msg is = nullptr"},
        {R"({"msg":"ok","data":[{"userId":1,"avatar":"a","character":"c"}]})", "msg is = ok"},
    };
    for (const auto& r : replies) {
        LogLines seen;
        wall->OnNetworkResponse(ModelVideoWall1VN::kCharacterRequest, 7, r.body, QVariant());
        EXPECT_EQ(seen.Count(QString::fromLatin1(r.logged)), 1) << r.logged;
    }
    LogLines other;
    // A reply under another request id must not be handled as the character reply, even when its
    // body would parse.
    wall->OnNetworkResponse(214, 0, R"({"msg":"x"})", QVariant());
    EXPECT_EQ(other.Count(QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL")), 0);
}

// The media area routes a stored entry to the models whose prefix the key
// contains (case counts), with its writer.
TEST(Wall1VN, TheMediaAreaRoutesEntriesByPrefixWithTheirWriter)
{
    Room room(0, kStudent);
    room.MakeDialog();
    room.InitAreas();
    auto* wall = WallOf<ModelVideoWall1VN>(room);
    ConsistentStorageNotify_S2C record;
    record.classId = int64_t(room.course.id);
    record.operate = 2;
    // Only the first item may count. The second differs by its capital P and so misses the prefix;
    // the third matches the prefix, but owner 45 is not the 44 named in the key.
    const struct
    {
        const wchar_t* key;
        const wchar_t* value;
        int64_t owner;
    } items[] = {
        {L"penColor_42", L"ff0000", 42},
        {L"PenColor_43", L"00ff00", 43},
        {L"penColor_44", L"0000ff", 45},
    };
    for (const auto& i : items) {
        KeyValueEx item;
        item.key = i.key;
        item.value = i.value;
        item.ownerId = i.owner;
        record.items.push_back(item);
    }
    // The record enters at the area, not at the model, so prefix matching and the passing on of
    // the owner are both exercised.
    room.Area(2)->OnConsistentStorageNotify(room::Read(record));
    EXPECT_EQ(wall->PenColors(), (QMap<quint64, QRgb>{{42, QRgb(0xff0000)}}));
}

namespace {

// sendEvent delivers at once, so the handler has finished when this returns and the event can live
// on the stack. The local position is worked out anew for each event, which stays right if the
// target moved during the drag.
void Mouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
           Qt::MouseButtons held)
{
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// The teacher drags a student's wall tile onto the off-wall area: the tile
// goes off the wall from inside its own mouse release, and must live until
// that handler is done (it went at once, and the handler wrote into it).
TEST(WallTeacher1VN, ATileDraggedOffTheWallLivesUntilItsReleaseIsDone)
{
    Room room(1, kTeacher);
    room.MakeDialog();
    room.dialog->setGeometry(0, 0, 1200, 800);
    room.dialog->show();
    room.InitAreas();
    auto* wall = WallOf<ModelVideoWallTeacher1VN>(room);
    ASSERT_NE(wall, nullptr);
    IMediaManager* manager = nullptr;
    wall->GetMediaWindowInfoBeforeOnWall(kOther, &manager);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(wall->WallWindowCount(), 1);
    // QPointer turns null when the window is destroyed, which lets the test tell a tile that is
    // still alive from a deleted one without touching freed memory.
    QPointer<MediaWindow> tile =
        room.dialog->findChild<MediaWindow*>(QStringLiteral("wall_mediawindow_%1").arg(kOther));
    ASSERT_FALSE(tile.isNull());
    WallVideoManager* walls = wall->GetWallVideoManager();
    ASSERT_NE(walls, nullptr);
    ASSERT_TRUE(
        walls->AddUserWallVideo(manager, QRect(room.dialog->mapToGlobal(QPoint(100, 100)), QSize(200, 150))));
    manager->WallPlacement().SetWallRect(QRect(0, 0, 1200, 800));
    // The two rectangles meet at x = 900. The tile's rectangle spans x 100 to 300, and a drag of
    // 650 pixels takes that to 750 to 950, across the border.
    manager->WallPlacement().SetWallRects(QRect(0, 0, 900, 800), QRect(900, 0, 300, 800));
    QWidget* video = manager->VideoControl().GetVideoWindow();
    ASSERT_NE(video, nullptr);

    // Taken once before the press, so the later points do not shift with the video as it is
    // dragged.
    const QPoint start = video->mapToGlobal(QPoint(20, 20));
    Mouse(video, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    Mouse(video, QEvent::MouseMove, start + QPoint(650, 0), Qt::NoButton, Qt::LeftButton);
    Mouse(video, QEvent::MouseButtonRelease, start + QPoint(650, 0), Qt::LeftButton, Qt::NoButton);

    // Off the wall, released, not yet deleted.
    EXPECT_FALSE(walls->IsUserOnWall(kOther));
    EXPECT_EQ(wall->WallWindowCount(), 0);
    EXPECT_FALSE(tile.isNull());
    // No event loop runs in this test, so the pending deletion has to be flushed by hand; a null
    // receiver means the deferred deletes of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tile.isNull());
}
