/*
 * Drives the manager behind a member's video tile and checks its tool bar, devices, presence, wall
 * and zoom handling, and the widget that hosts it. Input arrives as signals on the process-wide
 * BroadcastSignalManager, standing for the engine and the room. Output is read from the calls the
 * recording service lists as text, from requests on RoomBridge, and from the widgets themselves. A
 * fixture test calls SignIn first and then builds its managers on the resulting context. Toasts,
 * the user source and the signal hubs outlive a single test, so the tests mark old toasts as seen
 * and put the previous user source back.
 */
#include "bus/BroadcastSignalManager.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "helpers/NamedShape.h"
#include "helpers/RecordingMediaRoomService.h"
#include "helpers/RoomRecords.h"
#include "media/MediaDeviceControl.h"
#include "render/RenderTargets.h"
#include "report/ReportRealLogManager.h"
#include "room_ui/MediaManager.h"
#include "room_ui/MediaToolBars.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/MicVolumeBtn.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/VideoWindow.h"
#include "testsupport/TestEnv.h"
#include "widgets/Toast.h"

#include <QApplication>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The top byte holds the role: 1 for the teacher, 0 for the student, 64 for the consultant. The
// same numbers are passed as the role to SignIn and Member, and the two have to agree.
constexpr quint64 kTeacherUid = (quint64(1) << 56) | 9001;
constexpr quint64 kStudentUid = (quint64(0) << 56) | 9002;
constexpr quint64 kConsultantUid = (quint64(64) << 56) | 9003;

// Lends the test's user to the DataProvider without owning it. Until SignIn sets the pointer there
// is no user, and the uid reads as 0.
class SignedIn final : public IQZUserSource
{
public:
    const IQZUser* user = nullptr;
    quint64 GetCurrentUserID() const override { return user ? user->GetRelId() : 0; }
    const IQZUser* GetQZUser() const override { return user; }
};

int ToastCount()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A toast without the property yields an invalid QVariant, whose toBool() is false, so a
        // new toast counts without having been registered anywhere.
        if (qobject_cast<Toast*>(widget) && !widget->property("counted").toBool()) {
            ++count;
        }
    }
    return count;
}

// The silent-microphone check of a tile's devices.
MediaMicCheck& MicCheck(const MediaManager& manager)
{
    // The cast is not checked at run time; it holds as long as the manager's Devices() really is a
    // MediaDeviceControl.
    return static_cast<MediaDeviceControl&>(manager.Devices()).MicCheck();
}

void ForgetToasts()
{
    // Marks the toasts instead of deleting them: they may still be on the screen, and ToastCount
    // then reports just those raised after this point.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<Toast*>(widget)) {
            widget->setProperty("counted", true);
        }
    }
}

