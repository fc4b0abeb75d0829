// The facade on a real event loop with the effect host's real dialog:
// calls from a worker thread, the room left, dialogs shown one after the
// other, and the facade destroyed while its dialog is being shown.
#include "DeviceManagers.h"
#include "DevicePages.h"
#include "RecordingObserver.h"
#include "data/DataProvider.h"
#include "effect_ui/VEManager.h"
#include "room_settings/RoomSetting.h"
#include "room_settings/RoomSettingManager.h"
#include "testsupport/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using DevInfoInterface::MDT_Camera;
using DevInfoInterface::MDT_Mic;
using DevInfoInterface::MDT_Speaker;
using DevInfoInterface::MediaDevInfo;

namespace {

// Two devices with neighbouring ids: List(MDT_Mic, "Mic", 100) gives "Mic 1" with id 101 and hid
// 100, and "Mic 2" with id 102 and hid 101.
QList<MediaDevInfo> List(DevInfoInterface::MediaDevType type, const QString& stem, quint64 hidBase)
{
    return {Device(type, stem + " 1", stem + "-1", hidBase + 1, hidBase),
            Device(type, stem + " 2", stem + "-2", hidBase + 2, hidBase + 1)};
}

// The three hid ranges lie apart, so a hid in a recorded line tells which list it came from. No
// default is set, so each manager starts without a marked extra entry.
void Fill(RoomSettingManager& facade)
{
    facade.InitDevInfos(MDT_Mic, List(MDT_Mic, "Mic", 100));
    facade.InitDevInfos(MDT_Speaker, List(MDT_Speaker, "Speaker", 200));
    facade.InitDevInfos(MDT_Camera, List(MDT_Camera, "Camera", 50000000));
}

// Runs step once the facade's dialog shows (polled on the loop, which the
// dialog's own modal run keeps turning).
void WhenDialogShows(QPointer<RoomSettingManager> facade, std::function<void(QWidget*)> step)
{
    // Has no parent and outlives this function; it deletes itself after the poll that ends it.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, facade, step] {
        QWidget* dialog = facade ? facade->DialogWidget() : nullptr;
        // A facade that has gone also ends the polling, and step is then not called.
        if (!facade || (dialog != nullptr && dialog->isVisible())) {
            // Stopped before step runs: step may turn the event loop or delete the facade, and
            // must not be entered a second time.
            timer->stop();
            timer->deleteLater();
            if (facade) {
                step(dialog);
            }
        }
    });
    timer->start();
}

// Finds the child by object name and type; null when the dialog has none such.
template <class T> T* Child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

} // namespace

TEST(RoomSettingFacade, WorkerCallsRunOnTheOwnerThreadAndDropAfterTheRoomIsLeft)
{
    RecordingObserver observer;
    RoomSettingManager facade;
    facade.RegisterDevObserver(Unowned(&observer));
    // Joined at once, so the worker is done before the checks and the captured locals stay valid.
    // The three calls must keep their order when they run later: the default is looked up in the
    // list set before it.
    std::thread([&] {
        facade.InitDevInfos(MDT_Mic, List(MDT_Mic, "Mic", 100));
        facade.SetSystemDefaultDevInfo(Device(MDT_Mic, "Mic 2", "Mic-2", 102, 101));
        facade.SetLevel(MDT_Mic, 50);
    }).join();
    EXPECT_TRUE(facade.Mic()->DevInfos().isEmpty()); // queued, not run on the worker
    // Three entries are the two listed microphones and the marked default, so reaching that size
    // shows that both the list and the default have been applied.
    ASSERT_TRUE(testsupport::WaitFor([&] { return facade.Mic()->DevInfos().size() == 3; }));
    EXPECT_EQ(facade.Mic()->DefaultInfo().name, "(default)Mic 2");
    EXPECT_FALSE(observer.foreignCall);

    // Leaving the room takes effect inside the worker's own call, which is why the flag is already
    // set after the join, before the loop has turned. The two calls after it are therefore
    // dropped.
    std::thread([&] {
        facade.CloseDeviceDetectPage();
        facade.InitDevInfos(MDT_Camera, List(MDT_Camera, "Camera", 50000000));
        facade.ShowDeviceDetectPage();
    }).join();
    EXPECT_TRUE(facade.IsExitRoom());
    // Gives any call that had been queued instead of dropped the chance to run and fail the checks
    // below.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(facade.Camera()->DevInfos().isEmpty());
    EXPECT_FALSE(facade.HasDialog());
}

