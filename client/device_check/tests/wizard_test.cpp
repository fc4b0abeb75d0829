// The device check wizard, its performance step and its GPU page
// (offscreen): the wizard over the stand-in engine's synthetic devices and
// the stand-in's report route, the performance step with scripted test
// programs as real children, the GPU page on a browser of the test.
#include "DeviceCheckTestSupport.h"
#include "StandInSettings.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_check/CameraPage.h"
#include "device_check/DetectionPage.h"
#include "device_check/DeviceCheckData.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/DeviceCheckWidgets.h"
#include "device_check/DeviceCheckWizard.h"
#include "device_check/GpuPage.h"
#include "device_check/NetPage.h"
#include "device_check/ResultPage.h"
#include "device_check/WizardPages.h"
#include "device_check/WizardPerfStep.h"
#include "log/LogManager.h"
#include "room/IServiceQZRoom.h"
#include "testmode/LayoutCheck.h"
#include "tests/ClientTestSupport.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"
#include "utils/ProcessUtils.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Upper limit for the polled waits below; they end as soon as their condition holds, so a generous
// value slows down only a failing test.
constexpr int kWaitMs = 15000;
// Nothing is fetched from here, as the fake browser only notes the address. Its scheme, host and
// port still matter: the page refuses an address that is not https and hears calls from this
// origin alone.
const QString kGpuAddress = QStringLiteral("https://127.0.0.1:9/gpu-test.html");

// The manager is one object for the whole process, so what a test sets on it reaches the next test
// unless SetUp or TearDown puts it back.
MergeDeviceSettingManager* M()
{
    return MergeDeviceSettingManager::GetInstance();
}

// Text that is not a JSON object gives an empty object, so a lookup in it yields an undefined
// value and the comparison fails instead of crashing the test.
QJsonObject Json(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The browser of the GPU page's tests: records loads, and the test plays
// the page's part through its signals.
class FakeGpuBrowser : public GpuTestBrowser
{
public:
    using GpuTestBrowser::GpuTestBrowser;
    // The created signal is posted with a zero timer and so arrives on a later turn of the event
    // loop, after this call has returned. That is why the tests wait for the first load. With this
    // as the timer's context, a browser destroyed earlier emits nothing.
    bool CreateBrowser(const QString&, const QString& tag, bool) override
    {
        tags << tag;
        QTimer::singleShot(0, this, [this] { emit OnBrowserCreated(QStringLiteral("GpuTestBrowser")); });
        return true;
    }
    // Only notes the address. No load end or load error follows by itself, so a page stays in its
    // checking state until the test emits a signal or the time-out fires.
    int LoadUrl(const QString& url, bool) override
    {
        loads << url;
        return 1;
    }
    bool CloseBrowser() override
    {
        ++closes;
        return true;
    }
    // Speaks as the page loaded first. Before any load, value(0) gives an empty address, which the
    // page does not listen to.
    void Call(const QString& id, const QString& content = QString())
    {
        emit OnJsCallCPlus(loads.value(0), id, content);
    }
    // Takes the caller's address instead of the loaded one, which lets a test speak from a foreign
    // origin.
    void CallFrom(const QString& url, const QString& id, const QString& content = QString())
    {
        emit OnJsCallCPlus(url, id, content);
    }
    QStringList tags;
    QStringList loads;
    int closes = 0;
};

// The browser made last by the factory below. Its parent widget owns it, so the pointer dangles
// once that widget is gone; a test has to set it to null before it waits for the next browser.
FakeGpuBrowser* g_browser = nullptr;

void UseFakeBrowser()
{
    // The factory is set for the class, not for one widget, so it stays in force for later pages
    // until an empty one replaces it, which each user of this function does at its end.
    MergeDeviceSettingGpuWaitingWidget::SetBrowserFactory([](QWidget* parent) {
        g_browser = new FakeGpuBrowser(parent);
        return g_browser;
    });
}

// A test program in the test's HOME: a shell script.
QString Script(const QString& name, const QString& body)
{
    const QString path = QDir(testsupport::TempHome()).filePath(name);
    QString why;
    // A failed write is recorded as a test failure but does not stop the caller, which still
    // receives the path.
    EXPECT_TRUE(testsupport::WriteProgram(path, "#!/bin/sh\n" + body.toUtf8() + "\n", &why))
        << why.toStdString();
    return path;
}

// Signal 0 delivers nothing and only asks whether the process exists. The test for pid > 0 comes
// first because kill() takes 0 and negative numbers for process groups. An ended child that has
// not been reaped still counts as alive, so a false answer for our own child means it was reaped
// too.
bool Alive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// The bottom buttons shown, by object name.
QStringList Shown(DeviceCheckWizard& wizard)
{
    // The names come in the order of the list below and not in that of the layout, so an expected
    // list has to follow it. A visible but disabled button gets a suffix, as in "dc_next(off)".
    QStringList names;
    for (const char* name : {"dc_no", "dc_yes", "dc_start_testing", "dc_start_check", "dc_retest",
                             "dc_retrieve", "dc_next", "dc_close", "dc_gpu_retest"}) {
        QPushButton* button = wizard.button(QLatin1String(name));
        // isVisibleTo asks whether the button would show if the wizard did, so this also works for
        // a wizard that was never shown.
        if (button != nullptr && button->isVisibleTo(&wizard)) {
            names << QLatin1String(name) + (button->isEnabled() ? QString() : QStringLiteral("(off)"));
        }
    }
    return names;
}

} // namespace

// ------------------------------------------------------------------ GPU page

