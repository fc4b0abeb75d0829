// The one-to-one tiles on a recording room service with an injected clock:
// the teacher's camera kept on while the class runs, the student's camera
// closed by class control (and by nobody else), re-subscription after an
// engine switch, the big video ignoring the stored entry, the board's wall
// messages and the tiles that may be dragged.
#include "Media1V1.h"
#include "Room1V1Fixture.h"
#include "bus/BroadcastSignalManager.h"
#include "helpers/LogLines.h"
#include "render/RenderTargets.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "testsupport/TestEnv.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

// Adds to the fixture's room a class lasting from 1000 to 4600, a built dialog and a clock the
// test moves by assigning now. The clock given to each tile reads now through this room, so the
// room must outlive every tile that may still ask for the time.
struct MediaRoom : Room
{
    MediaRoom(int role, quint64 uid) : Room(role, uid)
    {
        course.SetTimes(1000, 4600, 4600);
        MakeDialog();
    }

    // A tile model of its own over the dialog's named window.
    std::shared_ptr<ModelMedia1V1> Tile(quint64 member, const QString& window)
    {
        // The clock is replaced before InitModel, so whatever the model reads of the time while it
        // starts up already comes from now. The window name picks one of the dialog's own tiles,
        // so the dialog must exist before a tile is made.
        auto model = std::make_shared<ModelMedia1V1>(context.get(), member, window);
        model->SetClock([this]() { return now; });
        model->InitModel();
        model->RegisterConsistentStorageHandle();
        return model;
    }

    // Counts recorded calls that contain the text, not calls equal to it. An open-ended
    // "StartVideo(" therefore matches whatever the argument is, while "StartVideo(1)" matches that
    // one argument.
    int Calls(const QString& call) const { return service->calls.filter(call).size(); }

    // In seconds, on the scale of the course times. It starts at 0, which is 1000 seconds before
    // the class begins.
    qint64 now = 0;
};

} // namespace

// Walks the camera right through Undecided, NotStarted, Running and Over. The test calls the
// timer's slot itself after moving the clock, so no real time has to pass, and the interval left
// on the timer shows when the model would have looked next.
TEST(Tile1V1, TeachersCameraRightFollowsTheClassTimes)
{
    LogLines log;
    MediaRoom room(1, kTeacher);
    auto tile = room.Tile(kTeacher, QStringLiteral("blow_mediawindow"));
    ASSERT_NE(tile->GetMediaManager(), nullptr);
    ASSERT_NE(tile->CameraRightTimer(), nullptr);
    EXPECT_EQ(tile->GetCameraRightState(), ModelMedia1V1::CameraRight::Undecided);

    // On engine 8 the switch only starts the one-second timer. The camera is left to the tick that
    // finds the class running.
    tile->RestoreMediaAfterSwitch(EAVSDKType(8));
    EXPECT_EQ(room.Calls(QStringLiteral("StartVideo(")), 0) << "engine 8 opens nothing at once";
    EXPECT_TRUE(tile->CameraRightTimer()->isActive());
    EXPECT_EQ(tile->CameraRightTimer()->interval(), 1000);

    // The clock reads 400. Before the start the model keeps polling each second, so the interval
    // stays at 1000 ms.
    room.now = 1000 - 600; // ten minutes before
    tile->OnTimerChangeControlCameraRight();
    EXPECT_EQ(tile->GetCameraRightState(), ModelMedia1V1::CameraRight::NotStarted);
    EXPECT_EQ(tile->CameraRightTimer()->interval(), 1000);
    EXPECT_EQ(log.Count(QStringLiteral("change control camera right[1]")), 1);

    room.now = 1000; // the start: the camera is forced open
    tile->OnTimerChangeControlCameraRight();
    EXPECT_EQ(tile->GetCameraRightState(), ModelMedia1V1::CameraRight::Running);
    EXPECT_EQ(room.Calls(QStringLiteral("StartVideo(1)")), 1);
    // At 1000 there are 4600 - 1000 = 3600 seconds left, and the timer counts in milliseconds. The
    // next tick is thus due exactly at the end of the class instead of every second.
    EXPECT_EQ(tile->CameraRightTimer()->interval(), 3600 * 1000);
    EXPECT_EQ(log.Count(QStringLiteral("change control camera right[0]")), 1);

    // The end itself already counts as over. The tick that finds this out leaves the timer
    // running, and only the following one stops it.
    room.now = 4600; // the end
    tile->OnTimerChangeControlCameraRight();
    EXPECT_EQ(tile->GetCameraRightState(), ModelMedia1V1::CameraRight::Over);
    EXPECT_TRUE(tile->CameraRightTimer()->isActive());
    tile->OnTimerChangeControlCameraRight();
    EXPECT_FALSE(tile->CameraRightTimer()->isActive()) << "one more tick stops it for good";
    tile->UnInitModel();
}