TEST(RoomSettingFacade, ShowAfterTheRoomWasLeftRestoresTheVideoWithoutRunning)
{
    RecordingObserver observer;
    RoomSettingManager facade;
    facade.RegisterDevObserver(Unowned(&observer));
    Fill(facade);
    // Counts over both the close and the later show, unlike the observer's lines, which are
    // cleared between them.
    int tornDown = 0;
    facade.SetTornDownHandler([&] { ++tornDown; });
    QSignalSpy record(&facade, &RoomSettingManager::SigShowRecordWidget);
    facade.CloseDeviceDetectPage();
    observer.calls.clear();
    facade.ShowDeviceDetectPage(); // returns without a modal run
    EXPECT_FALSE(facade.HasDialog());
    // The first camera of the list became the choice in Fill, so its hid 50000000 is the one
    // restored. Both lines come from the show call, as the log was cleared just before it.
    EXPECT_EQ(observer.Starting("OnRestoreLocalVideo"),
              (QStringList{"OnRestoreLocalVideo 50000000", "OnRestoreLocalVideo 50000000"}));
    EXPECT_EQ(tornDown, 1);
    EXPECT_EQ(record.count(), 1);
}

TEST(RoomSettingFacade, TwoDialogsInARowBothDriveTheRoom)
{
    RecordingObserver observer;
    RoomSettingManager facade;
    facade.RegisterDevObserver(Unowned(&observer));
    Fill(facade);
    int tornDown = 0;
    facade.SetTornDownHandler([&] { ++tornDown; });
    // The second round shows that the pages are connected again after the first dialog let them
    // go, and connected once: a doubled connection would start the preview twice.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        observer.calls.clear();
        // Set by the step, so a dialog that ended without running it cannot pass unnoticed.
        bool checked = false;
        WhenDialogShows(&facade, [&](QWidget* dialog) {
            auto* tabs = Child<QTabWidget>(dialog, "DeviceDetectTabs");
            ASSERT_NE(tabs, nullptr);
            EXPECT_EQ(tabs->count(), 3);
            EXPECT_EQ(tabs->tabText(2), facade.CameraPage()->GetPageName());
            EXPECT_TRUE(dialog->isAncestorOf(facade.MicPage()));
            EXPECT_EQ(facade.MicPage()->Combo()->count(), 2);
            // The pages talk to their managers in every dialog.
            emit facade.MicPage()->emitChangeDev(QStringLiteral("Mic 2"));
            // Bringing up the camera tab starts the preview; the device change after it is
            // recorded as a separate kind of line.
            tabs->setCurrentIndex(2);
            emit facade.CameraPage()->emitChangeDev(QStringLiteral("Camera 2"));
            checked = true;
            // Saving ends the modal run, so ShowDeviceDetectPage returns after this click.
            Child<QAbstractButton>(dialog, "DeviceDetectSave")->click();
        });
        facade.ShowDeviceDetectPage();
        EXPECT_TRUE(checked);
        EXPECT_FALSE(facade.HasDialog());
        // The pages must leave the dialog before it is destroyed, since a Qt parent deletes its
        // children.
        EXPECT_EQ(facade.MicPage()->parent(), nullptr);
        // The type is logged as 1 for a microphone, and 101 is the hid of "Mic 2" in the list made
        // from base 100.
        EXPECT_TRUE(observer.calls.contains("OnChangeMediaDev 1 Mic 2 101"));
        EXPECT_EQ(observer.Starting("StartTestCameraPreview").size(), 1);
        EXPECT_TRUE(observer.calls.contains("ChangeCameraForTestPreview Camera 2 110 1"));
        // The save restores the camera picked in the dialog, 50000001, not the first one.
        EXPECT_TRUE(observer.calls.contains("OnRestoreLocalVideo 50000001"));
        EXPECT_EQ(tornDown, round);
    }
}

TEST(RoomSettingFacade, ClosingTheRoomEndsAnOpenDialog)
{
    RecordingObserver observer;
    RoomSettingManager facade;
    facade.RegisterDevObserver(Unowned(&observer));
    Fill(facade);
    // The step joins the worker while it holds the GUI thread, so a close called from elsewhere
    // must return without waiting for that thread, or both would block for good.
    WhenDialogShows(&facade, [&](QWidget*) { std::thread([&] { facade.CloseDeviceDetectPage(); }).join(); });
    facade.ShowDeviceDetectPage();
    EXPECT_FALSE(facade.HasDialog());
    EXPECT_TRUE(facade.IsExitRoom());
    // A lower bound, because the log is not cleared and the exact number of restores is not what
    // this test fixes.
    EXPECT_GE(observer.Starting("OnRestoreLocalVideo").size(), 2);
}

TEST(RoomSettingFacade, NoDialogFromTheHostKeepsThePages)
{
    RecordingObserver observer;
    RoomSettingManager facade;
    facade.RegisterDevObserver(Unowned(&observer));
    Fill(facade);
    // The host is one shared instance, so the refusal is taken back right after the call;
    // otherwise later tests would get no dialog either.
    IVEManager::instance()->SetRefuseDialogs(true);
    facade.ShowDeviceDetectPage();
    IVEManager::instance()->SetRefuseDialogs(false);
    EXPECT_FALSE(facade.HasDialog());
    // The page's signal still reaches the observer, so a refused dialog has not cut the page from
    // its manager.
    emit facade.MicPage()->emitChangeDev(QStringLiteral("Mic 1"));
    EXPECT_TRUE(observer.calls.contains("OnChangeMediaDev 1 Mic 1 100"));
}