TEST(GpuPage, LoadOutcomesOnAFakeBrowser)
{
    dctest::EventRecorder events;
    UseFakeBrowser();
    MergeDeviceSettingGpuPage::SetTestPageAddress(kGpuAddress);
    struct Case
    {
        const char* name;
        // Runs after the first load was asked for, so g_browser is set by then.
        std::function<void(MergeDeviceSettingGpuWaitingWidget*)> play;
        MergeDeviceSettingGpuPage::State state;
        QString lastFailure; // the last loadFailed message, "" for none
        // Compared only when the case does not end in Failed; the value in the failing rows is not
        // read.
        int previewIndex;    // while not failed
        // A minute outlasts a case, so only the rows that set 300 here reach the time-out.
        int timeoutMs = 60000;
    };
    const auto end = [](int status) {
        // The status is captured by value, because the returned function runs long after the call
        // to end() is over. The true marks the main frame.
        return [status](MergeDeviceSettingGpuWaitingWidget*) {
            emit g_browser->OnLoadEnd(kGpuAddress, true, status);
        };
    };
    // The statuses sit at the edges: 199 and 400 fail while 399 does not. The failing rows also
    // fix the meaning of fail_event: 1 is a bad status, 2 a load error, 3 the time-out and 4 a
    // failure told by the page itself.
    const std::vector<Case> cases = {
        {"status 399 shows the page and decides nothing", end(399), MergeDeviceSettingGpuPage::Checking, "",
         2},
        {"status 400 fails", end(400), MergeDeviceSettingGpuPage::Failed,
         R"({"fail_event":1,"fail_content":"400"})", 1},
        {"status 199 fails", end(199), MergeDeviceSettingGpuPage::Failed,
         R"({"fail_event":1,"fail_content":"199"})", 1},
        {"a sub-frame's status and error are ignored",
         [](MergeDeviceSettingGpuWaitingWidget*) {
             // The false marks a sub-frame; with true, either of these two signals would fail the
             // check.
             emit g_browser->OnLoadEnd(kGpuAddress, false, 500);
             emit g_browser->OnLoadError(kGpuAddress, false, -105);
         },
         MergeDeviceSettingGpuPage::Checking, "", 1},
        {"main-frame error",
         [](MergeDeviceSettingGpuWaitingWidget*) { emit g_browser->OnLoadError(kGpuAddress, true, -105); },
         MergeDeviceSettingGpuPage::Failed, R"({"fail_event":2,"fail_content":"-105"})", 1},
        {"a silent page times out",
         [](MergeDeviceSettingGpuWaitingWidget* view) {
             // The load timer goes inactive when it has fired, here after 300 ms. An ASSERT inside
             // this function leaves only the function, so the checks of the case still run.
             ASSERT_TRUE(testsupport::WaitFor([&] { return !view->loadTimer()->isActive(); }, kWaitMs));
         },
         MergeDeviceSettingGpuPage::Failed, R"({"fail_event":3,"fail_content":"load timeout"})", 1, 300},
        {"success after the time-out still asks",
         [](MergeDeviceSettingGpuWaitingWidget* view) {
             // The page is first left to fail by time-out; the late success then moves it from
             // Failed to Confirming. The recorded failure message remains the one of the time-out.
             ASSERT_TRUE(testsupport::WaitFor([&] { return !view->loadTimer()->isActive(); }, kWaitMs));
             g_browser->Call("cpp_LoadSuccess");
             QCoreApplication::processEvents();
             EXPECT_EQ(view->progress(), 100);
             EXPECT_EQ(view->percentLabel()->text(), "100%");
         },
         MergeDeviceSettingGpuPage::Confirming, R"({"fail_event":3,"fail_content":"load timeout"})", 1, 300},
        {"fail after success, its quotes kept valid",
         [](MergeDeviceSettingGpuWaitingWidget*) {
             g_browser->Call("cpp_LoadSuccess");
             g_browser->Call("cpp_LoadFail", R"(no "webgl" \ here)");
         },
         MergeDeviceSettingGpuPage::Failed, R"({"fail_event":4,"fail_content":"no \"webgl\" \\ here"})", 1},
        {"ids are compared with their letter case",
         [](MergeDeviceSettingGpuWaitingWidget*) {
             // Either call would change the state if letter case were ignored; it has to stay at
             // Checking.
             g_browser->Call("CPP_LOADSUCCESS");
             g_browser->Call("cpp_loadfail");
         },
         MergeDeviceSettingGpuPage::Checking, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One recorder serves all the cases, so it is emptied before the counts of the next one.
        events.Clear();
        MergeDeviceSettingGpuPage page;
        // The second value is the load time-out. It has to be in place before the start, which
        // sets the load going.
        page.waitingView()->setTimings(5, c.timeoutMs);
        QSignalSpy failed(page.waitingView(), &MergeDeviceSettingGpuWaitingWidget::loadFailed);
        QSignalSpy changed(&page, &MergeDeviceSettingGpuPage::stateChanged);
        page.startGpuCheck();
        EXPECT_EQ(page.state(), MergeDeviceSettingGpuPage::Checking);
        // The pointer is tested first, because it is null until the page has called the factory.
        ASSERT_TRUE(testsupport::WaitFor([&] { return g_browser != nullptr && !g_browser->loads.isEmpty(); },
                                         kWaitMs));
        EXPECT_EQ(g_browser->tags, QStringList{"GpuTestBrowser"});
        EXPECT_EQ(g_browser->loads.at(0), kGpuAddress);
        c.play(page.waitingView());
        // Lets work that the played signals have queued run before the state is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(page.state(), c.state);
        EXPECT_EQ(failed.isEmpty() ? QString() : failed.last().at(0).toString(), c.lastFailure);
        // Each message has to parse, not just the last one; a null document is how Qt reports text
        // that is not JSON.
        for (const auto& message : failed) {
            EXPECT_FALSE(QJsonDocument::fromJson(message.at(0).toString().toUtf8()).isNull());
        }
        // A failure shows the second view, sends event 28 and marks the GPU as unavailable; in the
        // other states the waiting view stays and its preview picture tells how far the page came.
        if (c.state == MergeDeviceSettingGpuPage::Failed) {
            EXPECT_EQ(page.views()->currentIndex(), 1);
            EXPECT_GE(events.CountOf(28), 1);
            EXPECT_FALSE(MergeDeviceSettingDataContent::GetInstance()->m_gpuAvailable);
        } else {
            EXPECT_EQ(page.views()->currentIndex(), 0);
            EXPECT_EQ(page.waitingView()->previewStack()->currentIndex(), c.previewIndex);
        }
        if (c.state == MergeDeviceSettingGpuPage::Confirming) {
            EXPECT_EQ(page.waitingView()->statusLabel()->text(),
                      "Can you see the right image in the left window?");
            EXPECT_EQ(events.CountOf(31), 1);
        }
        // Stopping leads to Idle and the first picture from whichever state the case ended in.
        page.stopDetection();
        EXPECT_EQ(page.state(), MergeDeviceSettingGpuPage::Idle);
        EXPECT_EQ(page.waitingView()->previewStack()->currentIndex(), 0);
        // The page and its browser go at the end of this turn. Without the reset the next wait
        // would look into a destroyed browser.
        g_browser = nullptr;
    }
    // The factory would otherwise hand the fake browser to pages made by later tests.
    MergeDeviceSettingGpuWaitingWidget::SetBrowserFactory({});
}

