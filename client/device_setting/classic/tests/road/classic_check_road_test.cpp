// The classic device check as a new user meets it: the seeded student signs
// in to the real program (object library, stand-in over loopback, the
// stand-in engine) with the test-mode switch written by the demo's settings
// writer, the dialog opens by itself and the stand-in's detection service
// talks the user through speaker, microphone, camera and the animation; the
// device report and the detection log arrive at the stand-in. A second run
// answers "No" to the speaker and retests on a new room. Once per road of
// the stand-in engine: the relay's datagrams and the real-time signalling
// library, each with the stand-in's detection service.
#include "IOutClassWidget.h"
#include "RoadSupport.h"
#include "app/ClientMain.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "content/StackedContentWidget.h"
#include "data/DataProvider.h"
#include "device_setting/classic/ClassicDeviceCheckOpener.h"
#include "device_setting/classic/DeviceSetting.h"
#include "device_setting/classic/DeviceSettingResultPages.h"
#include "instance/SingleInstance.h"
#include "mainframe/MainFrame.h"
#include "room_settings/RenderTargetView.h"
#include "standin/SettingsWriter.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace roadtest;

// Each run starts a backend process, writes settings that point the client at its ports, and
// drives a real ClientSession from the agreement page through sign-in into the device dialog. Two
// Script objects work the dialog while the test body waits for Done(), leaving what they saw in
// local variables that the body checks afterwards. The second script is built only once the first
// has ended, because both have a step for the same speaker page and answer it differently. Results
// are checked in the configuration and in the backend's records.
class ClassicCheckRoad : public ::testing::TestWithParam<const char*>
{
protected:
    // The backend has to be running before its ports are read, and the settings have to be written
    // before the test body creates the session. A failed assertion here makes gtest skip the body,
    // though TearDown still runs.
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        standin::Settings settings;
        settings.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
        // Has to follow the brace list, which assigns the whole of ports and would reset this
        // member.
        settings.ports.rtsig = backend.RtsigPort();
        settings.engineRoad = QLatin1String(GetParam());
        settings.dataDir = backend.DataDir();
        settings.studyCenter = true;
        settings.classicDeviceCheck = QStringLiteral("1");
        QString error;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
        // The receiver is the connection's context object, so Qt drops the connection with the
        // fixture and the captured this is not called afterwards.
        QObject::connect(BroadcastSignalManager::GetInstance(),
                         &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
                         [this](QZLoginState state, const QString&) { states.push_back(state); });
    }
    // SetUp turned the study center on, so both the stored value and DataProvider's flag in memory
    // are put back; otherwise a later test in the same process would inherit them.
    void TearDown() override
    {
        IniManager::SetCommonConfigIniValue("/CLIENT/StudyCenter", "0");
        DataProvider::GetInstance()->SetStudyCenter(false);
    }
    // Key events go to the view, which hands them to the item with active focus, so typing before
    // the focus arrives would lose text or fill another field. A failed assertion leaves only this
    // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Type(QQuickWidget* view, const char* name, const QString& text)
    {
        QQuickItem* input = Item(view, name);
        view->setFocus(Qt::MouseFocusReason);
        Click(view, input);
        ASSERT_TRUE(testsupport::WaitFor([&]() { return input->hasActiveFocus(); }, kWaitMs)) << name;
        QTest::keyClicks(view, text);
    }

    testsupport::BackendProcess backend;
    QObject receiver;
    std::vector<QZLoginState> states;
};

