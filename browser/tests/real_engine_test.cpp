// QZCef over the real engine (Qt WebEngine) under a virtual X server: one
// engine start per process, pages from files and from loopback servers.
#include "BrowserEngine.h"
#include "FakeEngineEnv.h"
#include "LoopbackServer.h"
#include "common/AppPaths.h"
#include "qzcef/QZCefQt.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <csignal>
#include <thread>

using namespace browsertest;

namespace {

struct RealState
{
    QString folder;     // the sub-process and the fake report program
    QStringList opened; // URLs handed to the desktop
    testsupport::TestCertFiles trusted;
    testsupport::TestCertFiles untrusted;
};

RealState& Real()
{
    static RealState s;
    return s;
}

class RealEngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER});
        const QString home = testsupport::TempHome();

        // The test CA is trusted through the HOME's NSS database.
        ASSERT_TRUE(testsupport::MakeTestCertificates(home + "/trusted", "IP:127.0.0.1", &Real().trusted));
        ASSERT_TRUE(
            testsupport::MakeTestCertificates(home + "/untrusted", "IP:127.0.0.1", &Real().untrusted));
        const QString db = "sql:" + home + "/.pki/nssdb";
        QDir().mkpath(home + "/.pki/nssdb");
        ASSERT_EQ(QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}), 0);
        ASSERT_EQ(QProcess::execute("certutil", {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i",
                                                 Real().trusted.caCert}),
                  0);

        // Our sub-process beside a fake report program that records its call.
        Real().folder = home + "/program";
        QDir().mkpath(Real().folder);
        const QString bin = testsupport::BinDir();
        ASSERT_TRUE(QFile::copy(bin + "/QZCefSubProcess", Real().folder + "/QZCefSubProcess"));
        ASSERT_TRUE(QFile::copy(bin + "/crash_fake_program", Real().folder + "/QZReport"));
        for (const QString& f : {QStringLiteral("/QZCefSubProcess"), QStringLiteral("/QZReport")}) {
            QFile::setPermissions(Real().folder + f, QFile::permissions(bin + "/QZCefSubProcess"));
        }
        qzcef::OverrideSubProcessPath(Real().folder + "/QZCefSubProcess");
        cef::SetExternalOpener([](const QUrl& url) {
            Real().opened << url.toString();
            return true;
        });
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new RealEngineEnvironment());

constexpr int kPageMs = 60000; // a cold engine start on a loaded machine is slow

QString WriteFilePage(const QString& name, const QByteArray& html)
{
    const QString path = testsupport::TempHome() + "/pages/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(html);
    return QUrl::fromLocalFile(path).toString();
}

struct Page
{
    std::unique_ptr<QZCefQt> widget = std::make_unique<QZCefQt>();
    QSignalSpy loadEnd{widget.get(), &QZCefQt::OnLoadEnd};
    QSignalSpy loadError{widget.get(), &QZCefQt::OnLoadError};
    QSignalSpy created{widget.get(), &QZCefQt::OnBrowserCreated};
    QSignalSpy closed{widget.get(), &QZCefQt::OnBrowserCloseComplete};
    QSignalSpy crashed{widget.get(), &QZCefQt::emitRenderProcessTerminated};

    explicit Page(const QString& url)
    {
        widget->resize(640, 480);
        widget->show();
        EXPECT_TRUE(widget->CreateBrowser(url, "PAGE"));
    }
    bool close()
    {
        widget->CloseBrowser();
        return WaitFor([&] { return closed.count() == 1; }, kPageMs);
    }
    ~Page()
    {
        if (closed.count() == 0) {
            close();
        }
    }
};

QStringList ConsoleLines()
{
    return BrowserLogLines().filter("QBrowserHandler::OnConsoleMessage level:");
}

} // namespace