TEST(GpuPage, ProgressUploadsRetestAndRefusedAddress)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    dctest::EventRecorder events;
    UseFakeBrowser();
    MergeDeviceSettingGpuPage::SetTestPageAddress(kGpuAddress);
    MergeDeviceSettingGpuPage page;
    // The minute for the load keeps the time-out away while the bar climbs and rests at 90.
    page.waitingView()->setTimings(1, 60000);
    page.startGpuCheck();
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return g_browser != nullptr && !g_browser->loads.isEmpty(); }, kWaitMs));
    // The bar creeps to 90 and waits there.
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return !page.waitingView()->progressTimer()->isActive(); }, kWaitMs));
    // The timer has stopped by itself at this point. The last step to 100 takes the page's own
    // success, as the case of the late success shows.
    EXPECT_EQ(page.waitingView()->progress(), 90);
    EXPECT_EQ(page.waitingView()->percentLabel()->text(), "90%");
    // A second start while checking restarts the load, with no state change.
    QSignalSpy changed(&page, &MergeDeviceSettingGpuPage::stateChanged);
    page.startGpuCheck();
    EXPECT_EQ(changed.size(), 0);
    // The count is 2 on the same object, so the restart has used the existing browser again, and
    // has done so within the call, without a new wait.
    EXPECT_EQ(g_browser->loads.size(), 2);
    EXPECT_EQ(page.waitingView()->progress(), 0);
    // Two uploads: two events, each with its text.
    g_browser->Call("cpp_UploadInfo", "renderer A");
    g_browser->Call("cpp_UploadInfo", "renderer B");
    // Event 31 carries the text of an upload under loadUploadInfo; two calls must not be merged
    // into one.
    const QStringList uploads = events.TextsOf(31);
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(Json(uploads.at(0)).value("loadUploadInfo").toString(), "renderer A");
    EXPECT_EQ(Json(uploads.at(1)).value("loadUploadInfo").toString(), "renderer B");

    // Calls from anywhere but the test page's own origin are not heard; a
    // long one is logged only in part.
    for (const char* elsewhere :
         {"https://evil.example/gpu-test.html", "https://127.0.0.1:10/gpu-test.html",
          "http://127.0.0.1:9/gpu-test.html", "file:///tmp/gpu-test.html", "", "nonsense"}) {
        // The addresses differ from the test page in host, in port (10 for 9), in scheme (http for
        // https), or are no web address at all; a difference in one of these parts is enough to be
        // ignored.
        SCOPED_TRACE(elsewhere);
        g_browser->CallFrom(QString::fromLatin1(elsewhere), "cpp_UploadInfo", "renderer C");
        // If this call were heard, the state would move to Confirming, so the check for Checking
        // below covers it.
        g_browser->CallFrom(QString::fromLatin1(elsewhere), "cpp_LoadSuccess");
    }
    EXPECT_EQ(events.TextsOf(31).size(), 2);
    EXPECT_EQ(page.state(), MergeDeviceSettingGpuPage::Checking);
    // The log only grows during the test, so the length up to here is taken off afterwards.
    const int logged = dctest::Logs().size();
    // The path and the query differ but scheme, host and port agree, so the call counts. Its text
    // is 1 << 20 = 1048576 characters long, while the log may grow by fewer than 8192.
    g_browser->CallFrom(QStringLiteral("https://127.0.0.1:9/other.html?x=1"), "cpp_UploadInfo",
                        QString(1 << 20, QLatin1Char('z')));
    EXPECT_EQ(events.TextsOf(31).size(), 3) << "the page's own origin, another path";
    EXPECT_LT(dctest::Logs().size() - logged, 8192);

    // The failure view's Retest: checking again, the loading picture, then
    // event 29; Next tells the wizard.
    g_browser->Call("cpp_LoadFail", "x");
    ASSERT_EQ(page.state(), MergeDeviceSettingGpuPage::Failed);
    // Drops the events of the failure just made, so that the count of 29 belongs to the Retest
    // click.
    events.Clear();
    page.failureView()->findChild<QPushButton*>("gpu_fail_retest")->click();
    EXPECT_EQ(page.state(), MergeDeviceSettingGpuPage::Checking);
    EXPECT_EQ(page.views()->currentIndex(), 0);
    EXPECT_EQ(page.waitingView()->previewStack()->currentIndex(), 1);
    EXPECT_EQ(events.CountOf(29), 1);
    // Retest has left the failure view, so a second failure brings it back before its Next button
    // is pressed.
    g_browser->Call("cpp_LoadFail", "y");
    QSignalSpy next(&page, &MergeDeviceSettingGpuPage::nextFromFailure);
    page.failureView()->findChild<QPushButton*>("gpu_fail_next")->click();
    EXPECT_EQ(next.size(), 1);
    EXPECT_EQ(Json(events.TextsOf(30).value(0)).value("failTxt").toString(), "fail gpu next");

    // A page address that is not https is never loaded.
    const int loads = g_browser->loads.size();
    // Ends the current check, so the start below begins from Idle with the new address.
    page.stopDetection();
    MergeDeviceSettingGpuPage::SetTestPageAddress(QStringLiteral("http://127.0.0.1:9/gpu-test.html"));
    page.startGpuCheck();
    // The refusal comes within startGpuCheck, hence no wait; the unchanged load count shows that
    // the address did not get as far as the browser.
    EXPECT_EQ(page.state(), MergeDeviceSettingGpuPage::Failed);
    EXPECT_EQ(g_browser->loads.size(), loads);
    EXPECT_TRUE(dctest::Logs().contains("not https, refused"));
    // The address is shared by all pages of the class, so the https one is put back for later
    // tests.
    MergeDeviceSettingGpuPage::SetTestPageAddress(kGpuAddress);
    MergeDeviceSettingGpuWaitingWidget::SetBrowserFactory({});
    g_browser = nullptr;
    LogManager::UninitInstance();
}

// ------------------------------------------------------------------ wizard

class WizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        user = clienttest::TestUser{10001, QStringLiteral("teacher1"),
                                    backend.Token(QStringLiteral("teacher1")), 1};
        ASSERT_TRUE(clienttest::PointAtStandIn(backend));
        LogManager::InitInstance({LogManager::LOG_MAIN});
        // Hands over a pointer to the fixture's member and not a copy, so TearDown clears the user
        // source before the fixture is destroyed.
        dctest::UseUser(&user);
        DataProvider::GetInstance()->SetIsRecruit(false);
        // The path of the synthetic engine is fixed when the tests are built; setting it here also
        // undoes a path left by a test that failed halfway.
        M()->Devices().SetEngineLibraryPath(QString::fromUtf8(AVRTSTRELL_LIBRARY));
        M()->SetLoopbackRequired(false);
        M()->SetCaptureWay(-1);
        M()->SetServiceBases(QString(), QString());
        // A teacher's main host comes with the sign-in; here it is the stand-in.
        ConfigManager::GetInstance()->SetUserRole(true);
        ConfigManager::GetInstance()->SetMainHostName(QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));
        UseFakeBrowser();
        MergeDeviceSettingGpuPage::SetTestPageAddress(kGpuAddress);
        // Keeps addresses from being opened for real and collects them instead. The hook holds
        // this fixture's address, so it must be removed before the fixture goes.
        DeviceCheckWizard::SetOpenUrlHook([this](const QUrl& url) { opened << url; });
    }
    // Takes back what SetUp put into objects that outlive the fixture: the program, the factory,
    // the hook, the user and the log.
    void TearDown() override
    {
        WizardPerfStep::SetProgram(QString());
        MergeDeviceSettingGpuWaitingWidget::SetBrowserFactory({});
        DeviceCheckWizard::SetOpenUrlHook({});
        g_browser = nullptr;
        // The engine may still be ending after its wizard is gone. That end is awaited here,
        // before the user source and the log are taken away.
        EXPECT_TRUE(FinishRoomEnds(testsupport::Patience(10000))) << "the engine's end";
        M()->SetLoopbackRequired(false);
        DataProvider::GetInstance()->SetIsRecruit(false);
        DataProvider::GetInstance()->SetUserSource(nullptr);
        LogManager::UninitInstance();
    }
    testsupport::BackendProcess backend;
    clienttest::TestUser user{10001, QStringLiteral("teacher1"), QString(),
                              1}; // its token once the stand-in runs
    // The addresses the wizard asked to open, in order, written by the hook from SetUp.
    QList<QUrl> opened;
};