// A course of one teacher and one student; the test picks who signs in.
// Sees every event the application delivers.
class CallbackFilter : public QObject
{
public:
    explicit CallbackFilter(std::function<bool(QObject*, QEvent*)> seen) : m_seen(std::move(seen)) {}
    // The callback's result decides the event's fate: true would swallow it before it reaches its
    // receiver, so a callback that merely counts has to return false.
    bool eventFilter(QObject* watched, QEvent* event) override { return m_seen(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_seen;
};

// Holds what a tile needs around it. Tests that want a course style other than 0 set
// m_course.style before SignIn, so that the context is built on the final value.
class MediaManagerTest : public ::testing::Test
{
protected:
    MediaManagerTest()
    {
        m_course.style = 0;
        m_course.int64s[30002] = kTeacherUid;
        m_course.int64s[30001] = kStudentUid;
        m_previousSource = DataProvider::GetInstance()->GetUserSource();
        DataProvider::GetInstance()->SetUserSource(&m_source);
    }
    // The body runs before the members are destroyed, so the provider has its former source back
    // by the time m_source goes.
    ~MediaManagerTest() override { DataProvider::GetInstance()->SetUserSource(m_previousSource); }

    // Writes the role to both the user and the course, which must not disagree. A second call
    // replaces context and service, so managers built on the earlier context have to be gone by
    // then.
    void SignIn(quint64 uid, int roleStyle)
    {
        m_user.uid = uid;
        m_user.roleStyle = roleStyle;
        m_course.ints[10003] = roleStyle;
        m_source.user = &m_user;
        m_context = std::make_unique<TestContext>(&m_course, &m_user);
        m_service = std::make_shared<RecordingMediaRoomService>();
        m_context->UseRoomService(m_service);
    }

    std::unique_ptr<MediaManager> Manager(quint64 uid,
                                          MEDIA_TOOLBAR_STYLE style = MEDIA_TOOLBAR_STYLE::OneToOne)
    {
        auto manager = std::make_unique<MediaManager>(m_context.get(), uid, style, &m_tile);
        // Construction itself records calls, SetPreviewWnd first, and these are dropped so a test
        // sees just what its own steps cause. It also wipes what earlier managers recorded, so
        // build the managers before the steps whose calls are compared.
        m_service->calls.clear();
        return manager;
    }

    TestCourse m_course;
    TestUser m_user;
    SignedIn m_source;
    IQZUserSource* m_previousSource = nullptr;
    std::unique_ptr<TestContext> m_context;
    std::shared_ptr<RecordingMediaRoomService> m_service;
    QWidget m_tile;
};

TEST_F(MediaManagerTest, BuildsTheBarOfItsStyleAndBindsTheWindowsTarget)
{
    SignIn(kTeacherUid, 1);
    struct Case
    {
        MEDIA_TOOLBAR_STYLE style;
        quint64 uid;
        const char* bar;
    };
    // The bar depends on the style and on whose tile it is: in the one-to-four and one-to-many
    // styles the teacher's tile gets the plain base bar and a student's the special one, while the
    // one-to-one style gives its own bar to the teacher too.
    const Case cases[] = {
        {MEDIA_TOOLBAR_STYLE::OneToFour, kStudentUid, "MediaToolBar1V4"},
        {MEDIA_TOOLBAR_STYLE::OneToFour, kTeacherUid, "MediaToolBarBase"},
        {MEDIA_TOOLBAR_STYLE::OneToManyVideo, kStudentUid, "MediaToolBar1VMv"},
        {MEDIA_TOOLBAR_STYLE::OneToManyVideo, kTeacherUid, "MediaToolBarBase"},
        {MEDIA_TOOLBAR_STYLE::OneToOne, kTeacherUid, "MediaToolBar1V1"},
        {MEDIA_TOOLBAR_STYLE::Unset, kStudentUid, "MediaToolBarBase"},
    };
    for (const Case& c : cases) {
        // These managers are not built through Manager(), which would clear the very SetPreviewWnd
        // call that is compared below.
        m_service->calls.clear();
        MediaManager manager(m_context.get(), c.uid, c.style, &m_tile);
        EXPECT_EQ(manager.GetToolBar()->metaObject()->className(), QByteArray(c.bar))
            << int(c.style) << c.uid;
        // The window is not shown here, so isVisible() would be false whatever the bar's state.
        // isVisibleTo() asks whether the bar would appear once the window does.
        EXPECT_FALSE(manager.GetToolBar()->isVisibleTo(manager.VideoControl().GetVideoWindow()));
        const QZWindowHandle handle = manager.VideoControl().GetVideoHWND();
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(handle, manager.GetVideoWindowObject()->GetVideoHWND());
        EXPECT_EQ(manager.VideoControl().GetVideoWinId(), WId(handle));
        // value(0) gives an empty string when nothing was recorded, so a missing call fails the
        // comparison instead of reading past the list.
        EXPECT_EQ(m_service->calls.value(0), QStringLiteral("SetPreviewWnd(%1,%2)").arg(c.uid).arg(handle));
        EXPECT_TRUE(m_context->GetMediaManagerList().contains(&manager));
        // The one-to-one course's tiles use its own window.
        EXPECT_NE(qobject_cast<VideoWindow1V1*>(manager.VideoControl().GetVideoWindow()), nullptr);
    }
    // Each manager ended with its round of the loop, and its destructor has to take it off the
    // context's list.
    EXPECT_TRUE(m_context->GetMediaManagerList().isEmpty());
}

// Every operation of a tile is its jobs': a slot on the manager (or on the
// interface the rooms hold) would be a forwarder again. Its own methods are
// the signals it raises.
TEST(MediaManagerShape, TheManagerAndItsInterfaceHaveNoSlots)
{
    for (const QMetaObject* meta : {&IMediaManager::staticMetaObject, &MediaManager::staticMetaObject}) {
        // Starting at methodOffset() leaves out inherited methods; QObject's own slots, such as
        // deleteLater(), would otherwise fail the check.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            EXPECT_EQ(method.methodType(), QMetaMethod::Signal)
                << meta->className() << "::" << method.methodSignature().constData();
        }
    }
}

TEST_F(MediaManagerTest, OwnDevicesGoToTheServiceOthersBecomeBridgeRequests)
{
    SignIn(kTeacherUid, 1);
    const auto own = Manager(kTeacherUid);
    const auto other = Manager(kStudentUid);
    RoomBridge* bridge = RoomBridge::GetInstance();
    QSignalSpy openMic(bridge, &RoomBridge::signalOpenUserMicrophone);
    QSignalSpy closeMic(bridge, &RoomBridge::signalCloseUserMicrophone);
    QSignalSpy openVideo(bridge, &RoomBridge::signalOpenUserVideo);
    QSignalSpy closeVideo(bridge, &RoomBridge::signalCloseUserVideo);

    own->Devices().OnOpenMicrophone();
    EXPECT_TRUE(own->Devices().IsMicOpen());
    own->Devices().OnCloseMicrophone();
    EXPECT_FALSE(own->Devices().IsMicOpen());
    own->Devices().OnOpenVideo();
    EXPECT_TRUE(own->Devices().IsCameraOpen());
    own->Devices().OnCloseVideo();
    EXPECT_FALSE(own->Devices().IsCameraOpen());
    // The order matters as much as the content: opening the microphone sets 2147483646, closing it
    // 2147483647, and the camera is started and stopped by calls of its own.
    EXPECT_EQ(m_service->calls, (QStringList{"SetVolume(0,2147483646)", "SetVolume(0,2147483647)",
                                             "StartVideo(1)", "StopVideo()"}));
    EXPECT_EQ(openMic.count() + closeMic.count() + openVideo.count() + closeVideo.count(), 0);

    m_service->calls.clear();
    // Marks the student's microphone as open on this tile alone; the empty call list below shows
    // that this does not reach the service.
    other->ToolBarControl().SetMicOpenState(true);
    other->Devices().OnCloseMicrophone();
    other->Devices().OnOpenMicrophone();
    other->Devices().OnOpenVideo();
    other->Devices().OnCloseVideo();
    // The student's state waits for the student's own streams.
    EXPECT_TRUE(other->Devices().IsMicOpen());
    EXPECT_TRUE(m_service->calls.isEmpty());
    for (QSignalSpy* spy : {&openMic, &closeMic, &openVideo, &closeVideo}) {
        ASSERT_EQ(spy->count(), 1);
        EXPECT_EQ(spy->at(0).at(0).toULongLong(), kStudentUid);
    }
    // Switching another member's devices directly is refused.
    other->Devices().OpenMicrophone();
    // The On... methods above sort a press by whose tile it is and turn it into a request. These
    // direct ones work for the own devices alone, so here they make no service call and leave the
    // camera closed.
    other->Devices().CloseVideo(true);
    other->Devices().OpenVideo(true);
    EXPECT_TRUE(m_service->calls.isEmpty());
    EXPECT_FALSE(other->Devices().IsCameraOpen());
}

TEST_F(MediaManagerTest, StreamEventsOfAnotherUidChangeNothing)
{
    SignIn(kStudentUid, 0);
    const auto teacher = Manager(kTeacherUid);
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    emit bus->signal_IServiceQZRoomCallback_OnStreamStart(kStudentUid, AVRT::AVST_Audio);
    emit bus->signal_IServiceQZRoomCallback_OnStreamStart(kStudentUid, AVRT::AVST_Video);
    EXPECT_FALSE(teacher->Devices().IsMicOpen());
    EXPECT_FALSE(teacher->Devices().IsCameraOpen());
    EXPECT_TRUE(m_service->calls.isEmpty());

    // For another member's tile the open state follows the stream events and not a local device.
    // The start therefore switches the window to video without a StartVideo call.
    emit bus->signal_IServiceQZRoomCallback_OnStreamStart(kTeacherUid, AVRT::AVST_Video);
    EXPECT_TRUE(teacher->Devices().IsCameraOpen());
    EXPECT_TRUE(teacher->GetVideoWindowObject()->IsVideoMode());
    EXPECT_EQ(m_service->calls, QStringList{"RaiseDeviceDetectPage()"});
    emit bus->signal_IServiceQZRoomCallback_OnStreamStart(kTeacherUid, AVRT::AVST_Audio);
    EXPECT_TRUE(teacher->Devices().IsMicOpen());
    // The one-to-one student sees the teacher's microphone, not switchable.
    EXPECT_TRUE(teacher->GetToolBar()->IsMicVisible());
    EXPECT_FALSE(teacher->GetToolBar()->IsMicEnabled());
    emit bus->signal_IServiceQZRoomCallback_OnStreamStop(kTeacherUid, AVRT::AVST_Audio);
    emit bus->signal_IServiceQZRoomCallback_OnStreamStop(kTeacherUid, AVRT::AVST_Video);
    EXPECT_FALSE(teacher->Devices().IsMicOpen());
    EXPECT_FALSE(teacher->Devices().IsCameraOpen());

    // Levels of the member reach its bar's level button only (the bar as
    // the member's tile shows it).
    teacher->GetToolBar()->show();
    emit bus->signal_IServiceQZRoomAudioCallback_OnAudioData(kStudentUid, 90, 1);
    auto* level = teacher->GetToolBar()->findChild<MicVolumeBtn*>();
    ASSERT_NE(level, nullptr);
    // 90 is loud enough for level 4, so a level that leaked over from the student's event would
    // show here.
    EXPECT_EQ(level->GetLevel(), 0);
    emit bus->signal_IServiceQZRoomAudioCallback_OnAudioData(kTeacherUid, 90, 1);
    // The same volume, now under the teacher's uid, gives level 4.
    EXPECT_EQ(level->GetLevel(), 4);
}

// Levels raised on the engine's thread, as the room service raises them:
// each reaches its member's tile and no other, crossing to the interface
// thread once per level however many tiles listen; a tile gone while a
// level is on its way is passed over, and with no tile left none crosses.
TEST_F(MediaManagerTest, LevelsFromTheEnginesThreadReachTheirMembersTileAndCrossOnce)
{
    SignIn(kTeacherUid, 1);
    // Four tiles make the later bound telling: ten levels crossing once each give about 10 calls,
    // crossing once per tile they would give 40, well over the limit of 20.
    const quint64 uids[] = {kTeacherUid, kStudentUid, 9101, 9102};
    std::vector<std::unique_ptr<MediaManager>> tiles;
    std::vector<MicVolumeBtn*> levels;
    for (const quint64 uid : uids) {
        tiles.push_back(Manager(uid));
        tiles.back()->GetToolBar()->show();
        // These plain pointers belong to the tiles' bars and share the tiles' indexes, so the two
        // vectors have to be shortened together.
        levels.push_back(tiles.back()->GetToolBar()->findChild<MicVolumeBtn*>());
        ASSERT_NE(levels.back(), nullptr);
    }
    auto* bus = BroadcastSignalManager::GetInstance();
    const auto fromEngine = [bus](quint64 uid, int volume, int times) {
        std::thread engine([=] {
            for (int i = 0; i < times; ++i) {
                emit bus->signal_IServiceQZRoomAudioCallback_OnAudioData(uid, volume, 1);
            }
        });
        // After the join every level has been raised, but the calls queued for the interface
        // thread still wait, because joining runs no event loop. The step that removes a tile with
        // its level under way relies on this.
        engine.join();
    };
    int crossings = 0;
    CallbackFilter counter([&crossings](QObject*, QEvent* event) {
        // Qt delivers a queued slot call as a MetaCall event. The filter sits on the application,
        // so unrelated queued calls are counted as well, which is why the upper bound has slack.
        crossings += event->type() == QEvent::MetaCall ? 1 : 0;
        return false;
    });
    qApp->installEventFilter(&counter);

    constexpr int kTimes = 10;
    for (size_t member = 0; member < tiles.size(); ++member) {
        crossings = 0;
        fromEngine(uids[member], 90, kTimes);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return levels[member]->GetLevel() == 4; }, testsupport::Patience(5000)))
            << member;
        // The wait ends as soon as the level reads 4, possibly with some of the ten calls still
        // queued. Sending them now lets the count be complete and shows whether a late one touches
        // another tile.
        QCoreApplication::sendPostedEvents();
        for (size_t other = 0; other < tiles.size(); ++other) {
            EXPECT_EQ(levels[other]->GetLevel(), other == member ? 4 : 0) << member << " " << other;
        }
        // Once per level (with room for a stray call), not once per tile.
        EXPECT_GE(crossings, kTimes) << member;
        EXPECT_LT(crossings, 2 * kTimes) << member;
        // Brings the member back to 0, since the next round expects every tile but its own to be
        // at 0. The extra crossing does not matter, as the counter is reset at the top of the
        // loop.
        fromEngine(uids[member], 0, 1);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return levels[member]->GetLevel() == 0; }, testsupport::Patience(5000)));
    }

    // The student's tile goes while its level is on its way; the next
    // member's level still arrives.
    fromEngine(kStudentUid, 90, 1);
    // The button pointer goes before the tile that owns the button, so none is left dangling.
    // Afterwards index 0 is the teacher, 1 is uid 9101 and 2 is uid 9102.
    levels.erase(levels.begin() + 1);
    tiles.erase(tiles.begin() + 1);
    fromEngine(9101, 90, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels[1]->GetLevel() == 4; }, testsupport::Patience(5000)));
    EXPECT_EQ(levels[0]->GetLevel(), 0);
    EXPECT_EQ(levels[2]->GetLevel(), 0);

    tiles.clear();
    levels.clear();
    // Objects released with deleteLater() live until their DeferredDelete event is handled.
    // Sending these events now leaves no old receiver behind for the last burst.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    crossings = 0;
    fromEngine(kTeacherUid, 90, kTimes);
    QCoreApplication::sendPostedEvents();
    // With no tile listening, the ten levels must end on the engine's thread, without a single
    // queued call.
    EXPECT_EQ(crossings, 0);
    qApp->removeEventFilter(&counter);
}

