// The sample room kind on the framework, as a room library opens it: the
// caption with the course name, the channel indicator and the speaker
// button, two media windows, keyed data held back until the engine has
// switched, and the close road from the caption's close button to the
// controller's destroy signal. The room service records its calls.
#include "SampleRoom.h"
#include "bus/BroadcastSignalManager.h"
#include "data/DataProvider.h"
#include "helpers/LogLines.h"
#include "helpers/RecordingRoomService.h"
#include "helpers/RoomBuilt.h"
#include "helpers/RoomRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/CaptionStatus.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomCaptionFrame.h"
#include "widgets/ImageColorButton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

// Drives SampleRoomController in one process: the fixture gives it a context whose
// RecordingRoomService notes service calls as text, and the tests act as the user on the widgets
// and as the service on the callback bus. InitAndWaitBuilt comes first in each test, because the
// dialog and the call list exist only once the room has been opened. Keyed records enter through
// IClassSink and come out in SampleRoomSeen(), a log shared by the tests that SetUp empties. The
// engine switch and the end of leaving are signals the tests emit themselves, so they decide when
// held data and the destroy signal may come.
class NamedCourse final : public QZCourse
{
public:
    NamedCourse() { m_courseName = QStringLiteral("Seed lesson"); }
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return 900001; }
    quint64 GetId() const override { return 900001; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(0); }
    int GetIntValue(unsigned key) const override { return key == 10003 ? 0 : 0; }
};

class ServiceContext final : public RoomContext
{
public:
    ServiceContext(IQZCourse* course, const IQZUser* user, QWidget* main, RecordingRoomService* service)
        : RoomContext(course, user, main, nullptr, service)
    {
    }
};

class SampleRoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SampleRoomSeen().clear();
        // The fixture owns the controller from here. The static_cast is unchecked and relies on
        // the factory making a SampleRoomController for this argument.
        controller.reset(static_cast<SampleRoomController*>(SampleRoomController::CreateController(0)));
        // calls stays null until this maker runs, so a test may read the list only after it has
        // initialised the controller.
        controller->SetContextMaker([this](IQZCourse* c, const IQZUser* u, QWidget* main) {
            auto* service = new RecordingRoomService();
            // Sharing ownership of the list keeps it readable even if the room deletes its service
            // while closing.
            calls = service->calls;
            return new ServiceContext(c, u, main, service);
        });
    }

    template <typename T> T* Find(const QString& name) const
    {
        return controller->GetRoomDialog()->findChild<T*>(name);
    }

    NamedCourse course;
    TestUser user;
    std::unique_ptr<SampleRoomController> controller;
    std::shared_ptr<QStringList> calls;
};

TEST_F(SampleRoomTest, OpensWithTheCaptionWidgetsAndMediaWindows)
{
    ASSERT_TRUE(InitAndWaitBuilt(*controller, &course, &user));
    RoomDialogBase* dialog = controller->GetRoomDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(calls->contains(QStringLiteral("EnterQZRoom")));

    auto* title = Find<QLabel>(QStringLiteral("caption_label_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Seed lesson"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Seed lesson"));
    // A null name makes findChild match by type alone.
    EXPECT_NE(Find<ChannelWidget>(QString()), nullptr);
    auto* volume = Find<QWidget>(QStringLiteral("room_right_widget_container_volume"));
    ASSERT_NE(volume, nullptr);
    EXPECT_NE(volume->findChild<ImageColorButton*>(), nullptr);
    EXPECT_NE(Find<MediaWindow>(QStringLiteral("above_mediawindow")), nullptr);
    EXPECT_NE(Find<MediaWindow>(QStringLiteral("below_mediawindow")), nullptr);

    // The speaker popup the button opens: its slider sets the room's
    // loudspeaker.
    volume->findChild<ImageColorButton*>()->click();
    // The popup may be a child of the dialog or a window of its own; the top-level widgets are
    // searched only when the dialog has none.
    VolumeWidget* popup = dialog->findChild<VolumeWidget*>();
    if (popup == nullptr) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            popup = popup ? popup : qobject_cast<VolumeWidget*>(top);
        }
    }
    ASSERT_NE(popup, nullptr);
    // Drops the calls made while the room opened, so the comparison below sees only what the
    // slider causes.
    calls->clear();
    // The signals are emitted by hand around the move to form one complete drag. The exact list
    // proves that the drag ends in a single call carrying the slider's 40.
    emit popup->Slider()->sliderPressed();
    popup->Slider()->setSliderPosition(40);
    emit popup->Slider()->sliderReleased();
    EXPECT_EQ(*calls, QStringList{"SetVolume 1 40"});
}