// One long walk in which each part starts from the page the part before has led to, and the event
// counts add up over the whole walk because the recorder is not cleared.
TEST_F(WizardTest, ButtonsAndEventsAlongTheSteps)
{
    dctest::EventRecorder events;
    auto wizard = std::make_unique<DeviceCheckWizard>();
    // The page numbers used throughout these tests: 0 start, 1 network, 2 speaker, 3 microphone, 4
    // camera, 5 performance, 6 GPU, 7 result.
    EXPECT_EQ(wizard->stack()->count(), 8);
    EXPECT_EQ(events.CountOf(0), 1);
    EXPECT_EQ(Json(events.TextsOf(51).value(0)).value("IsNeedLoopBack"), QJsonValue(false));
    EXPECT_FALSE(wizard->closeButton()->isEnabled()) << "the title's close waits 3 s";
    EXPECT_EQ(Shown(*wizard), QStringList{"dc_start_testing"});
    // Only the start page is made for the first paint; a page comes when it is reached.
    EXPECT_EQ(wizard->findChild<MergeDeviceSettingNetPage*>(), nullptr);
    EXPECT_EQ(wizard->findChild<MergeDeviceSettingCameraPage*>(), nullptr);
    EXPECT_EQ(wizard->findChild<MergeDeviceSettingResultPage*>(), nullptr);

    wizard->button("dc_start_testing")->click();
    EXPECT_EQ(wizard->currentIndex(), 1);
    EXPECT_EQ(events.CountOf(1), 1);
    EXPECT_EQ(events.CountOf(2), 1);
    ASSERT_NE(wizard->findChild<MergeDeviceSettingNetPage*>(), nullptr);
    EXPECT_TRUE(wizard->findChild<MergeDeviceSettingNetPage*>()->isVisibleTo(wizard.get()));
    // The network page's states.
    struct NetRow
    {
        MergeDeviceSettingNetPage::State state;
        QStringList shown;
    };
    const std::vector<NetRow> net = {
        {MergeDeviceSettingNetPage::Testing, {"dc_next(off)"}},
        {MergeDeviceSettingNetPage::Failed, {"dc_retest", "dc_next"}},
        {MergeDeviceSettingNetPage::Completed, {"dc_next"}},
        {MergeDeviceSettingNetPage::Idle, {"dc_start_check"}},
    };
    for (const NetRow& row : net) {
        // The state is set directly, so the buttons are checked without a network test; the page
        // tells the wizard, which refreshes them within the call.
        wizard->pages().net()->setState(row.state);
        EXPECT_EQ(Shown(*wizard), row.shown) << row.state;
    }
    EXPECT_EQ(events.CountOf(5), 1) << "one event per refresh in the failure state";
    // The table has left the page at Idle, where Next is not shown. Failing it again makes the
    // click a "next from the failure state", which sends event 7 and not 4.
    wizard->pages().net()->setState(MergeDeviceSettingNetPage::Failed);
    wizard->button("dc_next")->click();
    EXPECT_EQ(events.CountOf(7), 1) << "next from the failure state";
    EXPECT_EQ(events.CountOf(4), 0);

    // Speaker: "Yes" waits for a level seen on this page.
    ASSERT_EQ(wizard->currentIndex(), 2);
    EXPECT_EQ(events.CountOf(8), 1);
    EXPECT_EQ(Shown(*wizard), (QStringList{"dc_no", "dc_yes(off)"}));
    emit wizard->pages().microphone()->levelChanged(3.0);
    EXPECT_FALSE(wizard->button("dc_yes")->isEnabled()) << "a level of another page";
    emit wizard->pages().speaker()->levelChanged(3.0);
    EXPECT_TRUE(wizard->button("dc_yes")->isEnabled());
    // Takes back the level seen before, so "Yes" is off again. A new level has to follow before
    // the click, because click() on a disabled button does nothing.
    emit wizard->pages().speaker()->disableEnableBtn();
    EXPECT_FALSE(wizard->button("dc_yes")->isEnabled());
    emit wizard->pages().speaker()->levelChanged(1.0);
    wizard->button("dc_yes")->click();
    EXPECT_EQ(events.CountOf(12), 1);
    EXPECT_TRUE(MergeDeviceSettingDataContent::GetInstance()->m_speakerAvailable);

    // Microphone "No" before any level: Audio_stream false.
    ASSERT_EQ(wizard->currentIndex(), 3);
    EXPECT_EQ(events.CountOf(14), 1);
    // "No" can be pressed without a level, unlike "Yes"; the event then tells that no sound was
    // seen.
    wizard->button("dc_no")->click();
    EXPECT_EQ(Json(events.TextsOf(18).value(0)).value("Audio_stream"), QJsonValue(false));
    EXPECT_FALSE(MergeDeviceSettingDataContent::GetInstance()->m_micAvailable);

    // Camera: "Yes" once video arrives.
    ASSERT_EQ(wizard->currentIndex(), 4);
    EXPECT_EQ(events.CountOf(19), 1);
    // The signal stands in for a real picture from the camera; its arrival is what turns "Yes" on.
    emit wizard->pages().camera()->hasVideoData();
    EXPECT_TRUE(wizard->button("dc_yes")->isEnabled());
    wizard->button("dc_yes")->click();
    EXPECT_EQ(events.CountOf(24), 1);

    // Performance: start check, then next.
    ASSERT_EQ(wizard->currentIndex(), 5);
    EXPECT_EQ(events.CountOf(35), 1);
    EXPECT_EQ(Shown(*wizard), QStringList{"dc_start_check"});

    // GPU: start, the question, the re-test button.
    wizard->switchToPage(6);
    EXPECT_EQ(events.CountOf(26), 1);
    EXPECT_EQ(Shown(*wizard), QStringList{"dc_start_check"});
    wizard->button("dc_start_check")->click();
    EXPECT_EQ(Json(events.TextsOf(27).value(0)).value("bTnTxt").toString(), "start test");
    // While the page loads, the start button stays in its place but is off, so a second click
    // cannot start another check.
    EXPECT_EQ(Shown(*wizard), QStringList{"dc_start_check(off)"});
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return g_browser != nullptr && !g_browser->loads.isEmpty(); }, kWaitMs));
    g_browser->Call("cpp_LoadSuccess");
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(*wizard), (QStringList{"dc_no", "dc_yes", "dc_gpu_retest"}));
    // Asking for a re-test at the question gives no answer to it; the page goes back to Checking
    // and takes a new outcome.
    wizard->button("dc_gpu_retest")->click();
    EXPECT_EQ(events.CountOf(34), 1);
    EXPECT_EQ(wizard->pages().gpu()->state(), MergeDeviceSettingGpuPage::Checking);
    g_browser->Call("cpp_LoadFail", "no");
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(*wizard), QStringList{}) << "the failure view has its own buttons";
    // Its "Next" leads to the result page, which reports at once.
    QSignalSpy verdict(M(), &MergeDeviceSettingManager::UpdateResPage);
    // The spy has to exist before this click, since opening the result page already sends the
    // report whose answer it waits for.
    wizard->pages().gpu()->failureView()->findChild<QPushButton*>("gpu_fail_next")->click();
    ASSERT_EQ(wizard->currentIndex(), 7);
    EXPECT_FALSE(wizard->stepArea()->isVisibleTo(wizard.get()));
    // The first one came from entering the performance page, the second comes from entering the
    // result page.
    EXPECT_EQ(events.CountOf(35), 2);
    EXPECT_EQ(Shown(*wizard), QStringList{});
    // Until the verdict is in, the page offers no button at all; re-test and close appear with it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return verdict.size() == 1; }, kWaitMs))
        << dctest::Logs().right(3000).toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(*wizard), (QStringList{"dc_retest", "dc_close"}));
    // These values follow from the answers given on the way: the GPU page failed, the speaker got
    // "Yes" and the microphone "No".
    EXPECT_EQ(wizard->pages().result()->item("GPU").value->text(), "Unavailable");
    EXPECT_EQ(wizard->pages().result()->item("Loudspeaker").value->text(), "Available");
    EXPECT_EQ(wizard->pages().result()->item("Microphone").value->text(), "Unavailable");

    // Re-test: back to the start, machine information reset, event 41.
    wizard->button("dc_retest")->click();
    EXPECT_EQ(wizard->currentIndex(), 0);
    EXPECT_EQ(events.CountOf(41), 1);
    EXPECT_EQ(events.CountOf(0), 2);
    // The "Yes" of the first round must not survive into the next one.
    EXPECT_FALSE(MergeDeviceSettingDataContent::GetInstance()->m_speakerAvailable);
    EXPECT_EQ(wizard->pages().net()->state(), MergeDeviceSettingNetPage::Idle);
}