// A tile made while the member's video already runs (a wall tile) hears no
// stream start; subscribing shows the frames, not the mode picture, and only
// for a member whose stream runs.
TEST_F(MediaManagerTest, TileBoundAfterTheStreamStartShowsTheFrames)
{
    SignIn(kTeacherUid, 1);
    constexpr quint64 kIdleUid = 9004;
    // Makes the service report a running stream without any start signal being emitted, which is
    // what a tile made late would find.
    m_service->videoStreams.insert(kStudentUid);
    for (const quint64 uid : {kStudentUid, kIdleUid}) {
        const auto tile = Manager(uid, MEDIA_TOOLBAR_STYLE::OneToManyVideo);
        tile->Member().InitOnlineUserInfo(uid);
        EXPECT_TRUE(tile->GetVideoWindowObject()->IsPaintingEnabled()) << uid;
        tile->Devices().SubscribeVideo(true);
        const bool streams = uid == kStudentUid;
        EXPECT_EQ(tile->Devices().IsCameraOpen(), streams) << uid;
        // With painting enabled the window draws its own picture; with painting off the frames
        // have the surface. Both members' tiles enter video mode, but only the one with a stream
        // gives up painting.
        EXPECT_EQ(tile->GetVideoWindowObject()->IsPaintingEnabled(), !streams) << uid;
        EXPECT_TRUE(tile->GetVideoWindowObject()->IsVideoMode()) << uid;
        // Unsubscribed, the tile shows no video.
        tile->Devices().SubscribeVideo(false);
        EXPECT_FALSE(tile->GetVideoWindowObject()->IsVideoMode()) << uid;
    }
}

