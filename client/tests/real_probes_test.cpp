// The main window starting the real helper programs beside it: a student's
// sign-in against the back-end stand-in runs QZCdnProbe on the gateway's
// domain list and uploads its result, the next sign-in within a day skips
// it; the network probe's periods arrive as event records; a teacher's
// sign-in starts the system monitor, whose load reports reach the main
// window's local server, and signing out ends it.
#include "ClientTestSupport.h"
#include "StandInSettings.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "content/StackedContentWidget.h"
#include "log/LogManager.h"
#include "mainframe/MainFrame.h"
#include "mainframe/MainFrameServices.h"
#include "signin/LoginManager.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "ui/MainUIOperation.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// An upper limit for each wait, well above the 10 seconds between two polls of the system monitor.
constexpr int kWaitMs = 40000;

// The product's own layout: the probes are the programs beside the tests.
class BesideServices : public MainFrameServices
{
public:
    QString ProgramFolder() const override { return testsupport::BinDir(); }
    QString RelayServerName() const override { return testsupport::TempHome() + "/relay"; }
};

// Each test gets its own back-end process and a real main window, then follows what happens
// through the main log file, since the helpers run as separate programs.
class RealProbes : public ::testing::Test
{
protected:
    // The order matters: the back end must run before the settings can point at it, and the
    // settings must stand before the window is built. The wait at the end ensures that a test
    // signs in only once the login page is up.
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        ASSERT_TRUE(clienttest::PointAtStandIn(backend, studentClient));
        clienttest::InstallEnglish();
        LogManager::InitInstance({LogManager::LOG_MAIN});
        IniManager::SetSubConfigIniValue("/User/agreement", "1");
        MainFrameParts parts = MainFrameParts::Defaults();
        parts.services = std::make_shared<BesideServices>();
        // Empty functions take the place of leaving the process and quitting the application, so
        // that no path through the window can end the test program.
        parts.exitProcess = [](int) {};
        parts.quitApplication = []() {};
        frame = std::make_unique<MainFrame>(1.0, QPoint(0, 0), parts);
        auto* stack = qobject_cast<StackedContentWidget*>(frame->ContentStack());
        ASSERT_NE(stack, nullptr);
        ASSERT_TRUE(testsupport::WaitFor(
            [&]() { return stack->currentIndex() == StackedContentWidget::kLoginPage; }, kWaitMs));
    }
    // Signs out while the login and the window still exist, and closes the log last because the
    // objects destroyed before it may still write to it.
    void TearDown() override
    {
        SVCManager::GetInstance()->LogoutQZServer();
        login.reset();
        frame.reset();
        LogManager::UninitInstance();
    }
    // Flushes first so that lines still held in memory are in the file. A file that cannot be
    // opened yields an empty text, which a waiting caller simply takes as "not there yet".
    static QString Logs()
    {
        LogManager::Flush();
        QFile file(LogManager::LogFilePath(LogManager::LOG_MAIN));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Counts over the entire log, not from the moment of the call: to wait for a second occurrence
    // of a text, pass 2.
    static bool WaitForLog(const QString& text, int count = 1)
    {
        return testsupport::WaitFor([&]() { return Logs().count(text) >= count; }, kWaitMs);
    }
    // Only starts the sign-in; its outcome shows later in the log. A second call replaces the
    // LoginManager of the first.
    void SignIn(const QString& account = QStringLiteral("student1"))
    {
        login = std::make_unique<LoginManager>();
        login->setStrAccount(account);
        login->setStrPassWord(account + "-pass");
        login->setStrAreaCode("86");
        login->startAccountLogin();
    }
    // Waits up to 10 seconds for the reply. One that has not finished has no status attribute,
    // which reads as 0, so a caller comparing with 200 fails cleanly.
    int Post(const QString& path, const QByteArray& json)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1%2").arg(backend.HttpPort()).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = network.post(request, json);
        testsupport::WaitFor([&]() { return reply->isFinished(); }, 10000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    testsupport::BackendProcess backend;
    std::unique_ptr<MainFrame> frame;
    std::unique_ptr<LoginManager> login;
    // SetUp reads this when it points the client at the back end, so a derived fixture has to set
    // it in its constructor; after SetUp it has no effect.
    bool studentClient = true;
};

// The teacher client.
class RealMonitor : public RealProbes
{
protected:
    RealMonitor() { studentClient = false; }
};

} // namespace

