// The classic device check's quick detection and band-width test as a new
// teacher meets them: the seeded teacher (in the stand-in's NETTOOLCONFIG
// group) signs in to the real program with the demo's check setting at 2, the
// dialog opens on its main page; "Advanced" tests every speaker, microphone
// and camera of the stand-in engine and the animation, "Return" comes back,
// and the band-width entry runs QZNetToolDetect against the stand-in's
// bandwidth test service and its real iperf3.
#include "RoadSupport.h"
#include "app/ClientMain.h"
#include "config/ConfigManager.h"
#include "content/StackedContentWidget.h"
#include "device_setting/classic/DeviceSettingBandWidthPages.h"
#include "device_setting/classic/DeviceSettingQuickDetectPage.h"
#include "device_setting/classic/DeviceSettingResultPages.h"
#include "instance/SingleInstance.h"
#include "mainframe/MainFrame.h"
#include "room_settings/RenderTargetView.h"
#include "standin/SettingsWriter.h"
#include "svc/SVCManager.h"
#include "testsupport/TestEnv.h"
#include "utils/DiskQueue.h"

#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>
#include <csignal>

namespace {

using namespace roadtest;

// One script walks a running client through the quick detection and the band-width tool; the body
// then checks the configuration values, the camera file's text and the backend's records. Quick()
// gives the page only while it is the current one, and Untested() and AllTested() read the rows
// through it, so conditions can be polled at any moment. The conditions for the device lists also
// press buttons, and turn true once no row is left. The tool's pid, noted during the run, lets
// Alive() show at the end that the process has gone: signal 0 tests for existence without sending
// anything.
bool Alive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Null stands for both no dialog and a dialog on another page, so callers need a single check
// before they touch the lists.
DeviceSettingQuickDetectPage* Quick(DeviceSetting* d)
{
    return d != nullptr && d->CurrentPage() == 4 ? d->QuickDetectPage() : nullptr;
}

// The first row of the kind's list not tested yet (null when all are).
DeviceListItem* Untested(DeviceSetting* d, int kind)
{
    DeviceSettingQuickDetectPage* page = Quick(d);
    // Null is also returned while another tab covers the list, so it does not prove that the rows
    // are done; AllTested() decides that.
    if (page == nullptr || !page->List(kind)->isVisible()) {
        return nullptr;
    }
    for (DeviceListItem* row : page->List(kind)->Items()) {
        if (row->Record()->detect_state == 0 && row->CheckButton()->isVisible()) {
            return row;
        }
    }
    return nullptr;
}

// An empty list counts as not tested, because all_of is true for no rows and a list not yet filled
// would end the step at once. Any state other than 0 will do, whatever the verdict; the status
// values read after the run tell whether the devices passed. The check button has to be visible
// too, so a row still being checked holds the step back.
bool AllTested(DeviceSetting* d, int kind)
{
    DeviceSettingQuickDetectPage* page = Quick(d);
    if (page == nullptr || page->List(kind)->Items().isEmpty()) {
        return false;
    }
    const auto& rows = page->List(kind)->Items();
    return std::all_of(rows.begin(), rows.end(), [](DeviceListItem* row) {
        return row->Record()->detect_state != 0 && row->CheckButton()->isVisible();
    });
}

TEST(QuickAndBandWidthRoad, AdvancedTestsEachDeviceAndTheBandWidthIsMeasured)
{
    // Declared before the script and the session, so it is destroyed after them and can still
    // answer while they shut down.
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    standin::Settings settings;
    settings.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
    settings.dataDir = backend.DataDir();
    settings.studyCenter = false;
    settings.classicDeviceCheck = QStringLiteral("2");
    QString error;
    ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
    // Short runs of the tool: one second of bandmeter at 20 Mbit/s.
    IniManager::SetCommonConfigIniValue("/PerfTest/NetToolSeconds", "1");
    IniManager::SetCommonConfigIniValue("/PerfTest/NetToolPackets", "5");
    IniManager::SetCommonConfigIniValue("/PerfTest/NetToolRate", "20M");
    // The stand-in's strategy list (NETTOOLCONFIG among it), taken at sign-in.
    ASSERT_EQ(backend.Post(QStringLiteral("/push/pub?topics=struna"),
                           R"({"cmd":16711742,"strategyPath":"./static/lists/standin.json"})"),
              200);

    int speakers = 0;
    int microphones = 0;
    // Frames the quick check's camera preview painted before each YES.
    qulonglong previewFrames = 0;
    // The preview's frame count when the current camera's check began. The count is compared with
    // it so that pictures from an earlier camera do not count for this one.
    qulonglong baseline = 0;
    QString bandWidthText;
    qint64 toolPid = 0;
    // Used twice: first as a mark that a default camera has been chosen, then for the text of
    // camera.json.
    QString cameraJson;
    Script road({
        {"main page",
         [](DeviceSetting* d) {
             return d != nullptr && d->CurrentPage() == 0 && d->MainPage()->AdvancedButton()->isVisible();
         },
         [](DeviceSetting* d) { Press(d->MainPage()->AdvancedButton()); }},
        {"speaker list",
         [](DeviceSetting* d) { return Quick(d) != nullptr && Quick(d)->List(1)->Items().size() >= 2; },
         nullptr},
        {"each speaker",
         [&](DeviceSetting* d) {
             // One row at a time: check, then YES while call.wav plays.
             if (DeviceListItem* row = Untested(d, 1)) {
                 QTest::mousePress(row->CheckButton(), Qt::LeftButton);
                 // mousePress delivers its event before it returns, so YES can already be visible
                 // in the same poll. Only rows answered with YES are counted.
                 if (row->YesButton()->isVisible() && Quick(d)->Activity()->isVisible()) {
                     QTest::mousePress(row->YesButton(), Qt::LeftButton);
                     ++speakers;
                 }
             }
             // With two rows, one poll answers the first and this is still false; a later poll
             // answers the second, and the step ends once both have a state and their check
             // buttons are back. The action then opens the next tab, whose number is also the next
             // list's kind.
             return AllTested(d, 1);
         },
         [](DeviceSetting* d) { QTest::mousePress(Quick(d)->Tab(2), Qt::LeftButton); }},
        {"each microphone",
         [&](DeviceSetting* d) {
             // No YES follows here: the row gets its state without an answer from the user. The
             // counter therefore counts checks started, not checks passed.
             if (DeviceListItem* row = Untested(d, 2)) {
                 QTest::mousePress(row->CheckButton(), Qt::LeftButton);
                 ++microphones;
             }
             return AllTested(d, 2);
         },
         [](DeviceSetting* d) { QTest::mousePress(Quick(d)->Tab(3), Qt::LeftButton); }},
        {"each camera",
         [&](DeviceSetting* d) {
             DeviceSettingQuickDetectPage* page = Quick(d);
             if (page == nullptr || !page->List(3)->isVisible()) {
                 return false;
             }
             // A row waiting for its answer is dealt with before a new check is started, so one
             // camera is finished before the next. Both ways out of this branch return false, and
             // the lists are looked at afresh on the next poll.
             for (DeviceListItem* row : page->List(3)->Items()) {
                 if (row->YesButton()->isVisible()) {
                     // YES only once the camera's picture shows.
                     if (page->CameraPreview() == nullptr ||
                         page->CameraPreview()->FramesPainted() <= baseline) {
                         return false;
                     }
                     // With a baseline of 120 and 123 frames painted, this camera adds 3. The test
                     // above guarantees at least 1 for each camera answered.
                     previewFrames += page->CameraPreview()->FramesPainted() - baseline;
                     QTest::mousePress(row->YesButton(), Qt::LeftButton);
                     // Only the first answered row that offers the button is made the default; the
                     // mark keeps later cameras from replacing it.
                     if (cameraJson.isEmpty() && row->SetDefaultButton()->isVisible()) {
                         QTest::mouseClick(row->SetDefaultButton(), Qt::LeftButton);
                         cameraJson = QStringLiteral("set");
                     }
                     return false;
                 }
             }
             if (DeviceListItem* row = Untested(d, 3)) {
                 // Taken before the press, so that every frame painted for this check lies above
                 // it. With no preview yet, counting starts from 0.
                 baseline = page->CameraPreview() != nullptr ? page->CameraPreview()->FramesPainted() : 0;
                 QTest::mousePress(row->CheckButton(), Qt::LeftButton);
             }
             return AllTested(d, 3);
         },
         [](DeviceSetting* d) { QTest::mousePress(Quick(d)->Tab(4), Qt::LeftButton); }},
        {"animation",
         [](DeviceSetting* d) { return Quick(d) != nullptr && Quick(d)->OkButton()->isVisible(); },
         [&](DeviceSetting* d) {
             QTest::mouseClick(Quick(d)->OkButton(), Qt::LeftButton);
             QString folder;
             IniManager::GetCommonConfigPath(folder);
             // The camera choice may still be waiting in the disk queue, so the queue is emptied
             // before the file is read.
             diskqueue::Drain(20000);
             QFile file(folder + "/config/camera.json");
             // Clears the mark, so that a file that cannot be opened leaves an empty text and
             // fails the later check for "onlyid".
             cameraJson.clear();
             if (file.open(QIODevice::ReadOnly)) {
                 cameraJson = QString::fromUtf8(file.readAll());
             }
             Press(d->ReturnButton());
         }},
        {"back on the main page with the band-width entry",
         [](DeviceSetting* d) {
             return d != nullptr && d->CurrentPage() == 0 && !d->TestRoom() && d->NetToolAllowed() &&
                    (d->MainPage()->BandwidthTipButton()->isVisible() ||
                     d->MainPage()->BandwidthButton()->isVisible());
         },
         [](DeviceSetting* d) {
             // Either of two buttons can be the entry, and the condition accepts both, so the one
             // on show is pressed.
             Press(d->MainPage()->BandwidthTipButton()->isVisible() ? d->MainPage()->BandwidthTipButton()
                                                                    : d->MainPage()->BandwidthButton());
         }},
        {"band-width start",
         [](DeviceSetting* d) {
             return d != nullptr && d->CurrentPage() == 7 &&
                    d->BandWidthStartPage()->StartButton()->isVisible();
         },
         [&](DeviceSetting* d) {
             Press(d->BandWidthStartPage()->StartButton());
             // The tool starts on the launcher thread: its pid comes a moment later.
             testsupport::WaitFor(
                 [&] {
                     // Kept in a local because the dialog is gone by the time Alive() needs it. A
                     // wait that runs out is not reported here; the check for a pid above 0
                     // catches it later.
                     toolPid = d->NetToolPid();
                     return toolPid > 0;
                 },
                 kWaitMs);
         }},
        {"band-width result", [](DeviceSetting* d) { return d != nullptr && d->CurrentPage() == 10; },
         [&](DeviceSetting* d) {
             // The label belongs to the dialog, so its text is copied before the close button is
             // pressed.
             bandWidthText = d->BandWidthResultPage()->ValueLabel()->text();
             Press(d->CloseButton());
         }},
        {"closed", [](DeviceSetting* d) { return d == nullptr; }, nullptr},
    });

    client::ClientSession session(nullptr, QString());
    session.StartUp();
    MainFrame* frame = session.Frame();
    ASSERT_NE(frame, nullptr);
    auto* stack = qobject_cast<StackedContentWidget*>(frame->ContentStack());
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->currentIndex(), StackedContentWidget::kAgreementPage);
    QTest::mouseClick(stack->Agreement()->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return stack->currentIndex() == StackedContentWidget::kLoginPage; }, kWaitMs));
    QQuickWidget* view = stack->LoginView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // The lambda returns nothing, as ASSERT_TRUE requires, and a failure leaves only the lambda;
    // the calls below pass it on with ASSERT_NO_FATAL_FAILURE.
    auto type = [&](const char* name, const QString& text) {
        QQuickItem* input = Item(view, name);
        view->setFocus(Qt::MouseFocusReason);
        Click(view, input);
        ASSERT_TRUE(testsupport::WaitFor([&]() { return input->hasActiveFocus(); }, kWaitMs)) << name;
        QTest::keyClicks(view, text);
    };
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Item(view, "areaList")->property("count").toInt() > 0; },
                                     kWaitMs));
    // The teacher's form, through the role switch below the form.
    const auto teacherForm = [&]() { return view->rootObject()->findChild<QQuickItem*>("teacherForm"); };
    // The form is looked up anew each time, because it may not exist until the role is switched.
    // The switch is clicked only when the form is not showing, since a click would otherwise lead
    // away from it.
    if (teacherForm() == nullptr || !teacherForm()->isVisible()) {
        Click(view, Item(view, "roleSwitch"));
    }
    ASSERT_TRUE(testsupport::WaitFor([&]() { return teacherForm() != nullptr && teacherForm()->isVisible(); },
                                     kWaitMs));
    ASSERT_NO_FATAL_FAILURE(type("accountInputText", "teacher1"));
    ASSERT_NO_FATAL_FAILURE(type("teacherPasswordInputText", backend.Password("teacher1")));
    QQuickItem* agreement = Item(view, "teacherAgreementBox");
    if (!agreement->property("checked").toBool()) {
        Click(view, agreement);
    }
    Click(view, Item(view, "teacherLoginButton"));

    ASSERT_TRUE(testsupport::WaitFor([&] { return road.Done(); }, 280000));
    ASSERT_TRUE(road.Failed().isEmpty()) << "stuck at " << road.Failed().toStdString() << "\n" << DialogLog();
    // The "speaker list" step has already waited for two rows, so fewer than two YES answers means
    // that a row got its state some other way.
    EXPECT_GE(speakers, 2) << "each speaker of the stand-in";
    EXPECT_GE(microphones, 2);
    EXPECT_GT(previewFrames, 0u) << "each camera's preview showed its picture";
    QString status;
    IniManager::GetSubConfigIniValue("/Default/SpeakerStatus", "", status);
    EXPECT_EQ(status, "1");
    IniManager::GetSubConfigIniValue("/Default/MicphoneStatus", "", status);
    EXPECT_EQ(status, "1") << "judged by the engine's tone";
    IniManager::GetSubConfigIniValue("/Default/CamerStatus", "", status);
    EXPECT_EQ(status, "1");
    IniManager::GetSubConfigIniValue("/Default/GPUStatus", "", status);
    EXPECT_EQ(status, "1");
    EXPECT_TRUE(cameraJson.contains("\"onlyid\"")) << cameraJson.toStdString();

    EXPECT_NE(bandWidthText, "......");
    EXPECT_TRUE(bandWidthText.endsWith("Mbps")) << bandWidthText.toStdString();
    QString stored;
    // A value that was never stored reads as -1, and text that is not a number converts to 0; both
    // fail the check below.
    IniManager::GetSubConfigIniValue("/BandWidth/BandWidthValue", "-1", stored);
    EXPECT_GT(stored.toInt(), 0);
    EXPECT_GT(toolPid, 0);
    // Alive() is false for pid 0 as well, so this proves something only together with the check
    // above that a tool was started.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(toolPid); }, 5000)) << "no tool left";
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            for (const QJsonValue& r : Records(backend, "/_backend/device_reports", "reports")) {
                // Other reports reach the backend too, so all are searched for one whose downlink
                // equals the stored value, compared as text.
                if (r.toObject().value("net_bandwidth_downlink").toString() == stored) {
                    return true;
                }
            }
            return false;
        },
        kWaitMs))
        << "the band-width report at the stand-in";
    // It names the version as every other report does.
    QStringList versions;
    for (const QJsonValue& r : Records(backend, "/_backend/device_reports", "reports")) {
        if (r.toObject().contains("buildver")) {
            versions << r.toObject().value("buildver").toString();
        }
    }
    versions.removeDuplicates();
    // After duplicates are removed, exactly one version may remain. A report with a different one
    // fails this, and so does a run in which no report named any.
    EXPECT_EQ(versions, QStringList{ConfigManager::GetInstance()->GetProductVersion()});
    // The quick detection's start (9003, 3) and the animation verdict
    // "Normal play" (9023, 0) as classroom event logs.
    const auto logged = [&](int event, int action) {
        // The default of -1 matters here: action 0 is one of the values looked for, and a record
        // without an action would match it if the default were 0.
        for (const QJsonValue& e :
             Records(backend, QStringLiteral("/_backend/eventlogs?event=%1").arg(event), "logs")) {
            if (e.toObject().value("action").toInt(-1) == action) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(testsupport::WaitFor([&] { return logged(9003, 3) && logged(9023, 0); }, kWaitMs));

    SVCManager::GetInstance()->LogoutQZServer();
    // The session is shut down while the backend is still running, and the web views then get up
    // to five seconds to go before the remaining deferred deletions are delivered.
    session.ShutDown(0);
    testsupport::WaitFor(
        []() {
            const QWidgetList widgets = QApplication::allWidgets();
            return std::none_of(widgets.begin(), widgets.end(),
                                [](QWidget* w) { return w->inherits("QWebEngineView"); });
        },
        5000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