TEST(RealEngine, FilePageLoadsLogsItsConsoleAndCloses)
{
    const int base = IQZBrowser::GetBrowserCount();
    const QString url =
        WriteFilePage("hello.html", "<html><head><title>Hello</title></head><body>hi"
                                    "<script>console.error('boom 5%');</script></body></html>");
    {
        Page page(url);
        ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() >= 1; }, kPageMs));
        EXPECT_EQ(page.created.count(), 1);
        EXPECT_EQ(page.loadEnd.at(0).at(0).toString(), url);
        EXPECT_TRUE(page.loadEnd.at(0).at(1).toBool());
        EXPECT_EQ(page.loadEnd.at(0).at(2).toInt(), 200);
        EXPECT_TRUE(
            WaitFor([] { return !ConsoleLines().filter("level:4,message:boom 5%").isEmpty(); }, kPageMs));

        // Two widgets count two browsers.
        Page second(url);
        ASSERT_TRUE(WaitFor([&] { return second.loadEnd.count() >= 1; }, kPageMs));
        EXPECT_EQ(IQZBrowser::GetBrowserCount(), base + 2);
        ASSERT_TRUE(page.close());
        ASSERT_TRUE(second.close());
    }
    EXPECT_TRUE(WaitFor([&] { return IQZBrowser::GetBrowserCount() == base; }, kPageMs));
    EXPECT_EQ(Matching(BrowserLogLines(), {"Browser First Close ignore.", "Browser Second Close accept.",
                                           "BrowserClosed slot", "BrowserClosed sucessed!"})
                  .mid(0, 4),
              QStringList({"Browser First Close ignore.", "Browser Second Close accept.",
                           "BrowserClosed slot", "BrowserClosed sucessed!"}));
    // The engine's own log sits under the per-user product folder.
    EXPECT_TRUE(QFile::exists(cef::EngineLogPath()));
    EXPECT_TRUE(cef::EngineLogPath().startsWith(AppPaths::UserDataDir() + "/logs/QZClient_Cef_"));
}

TEST(RealEngine, HttpsFromATrustedLoopbackServerPlainHttpNeverLeaves)
{
    LoopbackServer plain;
    plain.setPage("/page.html", "<html><body>plain</body></html>");
    LoopbackServer secure(Real().trusted.serverCert, Real().trusted.serverKey);
    const QByteArray html =
        "<html><head><title>Secure</title>"
        "<script src='" +
        plain.url("/a.js").toUtf8() +
        "'></script></head><body>"
        "<img src='" +
        plain.url("/b.png").toUtf8() +
        "'>"
        "<script>window.plugLog = {add: function () {"
        "console.error('plugLog ' + JSON.stringify(Array.prototype.slice.call(arguments)));}};"
        "</script></body></html>";
    secure.setPage("/page.html", html);
    LoopbackServer untrusted(Real().untrusted.serverCert, Real().untrusted.serverKey);
    untrusted.setPage("/page.html", "<html><body>should not show</body></html>");

    Page page(secure.url("/page.html"));
    ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() >= 1; }, kPageMs)) << "trusted https page";
    EXPECT_EQ(page.loadEnd.at(0).at(0).toString(), secure.url("/page.html"));
    EXPECT_TRUE(secure.requests.contains("/page.html"));

    // The error-log script reaches the page as one call with four strings.
    EXPECT_EQ(page.widget->LogError("id \"q\"", "back\\slash", "it's </script>"), 1);
    EXPECT_TRUE(WaitFor([] { return !ConsoleLines().filter("plugLog ").isEmpty(); }, kPageMs));
    const QStringList logged = ConsoleLines().filter("plugLog ");
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.first().contains(R"(plugLog ["C++Error","id \"q\"","back\\slash","it's </script>"])"))
        << logged.first().toStdString();

    // Plain http, navigation or resource: refused before any request.
    int result = 0;
    std::thread([&] { result = page.widget->LoadUrl(plain.url("/page.html")); }).join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(WaitFor([] { return !BrowserLogLines().filter("plain http navigation refused").isEmpty(); },
                        kPageMs));

    // An untrusted certificate stays refused.
    const int errorsBefore = page.loadError.count();
    page.widget->LoadUrl(untrusted.url("/page.html"));
    EXPECT_TRUE(WaitFor([&] { return page.loadError.count() > errorsBefore; }, kPageMs));
    EXPECT_FALSE(untrusted.requests.contains("/page.html"));
    EXPECT_FALSE(BrowserLogLines().filter("OnCertificateError cert_error:").isEmpty())
        << BrowserLogLines().filter("untrusted", Qt::CaseInsensitive).join('\n').toStdString();

    // A worker's load of an https page arrives.
    const int endsBefore = page.loadEnd.count();
    std::thread([&] { page.widget->LoadUrl(secure.url("/page.html")); }).join();
    EXPECT_TRUE(WaitFor([&] { return page.loadEnd.count() > endsBefore; }, kPageMs));

    EXPECT_EQ(plain.connections, 0) << plain.requests.join(',').toStdString();
}