TEST_F(RealProbes, StudentSignInRunsTheCdnProbeOncePerDay)
{
    // The stand-in's default list: itself by number and by name; the name
    // answers 300 ms late.
    ASSERT_EQ(Post("/_backend/cdn/impair", R"({"host":"localhost","delayMs":300})"), 200);
    // Removes a cache left by an earlier run, so that the file read near the end can only come
    // from this probe.
    QFile::remove(testsupport::BinDir() + "/cdn-score-cache.json");
    SignIn();
    ASSERT_TRUE(WaitForLog("StartCdnProbe QZCdnProbe.exe started")) << Logs().right(3000).toStdString();
    ASSERT_TRUE(WaitForLog("QZCdnProbe log: ")) << Logs().right(3000).toStdString();
    ASSERT_TRUE(WaitForLog("GetCoCosCdnList QZCdnProbe.exe finished: 0 0"))
        << Logs().right(3000).toStdString();
    EXPECT_FALSE(Logs().contains("not found"));
    // The time is stored only once an upload has been accepted, so after this wait the back end
    // has the result and its file can be read.
    ASSERT_TRUE(testsupport::WaitFor(
        []() { return IniManager::GetSubConfigIniIntValue("/User/lastCdnProbeTime", 0) > 0; }, kWaitMs));

    QFile results(backend.DataDir() + "/cdn_probe_results.jsonl");
    ASSERT_TRUE(results.open(QIODevice::ReadOnly));
    // Trimming removes the final line feed, which would otherwise add an empty entry and make one
    // upload count as two.
    const QList<QByteArray> lines = results.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject upload = QJsonDocument::fromJson(lines.first()).object();
    EXPECT_EQ(upload.value("role").toString(), "student");
    EXPECT_EQ(upload.value("user_id").toInt(), 20001);
    const QJsonObject probe = upload.value("probe_result").toObject();
    // Both names lead to the same server, so the 300 ms put on localhost decide the winner. The
    // scores come best first, and the late host still counts as available: slow is not failed.
    EXPECT_EQ(probe.value("winner").toString(), "127.0.0.1");
    const QJsonArray scores = probe.value("scores").toArray();
    ASSERT_EQ(scores.size(), 2);
    EXPECT_EQ(scores[0].toObject().value("domain").toString(), "127.0.0.1");
    EXPECT_TRUE(scores[1].toObject().value("available").toBool());
    // The entries are objects here, not plain names, and they stand at the top level of the
    // upload, beside probe_result.
    EXPECT_EQ(upload.value("domain_list").toArray().first().toObject().value("domain").toString(),
              "127.0.0.1");

    QFile cache(testsupport::BinDir() + "/cdn-score-cache.json");
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cache.readAll().contains("\"scores\":[{\"domain\":"));

    // Within the day the next sign-in does not probe again.
    SVCManager::GetInstance()->LogoutQZServer();
    SignIn();
    ASSERT_TRUE(WaitForLog("StartCdnProbe skipped: probe was started within 24 hours"));
    // The log still holds the first sign-in, so a count of 1 means the second started nothing. The
    // skip line has already been seen, so the decision is made by now.
    EXPECT_EQ(Logs().count("StartCdnProbe QZCdnProbe.exe started"), 1);
}

TEST_F(RealProbes, NetworkProbePeriodsBecomeEventRecords)
{
    {
        // "::1" has no IPv4 address: a failing period without a packet.
        QSettings test(AppPaths::TestModeIniPath(), QSettings::IniFormat);
        // The block around these lines matters: QSettings writes its changes at the latest when it
        // is destroyed, and the values must be in the file before the probe starts.
        test.setValue("NetworkProbe/FirstTarget", "::1");
        test.setValue("NetworkProbe/SecondTarget", "127.0.0.1");
        test.setValue("NetworkProbe/PeriodMs", 300);
    }
    frame->StartNetPingExe();
    ASSERT_TRUE(WaitForLog("\"event\":\"probeProcessStarted\"")) << Logs().right(3000).toStdString();
    // The selection follows the failing period of the first target; the short period of 300 ms
    // keeps the wait brief.
    ASSERT_TRUE(WaitForLog("\"event\":\"targetSelected\"")) << Logs().right(3000).toStdString();
    const QString logs = Logs();
    EXPECT_FALSE(logs.contains("launchError"));
    EXPECT_FALSE(logs.contains("invalidChildOutput"));
    // The text can be matched as it stands because QJsonObject keeps its keys sorted: "event"
    // before "payload", and averageRttMs first inside it. The failing period reports -1 as its
    // average.
    EXPECT_TRUE(logs.contains(R"("event":"probeEventReceived","payload":{"averageRttMs":-1,)"))
        << logs.toStdString();
    // Compares first occurrences: the record about the failing target comes before the switch to
    // another.
    EXPECT_LT(logs.indexOf("\"target\":\"::1\""), logs.indexOf("\"event\":\"targetSelected\""));
}

TEST_F(RealMonitor, TeacherSignInStartsTheSystemMonitor)
{
    SignIn(QStringLiteral("teacher1"));
    ASSERT_TRUE(WaitForLog("[Info] MainFrame::StartFloatBall")) << Logs().right(3000).toStdString();
    // Its first load report after it has connected (it polls every 10 s).
    ASSERT_TRUE(WaitForLog("LocalSocketServer::doPacket device_log")) << Logs().right(3000).toStdString();
    EXPECT_FALSE(Logs().contains("MainFrame::StartFloatBall 0"));
    MainUIOperation::GetInstance()->LogoutUser();
    // Signing out ends it: the lock it holds in the runtime folder is free again.
    EXPECT_TRUE(testsupport::WaitFor(
        []() {
            // While the monitor runs it holds this lock and tryLock(0) returns false at once, so
            // the wait asks again. When the lock is gained, the local object frees it again on
            // return.
            QLockFile lock(AppPaths::RuntimeDir() + "/QZFloatingBall");
            return lock.tryLock(0);
        },
        kWaitMs));
}