// The start page shows nothing of the engine: the engine starts on the turn
// after the first paint, so the page is on the screen without waiting for
// it, and the picture is the same before and after. A step page finds the
// engine started however early it is made; a wizard closed before that
// turn starts none, and an engine that does not load leaves the device
// lists empty as it always did.
TEST_F(WizardTest, TheEngineStartsAfterTheFirstPaintOrForTheFirstPageThatNeedsIt)
{
    {
        DeviceCheckWizard wizard;
        EXPECT_EQ(M()->Devices().GetEngine(), nullptr);
        // grab() draws the wizard into a picture without showing it, which is the first paint the
        // engine's start depends on.
        const QImage painted = wizard.grab().toImage();
        EXPECT_EQ(M()->Devices().GetEngine(), nullptr) << "not inside the paint";
        ASSERT_TRUE(testsupport::WaitFor([] { return M()->Devices().GetEngine() != nullptr; }, kWaitMs));
        // Equal pictures show that the engine's arrival changes nothing on the start page.
        EXPECT_EQ(wizard.grab().toImage(), painted);
        ASSERT_GT(wizard.pages().speaker()->deviceBox()->count(), 0);
    }
    EXPECT_EQ(M()->Devices().GetEngine(), nullptr) << "the engine goes with the wizard";

    struct Case
    {
        const char* name;
        // Brings the wizard to the page in the way the case describes and returns that page, whose
        // device list is then watched.
        std::function<MergeDeviceSettingDetectionPage*(DeviceCheckWizard&)> reach;
    };
    const Case cases[] = {
        {"the speaker page before any paint", [](DeviceCheckWizard& w) { return w.pages().speaker(); }},
        {"the microphone page shown before any paint",
         [](DeviceCheckWizard& w) {
             w.switchToPage(3);
             return w.pages().microphone();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceCheckWizard wizard;
        // Right after the last wizard's end the engine comes once that end is
        // over, and fills the page made before it.
        MergeDeviceSettingDetectionPage* page = c.reach(wizard);
        // The list and not the engine is waited for: a page made before the engine has to be
        // filled afterwards.
        ASSERT_TRUE(testsupport::WaitFor([&] { return page->deviceBox()->count() > 0; }, kWaitMs));
        EXPECT_NE(M()->Devices().GetEngine(), nullptr);
    }

    struct Case2
    {
        const char* name;
        // Runs after the paint and before the event loop turns again, which is the gap in which
        // the start is still pending.
        std::function<void(DeviceCheckWizard&)> between;
    };

    // Closed, or a class holding the engine, between the paint and that turn.
    const Case2 stops[] = {
        {"closed", [](DeviceCheckWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"a class holds the engine",
         [](DeviceCheckWizard&) { M()->Devices().SetEngineBusyCheck([] { return true; }); }},
    };
    for (const Case2& c : stops) {
        SCOPED_TRACE(c.name);
        DeviceCheckWizard wizard;
        (void)wizard.grab();
        c.between(wizard);
        // The pending start would come on these turns. There is no signal for a start that does
        // not happen, so the test gives it its chance and then looks.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(M()->Devices().GetEngine(), nullptr);
        // A start that was called off must not even load the library.
        EXPECT_FALSE(M()->Devices().HasLibrary());
        // The check belongs to the shared manager. Left in place, it would keep the engine from
        // starting for the wizards that follow.
        M()->Devices().SetEngineBusyCheck({});
    }

    M()->Devices().SetEngineLibraryPath(QDir(testsupport::TempHome()).filePath("missing/libAVRTStrell.so"));
    {
        // The log still holds what was written before, so the new failure is recognised by a count
        // higher than this one.
        const int failures = dctest::Logs().count("error load res:");
        DeviceCheckWizard wizard;
        (void)wizard.grab();
        // Without this wait the empty lists would prove nothing, as they are empty before the load
        // is tried as well.
        ASSERT_TRUE(testsupport::WaitFor([&] { return dctest::Logs().count("error load res:") > failures; },
                                         kWaitMs));
        EXPECT_EQ(M()->Devices().GetEngine(), nullptr);
        EXPECT_EQ(wizard.pages().speaker()->deviceBox()->count(), 0);
        EXPECT_EQ(wizard.pages().camera()->cameraBox()->count(), 0);
    }
    M()->Devices().SetEngineLibraryPath(QString::fromUtf8(AVRTSTRELL_LIBRARY));
}

// The walk the screenshot test's look makes, over every page of the wizard:
// no text wider than its widget, no sentence cut by its wrap, no widget
// cut by the window, and the window keeps its size from page to page.
TEST_F(WizardTest, EveryPageFitsTheWindowItOpensWith)
{
    DeviceCheckWizard wizard;
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    // The size it opens with on a screen as large as the screenshot test's
    // (the test platform's own screen is smaller).
    wizard.resize(DcScaled(908), DcScaled(664));
    // The reference for every page: one whose content needs more room would push the window
    // larger, and the comparison shows it.
    const QSize opened = wizard.size();
    for (int page = 0; page < wizard.stack()->count(); ++page) {
        wizard.switchToPage(page);
        QCoreApplication::processEvents();
        if (wizard.layout() != nullptr) {
            // Applies a pending layout at once; otherwise the check could measure the geometry
            // left from the page before.
            wizard.layout()->activate();
        }
        // (A page whose texts change as an answer comes lays itself out
        // again at the next turn of the loop: what stays is what counts.)
        layoutcheck::Findings found;
        // The result of the wait is not used. The last findings stay in found, and the
        // expectations after it name the widgets at fault if a second was not enough.
        testsupport::WaitFor(
            [&] {
                QCoreApplication::processEvents();
                found = layoutcheck::Check(&wizard);
                return found.clipped.isEmpty() && found.overlaps.isEmpty();
            },
            1000);
        EXPECT_TRUE(found.clipped.isEmpty()) << "page " << page << ":\n"
                                             << found.clipped.join('\n').toStdString();
        EXPECT_TRUE(found.overlaps.isEmpty()) << "page " << page << ":\n"
                                              << found.overlaps.join('\n').toStdString();
        EXPECT_EQ(wizard.size(), opened) << "page " << page;
    }
    // The result's longest explanation: a failed check whose load items failed,
    // with the machine's values the report's answer brought (the walk above
    // may have looked before they came).
    auto* result = wizard.findChild<MergeDeviceSettingResultPage*>();
    ASSERT_NE(result, nullptr);
    wizard.switchToPage(wizard.stack()->count() - 1);
    // The processor's name arrives with the answer to the report. Waiting for it makes the page
    // carry its longest texts when it is measured.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return !result->item(QStringLiteral("CPU")).value->text().isEmpty(); }, kWaitMs));
    result->showResult();
    result->setPassed(false);
    // Marks each item as failed, since the explanation grows with the items that failed.
    for (const QString& item : MergeDeviceSettingResultPage::ItemNames()) {
        result->setItemStatus(item, false);
    }
    QCoreApplication::processEvents();
    const layoutcheck::Findings failed = layoutcheck::Check(&wizard);
    EXPECT_TRUE(failed.clipped.isEmpty()) << failed.clipped.join('\n').toStdString();
    EXPECT_EQ(wizard.size(), opened);
    wizard.reject();
}

// The machine's own names as real machines report them, not as this one
// does: the result page shows each whole, the device lists cut a long one
// with the whole of it in the list's tooltip.
TEST_F(WizardTest, LongMachineNamesFitEveryPageThatShowsThem)
{
    struct Case
    {
        const char* what;
        QString cpu;
        QString system;
        QString device;
    };
    const std::vector<Case> cases = {
        {"a laptop", "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz", "Debian GNU/Linux 12 (bookworm)",
         "Tiger Lake-LP Smart Sound Technology Audio Controller Speaker + Headphones"},
        {"a virtual server", "Intel(R) Xeon(R) Processor @ 2.80GHz", "Ubuntu 22.04.4 LTS (Jammy Jellyfish)",
         "Built-in Audio Analog Stereo (HDA Intel PCH, ALC3246 Analog)"},
        {"a workstation", "AMD Ryzen Threadripper PRO 5995WX 64-Cores",
         "Fedora Linux 39 (Workstation Edition)",
         "Integrated_Webcam_HD: Integrated_Webcam_HD (usb-0000:00:14.0-5)"},
        {"a short one", "AMD EPYC", "Linux", "Webcam"},
    };
    DeviceCheckWizard wizard;
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    wizard.resize(DcScaled(908), DcScaled(664));
    const QSize opened = wizard.size();
    // Asking for the page creates it if it does not exist yet, so it can be filled before it is
    // first opened.
    MergeDeviceSettingResultPage* result = wizard.pages().result();
    const auto show = [&](int page) {
        wizard.switchToPage(page);
        QCoreApplication::processEvents();
    };
    // The name given here goes into the messages, so a failure tells which machine's text did not
    // fit and on which page.
    const auto check = [&](int page, const QString& what) {
        if (wizard.layout() != nullptr) {
            wizard.layout()->activate();
        }
        QCoreApplication::processEvents();
        const layoutcheck::Findings found = layoutcheck::Check(&wizard);
        EXPECT_TRUE(found.clipped.isEmpty()) << what.toStdString() << ", page " << page << ":\n"
                                             << found.clipped.join('\n').toStdString();
        EXPECT_TRUE(found.overlaps.isEmpty()) << what.toStdString() << ", page " << page << ":\n"
                                              << found.overlaps.join('\n').toStdString();
        EXPECT_EQ(wizard.size(), opened) << what.toStdString() << ", page " << page;
    };
    // Each time the result page opens, the report's answer fills it with this
    // machine's values: the cases' values come after it.
    const auto showResult = [&] {
        // Clears the success of an earlier report first. Otherwise the wait would end at once, and
        // the late answer would write this machine's values over those of the case.
        M()->ClearReportSucceeded();
        show(wizard.stack()->count() - 1);
        // Returned and not asserted here, because googletest's ASSERT macros cannot be used in a
        // function that returns a value; the caller asserts it.
        return testsupport::WaitFor([] { return M()->IsReportSucceeded(); }, kWaitMs);
    };
    const QList<QComboBox*> lists{wizard.pages().speaker()->deviceBox(),
                                  wizard.pages().microphone()->deviceBox(),
                                  wizard.pages().camera()->cameraBox()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (QComboBox* list : lists) {
            QWidget* page = list->parentWidget();
            // Climbs from the list through its parents to the widget that is itself a page of the
            // stack; indexOf gives -1 for the layers between. The climb ends at null if the list
            // lies on no page.
            while (page != nullptr && wizard.stack()->indexOf(page) < 0) {
                page = page->parentWidget();
            }
            ASSERT_NE(page, nullptr);
            show(wizard.stack()->indexOf(page));
            // The engine's device renamed as that machine names it.
            ASSERT_TRUE(testsupport::WaitFor([&] { return list->currentIndex() >= 0; }, kWaitMs));
            // This needs a current entry, hence the wait above: with an index of -1, Qt would
            // change nothing.
            list->setItemText(list->currentIndex(), c.device);
            // The list keeps the whole name; cutting it is a matter of drawing only.
            EXPECT_EQ(list->currentText(), c.device);
            check(wizard.stack()->indexOf(page), c.device);
        }
        ASSERT_TRUE(showResult());
        result->showResult();
        result->setPassed(false);
        for (const QString& item : MergeDeviceSettingResultPage::ItemNames()) {
            result->setItemStatus(item, false);
        }
        result->setItemValue(QStringLiteral("CPU"), c.cpu);
        result->setItemValue(QStringLiteral("System"), c.system);
        // The label must hold the full text and not a shortened one, which the layout check alone
        // would let pass.
        EXPECT_EQ(result->item(QStringLiteral("CPU")).value->text(), c.cpu);
        check(wizard.stack()->count() - 1, c.cpu);
    }
    wizard.reject();
}

TEST_F(WizardTest, EveryWayOutRunsTheCloseSteps)
{
    struct Case
    {
        const char* name;
        int page;
        std::function<void(DeviceCheckWizard&)> close;
        // The event the way out has to send: 42 for the bottom button without a successful report,
        // 45 for the others.
        int code;
        // Compared for event 45 only, so the row with 42 leaves it empty.
        QString step;
    };
    const std::vector<Case> cases = {
        {"bottom close without a report", 1, [](DeviceCheckWizard& w) { w.button("dc_close")->click(); }, 42,
         ""},
        {"escape on the start page", 0, [](DeviceCheckWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 45,
         "Start"},
        {"escape on the speaker page", 2, [](DeviceCheckWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); },
         45, "Speaker"},
        {"the title's close on the camera page", 4,
         [](DeviceCheckWizard& w) {
             // The title's close is off for the first 3 s, and a click on a disabled button would
             // be lost.
             ASSERT_TRUE(testsupport::WaitFor([&] { return w.closeButton()->isEnabled(); }, kWaitMs));
             w.closeButton()->click();
         },
         45, "Camera"},
        {"the window's close on the result page", 7, [](DeviceCheckWizard& w) { w.close(); }, 45, "Result"},
    };
    // With the loopback required, closing also sends event 49 from a certain page on; without it
    // the count at the end of the loop could not be tested.
    M()->SetLoopbackRequired(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dctest::EventRecorder events;
        DeviceCheckWizard wizard;
        QSignalSpy finished(&wizard, &QDialog::finished);
        wizard.show();
        wizard.switchToPage(c.page);
        // Opening the wizard and changing the page send events of their own, which are dropped
        // here so that the counts belong to the close.
        events.Clear();
        c.close(wizard);
        // Exactly one: the close steps must not run twice when one way of closing leads through
        // another.
        EXPECT_EQ(finished.size(), 1);
        EXPECT_FALSE(wizard.isVisible());
        ASSERT_EQ(events.CountOf(c.code), 1);
        if (c.code == 45) {
            EXPECT_EQ(Json(events.TextsOf(45).at(0)).value("step").toString(), c.step);
            EXPECT_EQ(Json(events.TextsOf(45).at(0)).value("online"), QJsonValue(true));
        }
        // Worked through the rows: pages 1, 0 and 2 expect no event 49, pages 4 and 7 expect one.
        EXPECT_EQ(events.CountOf(49), c.page >= 3 ? 1 : 0)
            << "the loopback event from the microphone page on";
    }
    M()->SetLoopbackRequired(false);

    // After a report that succeeded, the bottom close sends 44; a recruit's
    // close opens the auto-login page (https only, token blanked in the log).
    {
        dctest::EventRecorder events;
        DeviceCheckWizard wizard;
        QSignalSpy verdict(M(), &MergeDeviceSettingManager::UpdateResPage);
        QSignalSpy failedReport(M(), &MergeDeviceSettingManager::ReportDeviceCheckFailed);
        wizard.switchToPage(7);
        // (A report of the closes above may answer here too.)
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return verdict.size() >= 1 && failedReport.isEmpty(); }, kWaitMs));
        ASSERT_TRUE(M()->IsReportSucceeded());
        wizard.button("dc_close")->click();
        EXPECT_EQ(events.CountOf(44), 1);
    }
    {
        DataProvider::GetInstance()->SetIsRecruit(true);
        // Plain http on loopback for the stand-in: the recruit page is refused.
        DeviceCheckWizard plain;
        plain.button("dc_close")->click();
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(dctest::Logs().contains("the recruit auto-login page is not https: refused"));
        // Turned off only while the second wizard closes, so the address is built with https; the
        // hook collects it and nothing is contacted. The setting is put back right after, as
        // TearDown does not do it.
        IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PlainHttp"), QStringLiteral("0"));
        DeviceCheckWizard wizard;
        wizard.button("dc_close")->click();
        IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PlainHttp"), QStringLiteral("1"));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.at(0).scheme(), "https");
        EXPECT_EQ(opened.at(0).path(), "/Auth/qzAutoLogin");
        EXPECT_EQ(opened.at(0).query(), backend.Seeded(QStringLiteral("ssoToken={token:teacher1}")));
        EXPECT_FALSE(dctest::Logs().contains(backend.Seeded(QStringLiteral("ssoToken={token:teacher1}"))))
            << "the token is blanked in the log";
    }
}