TEST(RoomSettingFacade, DestroyedDuringTheEventLoopPass)
{
    RecordingObserver observer;
    // On the heap because it is deleted while one of its own methods is still on the stack.
    auto* facade = new RoomSettingManager;
    facade->RegisterDevObserver(Unowned(&observer));
    QPointer<RoomSettingManager> alive(facade);
    // Runs at the first turn of the event loop inside ShowDeviceDetectPage, which must then return
    // without touching its members.
    QTimer::singleShot(0, [facade] { delete facade; });
    facade->ShowDeviceDetectPage();
    // From here on the raw pointer dangles; the QPointer is what may still be asked.
    EXPECT_TRUE(alive.isNull());
}

TEST(RoomSettingFacade, DestroyedDuringTheModalRun)
{
    RecordingObserver observer;
    auto* facade = new RoomSettingManager;
    facade->RegisterDevObserver(Unowned(&observer));
    Fill(*facade);
    QPointer<RoomSettingManager> alive(facade);
    QPointer<QWidget> dialog;
    WhenDialogShows(facade, [&dialog, facade](QWidget* shown) {
        // Kept before the delete, since the facade can no longer be asked for its dialog
        // afterwards.
        dialog = shown;
        delete facade;
    });
    facade->ShowDeviceDetectPage();
    EXPECT_TRUE(alive.isNull());
    // The dialog may go later than the facade, through a deferred delete, so the loop is turned
    // until it has.
    ASSERT_TRUE(testsupport::WaitFor([&] { return dialog.isNull(); }));
}

TEST(RoomSettingFacade, TheMakerWorksOnTheGuiThreadAndDeletesThere)
{
    RoomSetting::Register();
    std::shared_ptr<IRoomSettingManager> fromWorker;
    // The maker refuses to work off the GUI thread, so the result is null instead of a manager
    // living on the wrong thread.
    std::thread([&] { fromWorker = MakeRoomSettingManager(); }).join();
    EXPECT_EQ(fromWorker, nullptr);

    std::shared_ptr<IRoomSettingManager> made = MakeRoomSettingManager();
    ASSERT_NE(made, nullptr);
    // Watches the object without owning it, so the last reference can be dropped on the worker.
    QPointer<RoomSettingManager> object(dynamic_cast<RoomSettingManager*>(made.get()));
    std::thread([&] { made.reset(); }).join();
    EXPECT_FALSE(object.isNull()); // not deleted on the worker
    // The deleter has only queued the destruction; it happens when this thread's loop runs.
    ASSERT_TRUE(testsupport::WaitFor([&] { return object.isNull(); }));
    // The maker is kept beyond this test, so it is removed for the tests that follow.
    SetRoomSettingMaker(nullptr);
}

// The room window goes while its device dialog runs (the class ends): the
// dialog ends with it, the pages stay the facade's, and the facade's
// tear-down and a second dialog find them whole.
TEST(RoomSettingFacade, TheRoomWindowGoingDuringTheDialogLeavesThePagesWhole)
{
    RecordingObserver observer;
    RoomSettingManager facade;
    facade.RegisterDevObserver(Unowned(&observer));
    Fill(facade);
    // A raw pointer because the step deletes the window while the dialog runs.
    auto* room = new QWidget;
    room->setObjectName(QStringLiteral("room_window"));
    room->resize(1000, 700);
    room->show();
    DataProvider::GetInstance()->SetRoomWidget(room);
    // These turn null if the pages are destroyed along with the room window or the dialog.
    QPointer<QWidget> mic(facade.MicPage());
    QPointer<QWidget> camera(facade.CameraPage());
    QPointer<QWidget> shown;
    WhenDialogShows(&facade, [&](QWidget* dialog) {
        shown = dialog;
        // A child of the room window would be deleted with it, and the pages inside the dialog
        // too.
        EXPECT_NE(dialog->parentWidget(), room);
        // Taken out of the provider before the delete, so nobody can fetch a window that is gone.
        DataProvider::GetInstance()->SetRoomWidget(nullptr);
        delete room;
    });
    facade.ShowDeviceDetectPage();
    EXPECT_FALSE(facade.HasDialog());
    EXPECT_FALSE(mic.isNull());
    EXPECT_FALSE(camera.isNull());
    EXPECT_TRUE(testsupport::WaitFor([&] { return shown.isNull(); }));

    // Again, without a room window: the same pages in the new dialog.
    WhenDialogShows(&facade, [&](QWidget* dialog) {
        // The top-level window above the page is the new dialog, so the page was put into it
        // again.
        EXPECT_EQ(mic->window(), dialog);
        // Closing without saving must end the modal run as well, and must leave the pages alive.
        dialog->close();
    });
    facade.ShowDeviceDetectPage();
    EXPECT_FALSE(facade.HasDialog());
    EXPECT_FALSE(mic.isNull());
}