TEST_P(ClassicCheckRoad, OpensAfterSignInPassesTheGuidedStepsAndReports)
{
    bool sawConnecting = false;
    bool sawOwnPicture = false;
    bool sawAnimationPage = false;
    QString verdict;
    QString networkLine;
    // A step is a name for the failure message, a condition on the current dialog, and an action,
    // or nullptr where reaching the state is enough. Conditions test d for null before using it,
    // because they are also asked while no dialog is open. The microphone step accepts step 2 or
    // later, so it still passes if the flow has already moved on to the camera.
    Script pass({
        {"connecting", [&](DeviceSetting* d) { return d != nullptr && d->CurrentPage() == 1; },
         [&](DeviceSetting*) { sawConnecting = true; }},
        {"welcome",
         [](DeviceSetting* d) {
             return d != nullptr && d->CurrentPage() == 3 &&
                    d->DetectingPage()->Bubble()->text() == "Welcome";
         },
         nullptr},
        {"speaker",
         [](DeviceSetting* d) {
             return d != nullptr && d->DetectingPage()->Title()->text() == "Test speaker" &&
                    d->DetectingPage()->Button1()->isVisible();
         },
         [](DeviceSetting* d) { Press(d->DetectingPage()->Button1()); }},
        {"microphone",
         [](DeviceSetting* d) { return d != nullptr && d->DetectingPage()->CurrentStep() >= 2; }, nullptr},
        // While the camera's picture goes out and comes back, the network
        // line names the link's quality (not the check's own traffic).
        {"network line while the video flows",
         [&](DeviceSetting* d) {
             if (d == nullptr || d->DetectingPage()->Title()->text() != "Test camera" ||
                 !d->DetectingPage()->Caption()->isVisible()) {
                 return false;
             }
             // Stored before the match, so that a stuck run can print the last line seen. The
             // anchors demand the whole text: "Current network: good" passes, the same words with
             // a figure after them do not.
             networkLine = d->DetectingPage()->Caption()->text();
             return QRegularExpression(R"(^Current network: (good|normal|poor)$)")
                 .match(networkLine)
                 .hasMatch();
         },
         nullptr},
        {"camera",
         [](DeviceSetting* d) {
             return d != nullptr && d->DetectingPage()->Title()->text() == "Test camera" &&
                    d->DetectingPage()->Button1()->isVisible();
         },
         [&](DeviceSetting* d) {
             // Read before the press, since the answer moves the dialog on from the camera page.
             sawOwnPicture = d->DetectingPage()->VideoArea()->FramesPainted() > 0;
             Press(d->DetectingPage()->Button1());
         }},
        {"animation",
         [](DeviceSetting* d) {
             // Button1 serves the speaker, camera and animation steps alike, so its text is
             // checked as well as the step number.
             return d != nullptr && d->DetectingPage()->CurrentStep() == 4 &&
                    d->DetectingPage()->Button1()->text() == "Normal play";
         },
         [&](DeviceSetting* d) {
             sawAnimationPage = d->WebPage() != nullptr && d->WebPage()->isVisible();
             Press(d->DetectingPage()->Button1());
         }},
        {"report", [](DeviceSetting* d) { return d != nullptr && d->CurrentPage() == 6; },
         [&](DeviceSetting* d) {
             // The same button reads "Return" after a pass and "Retest" after a failure, so its
             // text is the verdict. It is taken before the press, which closes the dialog.
             verdict = d->ReportPage()->ResultButton()->text();
             Press(d->ReportPage()->ResultButton());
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
    // An item gets active focus only in an active window, so Type() would time out without these
    // waits.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Item(view, "areaList")->property("count").toInt() > 0; },
                                     kWaitMs));
    ASSERT_NO_FATAL_FAILURE(Type(view, "phoneInputText", "13800000001"));
    ASSERT_NO_FATAL_FAILURE(Type(view, "passwordInputText", backend.Password("student1")));
    QQuickItem* agreement = Item(view, "studentAgreementBox");
    // A click toggles the box, so one that is already ticked must be left alone.
    if (!agreement->property("checked").toBool()) {
        Click(view, agreement);
    }
    Click(view, Item(view, "studentLoginButton"));

    // The dialog's own loop runs inside this wait; the script drives it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return pass.Done(); }, 240000));
    ASSERT_TRUE(pass.Failed().isEmpty()) << "stuck at " << pass.Failed().toStdString() << " (network line \""
                                         << networkLine.toStdString() << "\")\n"
                                         << DialogLog();
    EXPECT_TRUE(sawConnecting);
    EXPECT_TRUE(sawOwnPicture) << "the service's echo of the user's camera";
    EXPECT_EQ(verdict, "Return");
    EXPECT_TRUE(sawAnimationPage) << "the animation check's page over the video area";
    // Read again after the second run: a passed check leaves "1" here and a failed one "0".
    QString ok;
    IniManager::GetConfigIniValue("/AUTOTEST/ISTESTOK", "", ok);
    EXPECT_EQ(ok, "1");

    // The device report and the detection log at the stand-in.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return !Records(backend, "/_backend/device_reports", "reports").isEmpty(); }, kWaitMs));
    const QJsonObject report = Records(backend, "/_backend/device_reports", "reports").last().toObject();
    // toString() gives an empty string for a JSON number, so these checks also require the fields
    // to be sent as strings.
    EXPECT_EQ(report.value("uid").toString(), "20001");
    EXPECT_EQ(report.value("hw_camera").toString(), "1");
    EXPECT_EQ(report.value("hw_speaker").toString(), "1");
    const QJsonArray logs = Records(backend, "/_backend/detection/logs?uid=20001", "logs");
    ASSERT_FALSE(logs.isEmpty());
    const QJsonObject fields = logs.last().toObject().value("fields").toObject();
    EXPECT_EQ(fields.value("Uid").toString(), "20001");
    EXPECT_EQ(fields.value("type").toString(), "0");
    EXPECT_EQ(fields.value("speakername").toString(), "Synthetic speaker");
    EXPECT_EQ(fields.value("detectflow").toString(), "1");

    // The dialog's decisions reach the stand-in as classroom event logs:
    // the guided start (9003, 2) and the passed report (9003, 5).
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            // The two actions arrive as separate records in no assumed order, so each poll fetches
            // the list again and looks for both. A record without an action reads as -1 and
            // matches neither.
            const QJsonArray events = Records(backend, "/_backend/eventlogs?event=9003", "logs");
            bool start = false;
            bool passed = false;
            for (const QJsonValue& e : events) {
                start = start || e.toObject().value("action").toInt(-1) == 2;
                passed = passed || e.toObject().value("action").toInt(-1) == 5;
            }
            return start && passed;
        },
        kWaitMs));

    // A second run: "No" to the speaker fails; Retest makes a new room.
    int roomsBefore = 0;
    Script fail({
        {"speaker",
         [](DeviceSetting* d) {
             return d != nullptr && d->DetectingPage()->Title()->text() == "Test speaker" &&
                    d->DetectingPage()->Button2()->isVisible();
         },
         [&](DeviceSetting* d) {
             // Noted before the answer, so that the "new room" step can ask for exactly one more:
             // with 1 room here, Retest has to bring the count to 2.
             roomsBefore = d->RoomsMade();
             Press(d->DetectingPage()->Button2());
         }},
        {"failed report",
         [](DeviceSetting* d) {
             return d != nullptr && d->CurrentPage() == 6 &&
                    d->ReportPage()->ResultButton()->text() == "Retest";
         },
         [](DeviceSetting* d) { Press(d->ReportPage()->ResultButton()); }},
        {"new room",
         [&](DeviceSetting* d) {
             return d != nullptr && d->RoomsMade() == roomsBefore + 1 && d->CurrentPage() == 3;
         },
         // The close box runs its own loop: pressed from a fresh event, so
         // this timer goes on ticking inside it.
         [](DeviceSetting* d) { QTimer::singleShot(0, d, [d] { Press(d->CloseButton()); }); }},
        {"end",
         [](DeviceSetting*) {
             // The close box is looked up as the active modal widget and recognised by its
             // button's object name, so another modal window does not satisfy the step.
             QWidget* box = QApplication::activeModalWidget();
             return box != nullptr && box->findChild<QPushButton*>("close_box_end") != nullptr;
         },
         [](DeviceSetting*) {
             Press(QApplication::activeModalWidget()->findChild<QPushButton*>("close_box_end"));
         }},
        {"closed", [](DeviceSetting* d) { return d == nullptr; }, nullptr},
    });
    bool normal = true;
    // The call returns only when the dialog has closed, so it is queued to run inside the wait
    // below; called directly, it would hold up the body before the wait began. The wait cannot
    // look at its condition again until the call has returned, so normal is set by the time it is
    // read. It starts as true so that only a real false result passes.
    QTimer::singleShot(0, frame, [&] { normal = DecideDeviceSettingTimerout(frame); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return fail.Done(); }, 240000));
    ASSERT_TRUE(fail.Failed().isEmpty()) << "stuck at " << fail.Failed().toStdString() << "\n" << DialogLog();
    EXPECT_FALSE(normal);
    IniManager::GetConfigIniValue("/AUTOTEST/ISTESTOK", "", ok);
    EXPECT_EQ(ok, "0");

    SVCManager::GetInstance()->LogoutQZServer();
    session.ShutDown(0);
    // Gives web views up to five seconds to disappear. The result is not asserted, so running out
    // of time does not fail the test.
    testsupport::WaitFor(
        []() {
            const QWidgetList widgets = QApplication::allWidgets();
            return std::none_of(widgets.begin(), widgets.end(),
                                [](QWidget* w) { return w->inherits("QWebEngineView"); });
        },
        5000);
    // Deferred deletions wait for an event loop to pick them up, and none is running here, so they
    // are delivered by hand for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The parameter becomes settings.engineRoad and also the end of the test's name, as in
// ".../relay". gtest accepts only letters, digits and underscores there, and names must be unique,
// which limits what can be added to the list.
INSTANTIATE_TEST_SUITE_P(Roads, ClassicCheckRoad, ::testing::Values("relay", "strell"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