TEST_F(SampleRoomTest, KeyedDataReachesTheRecorderAfterTheSwitchInKindOrder)
{
    ASSERT_TRUE(InitAndWaitBuilt(*controller, &course, &user));
    // The records go in as user, transfer, storage, playback and must come out as storage,
    // transfer, playback, user, so an implementation that merely replays arrival order fails.
    IClassSink* sink = controller.get();
    // Hides the fixture's user from here on; that one was already handed over above.
    ClassUserDefineData_S2C user;
    user.classId = 900001;
    user.uid = 20002;
    user.key = SampleRecorderModel::kUserDataType;
    user.value = L"u1";
    sink->OnUserDefineDataNotify(&user);
    ClassTransferDataNotify transfer;
    transfer.key = L"tr_k";
    transfer.value = L"tv";
    transfer.srcUserId = 20002;
    sink->OnClassTransferDataNotify(&transfer);
    ConsistentStorageNotify_S2C storage;
    KeyValueEx item;
    item.key = L"board_k";
    item.value = L"v1";
    item.ownerId = 20002;
    storage.items.push_back(item);
    sink->OnConsistentStorageNotify(&storage);
    ClassCommPlayBackNotice playback;
    playback.key = L"pb_k";
    playback.value = L"pv";
    playback.srcUserId = 20002;
    sink->OnClassCommPlayBackNotice(&playback);
    // All four records are still held back, as no switch has been reported.
    EXPECT_TRUE(SampleRoomSeen().isEmpty());

    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnAVSDKSwitched(
        static_cast<ESDKSwitchMode>(0), static_cast<EAVSDKType>(8), 0);
    // Delivers anything the switch posted to this thread before the log is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(SampleRoomSeen(),
              (QStringList{"storage board_k=v1", "transfer tr_k=tv", "transfer pb_k=pv", "user 7 u1"}));
}

TEST_F(SampleRoomTest, TheCaptionsCloseButtonEndsWithTheDestroySignal)
{
    ASSERT_TRUE(InitAndWaitBuilt(*controller, &course, &user));
    LogLines log;
    QList<IRoomController*> destroyed;
    QObject::connect(controller.get(), &RoomControllerBase::DestroyRoomControllerSignal,
                     [&destroyed](IRoomController* c) { destroyed << c; });
    auto* caption = controller->GetRoomDialog()->findChild<RoomCaptionFrame*>();
    ASSERT_NE(caption, nullptr);
    // Closing only asks the service to leave, once; the destroy signal must wait for the finish
    // callback emitted below.
    caption->OnCloseRoom();
    EXPECT_EQ(calls->count(QStringLiteral("LeaveQZRoom")), 1);
    EXPECT_TRUE(destroyed.isEmpty());
    emit BroadcastSignalManager::GetInstance()->signal_IControllerCallback_OnFinishedQZRoom();
    ASSERT_EQ(destroyed.size(), 1);
    // The signal passes the pointer out but not its ownership: the fixture's unique_ptr still
    // deletes the controller.
    EXPECT_EQ(destroyed.at(0), controller.get());
    EXPECT_EQ(log.Count(QStringLiteral("[leave class]1-response click close button")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("[leave class]2-process close event")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("Function 'RoomCaptionFrame' took ")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("Function 'RoomCaptionFrame 2' took ")), 1);
    // Uninitialising is the final request; nothing may be asked of the service after it.
    EXPECT_EQ(calls->last(), QStringLiteral("UninitQZRoom"));
}

} // namespace