TEST(Tile1V1, AClassAlreadyOverGoesStraightToOverAndEngine12OpensAtOnce)
{
    MediaRoom room(1, kTeacher);
    auto tile = room.Tile(kTeacher, QStringLiteral("blow_mediawindow"));
    // The clock still reads 0, long before the start, so it is the switch to engine 12 and not the
    // class time that opens the camera here.
    tile->RestoreMediaAfterSwitch(EAVSDKType(12));
    EXPECT_EQ(room.Calls(QStringLiteral("StartVideo(1)")), 1);
    // The first tick comes well after 4600, so the state goes from Undecided to Over without
    // passing through NotStarted or Running.
    room.now = 9000;
    tile->OnTimerChangeControlCameraRight();
    EXPECT_EQ(tile->GetCameraRightState(), ModelMedia1V1::CameraRight::Over);
    tile->UnInitModel();
}

TEST(Tile1V1, OtherMembersTileIsSubscribedAfterASwitchAnEmptyOneIsNot)
{
    // Seen by the student, the upper tile shows the teacher and the middle one has member 0, which
    // stands for nobody.
    MediaRoom room(0, kStudent);
    auto teacherTile = room.Tile(kTeacher, QStringLiteral("above_mediawindow"));
    auto middle = room.Tile(0, QStringLiteral("middle_mediawindow"));
    teacherTile->RestoreMediaAfterSwitch(EAVSDKType(8));
    middle->RestoreMediaAfterSwitch(EAVSDKType(8));
    // The expected call names both the teacher and the window handle of this very tile, so a
    // subscription drawn into another window would not be counted.
    EXPECT_EQ(
        room.Calls(QStringLiteral("SubscribeVideo(%1,%2,1)").arg(kTeacher).arg(teacherTile->GetMediaHWND())),
        1);
    // The text stops after the comma, so a subscription for member 0 is caught whatever window it
    // names.
    EXPECT_EQ(room.Calls(QStringLiteral("SubscribeVideo(0,")), 0);
}

