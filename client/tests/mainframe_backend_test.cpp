// The main window against the back-end stand-in: a teacher's sign-in runs
// its steps, fetches the black list, the silent-detection configuration and
// the CDN list; the device score follows a refresh; signing out returns to
// the sign-in page.
#include "ClientTestSupport.h"
#include "IOutClassWidget.h"
#include "StandInSettings.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "content/StackedContentWidget.h"
#include "data/DataProvider.h"
#include "helpers/SilentDetection.h"
#include "log/LogManager.h"
#include "mainframe/MainFrame.h"
#include "mainframe/MainFrameServices.h"
#include "mainframe/WindowJobs.h"
#include "perf_tests/AvailabilityWindow.h"
#include "signin/LoginManager.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 15000;

class TestServices : public MainFrameServices
{
public:
    QString ProgramFolder() const override { return folder; }
    QString RelayServerName() const override { return folder + "/relay"; }
    QString folder;
};

class MainFrameStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        ASSERT_TRUE(clienttest::PointAtStandIn(backend));
        clienttest::InstallEnglish();
        LogManager::InitInstance({LogManager::LOG_MAIN});
    }
    void TearDown() override
    {
        SVCManager::GetInstance()->LogoutQZServer();
        LogManager::UninitInstance();
    }
    static QString Logs()
    {
        LogManager::Flush();
        QFile file(LogManager::LogFilePath(LogManager::LOG_MAIN));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool WaitForLog(const QString& text) const
    {
        return testsupport::WaitFor([&]() { return Logs().contains(text); }, kWaitMs);
    }
    bool WriteData(const QString& name, const QByteArray& text) const
    {
        QFile file(backend.DataDir() + "/" + name);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    testsupport::BackendProcess backend;
};

} // namespace

TEST_F(MainFrameStandIn, TeacherSignInRunsTheStepsAndSigningOutReturnsToSignIn)
{
    ASSERT_TRUE(
        WriteData("device_settings.json", R"({"10001":{"closeBeauty":1,"aiDenoise":1,"cpu_score":55}})"));
    auto services = std::make_shared<TestServices>();
    services->folder = testsupport::TempHome() + "/no-programs";
    QDir().mkpath(services->folder);
    MainFrameParts parts = MainFrameParts::Defaults();
    parts.services = services;
    parts.exitProcess = [](int) {};
    parts.quitApplication = []() {};
    // Agreement accepted and no start-up video: the sign-in page at once.
    IniManager::SetSubConfigIniValue("/User/agreement", "1");
    MainFrame frame(1.0, QPoint(0, 0), parts);
    const WindowJobs jobs(frame, parts);
    auto* stack = qobject_cast<StackedContentWidget*>(frame.ContentStack());
    ASSERT_NE(stack, nullptr);
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return stack->currentIndex() == StackedContentWidget::kLoginPage; }, kWaitMs));

    LoginManager manager;
    manager.setStrAccount("teacher1");
    manager.setStrPassWord(backend.Password("teacher1"));
    manager.setStrAreaCode("86");
    manager.startAccountLogin();
    ASSERT_TRUE(WaitForLog("sign-in step 21: CDN list")) << Logs().right(3000).toStdString();
    EXPECT_EQ(stack->currentIndex(), StackedContentWidget::kOutClassPage);
    EXPECT_FALSE(stack->HasLoginPage());

    // The steps in their order.
    const QString logs = Logs();
    int last = -1;
    for (int step = 1; step <= 21; ++step) {
        const int at = logs.indexOf(QRegularExpression(QStringLiteral("sign-in step %1: ").arg(step)));
        EXPECT_GT(at, last) << step;
        last = at;
    }
    // The teacher's timetable is a web page, and this test has no browser:
    // its class list comes as the page's "cpp_ClassList" call would bring it.
    auto* timetable =
        stack->OutClass()->GetWidget()->findChild<QWidget*>(QStringLiteral("TeacherTimetableWidget"));
    ASSERT_NE(timetable, nullptr);
    const QString starts =
        QStringLiteral("[{\"startTimeStamp\":\"%1\"}]").arg(QDateTime::currentSecsSinceEpoch() + 600);
    ASSERT_TRUE(QMetaObject::invokeMethod(timetable, "OnJSCallCPlusPlusSlot", Q_ARG(QString, QString()),
                                          Q_ARG(QString, QStringLiteral("cpp_ClassList")),
                                          Q_ARG(QString, starts)));
    // The black list of this teacher, the configuration from the class list,
    // the CDN list whose probe program is missing.
    ASSERT_TRUE(
        testsupport::WaitFor([]() { return DataProvider::GetInstance()->IsBeautyBlackListed(); }, kWaitMs));
    EXPECT_TRUE(DataProvider::GetInstance()->IsVisibleAiNosieUI());
    EXPECT_TRUE(WaitForLog("INFO: Config applied successfully"));
    // The device check's sequence after the update check asks for the
    // configuration once more (its availability request): wait for it to settle.
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return jobs.Probes().Silent()->ConfigStateValue() == SilentDetection::kApplied; }, kWaitMs));
    EXPECT_TRUE(WaitForLog("GetCoCosCdnList json="));
    EXPECT_TRUE(WaitForLog("GetCoCosCdnList QZCdnProbe.exe not found: " + services->folder + "/QZCdnProbe"));

    // The ability page refreshes the configuration; the score follows.
    jobs.Probes().OnShowAbilityWidget();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return jobs.Probes().DeviceScore() == 55; }, kWaitMs));
    EXPECT_TRUE(DataProvider::GetInstance()->GetAccessRuleEnable());
    ASSERT_NE(jobs.Availability().Panel(), nullptr);
    EXPECT_EQ(jobs.Availability().Panel()->Summary().features.size(), 5);
    EXPECT_EQ(jobs.Availability().Panel()->Summary().apps.size(), 2);
    // The device check's sign-in requests reached the stand-in.
    auto routes = [&]() {
        QByteArray body;
        backend.Get(QStringLiteral("/_backend/device_checks"), &body);
        QStringList names;
        for (const QJsonValue& record : QJsonDocument::fromJson(body).object().value("records").toArray()) {
            names << record.toObject().value("route").toString();
        }
        return names;
    };
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return routes().contains("upload_device_login") &&
                   routes().contains("getDeviceCheckRequirements");
        },
        kWaitMs))
        << routes().join(",").toStdString();
    // The tokens never reach a log.
    EXPECT_FALSE(Logs().contains(backend.Token(QStringLiteral("teacher1"))));

    SVCManager::GetInstance()->LogoutQZServer();
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return stack->currentIndex() == StackedContentWidget::kLoginPage && stack->HasLoginPage(); },
        kWaitMs));
    EXPECT_EQ(jobs.Probes().DeviceScore(), -1);
    DataProvider::GetInstance()->SetBeautyBlackListed(false);
}