// ------------------------------------------------------------ performance

TEST_F(WizardTest, PerformanceStepWithScriptedPrograms)
{
    DeviceCheckWizard wizard;
    wizard.switchToPage(5);
    struct Case
    {
        const char* name;
        QString body;
        QByteArray input; // written to the program once its first output came
        int countdown;    // seconds of the countdown
        // Events that must come at least once; their order is not checked.
        std::vector<int> events;
        std::vector<int> absent;
    };
    // memSize is given as text on purpose: the record takes numbers only and reads it as 0.
    const QString json =
        R"({"cpu":{"model":"Test CPU","memSize":"16384","score":1234,"threads":8},"msg":"ok"})";
    // "read go" holds a script until the test writes to it, so the two parts of its output arrive
    // apart. In the first row the opening brace comes alone and json.mid(1) is the rest. Event 57
    // belongs to text ahead of the JSON, 55 and 37 to a result, and 50 to a countdown that ran
    // out.
    const std::vector<Case> cases = {
        {"JSON in two pieces",
         "printf '{'; read go; printf '%s' '" + json.mid(1) + "'",
         "go\n",
         180,
         {36, 55, 37},
         {57, 50}},
        {"text first",
         "echo 'CPU/Memory Benchmark'; read go; printf '%s' '" + json + "'",
         "go\n",
         180,
         {36, 57, 55, 37},
         {50}},
        {"no output: the countdown ends the run", "read never", "", 3, {36, 50}, {55, 37}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dctest::EventRecorder events;
        // Empties the record, since the values of the case before would otherwise pass for a
        // result of this one.
        MergeDeviceSettingDataContent::GetInstance()->SetCpuRecord({});
        WizardPerfStep::SetProgram(Script("pico.sh", c.body));
        // The countdown is a number of ticks, here of 20 ms each: 180 ticks leave a script about
        // 3.6 s, while 3 ticks end the silent one after about 60 ms.
        wizard.perfStep().SetTimings(c.countdown, 20, 5);
        // Leaving the page and coming back puts the step back to Idle, with the start button shown
        // again.
        wizard.switchToPage(4);
        wizard.switchToPage(5);
        EXPECT_EQ(wizard.perfStep().state(), WizardPerfStep::Idle);
        wizard.button("dc_start_check")->click();
        EXPECT_EQ(wizard.perfStep().state(), WizardPerfStep::Running);
        EXPECT_EQ(Shown(wizard), QStringList{"dc_next(off)"});
        // Started on the launcher thread: the click returned at once.
        QPointer<ProgramRun> run = wizard.perfStep().run();
        ASSERT_NE(run, nullptr);
        QSignalSpy output(run.data(), &ProgramRun::Output);
        qint64 pid = 0;
        int helpersAtStart = 0;
        // The receiver of the connection below. It is declared after the variables that the
        // function writes to and so is destroyed before them, which cuts the connection while they
        // still exist.
        QObject watcher;
        QObject::connect(run.data(), &ProgramRun::Started, &watcher, [&](qint64 started) {
            pid = started;
            // Counted at the moment of the start, because a short run may have left the registry
            // by the time the wait below looks.
            helpersAtStart = HelperProcesses::Count();
        });
        ASSERT_TRUE(testsupport::WaitFor([&] { return pid > 0; }, kWaitMs));
        EXPECT_GE(helpersAtStart, 1) << "our child is in the helper registry";
        if (!c.input.isEmpty()) {
            // The first piece has been read (and not taken for a result).
            ASSERT_TRUE(testsupport::WaitFor([&] { return output.size() > 0; }, kWaitMs));
            // Half of the JSON, or a line of plain text, must not end the run.
            EXPECT_EQ(wizard.perfStep().state(), WizardPerfStep::Running);
            // The QPointer turns null if the run object has been deleted, so this guards the
            // write.
            ASSERT_NE(run, nullptr);
            // Lets the script go on from its read and print the JSON.
            run->Write(c.input);
        }
        // A result and a countdown that ran out both lead to Done; the events and the score line
        // tell them apart.
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return wizard.perfStep().state() == WizardPerfStep::Done; }, kWaitMs));
        EXPECT_EQ(Shown(wizard), QStringList{"dc_next"});
        EXPECT_EQ(wizard.pages().perf()->titleLabel()->text(), "Test Complete");
        // The score where the run gave one; the note on what the test does is gone.
        EXPECT_EQ(wizard.pages().perf()->textLabel()->text(),
                  c.input.isEmpty() ? QString() : QStringLiteral("Performance score: 1234"));
        EXPECT_TRUE(wizard.pages().perf()->hintLabel()->isHidden());
        EXPECT_EQ(wizard.pages().perf()->progressBar()->value(), 100);
        for (int code : c.events) {
            EXPECT_GE(events.CountOf(code), 1) << code;
        }
        for (int code : c.absent) {
            EXPECT_EQ(events.CountOf(code), 0) << code;
        }
        const CpuPerfRecord record = MergeDeviceSettingDataContent::GetInstance()->m_cpuRecord;
        // True for the two rows with a result; in the silent row the record has to stay empty.
        if (events.CountOf(55) == 1) {
            EXPECT_EQ(record.model, "Test CPU");
            EXPECT_EQ(record.memSize, 0) << "memSize as text reads as 0";
            EXPECT_EQ(record.score, 1234);
            // The upload holds the program's own object under omniperf, with the machine's details
            // added beside its keys and not in place of them.
            const QJsonObject upload = Json(events.TextsOf(55).at(0));
            const QJsonObject cpu = upload.value("omniperf").toObject().value("cpu").toObject();
            EXPECT_EQ(cpu.value("threads").toInt(), 8) << "the program's own keys stay";
            EXPECT_TRUE(cpu.contains("cpu_architecture"));
            EXPECT_TRUE(
                upload.value("omniperf").toObject().value("system").toObject().contains("kernel_type"));
            EXPECT_EQ(upload.value("online"), QJsonValue(true));
            // Only the row with text ahead of the JSON lists four events, so the length picks out
            // the one case that sends 57.
            EXPECT_EQ(events.CountOf(57), c.events.size() == 4 ? 1 : 0);
        } else {
            EXPECT_TRUE(record.model.isEmpty());
        }
        // Leaving the page ends our child by its pid.
        wizard.switchToPage(6);
        EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(pid); }, kWaitMs));
    }

    // A program that cannot start: event 56, and the countdown still ends it.
    dctest::EventRecorder events;
    WizardPerfStep::SetProgram(QDir(testsupport::TempHome()).filePath("no-such-program"));
    // The countdown outlasts the launcher thread's word of the failed start
    // (a countdown that ends first stops the run unheard); two 20 ms ticks
    // were shorter than that word under the thread checker.
    wizard.perfStep().SetTimings(2, testsupport::Patience(250), 5);
    // The last case has ended on page 6, so this enters the page anew and resets the step.
    wizard.switchToPage(5);
    wizard.perfStep().Start();
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return wizard.perfStep().state() == WizardPerfStep::Done; }, kWaitMs));
    // The failed start is reported once, with the text "0"; event 50 shows that the run was then
    // ended by the countdown.
    EXPECT_EQ(events.TextsOf(56), QStringList{"0"});
    EXPECT_EQ(events.CountOf(50), 1);
}

