// The GPU page on the real browser engine under a virtual X server, against
// the stand-in's graphics test page over TLS (its test authority trusted
// through the HOME's NSS database): the forced modes give the question, the
// failure view and the time-out; the page's own WebGL run decides one way
// or the other by itself.
#include "app/BrowserHost.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/GpuPage.h"
#include "harness/TwoClients.h"
#include "log/LogManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The general limit for waits on the engine. It is also the page's own time-out in the cases where
// that time-out must not be what ends the check.
constexpr int kPageMs = 60000;

// Members are destroyed in reverse order, so the backend goes before the temporary folder it was
// started on.
struct Stand
{
    QTemporaryDir data;
    testsupport::BackendProcess backend;
    // Filled by StartBackendOverTls and then given to certutil as its input file, so the backend
    // has to start before the certificate is imported.
    QString ca;
};

Stand& TheStand()
{
    // Built on first use and kept until the program exits, so the environment and PageAddress see
    // the same backend and port.
    static Stand stand;
    return stand;
}

// Order matters in SetUp: the backend yields the certificate, the certificate goes into the NSS
// database, and only then does the engine start, so the trust is in place before the first page
// loads.
class EngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER});
        Stand& stand = TheStand();
        ASSERT_TRUE(roomharness::StartBackendOverTls(stand.backend, stand.data.path(), &stand.ca))
            << stand.backend.Error().toStdString();
        const QString home = testsupport::TempHome();
        const QString db = "sql:" + home + "/.pki/nssdb";
        QDir().mkpath(home + "/.pki/nssdb");
        // The database must exist before a certificate can be added; the empty password keeps
        // certutil from prompting.
        ASSERT_EQ(QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}), 0);
        // The trust flags "C,," make the certificate a trusted authority for TLS servers only, not
        // for mail or code signing.
        ASSERT_EQ(QProcess::execute("certutil",
                                    {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i", stand.ca}),
                  0);
        BrowserHost::InitBrowser("En", false);
        BrowserHost::StartNow();
    }
    void TearDown() override
    {
        // Browsers close asynchronously after their page is gone, so the engine is shut down once
        // the count reaches zero or the limit has passed.
        testsupport::WaitFor([] { return BrowserHost::GetBrowserCount() == 0; }, kPageMs);
        BrowserHost::UnInitBrowser();
    }
};

// The initialiser registers the environment before main runs. GoogleTest takes ownership of the
// object, so nothing here deletes it.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment());

QString PageAddress(const QString& mode)
{
    QString address =
        QStringLiteral("https://127.0.0.1:%1/content-resource/recruit/device-check/gpu-test/1.0.0/"
                       "index.html")
            .arg(TheStand().backend.HttpPort());
    // Mode "fail" ends the address in "?mode=fail"; an empty mode adds no query, which leaves the
    // decision to the page's own drawing.
    if (!mode.isEmpty()) {
        address += QStringLiteral("?mode=") + mode;
    }
    return address;
}

} // namespace

TEST(GpuPageRealBrowser, ForcedModesAndTheRealDrawing)
{
    ASSERT_TRUE(BrowserHost::IsRunning())
        << BrowserHost::UnavailableReason(QGuiApplication::platformName(), BrowserHost::SubProcessPath())
               .toStdString();
    struct Case
    {
        QString mode;
        int timeoutMs;
    };
    // Only "silent" is meant to run into the page's time-out, so it gets a short one of 8000 ms.
    for (const Case& c :
         {Case{"ok", kPageMs}, Case{"fail", kPageMs}, Case{"silent", 8000}, Case{"", kPageMs}}) {
        SCOPED_TRACE(c.mode.toStdString());
        MergeDeviceSettingGpuPage::SetTestPageAddress(PageAddress(c.mode));
        MergeDeviceSettingGpuPage page;
        page.resize(860, 420);
        page.show();
        page.waitingView()->setTimings(150, c.timeoutMs);
        // Both spies are attached before the check starts, so a signal sent early is still
        // counted.
        QSignalSpy failed(page.waitingView(), &MergeDeviceSettingGpuWaitingWidget::loadFailed);
        QSignalSpy uploads(page.waitingView(), &MergeDeviceSettingGpuWaitingWidget::loadUploadInfo);
        page.startGpuCheck();
        // The wait outlasts the page's own time-out: for "silent" it is 8000 + 60000 = 68000 ms,
        // so the page reaches Failed first.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                return page.state() == MergeDeviceSettingGpuPage::Confirming ||
                       page.state() == MergeDeviceSettingGpuPage::Failed;
            },
            c.timeoutMs + kPageMs));
        // The page may decide before its load has ended; then it shows.
        EXPECT_TRUE(
            testsupport::WaitFor([&] { return page.waitingView()->previewStack()->count() == 3; }, kPageMs))
            << "the page loaded and shows";
        if (c.mode == "ok") {
            EXPECT_EQ(page.state(), MergeDeviceSettingGpuPage::Confirming);
            EXPECT_EQ(page.waitingView()->progress(), 100);
            EXPECT_EQ(page.waitingView()->previewStack()->currentIndex(), 2);
            EXPECT_EQ(uploads.size(), 1);
        } else if (c.mode == "fail") {
            EXPECT_EQ(page.state(), MergeDeviceSettingGpuPage::Failed);
            // A fatal check, because at(0) below needs a recorded signal.
            ASSERT_EQ(failed.size(), 1);
            const QJsonObject message =
                QJsonDocument::fromJson(failed.at(0).at(0).toString().toUtf8()).object();
            EXPECT_EQ(message.value("fail_event").toInt(), 4);
            EXPECT_EQ(message.value("fail_content").toString(), "forced \"fail\" mode");
        } else if (c.mode == "silent") {
            EXPECT_EQ(page.state(), MergeDeviceSettingGpuPage::Failed);
            ASSERT_EQ(failed.size(), 1);
            EXPECT_TRUE(failed.at(0).at(0).toString().contains("load timeout"));
        } else {
            // This machine's own answer: drawn and read back, or no WebGL.
            ASSERT_EQ(uploads.size() + failed.size() >= 1, true);
            std::fprintf(stderr, "GPU page without a mode: %s (%s)\n",
                         page.state() == MergeDeviceSettingGpuPage::Confirming ? "drawn" : "failed",
                         uploads.isEmpty() ? "no renderer" : qPrintable(uploads.at(0).at(0).toString()));
            // Either outcome passes here, but a failure must come from the page's answer and not
            // from the time-out.
            EXPECT_FALSE(!failed.isEmpty() && failed.at(0).at(0).toString().contains("load timeout"));
        }
        page.stopDetection();
    }
}