TEST(RealEngine, OnlyAllowedSchemesReachTheDesktop)
{
    Page page(WriteFilePage("schemes.html", "<html><body>schemes</body></html>"));
    ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() >= 1; }, kPageMs));
    Real().opened.clear();
    page.widget->LoadUrl("mailto:someone@example.test");
    page.widget->LoadUrl("zoommtg://join?id=1");
    page.widget->LoadUrl("tavlo://open");
    EXPECT_TRUE(WaitFor([] { return Real().opened.size() >= 2; }, kPageMs))
        << BrowserLogLines().filter("mailto").join('\n').toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Real().opened.contains("mailto:someone@example.test"));
    EXPECT_TRUE(Real().opened.contains("tavlo://open"));
    EXPECT_FALSE(Real().opened.join(',').contains("zoommtg"));
}

TEST(RealEngine, RenderProcessCrashIsCapturedAndReloadedOnce)
{
    Page page(WriteFilePage("crash.html", "<html><body>crash me</body></html>"));
    ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() >= 1; }, kPageMs));
    // The newest render process is this page's (one render process at a time).
    qint64 pid = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            QProcess ps;
            ps.start("pgrep", {"-f", "-n", "QZCefSubProcess.*--type=renderer"});
            ps.waitForFinished(3000);
            pid = ps.readAllStandardOutput().trimmed().toLongLong();
            return pid > 0;
        },
        kPageMs));
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSEGV), 0);
    ASSERT_TRUE(WaitFor([&] { return page.crashed.count() == 1; }, kPageMs));
    EXPECT_EQ(page.crashed.at(0).at(0).toInt(), 0) << "first crash";
    EXPECT_EQ(page.crashed.at(0).at(1).toInt(), int(TS_ABNORMAL_TERMINATION)) << "our capture exits 1";

    const QStringList dumps =
        QDir(AppPaths::LogsDir())
            .entryList({QStringLiteral("QZCefSubProcess_%1_*.dmp").arg(pid)}, QDir::Files);
    EXPECT_EQ(dumps.size(), 1) << AppPaths::LogsDir().toStdString();
    EXPECT_TRUE(WaitFor([] { return QFile::exists(Real().folder + "/QZReport.args"); }, kPageMs));
    QFile args(Real().folder + "/QZReport.args");
    args.open(QIODevice::ReadOnly);
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts).mid(1),
              QStringList{"/mode=crash"});

    // The reload brings a new render process; killing it only tells.
    EXPECT_TRUE(WaitFor([] { return !BrowserLogLines().filter("[601]").isEmpty(); }, kPageMs))
        << "reloaded once";
    qint64 second = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            QProcess ps;
            ps.start("pgrep", {"-f", "-n", "QZCefSubProcess.*--type=renderer"});
            ps.waitForFinished(3000);
            second = ps.readAllStandardOutput().trimmed().toLongLong();
            return second > 0 && second != pid;
        },
        kPageMs));
    ASSERT_EQ(::kill(static_cast<pid_t>(second), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return page.crashed.count() == 2; }, kPageMs));
    EXPECT_EQ(page.crashed.at(1).at(0).toInt(), 1);
    EXPECT_EQ(page.crashed.at(1).at(1).toInt(), int(TS_PROCESS_WAS_KILLED));
}

TEST(RealEngine, OffScreenPageGivesWholeFrames)
{
    struct Frame
    {
        int width = 0;
        int height = 0;
        int size = 0;
    };
    std::vector<Frame> frames;
    QDelegateWnd delegate;
    std::shared_ptr<IQZBrowser> browser = IQZBrowser::create();
    delegate.setBrowserCreatedCallback([&](CefRefPtr<CefBrowser> b) { browser->AttachBrowser(b); });
    browser->SetDelegateCallback([&](const void*, int w, int h, int size) {
        frames.push_back({w, h, size});
    });
    auto param = std::make_shared<SBrowserParam>();
    param->offScreen = true;
    param->url = WriteFilePage("offscreen.html", "<html><body style='background:#08f'>off</body></html>")
                     .toStdString();
    param->tag = "RUDIDADO";
    param->delegate = &delegate;
    param->width = 800;
    param->height = 600;
    ASSERT_TRUE(browser->createCefBrowser(param));
    ASSERT_TRUE(WaitFor([&] { return frames.size() >= 3; }, kPageMs));
    EXPECT_EQ(frames[0].width, 800);
    EXPECT_EQ(frames[0].height, 600);
    EXPECT_EQ(frames[0].size, 1920000);
    bool closed = false;
    delegate.setBrowserClosedCalllback([&](CefRefPtr<CefBrowser>) { closed = true; });
    browser->CloseAllBrowsers(true);
    EXPECT_TRUE(WaitFor([&] { return closed; }, kPageMs));
}