// The student's class link comes back before the teacher's: the re-entry
// has the teacher leave, and the teacher enters again once back. The
// engine's stream start of the teacher's video may come on either side of
// the leave; once the teacher is in the room again the tile shows the
// frames of the running stream, not the waiting picture. A stream that
// stopped meanwhile leaves the waiting picture.
TEST_F(MediaManagerTest, TheTeachersRunningVideoShowsOnceTheTeacherIsBackWhateverTheOrder)
{
    SignIn(kStudentUid, 0);
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    const auto teacher = Member(kTeacherUid, 1);
    const auto start = [&] {
        // The service's record changes before the signal goes out, so a slot that asks the service
        // while handling the start already finds the stream. The stop lambda keeps the same order.
        m_service->videoStreams.insert(kTeacherUid);
        emit bus->signal_IServiceQZRoomCallback_OnStreamStart(kTeacherUid, AVRT::AVST_Video);
    };
    const auto stop = [&] {
        m_service->videoStreams.remove(kTeacherUid);
        emit bus->signal_IServiceQZRoomCallback_OnStreamStop(kTeacherUid, AVRT::AVST_Video);
    };
    const auto leave = [&] { emit bus->signal_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom(teacher); };
    struct Case
    {
        const char* order;
        std::vector<std::function<void()>> steps;
        bool shown;
    };
    // Take "start, leave": the start shows the frames, the leave brings the waiting picture back,
    // and no further start follows. The second entry then has to find the running stream by asking
    // the service. With the stop added, the service has none and the picture stays.
    const Case cases[] = {
        {"leave, start", {leave, start}, true},
        {"start, leave", {start, leave}, true},
        {"leave, start, stop", {leave, start, stop}, false},
    };
    for (const Case& c : cases) {
        // Drops the stream that the case before may have left running.
        m_service->videoStreams.clear();
        const auto tile = Manager(kTeacherUid);
        VideoWindow* window = tile->GetVideoWindowObject();
        window->resize(160, 120);
        emit bus->signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom(teacher);
        for (const auto& step : c.steps) {
            step();
        }
        emit bus->signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom(teacher);
        EXPECT_EQ(window->IsPaintingEnabled(), !c.shown) << c.order;
        EXPECT_EQ(window->IsVideoMode(), c.shown) << c.order;
        if (!c.shown) {
            continue;
        }
        const auto target = render::FindTarget(window->GetVideoHWND());
        ASSERT_TRUE(target) << c.order;
        // One plain 64x48 picture, 4 bytes a pixel and so 64 * 4 bytes a row, goes straight to the
        // target found by the window's handle. It proves that the window really shows frames and
        // does not just claim the mode.
        const std::vector<uint8_t> bgra(size_t(64) * 48 * 4, 200);
        ASSERT_TRUE(target->Submit(bgra.data(), 64, 48, 64 * 4));
        // Submitting does not draw at once, so the test waits until the window counts a shown
        // frame.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->FramesShown() > 0; }, testsupport::Patience(5000)))
            << c.order;
    }
}