TEST_F(WizardTest, CloseEndsTheRunningProcessorTestByItsPid)
{
    // A copy of the same program that is not our child lives on.
    const QString program = Script("pico-speed", "read never");
    // Started directly and not through the wizard, so it is in no registry; its script waits on an
    // input pipe that stays open and does not end by itself.
    QProcess other;
    other.start(program, QStringList());
    ASSERT_TRUE(other.waitForStarted(testsupport::Patience(kWaitMs)));
    WizardPerfStep::SetProgram(program);
    // Declared outside the block, whose wizard is gone by the end.
    qint64 pid = 0;
    {
        DeviceCheckWizard wizard;
        wizard.switchToPage(5);
        wizard.perfStep().Start();
        ASSERT_NE(wizard.perfStep().run(), nullptr);
        // The program is started on another thread, so run() exists before there is a pid.
        ASSERT_TRUE(testsupport::WaitFor([&] { return wizard.perfStep().run()->Pid() > 0; }, kWaitMs));
        pid = wizard.perfStep().run()->Pid();
        // Exactly one: the copy started by the test is not counted.
        EXPECT_EQ(HelperProcesses::Count(), 1);
        QTest::keyClick(&wizard, Qt::Key_Escape);
        // The wizard is still in scope here, so it is the closing and not its destruction that
        // ends the child.
        EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(pid); }, kWaitMs));
        EXPECT_EQ(HelperProcesses::Count(), 0);
    }
    EXPECT_EQ(M()->Devices().GetEngine(), nullptr) << "the engine goes with the wizard";
    // Both processes run the same file, so an end by program name would have taken this one too.
    EXPECT_EQ(other.state(), QProcess::Running);
    // Ended and waited for here, so that the QProcess is not destroyed while its program still
    // runs.
    other.kill();
    testsupport::Ended(other, kWaitMs);
}
