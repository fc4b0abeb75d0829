/*
 * Checks how the models behind a media tile and the switch mask react to room events: user data
 * that changes the video mode, engine switches and the teacher's zoom. The fixture builds a room
 * dialog with one named tile on a shared context. Each test makes its model on that context, emits
 * on process-wide signal objects or routes user data, then reads the widgets back. Those signal
 * objects outlive a test, so a model that registered is unregistered before its test ends.
 */
#include "bus/BroadcastSignalManager.h"
#include "common/MainCommonBridge.h"
#include "helpers/BareRoomDialog.h"
#include "helpers/RecordingMediaRoomService.h"
#include "helpers/RoomRecords.h"
#include "helpers/RoutingArea.h"
#include "room_ui/MediaTileModels.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/RoomWidgets.h"
#include "room_ui/VideoWindow.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The top byte of a uid holds a tag, 1 here and 0 for the student, above the plain number, so the
// two uids differ in both parts.
constexpr quint64 kTeacherUid = (quint64(1) << 56) | 9101;
constexpr quint64 kStudentUid = (quint64(0) << 56) | 9102;

// Records the engine of each restore instead of restoring anything, so a test can tell how often
// and for which engine the base class asked.
class TileModel final : public ModelMediaBase
{
public:
    using ModelMediaBase::ModelMediaBase;
    QList<EAVSDKType> restored;
    void RestoreMediaAfterSwitch(EAVSDKType engine) override { restored.append(engine); }
};

class MediaTileModelTest : public ::testing::Test
{
protected:
    MediaTileModelTest()
    {
        m_course.style = 2;
        m_course.int64s[30002] = kTeacherUid;
        m_user.uid = kStudentUid;
        m_context.UseRoomService(std::make_shared<RecordingMediaRoomService>());
        m_tile = new MediaWindow(&m_room);
        // The models look their tile up by this object name, so it has to equal the name the tests
        // pass to the constructor.
        m_tile->setObjectName(QStringLiteral("media_student"));
    }

    // The order of these members matters: the context takes pointers to the course and the user,
    // and the dialog takes one to the context. Members are destroyed in reverse, so none goes
    // before its user.
    TestCourse m_course;
    TestUser m_user;
    TestContext m_context{&m_course, &m_user};
    BareRoomDialog m_room{&m_context};
    MediaWindow* m_tile = nullptr;
};

TEST_F(MediaTileModelTest, BindsItsNamedTileAndSwitchesVideoModeOnTeachersKey41)
{
    // Without a tile of that name the model has no manager and answers 0 for the window handle,
    // and user data sent to it must pass without effect.
    TileModel missing(&m_context, kStudentUid, QStringLiteral("no_such_tile"));
    missing.InitModel();
    EXPECT_EQ(missing.GetMediaManager(), nullptr);
    EXPECT_EQ(missing.GetMediaHWND(), 0u);
    missing.OnUserDefineDataNotify(1, kTeacherUid, 41, QStringLiteral("audio"));

    TileModel model(&m_context, kStudentUid, QStringLiteral("media_student"));
    model.SetToolBarStyle(MEDIA_TOOLBAR_STYLE::OneToManyVideo);
    model.InitModel();
    ASSERT_NE(model.GetMediaManager(), nullptr);
    EXPECT_EQ(model.GetMediaManager(), m_tile->GetMediaManager());
    EXPECT_EQ(model.GetMediaHWND(), model.GetMediaManager()->VideoControl().GetVideoHWND());
    auto* window = qobject_cast<VideoWindow*>(model.GetMediaManager()->VideoControl().GetVideoWindow());
    ASSERT_NE(window, nullptr);

    struct Case
    {
        quint64 sender;
        long key;
        const char* text;
        bool video;
    };
    // The rows run in order on one window, so each builds on the last. Only the teacher's exact
    // "audio" under key 41 turns video mode off; near misses in case, sender or key leave it on.
    // Then the student's "video" and the teacher's "VIDEO" change nothing, until the exact "video"
    // turns it back on.
    const Case cases[] = {
        {kTeacherUid, 41, "video", true},  {kTeacherUid, 41, "Audio", true},
        {kTeacherUid, 41, "", true},       {kStudentUid, 41, "audio", true},
        {kTeacherUid, 40, "audio", true},  {kTeacherUid, 41, "audio", false},
        {kStudentUid, 41, "video", false}, {kTeacherUid, 41, "VIDEO", false},
        {kTeacherUid, 41, "video", true},
    };
    RoutingArea area(&m_context, &model);
    area.UserDataKey(40).UserDataKey(41);
    for (const Case& c : cases) {
        area.UserData(c.sender, c.key, QString::fromLatin1(c.text));
        EXPECT_EQ(window->IsVideoMode(), c.video) << c.sender << " " << c.key << " " << c.text;
    }
}