TEST_F(MediaManagerTest, SilentMicrophoneCheckKeepsOnlyTheNewestGeneration)
{
    SignIn(kStudentUid, 0);
    DataProvider::GetInstance()->SetMicOpenStatus(true);
    const auto own = Manager(kStudentUid);
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    ForgetToasts();

    // Silent for the whole check: one toast.
    emit bus->signal_IServiceQZRoomCallback_OnStreamStart(kStudentUid, AVRT::AVST_Audio);
    // The start of the own audio stream arms the check under a new generation number. The test
    // then calls OnTimeOut itself with a number of its choice and need not wait for a timer.
    EXPECT_TRUE(MicCheck(*own).IsArmed());
    // 9 is the loudest level that still counts as silence, one below the limit tried next.
    emit bus->signal_IServiceQZRoomAudioCallback_OnAudioData(kStudentUid, 9, 1);
    MicCheck(*own).OnTimeOut(MicCheck(*own).Generation());
    EXPECT_EQ(ToastCount(), 1);
    EXPECT_FALSE(MicCheck(*own).IsArmed());
    // The first timeout disarmed the check, so a repeated one finds nothing to do even with the
    // current generation.
    MicCheck(*own).OnTimeOut(MicCheck(*own).Generation());
    EXPECT_EQ(ToastCount(), 1);
    ForgetToasts();

    // A level of exactly 10 counts as voice.
    emit bus->signal_IServiceQZRoomCallback_OnStreamStart(kStudentUid, AVRT::AVST_Audio);
    emit bus->signal_IServiceQZRoomAudioCallback_OnAudioData(kStudentUid, 10, 1);
    MicCheck(*own).OnTimeOut(MicCheck(*own).Generation());
    EXPECT_EQ(ToastCount(), 0);

    // A restart leaves the older timer nothing to do.
    emit bus->signal_IServiceQZRoomCallback_OnStreamStart(kStudentUid, AVRT::AVST_Audio);
    const int older = MicCheck(*own).Generation();
    emit bus->signal_IServiceQZRoomCallback_OnStreamStart(kStudentUid, AVRT::AVST_Audio);
    // The second start raised the generation, so this timeout carries an outdated number. It must
    // neither show a toast nor disarm the newer check, although no voice was heard.
    MicCheck(*own).OnTimeOut(older);
    EXPECT_EQ(ToastCount(), 0);
    EXPECT_TRUE(MicCheck(*own).IsArmed());

    // The stream's end, or closing the microphone, cancels it.
    emit bus->signal_IServiceQZRoomCallback_OnStreamStop(kStudentUid, AVRT::AVST_Audio);
    MicCheck(*own).OnTimeOut(MicCheck(*own).Generation());
    emit bus->signal_IServiceQZRoomCallback_OnStreamStart(kStudentUid, AVRT::AVST_Audio);
    // No stream stop comes here; marking the microphone closed has to cancel the check by itself.
    own->ToolBarControl().SetMicOpenState(false);
    MicCheck(*own).OnTimeOut(MicCheck(*own).Generation());
    EXPECT_EQ(ToastCount(), 0);

    // Another member's stream arms nothing here.
    const auto teacher = Manager(kTeacherUid);
    emit bus->signal_IServiceQZRoomCallback_OnStreamStart(kTeacherUid, AVRT::AVST_Audio);
    EXPECT_FALSE(MicCheck(*teacher).IsArmed());
    ForgetToasts();
}

TEST_F(MediaManagerTest, TeachersCloseCountsGoOutOnceInTheNextReport)
{
    SignIn(kTeacherUid, 1);
    auto own = Manager(kTeacherUid);
    const auto other = Manager(kStudentUid);
    // Both presses count, although the second finds the microphone closed already: the report
    // counts presses and not changes of state.
    own->Devices().OnCloseMicrophone();
    own->Devices().OnCloseMicrophone();
    other->Devices().OnCloseMicrophone();
    other->Devices().OnCloseVideo();
    ReportRealLogManager* report = ReportRealLogManager::GetInstance();
    // Only the teacher's own tile reports; presses on a student's tile count there.
    const QString first = report->BuildReportText();
    EXPECT_TRUE(first.contains(QStringLiteral("microphone_close_num=2"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("camera_close_num=0"))) << first.toStdString();
    // Building the text also resets the counters, so a report that is built and thrown away loses
    // its counts. Here the 2 was handed out above and this one says 0.
    const QString second = report->BuildReportText();
    EXPECT_TRUE(second.contains(QStringLiteral("microphone_close_num=0"))) << second.toStdString();
    // With the own tile gone its entry vanishes from the report, even though the student's tile,
    // with its own two presses, is still there.
    own.reset();
    EXPECT_FALSE(report->BuildReportText().contains(QStringLiteral("microphone_close_num")));
}

TEST_F(MediaManagerTest, WithdrawnCameraTipShowsOnceAndBlocksTheStudentsCamera)
{
    SignIn(kStudentUid, 0);
    const auto own = Manager(kStudentUid);
    int boxes = 0;
    const auto answer = [&boxes]() {
        // The tip is a modal box that keeps its caller waiting until it is closed. The timer is
        // queued beforehand and fires inside the box's event loop, where it counts and closes the
        // box. Calling answer() after the step would come too late.
        QTimer::singleShot(0, [&boxes]() {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ++boxes;
                box->close();
            }
        });
    };
    answer();
    own->Devices().SetCameraAllowed(false);
    EXPECT_EQ(boxes, 1);
    // The refusal is made on the tile itself, before anything reaches the service.
    own->Devices().OpenVideo(true);
    EXPECT_FALSE(own->Devices().IsCameraOpen());
    EXPECT_TRUE(m_service->calls.isEmpty());

    answer();
    own->Devices().SetCameraAllowed(true);
    // Allowing the camera again must show no box. The queued answer runs here, finds no modal
    // widget and leaves the count at 1; had a box come up, it would have been closed and counted
    // as a second one.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, 1);
    own->Devices().OpenVideo(true);
    EXPECT_TRUE(own->Devices().IsCameraOpen());
    EXPECT_EQ(m_service->calls, QStringList{"StartVideo(1)"});

    // A teacher's tile is never withdrawn.
    const auto teacher = Manager(kTeacherUid);
    teacher->Devices().SetCameraAllowed(false);
    EXPECT_TRUE(teacher->Devices().IsCameraAllowed());
}