// A close needs all of these at once: the key equal to the member's own, the value "0", a writer
// who is the teacher or the controller, and a tile seen by the student. The rows that must not
// close break these conditions in turn.
TEST(Tile1V1, OnlyTheOwnExactCloseCameraKeyFromTheTeacherOrControllerCloses)
{
    constexpr quint64 kController = 31500;
    struct Case
    {
        const char* what;
        int role;
        QString key;
        QString value;
        quint64 writer;
        // How many StopVideo() calls the notification must lead to.
        int stops;
    };
    const QString own = QStringLiteral("CloseCamera_%1").arg(kStudent);
    // The second row's writer has a role in the top byte above the uid, as in (1 << 56) |
    // kTeacher. It must still be taken for the teacher, so the comparison has to leave that byte
    // out. The longer and the prefixed key show that neither a prefix nor a substring match will
    // do.
    const QList<Case> cases = {
        {"teacher closes", 0, own, "0", kTeacher, 1},
        {"teacher with its role byte", 0, own, "0", (quint64(1) << 56) | kTeacher, 1},
        {"the controller closes", 0, own, "0", kController, 1},
        {"value 1", 0, own, "1", kTeacher, 0},
        {"another member writes", 0, own, "0", 55555, 0},
        {"the student writes", 0, own, "0", kStudent, 0},
        {"another uid's key", 0, QStringLiteral("CloseCamera_%1").arg(kStudent + 1), "0", kTeacher, 0},
        {"a longer key", 0, own + QStringLiteral("0"), "0", kTeacher, 0},
        {"a key that only contains it", 0, QStringLiteral("x") + own, "0", kTeacher, 0},
        {"seen by a teacher", 1, QStringLiteral("CloseCamera_%1").arg(kTeacher), "0", kTeacher, 0},
    };
    for (const Case& c : cases) {
        const quint64 me = c.role == 1 ? kTeacher : kStudent;
        MediaRoom room(c.role, me);
        // The controller is known to the model only through the course, so it is entered before
        // the tile is made.
        room.course.int64s[31001] = kController;
        auto tile = room.Tile(me, QStringLiteral("blow_mediawindow"));
        ClosingModalBoxes(
            [&]() { tile->OnConsistentStorageNotify(room.context->GetCID(), 0, c.writer, c.key, c.value); });
        EXPECT_EQ(room.Calls(QStringLiteral("StopVideo()")), c.stops) << c.what;
        if (c.stops == 1) {
            // The camera stays closed for the rest of the room.
            tile->RestoreMediaAfterSwitch(EAVSDKType(8));
            EXPECT_EQ(room.Calls(QStringLiteral("StartVideo(")), 0) << c.what;
        }
        tile->UnInitModel();
    }
}

// The entry comes from the teacher with the value "1", so neither its writer nor its value can be
// the reason for it being ignored.
TEST(BigVideo1V1, TheStoredEntryNeverZooms)
{
    MediaRoom room(0, kStudent);
    ModelBigVideo1V1 big(room.context.get(), QStringLiteral("above_mediawindow"));
    big.OnConsistentStorageNotify(room.context->GetCID(), 0, kTeacher, QStringLiteral("teacher_big_video_"),
                                  QStringLiteral("1"));
    EXPECT_FALSE(big.IsBigVideo());
}

TEST(Wall1V1, BoardWallMessagesReachOnlyTheTeacher)
{
    struct Case
    {
        const char* what;
        int role;
        int type;
        QString text;
        int restores;
    };
    // The student's row and the row with another callback type reuse this same text, so there the
    // role or the type alone makes the difference. The capitals in "TEA" must not matter.
    const QString teaOnWall =
        QStringLiteral(R"({"video_msg":[{"role":"TEA","left":10,"top":20,"width":160,"height":120}]})");
    const QList<Case> cases = {
        {"teacher, role in capitals", 1, 3, teaOnWall, 1},
        {"student", 0, 3, teaOnWall, 0},
        {"no JSON", 1, 3, QStringLiteral("video_msg"), 0},
        {"no list", 1, 3, QStringLiteral(R"({"video":[]})"), 0},
        {"list not an array", 1, 3, QStringLiteral(R"({"video_msg":{"role":"tea"}})"), 0},
        {"elements not objects", 1, 3, QStringLiteral(R"({"video_msg":[1,"tea",null]})"), 0},
        {"another callback type", 1, 5, teaOnWall, 0},
        {"empty", 1, 3, QString(), 0},
    };
    for (const Case& c : cases) {
        MediaRoom room(c.role, c.role == 1 ? kTeacher : kStudent);
        ModelVideoWall1V1 wall(room.context.get());
        wall.InitModel();
        // Connected after InitModel, so only signals caused by the board message are counted.
        QSignalSpy restores(&wall, &ModelVideoWall1V1::signalRestoreBigVideo);
        wall.OnWBCallBackNotify(WBCallbackType(c.type), c.text);
        EXPECT_EQ(restores.count(), c.restores) << c.what;
        wall.UnInitModel();
    }
}