TEST_F(MediaTileModelTest, EngineSwitchRestoresOnlyOnSuccessAndQzpZoomReachesTheManager)
{
    TileModel model(&m_context, kStudentUid, QStringLiteral("media_student"));
    model.InitModel();
    model.RegisterObserver();
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    // A result of 3 means the switch failed and restores nothing; the same switch with 0 restores
    // once, so the list holds a single 12.
    emit bus->signal_IServiceQZRoomCallback_OnAVSDKSwitched(ESDKSwitchMode(1), EAVSDKType(12), 3);
    emit bus->signal_IServiceQZRoomCallback_OnAVSDKSwitched(ESDKSwitchMode(1), EAVSDKType(12), 0);
    EXPECT_EQ(model.restored, QList<EAVSDKType>{EAVSDKType(12)});
    model.UnRegisterObserver();
    emit bus->signal_IServiceQZRoomCallback_OnAVSDKSwitched(ESDKSwitchMode(1), EAVSDKType(8), 0);
    EXPECT_EQ(model.restored.size(), 1);

    QSignalSpy zoomIn(model.GetMediaManager(), &IMediaManager::signalQzpToZoomInVideo);
    QSignalSpy restore(model.GetMediaManager(), &IMediaManager::signalQzpToRestoreVideo);
    // The model is already unregistered here, so the zoom link must work without the observer
    // registration.
    emit MainCommonBridge::GetInstance()->SignalSetTeacherBigVideoStatus(true);
    emit MainCommonBridge::GetInstance()->SignalSetTeacherBigVideoStatus(false);
    EXPECT_EQ(zoomIn.count(), 1);
    EXPECT_EQ(restore.count(), 1);
}

TEST_F(MediaTileModelTest, MaskCoversTheRoomDuringASwitchAndAtMostFortySeconds)
{
    m_room.resize(800, 600);
    auto model = std::make_shared<ModelMaskBase>(&m_context);
    auto view = std::make_shared<ViewMaskBase>(&m_context);
    model->SetRoomView(view);
    model->RegisterObserver();
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();

    emit bus->signal_IServiceQZRoomCallback_OnAVSDKSwitching(ESDKSwitchMode(1), EAVSDKType(12), 0);
    ASSERT_TRUE(view->IsMaskShown());
    const AVChangeMaskWnd* mask = view->MaskWindow();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->size(), QSize(800, 600));
    EXPECT_TRUE(view->Watchdog()->isActive());
    EXPECT_EQ(view->Watchdog()->interval(), ViewMaskBase::kWatchdogMs);
    // A second switch keeps the first mask and its watchdog.
    view->Watchdog()->setInterval(1234);
    emit bus->signal_IServiceQZRoomCallback_OnAVSDKSwitching(ESDKSwitchMode(1), EAVSDKType(8), 0);
    EXPECT_EQ(view->MaskWindow(), mask);
    // 1234 is a marker: starting the watchdog again with its usual period would have overwritten
    // it.
    EXPECT_EQ(view->Watchdog()->interval(), 1234);
    // The end of a switch removes it, even a failed one.
    emit bus->signal_IServiceQZRoomCallback_OnAVSDKSwitched(ESDKSwitchMode(1), EAVSDKType(8), 5);
    EXPECT_FALSE(view->IsMaskShown());
    EXPECT_EQ(view->MaskWindow(), nullptr);
    EXPECT_FALSE(view->Watchdog()->isActive());

    // A switch that never ends: the watchdog removes the mask.
    emit bus->signal_IServiceQZRoomCallback_OnAVSDKSwitching(ESDKSwitchMode(1), EAVSDKType(12), 0);
    ASSERT_TRUE(view->IsMaskShown());
    // Fires the timeout at once instead of waiting for it.
    QMetaObject::invokeMethod(view->Watchdog(), "timeout", Qt::DirectConnection);
    EXPECT_FALSE(view->IsMaskShown());
    EXPECT_EQ(view->MaskWindow(), nullptr);
    model->UnRegisterObserver();

    // Without a room widget nothing is shown.
    TestContext bare(&m_course, &m_user);
    ViewMaskBase lonely(&bare);
    lonely.ShowMaskWnd(true);
    EXPECT_FALSE(lonely.IsMaskShown());
    EXPECT_EQ(lonely.MaskWindow(), nullptr);
}

} // namespace