TEST_F(MediaManagerTest, MemberPresenceDrivesTheBarAndConsultantsGetNoCamera)
{
    m_course.style = 2;
    SignIn(kTeacherUid, 1);
    // A widget reports isVisible() only if its ancestors are shown too, so the tile and the video
    // window must be up before the bar is checked.
    m_tile.show();
    const auto consultant = Manager(kConsultantUid, MEDIA_TOOLBAR_STYLE::OneToManyVideo);
    QSignalSpy background(consultant.get(), &MediaManager::signalUpdateBkImg);
    consultant->VideoControl().GetVideoWindow()->show();
    // Turns the camera button on beforehand, so that its absence later is the work of the
    // consultant's entry and not a default.
    consultant->ToolBarControl().SetCameraButtonVisible(true);
    consultant->Member().InitOnlineUserInfo(kConsultantUid);
    EXPECT_TRUE(consultant->GetToolBar()->isVisible());
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    emit bus->signal_IServiceQZRoomUserCallback2_OnUserEnterRoom(
        Member(kConsultantUid, 64, QStringLiteral("cc")));
    MediaToolBarBase* bar = consultant->GetToolBar();
    EXPECT_FALSE(bar->IsCameraVisible());
    EXPECT_TRUE(bar->IsMicVisible());
    ASSERT_EQ(background.count(), 1);
    // The signal's argument says whether the student's background is wanted: false for the
    // consultant, true for the student below.
    EXPECT_FALSE(background.at(0).at(0).toBool());

    // A student entering is painted as one.
    const auto student = Manager(kStudentUid, MEDIA_TOOLBAR_STYLE::OneToManyVideo);
    student->VideoControl().GetVideoWindow()->show();
    QSignalSpy studentBackground(student.get(), &MediaManager::signalUpdateBkImg);
    emit bus->signal_IServiceQZRoomUserCallback2_OnUserEnterRoom(Member(kStudentUid, 0));
    ASSERT_EQ(studentBackground.count(), 1);
    EXPECT_TRUE(studentBackground.at(0).at(0).toBool());
    EXPECT_TRUE(student->Member().IsUserInRoom());

    // The engine switch hides every bar until it ends.
    emit bus->signal_IServiceQZRoomCallback_OnAVSDKSwitching(ESDKSwitchMode(1), EAVSDKType(8), 0);
    EXPECT_FALSE(consultant->GetToolBar()->isVisible());
    emit bus->signal_IServiceQZRoomCallback_OnAVSDKSwitched(ESDKSwitchMode(1), EAVSDKType(8), 0);
    // The bar comes back by itself: the member was in the room throughout, and the switch had
    // merely hidden it.
    EXPECT_TRUE(consultant->GetToolBar()->isVisible());
    emit bus->signal_IServiceQZRoomUserCallback2_OnUserLeaveRoom(Member(kConsultantUid, 64));
    EXPECT_FALSE(consultant->GetToolBar()->isVisible());

    // A raised hand on a student's tile goes with the student, not seconds later.
    ASSERT_NE(student->GetToolBar(), nullptr);
    student->ToolBarControl().ShowHandUp();
    ASSERT_NE(student->GetToolBar()->HandUpBubble(), nullptr);
    emit bus->signal_IServiceQZRoomUserCallback2_OnUserLeaveRoom(Member(kStudentUid, 0));
    EXPECT_FALSE(student->Member().IsUserInRoom());
    EXPECT_EQ(student->GetToolBar()->HandUpBubble(), nullptr);
    m_tile.hide();
}

// A room opens without its tiles' bars: a tile's bar is built when its
// member is there to show it, and is in the tile's next picture.
TEST_F(MediaManagerTest, ATilesBarIsBuiltWhenItsMemberComesAndIsInTheNextPicture)
{
    m_course.style = 4;
    SignIn(kTeacherUid, 1);
    m_tile.resize(320, 240);
    m_tile.show();
    const auto student = Manager(kStudentUid, MEDIA_TOOLBAR_STYLE::OneToFour);
    QWidget* window = student->VideoControl().GetVideoWindow();
    window->setGeometry(0, 0, 320, 240);
    window->show();
    // Told its stars while nobody is there: the tile has no bar yet.
    student->ToolBarControl().SetStarNum(3);
    // MadeToolBar() just hands out a bar that exists, whereas GetToolBar() would build one and
    // spoil the check.
    EXPECT_EQ(student->MadeToolBar(), nullptr);
    EXPECT_TRUE(window->findChildren<MediaToolBarBase*>().isEmpty());
    // The picture without a bar is kept as the base for both comparisons below.
    const QImage empty = window->grab().toImage();

    // The member's arrival builds the bar. The 3 stars set earlier had no bar to go to, so the
    // tile must have remembered them and handed them over now.
    student->Member().InitOnlineUserInfo(kStudentUid);
    MediaToolBarBase* bar = student->MadeToolBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->IsBuilt());
    const auto* count = bar->findChild<QLabel*>(QStringLiteral("starCountLabel"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("3"));
    // The row's object name ends in the uid; the student's top byte is 0, so it reads
    // mediaToolbar_9002.
    const auto* row = bar->findChild<QWidget*>(QStringLiteral("mediaToolbar_%1").arg(kStudentUid));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isVisible());
    // Mapped into the video window's coordinates, so the same rectangle can be cut from either
    // picture.
    const QRect rowInTile(row->mapTo(window, QPoint(0, 0)), row->size());
    ASSERT_TRUE(QRect(0, 0, 320, 240).contains(rowInTile));
    const QImage shown = window->grab().toImage();
    EXPECT_FALSE(shown.copy(rowInTile) == empty.copy(rowInTile));
    // The bar's row is what the tile shows there.
    QImage alone(rowInTile.size(), QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    // Both sides are brought to one pixel format, since QImage does not treat images of different
    // formats as equal.
    const QImage under = empty.copy(rowInTile).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&alone);
        painter.drawImage(0, 0, under);
        // The region is given in the bar's coordinates and its corner lands at the painter's
        // origin. DrawChildren alone leaves the window background out, so the picture drawn
        // underneath shows through wherever the row is transparent, as it does in the tile.
        bar->render(&painter, QPoint(), QRegion(QRect(row->mapTo(bar, QPoint(0, 0)), row->size())),
                    QWidget::DrawChildren);
    }
    EXPECT_TRUE(shown.copy(rowInTile).convertToFormat(QImage::Format_ARGB32_Premultiplied) == alone);
    m_tile.hide();
}