// The consultant is also the course's controller, which is what gives the middle tile a member.
// Its manager can be looked up by uid like the student's, but a press on it must not prepare a
// drag.
TEST(Wall1V1, TheMiddleTileIsFoundButNeverDragged)
{
    LogLines log;
    MediaRoom room(64, kConsultant);
    room.course.int64s[31001] = kConsultant;
    room.InitAreas();
    // A wall view of its own over the initialised tiles.
    ViewVideoWall1V1 wall(room.context.get());
    // The managers are looked up on tiles that InitAreas has already set up, so this view has to
    // be initialised after the areas.
    wall.InitView();
    wall.RegisterNotify();
    ViewVideoWall1V1* view = &wall;
    ASSERT_NE(view->MiddleManager(), nullptr);
    EXPECT_EQ(view->FindMediaManager(kConsultant), view->MiddleManager());
    EXPECT_EQ(view->FindMediaManager(kStudent), view->StudentManager());
    emit view->MiddleManager()->signalLeftButtonDown(QPoint(5, 5));
    EXPECT_FALSE(view->IsPrepared());
}

TEST(Wall1V1, AnObserverHasNeitherManager)
{
    // Listens before InitAreas, because both lines are written while the areas start up.
    LogLines log;
    MediaRoom room(3, 40001);
    room.InitAreas();
    EXPECT_EQ(log.Count(QStringLiteral("media_manager_student null")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("media_manager_teacher null")), 1);
}

// The engine reports no stream start of the own camera: the own tile shows
// its local preview once the camera is open and the member is in the room,
// whichever comes first.
TEST(Tile1V1, OwnTilePaintsTheLocalPreviewWhicheverComesFirst)
{
    struct Case
    {
        const char* who;
        int role;
        quint64 uid;
        bool openFirst;
    };
    const Case cases[] = {
        {"student entered, then camera", 0, kStudent, false},
        {"student camera, then entered", 0, kStudent, true},
        {"teacher entered, then camera", 1, kTeacher, false},
        {"teacher camera, then entered", 1, kTeacher, true},
    };
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    for (const Case& c : cases) {
        MediaRoom room(c.role, c.uid);
        room.dialog->show();
        auto own = room.Tile(c.uid, QStringLiteral("blow_mediawindow"));
        auto* tile = room.dialog->findChild<MediaWindow*>(QStringLiteral("blow_mediawindow"));
        ASSERT_NE(tile, nullptr);
        IMediaManager* manager = tile->GetMediaManager();
        ASSERT_NE(manager, nullptr);
        // A teacher's entry is announced by a signal of its own, other members' by the general
        // one, so the role decides which to emit.
        const auto enter = [&]() {
            if (c.role == 1) {
                emit bus->signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom(Member(c.uid, c.role));
            } else {
                emit bus->signal_IServiceQZRoomUserCallback2_OnUserEnterRoom(Member(c.uid, c.role));
            }
        };
        if (c.openFirst) {
            manager->Devices().OpenVideo(true);
            enter();
        } else {
            enter();
            manager->Devices().OpenVideo(true);
        }
        EXPECT_TRUE(tile->IsStreamStarted()) << c.who;
        // The target is looked up by the window handle, and the test plays the engine by
        // submitting a picture to it.
        const auto target = render::FindTarget(manager->VideoControl().GetVideoHWND());
        ASSERT_TRUE(target) << c.who;
        // One 64 by 48 picture with 4 bytes per pixel, 12288 bytes in all; a row takes 64 * 4 =
        // 256 bytes.
        std::vector<uint8_t> bgra(64 * 48 * 4, 200);
        ASSERT_TRUE(target->Submit(bgra.data(), 64, 48, 64 * 4));
        // A submitted frame is not yet a painted one, so the event loop has to run until the tile
        // has counted it.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return tile->FramesShown() > 0; }, testsupport::Patience(3000)))
            << c.who;
        // Closed again: the placeholder, no more frames.
        manager->Devices().CloseVideo(false);
        // After closing, the target still accepts a frame but the tile must not show it. The count
        // is taken first, and the 100 ms give a frame shown by mistake time to arrive.
        const quint64 shown = tile->FramesShown();
        ASSERT_TRUE(target->Submit(bgra.data(), 64, 48, 64 * 4));
        QTest::qWait(100);
        EXPECT_EQ(tile->FramesShown(), shown) << c.who;
        own->UnInitModel();
    }
}