// What a bar shows and how each named widget stands in it, a line each.
std::string Shape(QWidget& bar)
{
    // Joined by line breaks, so that a failing comparison prints which lines differ.
    return roomtest::NamedShape(bar).join(QLatin1Char('\n')).toStdString();
}

// A tile told its states while its member is away makes its bar only when
// the member comes, and that bar is the one of a tile whose bar was made
// at once and told the same: same widgets, states, places and picture.
TEST_F(MediaManagerTest, ABarMadeWhenItsMemberComesIsTheBarMadeAtOnce)
{
    struct Case
    {
        int courseStyle;
        MEDIA_TOOLBAR_STYLE style;
        quint64 uid;
    };
    const Case cases[] = {
        {4, MEDIA_TOOLBAR_STYLE::OneToFour, kStudentUid},
        {2, MEDIA_TOOLBAR_STYLE::OneToManyVideo, kStudentUid},
        {0, MEDIA_TOOLBAR_STYLE::OneToOne, kTeacherUid},
        {2, MEDIA_TOOLBAR_STYLE::Unset, kStudentUid},
    };
    for (const Case& c : cases) {
        m_course.style = c.courseStyle;
        SignIn(kTeacherUid, 1);
        // Declared before the two managers and therefore destroyed after them, as their windows
        // are children of this widget.
        QWidget tiles;
        tiles.resize(660, 240);
        tiles.show();
        MediaManager atOnce(m_context.get(), c.uid, c.style, &tiles);
        MediaManager later(m_context.get(), c.uid, c.style, &tiles);
        // Asking for the bar is what builds it. The other manager is not asked, so its bar waits
        // for the member.
        ASSERT_NE(atOnce.GetToolBar(), nullptr);
        int x = 0;
        for (MediaManager* tile : {&atOnce, &later}) {
            VideoWindow* window = tile->GetVideoWindowObject();
            window->setGeometry(x, 0, 320, 240);
            window->show();
            // Sets the windows side by side with a gap of 10: the second covers 330 to 649 and
            // still fits the width of 660.
            x += 330;
        }
        // What a room tells a tile before its member is in: the microphone
        // disabled while hidden (so not on its buttons), the stars' two
        // switches in an order whose last one decides, a level, a pointer.
        for (MediaManager* tile : {&atOnce, &later}) {
            IMediaToolBarControl& bar = tile->ToolBarControl();
            bar.SetNickNameColor(qRgb(0x20, 0xC0, 0x40));
            bar.SetMicButtonEnabled(false);
            bar.SetMicButtonVisible(true);
            bar.SetCameraButtonVisible(true);
            bar.SetCameraButtonEnabled(true);
            bar.SetCameraToolTip(QStringLiteral("camera withdrawn"));
            bar.SetZoomButtonVisible(true);
            bar.SetClearBeautifyVisible(true);
            bar.SetClearBeautifyEnabled(false);
            bar.SetBeautifyDisableVisible(true);
            bar.SetStarCountVisible(true);
            bar.SetAddStarVisible(true);
            bar.SetAddStarVisible(false);
            bar.SetStarNum(4);
            // Adding depends on the number set before it, so a bar made later has to take both
            // into account: 4 and 3 more make 7.
            bar.AddStarNum(3);
            bar.SetAiDenoiseButtonVisible(true);
            bar.SetBeautifyButtonVisible(true);
            QEvent enter(QEvent::Enter);
            // The event goes straight to the window, so the result does not depend on where the
            // real pointer is.
            QCoreApplication::sendEvent(tile->GetVideoWindowObject(), &enter);
        }
        emit BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomAudioCallback_OnAudioData(c.uid, 70,
                                                                                                   1);
        EXPECT_EQ(later.MadeToolBar(), nullptr) << int(c.style);

        for (MediaManager* tile : {&atOnce, &later}) {
            tile->Member().InitOnlineUserInfo(c.uid);
        }
        MediaToolBarBase* first = atOnce.MadeToolBar();
        MediaToolBarBase* made = later.MadeToolBar();
        ASSERT_NE(made, nullptr) << int(c.style);
        ASSERT_TRUE(first->isVisible() && made->isVisible()) << int(c.style);
        // className() returns a C string; wrapped in QByteArray the text is compared and not the
        // address.
        EXPECT_EQ(made->metaObject()->className(), QByteArray(first->metaObject()->className()));
        EXPECT_EQ(made->geometry(), first->geometry()) << int(c.style);
        EXPECT_EQ(made->GetMemberKind(), first->GetMemberKind()) << int(c.style);
        EXPECT_EQ(made->GetStarMode(), first->GetStarMode()) << int(c.style);
        EXPECT_EQ(made->IsMicEnabled(), first->IsMicEnabled()) << int(c.style);
        EXPECT_EQ(Shape(*made), Shape(*first)) << int(c.style);
        EXPECT_TRUE(made->grab().toImage() == first->grab().toImage()) << int(c.style);
        // Made, the bar is told at once, as the other.
        for (MediaManager* tile : {&atOnce, &later}) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(tile->GetVideoWindowObject(), &leave);
            // By now both bars exist, so these calls reach them directly and no longer wait to be
            // handed over. The second comparison covers that path, with a star number of two
            // digits.
            tile->ToolBarControl().SetStarNum(13);
            tile->ToolBarControl().SetMicButtonEnabled(true);
        }
        EXPECT_EQ(Shape(*made), Shape(*first)) << int(c.style);
        EXPECT_TRUE(made->grab().toImage() == first->grab().toImage()) << int(c.style);
    }
}

TEST_F(MediaManagerTest, WallAndZoomFollowTheRoles)
{
    m_course.style = 2;
    SignIn(kTeacherUid, 1);
    const auto teacher = Manager(kTeacherUid, MEDIA_TOOLBAR_STYLE::OneToManyVideo);
    teacher->WallPlacement().SetSvcWallVideoInfo(10, 20, 300, 200);
    EXPECT_EQ(teacher->WallPlacement().GetSvcWallVideoInfo(), QRect(10, 20, 300, 200));
    // Hidden on purpose, so that the button seen after leaving the wall was brought back by
    // leaving it.
    teacher->ToolBarControl().SetZoomButtonVisible(false);
    QSignalSpy offWall(teacher.get(), &MediaManager::signalVideoWndOffWall);
    teacher->WallPlacement().SetVideoOnWall(true);
    EXPECT_TRUE(teacher->WallPlacement().IsVideoOnWall());
    EXPECT_FALSE(teacher->GetToolBar()->IsZoomVisible());
    // Going on the wall opens the own camera.
    EXPECT_TRUE(teacher->Devices().IsCameraOpen());
    teacher->WallPlacement().SetVideoOnWall(false);
    EXPECT_TRUE(teacher->GetToolBar()->IsZoomVisible());
    // Leaving the wall also clears the stored rectangle, so a later placement has to set it again.
    EXPECT_EQ(teacher->WallPlacement().GetSvcWallVideoInfo(), QRect(0, 0, 0, 0));
    // The two switches, on and off, raise the signal twice together.
    EXPECT_EQ(offWall.count(), 2);

    QSignalSpy wall(RoomBridge::GetInstance(), &RoomBridge::signalTeacherVideoWall);
    m_service->calls.clear();
    teacher->VideoControl().ZoomInVideo(QRect(0, 0, 640, 360));
    EXPECT_TRUE(teacher->ToolBarControl().IsZoomedIn());
    // While zoomed, the video is a window of its own and no longer sits inside its tile.
    EXPECT_TRUE(teacher->GetVideoWindowObject()->isWindow());
    teacher->VideoControl().RestoreVideo(QRect(0, 0, 320, 180));
    EXPECT_FALSE(teacher->ToolBarControl().IsZoomedIn());
    ASSERT_EQ(wall.count(), 2);
    EXPECT_TRUE(wall.at(0).at(0).toBool());
    EXPECT_FALSE(wall.at(1).at(0).toBool());
    // Read after the restore and yet expected in both recorded calls, so the native handle has to
    // survive the change to a separate window and back.
    const QString handle = QString::number(teacher->VideoControl().GetVideoHWND());
    EXPECT_EQ(
        m_service->calls,
        (QStringList{QStringLiteral("ResetEncodeResolution(%1,%2,640,360)").arg(kTeacherUid).arg(handle),
                     QStringLiteral("ResetEncodeResolution(%1,%2,320,180)").arg(kTeacherUid).arg(handle)}));
    // A free rectangle leaves the zoom state alone.
    m_service->calls.clear();
    teacher->VideoControl().ShowVideoInRect(QRect(0, 0, 100, 100));
    // Showing the video in a rectangle still makes one service call, though the zoom state does
    // not move.
    EXPECT_EQ(m_service->calls.size(), 1);
    EXPECT_FALSE(teacher->ToolBarControl().IsZoomedIn());
}

TEST_F(MediaManagerTest, MediaWindowHostsTheVideoAndPaintsItsBackground)
{
    SignIn(kTeacherUid, 1);
    MediaWindow empty;
    EXPECT_EQ(empty.GetMediaManager(), nullptr);
    EXPECT_EQ(empty.getCaptureRender(), nullptr);
    // Before InitMedia the window has no manager, and both calls have to cope with that by doing
    // nothing.
    empty.RestoreVideo();
    empty.UpdateBigVideoPos(QPoint(5, 5));

    MediaWindow tile;
    tile.resize(320, 240);
    tile.InitMedia(m_context.get(), kStudentUid, MEDIA_TOOLBAR_STYLE::OneToOne);
    ASSERT_NE(tile.GetMediaManager(), nullptr);
    EXPECT_EQ(tile.GetMediaManager()->VideoControl().GetVideoWindow()->parentWidget(), &tile);
    EXPECT_NE(tile.getCaptureRender(), nullptr);
    // A background change waits for the next repaint.
    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnUserEnterRoom(
        Member(kStudentUid, 0));
    // The flag changes with the signal, while the painting follows later, so it can be read here
    // without running the event loop.
    EXPECT_TRUE(tile.IsStudentBackground());

    tile.close();
    // Closing the window drops its manager at once; the widget itself lives on and answers with
    // null from then on.
    EXPECT_EQ(tile.GetMediaManager(), nullptr);

    // A tile already on the screen shows its video in the same turn, so
    // the room's next picture has it.
    MediaWindow shownTile;
    shownTile.resize(320, 240);
    shownTile.show();
    shownTile.InitMedia(m_context.get(), kStudentUid, MEDIA_TOOLBAR_STYLE::OneToOne);
    ASSERT_NE(shownTile.GetMediaManager(), nullptr);
    EXPECT_TRUE(shownTile.GetMediaManager()->VideoControl().GetVideoWindow()->isVisible());
    shownTile.close();
    EXPECT_EQ(tile.getCaptureRender(), nullptr);
    // Both closed windows must have taken their managers off the context's list, although the
    // widgets still exist.
    EXPECT_TRUE(m_context->GetMediaManagerList().isEmpty());
}

} // namespace
