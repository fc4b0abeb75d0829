// QZCef over the real engine (Qt WebEngine) under a virtual X server: one
// engine start per process, pages from files and from loopback servers.
#include "BrowserEngine.h"
#include "EncodedCallCases.h"
#include "FakeEngineEnv.h"
#include "LoopbackServer.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "qzcef/QZCefEntryPoints.h"
#include "qzcef/QZCefQt.h"
#include "testsupport/Programs.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QWebEngineView>
#include <csignal>
#include <iterator>
#include <thread>
#include <unistd.h>

using namespace browsertest;

namespace {

// Milliseconds between flushes of the page bridge, handed over in SetUp before the engine starts.
constexpr int kBridgePeriodMs = 100;

// Filled by the environment and read by the tests. The list of opened addresses grows for the
// whole process, so a test that checks it clears it first.
struct RealState
{
    QString folder;     // the sub-process and the fake report program
    QStringList opened; // URLs handed to the desktop
    testsupport::TestCertFiles trusted;
    testsupport::TestCertFiles untrusted;
};

// A function-local static is built on first use, so it does not depend on the order in which the
// globals of this program are initialised.
RealState& Real()
{
    static RealState s;
    return s;
}

// Prepares everything the engine reads when it starts: certificates, the sub-process, the opener
// for external links, the flush period and the test-mode file. The start comes last because it
// happens once per process, and all tests then share that engine.
class RealEngineEnvironment : public ::testing::Environment
{
public:
    // A failed ASSERT returns from here at once, so the engine is not started on a half-prepared
    // home.
    void SetUp() override
    {
        // Qt WebEngine reads this from the environment when it starts, so it has to be set before
        // InitBrowser. It switches off Chromium's sandbox.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        LogManager::InitInstance(
            {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
        const QString home = testsupport::TempHome();

        // The test CA is trusted through the HOME's NSS database.
        ASSERT_TRUE(testsupport::MakeTestCertificates(home + "/trusted", "IP:127.0.0.1", &Real().trusted));
        // Issued for the same loopback address but by another CA that is not added to the
        // database. When the page from this server is refused, the cause is the missing trust and
        // not a wrong host name.
        ASSERT_TRUE(
            testsupport::MakeTestCertificates(home + "/untrusted", "IP:127.0.0.1", &Real().untrusted));
        const QString db = "sql:" + home + "/.pki/nssdb";
        QDir().mkpath(home + "/.pki/nssdb");
        // The database has to exist before a certificate can be added, so -N runs before -A. In
        // the trust argument of the next call, the C in the first field trusts the CA for issuing
        // TLS server certificates.
        ASSERT_EQ(QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}), 0);
        ASSERT_EQ(QProcess::execute("certutil", {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i",
                                                 Real().trusted.caCert}),
                  0);

        // Our sub-process beside a fake report program that records its call.
        Real().folder = home + "/program";
        QDir().mkpath(Real().folder);
        const QString bin = testsupport::BinDir();
        // The copy finds the build's libraries as an installed one does: in ../lib.
        QFile::link(QDir(bin + "/../lib").canonicalPath(), home + "/lib");
        ASSERT_TRUE(testsupport::CopyProgram(bin + "/QZCefSubProcess", Real().folder + "/QZCefSubProcess"));
        ASSERT_TRUE(testsupport::CopyProgram(bin + "/crash_fake_program", Real().folder + "/QZReport"));
        // Both copies get the permissions of the built sub-process, so both can be executed
        // whatever mode the copying left them with.
        for (const QString& f : {QStringLiteral("/QZCefSubProcess"), QStringLiteral("/QZReport")}) {
            QFile::setPermissions(Real().folder + f, QFile::permissions(bin + "/QZCefSubProcess"));
        }
        qzcef::OverrideSubProcessPath(Real().folder + "/QZCefSubProcess");
        // Records the address and reports success, so no desktop program is started and the tests
        // can see exactly what would have been handed over.
        cef::SetExternalOpener([](const QUrl& url) {
            Real().opened << url.toString();
            return true;
        });
        // A short flush beat keeps the bridge tests quick.
        qzcef::OverrideBridgeFlushPeriod(kBridgePeriodMs);
        // A test machine: board, chat, web-site and courseware pages get the
        // test-mode banner (the other pages here are none of those).
        QDir().mkpath(QFileInfo(AppPaths::TestModeIniPath()).absolutePath());
        QFile testMode(AppPaths::TestModeIniPath());
        // The file merely has to exist: opening it for writing creates it, and nothing is written
        // into it.
        ASSERT_TRUE(testMode.open(QIODevice::WriteOnly));
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new RealEngineEnvironment());

constexpr int kPageMs = 60000; // a cold engine start on a loaded machine is slow

// Writes the page under the temporary home and returns its file: address. The name may contain
// folders, which are created. A name used again replaces the earlier page, so tests whose pages
// must coexist need different names.
QString WriteFilePage(const QString& name, const QByteArray& html)
{
    const QString path = testsupport::TempHome() + "/pages/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(html);
    return QUrl::fromLocalFile(path).toString();
}

// A shown widget with one browser and a spy for each signal the tests wait on. The widget is
// declared first because the spies take its address while they are initialised, and because
// members go in reverse order it also outlives them.
struct Page
{
    std::unique_ptr<QZCefQt> widget = std::make_unique<QZCefQt>();
    QSignalSpy loadEnd{widget.get(), &QZCefQt::OnLoadEnd};
    QSignalSpy loadError{widget.get(), &QZCefQt::OnLoadError};
    QSignalSpy created{widget.get(), &QZCefQt::OnBrowserCreated};
    QSignalSpy closed{widget.get(), &QZCefQt::OnBrowserCloseComplete};
    QSignalSpy crashed{widget.get(), &QZCefQt::emitRenderProcessTerminated};

    // The spies are connected before CreateBrowser is called, so no early signal is missed. The
    // tag selects how the browser behaves towards its host: "WBBORAD" turns HTTP error answers
    // into load errors, and "RUDIDADO" gets the liveness probe.
    explicit Page(const QString& url, const QString& tag = "PAGE")
    {
        widget->resize(640, 480);
        widget->show();
        EXPECT_TRUE(widget->CreateBrowser(url, tag));
    }
    bool close()
    {
        // Closing is finished when the signal arrives, not when this call returns, so the wait has
        // to run the event loop. The exact count of 1 also rejects a doubled signal.
        widget->CloseBrowser();
        return WaitFor([&] { return closed.count() == 1; }, kPageMs);
    }
    ~Page()
    {
        // Closes what a test left open, also after a failed ASSERT. It runs in the destructor
        // body, while the closed spy and the widget still exist; a page the test closed itself is
        // not closed again.
        if (closed.count() == 0) {
            close();
        }
    }
};

QStringList ConsoleLines()
{
    // Returns the console lines of the whole process so far, those of earlier pages included. A
    // caller therefore filters for a text that just its own page prints.
    return BrowserLogLines().filter("QBrowserHandler::OnConsoleMessage level:");
}

} // namespace

TEST(RealEngine, FilePageLoadsLogsItsConsoleAndCloses)
{
    // The count belongs to the process, so the test measures from what it finds: two more with
    // both pages open, and back to this value after they are gone.
    const int base = IQZBrowser::GetBrowserCount();
    const QString url =
        WriteFilePage("hello.html", "<html><head><title>Hello</title></head><body>hi"
                                    "<script>console.error('boom 5%');</script></body></html>");
    {
        Page page(url);
        ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() >= 1; }, kPageMs));
        EXPECT_EQ(page.created.count(), 1);
        // The signal carries the address, a flag and the status, in that order. A page from a file
        // reports 200 like one from a server.
        EXPECT_EQ(page.loadEnd.at(0).at(0).toString(), url);
        EXPECT_TRUE(page.loadEnd.at(0).at(1).toBool());
        EXPECT_EQ(page.loadEnd.at(0).at(2).toInt(), 200);
        // The console line reaches the log by its own path and may come after the load end, so it
        // is waited for. Level 4 is the engine's error severity. The percent sign would come out
        // changed if the text were used as a format string.
        EXPECT_TRUE(
            WaitFor([] { return !ConsoleLines().filter("level:4,message:boom 5%").isEmpty(); }, kPageMs));

        // Two widgets count two browsers.
        Page second(url);
        ASSERT_TRUE(WaitFor([&] { return second.loadEnd.count() >= 1; }, kPageMs));
        EXPECT_EQ(IQZBrowser::GetBrowserCount(), base + 2);
        ASSERT_TRUE(page.close());
        ASSERT_TRUE(second.close());
    }
    // Checked after the block, when both widgets are destroyed as well. The count may follow a
    // little later, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return IQZBrowser::GetBrowserCount() == base; }, kPageMs));
    // A close takes two rounds: the first request is ignored, the second accepted, then the closed
    // slot runs. The second page writes the same four lines again, so just the first four matches
    // are compared.
    EXPECT_EQ(Matching(BrowserLogLines(), {"Browser First Close ignore.", "Browser Second Close accept.",
                                           "BrowserClosed slot", "BrowserClosed sucessed!"})
                  .mid(0, 4),
              QStringList({"Browser First Close ignore.", "Browser Second Close accept.",
                           "BrowserClosed slot", "BrowserClosed sucessed!"}));
    // The engine's own log sits under the per-user product folder.
    EXPECT_TRUE(QFile::exists(cef::EngineLogPath()));
    EXPECT_TRUE(cef::EngineLogPath().startsWith(AppPaths::UserDataDir() + "/logs/QZClient_Cef_"));
}

// A page's context menu shows without a nested loop: the right click comes
// back with the menu up (a class end meanwhile cannot tear the page down
// under it), a choice acts on the open page, and a page closed while its
// menu is up leaves the choice nothing to act on.
TEST(RealEngine, ContextMenuComesBackWithTheMenuUp)
{
    // Makes the DevTools entry appear in the menu. The setting is put back at the end because
    // later tests share the same ini.
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/ShowWebDevTools"), QStringLiteral("73"));
    const QString url = WriteFilePage("menu.html", "<html><body>menu</body></html>");
    // Counts visible web views that are windows of their own. The page's view is a child of its
    // widget and is not counted, so a rise by one means that a DevTools window opened.
    const auto devTools = [] {
        int shown = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            shown += top->inherits("QWebEngineView") && top->isVisible() ? 1 : 0;
        }
        return shown;
    };
    // The first pass chooses from the menu of an open page, the second closes the page while its
    // menu is up and then makes the choice.
    for (const bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst);
        Page page(url);
        ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() >= 1; }, kPageMs));
        QWidget* view = nullptr;
        for (QWidget* child : page.widget->findChildren<QWidget*>()) {
            view = view == nullptr && child->inherits("QWebEngineView") ? child : view;
        }
        ASSERT_NE(view, nullptr);
        const int before = devTools();
        // A menu that held its caller would come back only once this closed it
        // (every few seconds, so such a menu fails the test instead of hanging it).
        QTimer ender;
        QObject::connect(&ender, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            }
        });
        ender.start(3000);
        // The engine asks for the menu after a right click on the page it drew.
        QWidget* surface = view->focusProxy() != nullptr ? view->focusProxy() : view;
        const QPoint at(20, 20);
        // A QPointer turns null when the menu is deleted. Closing the page may take its menu
        // along, and the check before the trigger depends on that.
        QPointer<QMenu> menu;
        // One click may come before the page can answer it, so press and release are sent again
        // after each second without a popup, for up to 15 seconds in all.
        const bool shown = WaitFor(
            [&] {
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    // The last button argument is the state after the event: on a press the right
                    // button is down, on a release no button is.
                    QMouseEvent click(type, at, surface->mapToGlobal(at), Qt::RightButton,
                                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                                      Qt::NoModifier);
                    QApplication::sendEvent(surface, &click);
                }
                return WaitFor(
                    [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 1000);
            },
            15000);
        ASSERT_TRUE(shown) << "no menu came up";
        // From here the menu must stay up until the test uses it, so the timer that closes popups
        // is stopped first.
        ender.stop();
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions().at(0)->text(), "&Show DevTools");
        if (closeFirst) {
            ASSERT_TRUE(page.close());
        }
        // After the page was closed, the menu may be gone or still there. If it is there, the
        // choice is made all the same and must open nothing.
        if (menu) {
            menu->actions().at(0)->trigger();
            menu->close();
        }
        if (closeFirst) {
            // Gives a window that was queued for opening its chance to appear, so the unchanged
            // count below means something.
            QCoreApplication::processEvents();
            EXPECT_EQ(devTools(), before);
        } else {
            EXPECT_TRUE(WaitFor([&] { return devTools() == before + 1; }, kPageMs));
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->inherits("QWebEngineView") && top->isVisible()) {
                    // The DevTools window is a window of its own, so it is closed here rather than
                    // left to the page's close.
                    top->close();
                }
            }
        }
    }
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/ShowWebDevTools"), QStringLiteral("0"));
}

// A window its host hides for a while, marked so, gives its page back: once
// the window is hidden the page is discarded and its view holds no surface;
// shown again, the window loads the same address and paints it. A hidden
// window without the mark keeps its page as it was.
TEST(RealEngine, PagesOfAHiddenWindowRestWhenItsHostSaysSoAndComeBackOnShow)
{
    const QString url =
        WriteFilePage("rest.html", "<html><body style='margin:0;background:#00ff00'>rest</body></html>");
    // Both pages load the same address and are hidden together. The property set on the first is
    // the one difference between them.
    Page resting(url);
    Page kept(url);
    ASSERT_TRUE(WaitFor([&] { return resting.loadEnd.count() >= 1 && kept.loadEnd.count() >= 1; }, kPageMs));
    auto* restingView = resting.widget->findChild<QWebEngineView*>();
    auto* keptView = kept.widget->findChild<QWebEngineView*>();
    ASSERT_NE(restingView, nullptr);
    ASSERT_NE(keptView, nullptr);
    // The number of QQuickWidget children stands for the drawing surface the view holds: at least
    // one while it draws, none once the page is discarded.
    const auto surfaces = [](QWebEngineView* view) { return view->findChildren<QQuickWidget*>().size(); };
    // Compares the middle of the grabbed widget with Qt::green, which is the #00ff00 of the page
    // background. The text sits in the top left corner, so the middle, 320 by 240 in a 640 by 480
    // widget, is plain background.
    const auto green = [&] {
        const QImage picture = resting.widget->grab().toImage();
        return !picture.isNull() &&
               picture.pixelColor(picture.width() / 2, picture.height() / 2) == Qt::green;
    };
    ASSERT_TRUE(WaitFor(green, kPageMs));
    ASSERT_GE(surfaces(restingView), 1);

    // The mark is set before the widget is hidden, so it is already in place when the hide is
    // handled.
    resting.widget->setProperty(kQZCefPagesRestWhileHidden, true);
    resting.widget->hide();
    kept.widget->hide();
    ASSERT_TRUE(WaitFor(
        [&] { return restingView->page()->lifecycleState() == QWebEnginePage::LifecycleState::Discarded; },
        kPageMs));
    EXPECT_TRUE(WaitFor([&] { return surfaces(restingView) == 0; }, kPageMs));
    // Checked after the marked page was discarded, so the unmarked one has been hidden for as long
    // and still kept its page and surface.
    EXPECT_EQ(keptView->page()->lifecycleState(), QWebEnginePage::LifecycleState::Active);
    EXPECT_GE(surfaces(keptView), 1);

    // Coming back is a new load, so the test waits for one more load end than before the show, and
    // then for the green to be painted again.
    const int loads = resting.loadEnd.count();
    resting.widget->show();
    ASSERT_TRUE(WaitFor([&] { return resting.loadEnd.count() > loads; }, kPageMs));
    EXPECT_EQ(restingView->page()->lifecycleState(), QWebEnginePage::LifecycleState::Active);
    EXPECT_EQ(resting.loadEnd.last().at(0).toString(), url);
    EXPECT_TRUE(WaitFor(green, kPageMs));
    EXPECT_EQ(resting.loadError.count(), 0);

    // A browser closed while its page rests (the program ends in a class)
    // closes as any other.
    Page closing(url);
    ASSERT_TRUE(WaitFor([&] { return closing.loadEnd.count() >= 1; }, kPageMs));
    auto* closingView = closing.widget->findChild<QWebEngineView*>();
    ASSERT_NE(closingView, nullptr);
    closing.widget->setProperty(kQZCefPagesRestWhileHidden, true);
    closing.widget->hide();
    ASSERT_TRUE(WaitFor(
        [&] { return closingView->page()->lifecycleState() == QWebEnginePage::LifecycleState::Discarded; },
        kPageMs));
    EXPECT_TRUE(closing.close());
}

TEST(RealEngine, HttpsFromATrustedLoopbackServerPlainHttpNeverLeaves)
{
    // This server must not be contacted by anything in the test: the secure page's script and
    // picture point to it, and so does a later navigation. Its connection count is checked at the
    // very end, after all of them had their chance.
    LoopbackServer plain;
    plain.setPage("/page.html", "<html><body>plain</body></html>");
    LoopbackServer secure(Real().trusted.serverCert, Real().trusted.serverKey);
    // The page supplies its own plugLog.add, which prints its arguments as one JSON array. That
    // makes the number, order and escaping of the arguments visible in the console log.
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
    // Called from another thread, and the result is 1 although the navigation is refused
    // afterwards: it says that the request was taken, not that the page loaded. The refusal shows
    // in the log, which is what the wait looks for.
    std::thread([&] { result = page.widget->LoadUrl(plain.url("/page.html")); }).join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(WaitFor([] { return !BrowserLogLines().filter("plain http navigation refused").isEmpty(); },
                        kPageMs));

    // An untrusted certificate stays refused.
    const int errorsBefore = page.loadError.count();
    // The load must end as an error, and the server must not have seen the page's request: the
    // connection breaks off at the certificate, before any HTTP is sent.
    page.widget->LoadUrl(untrusted.url("/page.html"));
    EXPECT_TRUE(WaitFor([&] { return page.loadError.count() > errorsBefore; }, kPageMs));
    EXPECT_FALSE(untrusted.requests.contains("/page.html"));
    EXPECT_FALSE(BrowserLogLines().filter("OnCertificateError cert_error:").isEmpty())
        << BrowserLogLines().filter("untrusted", Qt::CaseInsensitive).join('\n').toStdString();

    // A worker's load of an https page arrives.
    const int endsBefore = page.loadEnd.count();
    // The counterpart of the refused worker call above: with an https address the same road leads
    // to a loaded page, so the refusal comes from the scheme and not from the thread.
    std::thread([&] { page.widget->LoadUrl(secure.url("/page.html")); }).join();
    EXPECT_TRUE(WaitFor([&] { return page.loadEnd.count() > endsBefore; }, kPageMs));

    // Counts connections and not just requests, so even one opened and dropped without a request
    // would fail. The requests are printed to show who asked.
    EXPECT_EQ(plain.connections, 0) << plain.requests.join(',').toStdString();
}

// A server's error answer ends the load with its real status, as the
// pages' and boards' roads expect: a page gets its load end with the
// status, the board (which takes any status above 399 for a failure) its
// load error with it; an unreachable address stays a failed load.
TEST(RealEngine, HttpErrorAnswersCarryTheirStatus)
{
    LoopbackServer secure(Real().trusted.serverCert, Real().trusted.serverKey);
    secure.setPage("/ok.html", "<html><head><title>Fine</title></head><body>ok</body></html>");
    secure.setAnswer("/gone.html", 404,
                     "<html><head><title>Gone</title></head><body>no such page</body></html>");
    secure.setAnswer("/broken.html", 500,
                     "<html><head><title>Broken</title></head><body>server error</body></html>");
    // Error answers without a body are cases of their own: they must end with the same status as
    // those that bring a page.
    secure.setAnswer("/empty404", 404, QByteArray());
    secure.setAnswer("/empty500", 500, QByteArray());
    QTcpServer closed;
    // Listening and closing again yields a port number with no listener behind it. Connecting
    // there is refused, which gives the -102 in the table.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("https://127.0.0.1:%1/x.html").arg(closed.serverPort());
    closed.close();

    struct Case
    {
        QString url;
        // Tells which of the two signals has to come. The same 404 address is true in the page's
        // table and false in the board's, since the tag decides.
        bool ends;  // a load end, else a load error
        int status; // of the end, or the error's code
    };
    const Case pageCases[] = {
        {secure.url("/ok.html"), true, 200},     {secure.url("/gone.html"), true, 404},
        {secure.url("/broken.html"), true, 500}, {secure.url("/empty404"), true, 404},
        {secure.url("/empty500"), true, 500},    {refused, false, -102},
    };
    const Case boardCases[] = {
        {secure.url("/ok.html"), true, 200},
        {secure.url("/gone.html"), false, 404},
        {secure.url("/empty500"), false, 500},
    };
    struct Run
    {
        const char* tag;
        const Case* cases;
        size_t count;
    };
    for (const Run& run :
         {Run{"PAGE", pageCases, std::size(pageCases)}, Run{"WBBORAD", boardCases, std::size(boardCases)}}) {
        Page page(secure.url("/ok.html"), run.tag);
        // The first page has to finish before the loop starts, or its load end would be taken for
        // the first case's.
        ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() + page.loadError.count() >= 1; }, kPageMs));
        for (size_t i = 0; i < run.count; ++i) {
            const Case& c = run.cases[i];
            SCOPED_TRACE(std::string(run.tag) + " " + c.url.toStdString());
            // Both spies are emptied before each load, so index 0 below belongs to the current
            // case, and the wait ends with whichever signal comes first.
            page.loadEnd.clear();
            page.loadError.clear();
            page.widget->LoadUrl(c.url);
            ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() + page.loadError.count() >= 1; }, kPageMs));
            if (c.ends) {
                // Fatal on purpose: if the wrong signal came, the other list is empty and reading
                // its first entry would be out of range.
                ASSERT_EQ(page.loadError.count(), 0);
                EXPECT_EQ(page.loadEnd.at(0).at(0).toString(), c.url);
                EXPECT_EQ(page.loadEnd.at(0).at(2).toInt(), c.status);
            } else {
                ASSERT_EQ(page.loadEnd.count(), 0);
                EXPECT_EQ(page.loadError.at(0).at(2).toInt(), c.status);
            }
        }
    }
}

TEST(RealEngine, OnlyAllowedSchemesReachTheDesktop)
{
    Page page(WriteFilePage("schemes.html", "<html><body>schemes</body></html>"));
    ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() >= 1; }, kPageMs));
    // The opener's list is shared by the whole process, so it starts empty here and the wait for
    // two entries counts just this test's links.
    Real().opened.clear();
    page.widget->LoadUrl("mailto:someone@example.test");
    page.widget->LoadUrl("zoommtg://join?id=1");
    page.widget->LoadUrl("tavlo://open");
    EXPECT_TRUE(WaitFor([] { return Real().opened.size() >= 2; }, kPageMs))
        << BrowserLogLines().filter("mailto").join('\n').toStdString();
    // Handles what is still pending after the two expected links, so that a wrongly opened third
    // one would show up in the list.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Real().opened.contains("mailto:someone@example.test"));
    EXPECT_TRUE(Real().opened.contains("tavlo://open"));
    EXPECT_FALSE(Real().opened.join(',').contains("zoommtg"));
}

// The newest render process, which is the page's (one render process at a
// time); 0 when none shows in time.
qint64 NewestRenderPid()
{
    qint64 pid = 0;
    WaitFor(
        [&] {
            QProcess ps;
            // Looks for the newest direct child of this process (-n and -P) whose full command
            // line (-f) is that of a render process. No match prints nothing, which converts to 0,
            // and the caller tries again. Each run of pgrep gets up to 3 seconds.
            ps.start("pgrep",
                     {"-n", "-P", QString::number(::getpid()), "-f", "QZCefSubProcess.*--type=renderer"});
            testsupport::Ended(ps, 3000);
            pid = ps.readAllStandardOutput().trimmed().toLongLong();
            return pid > 0;
        },
        kPageMs);
    return pid;
}

TEST(RealEngine, TheRenderProcessKeepsOffTheDisplayAndOpenGl)
{
    Page page(WriteFilePage("plain.html", "<html><body>plain</body></html>"));
    ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() >= 1; }, kPageMs));
    const qint64 pid = NewestRenderPid();
    ASSERT_GT(pid, 0);
    // On Linux this file lists each library mapped into the process, so a library that was loaded
    // shows up by its file name.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // A display connection loads the platform plugin, and with it the
    // OpenGL driver: some 20 MiB a render process for nothing it draws.
    EXPECT_FALSE(mapped.contains("libqxcb.so"));
    EXPECT_FALSE(mapped.contains("_dri.so"));
}

TEST(RealEngine, RenderProcessCrashIsCapturedAndReloadedOnce)
{
    Page page(WriteFilePage("crash.html", "<html><body>crash me</body></html>"));
    ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() >= 1; }, kPageMs));
    const qint64 pid = NewestRenderPid();
    ASSERT_GT(pid, 0);
    // The log already holds notices of earlier pages. Searching from this point on finds the one
    // this crash causes.
    const int beforeCrash = BrowserLogLines().size();
    // SIGSEGV can be caught, so the sub-process gets to write its dump and start the report
    // program before it ends.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSEGV), 0);
    ASSERT_TRUE(WaitFor([&] { return page.crashed.count() == 1; }, kPageMs));
    // The page's document went with its render process: the bridge says so.
    EXPECT_TRUE(WaitFor(
        [&] { return !BrowserLogLines().mid(beforeCrash).filter("[QZ_IPC_R2B_NOTIFY][1]").isEmpty(); },
        kPageMs));
    // The first argument counts the crashes before this one: 0 here, 1 for the second.
    EXPECT_EQ(page.crashed.at(0).at(0).toInt(), 0) << "first crash";
    EXPECT_EQ(page.crashed.at(0).at(1).toInt(), int(TS_ABNORMAL_TERMINATION)) << "our capture exits 1";

    const QStringList dumps =
        QDir(AppPaths::LogsDir())
            .entryList({QStringLiteral("QZCefSubProcess_%1_*.dmp").arg(pid)}, QDir::Files);
    // The dump's name contains the process id, so a dump of another process cannot be counted
    // here.
    EXPECT_EQ(dumps.size(), 1) << AppPaths::LogsDir().toStdString();
    EXPECT_TRUE(WaitFor([] { return QFile::exists(Real().folder + "/QZReport.args"); }, kPageMs));
    QFile args(Real().folder + "/QZReport.args");
    args.open(QIODevice::ReadOnly);
    // The first line of the file is skipped; what remains must be exactly the one argument
    // /mode=crash.
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts).mid(1),
              QStringList{"/mode=crash"});

    // The reload brings a new render process and the page loads again;
    // killing it only tells.
    EXPECT_TRUE(WaitFor([] { return !BrowserLogLines().filter("[601]").isEmpty(); }, kPageMs))
        << "reloaded once";
    EXPECT_TRUE(WaitFor([&] { return page.loadEnd.count() >= 2; }, kPageMs)) << "the page came back";
    qint64 second = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Asks again until the id differs from the crashed process, because pgrep can still
            // report the old one for a moment. NewestRenderPid would accept that id, so it is not
            // used here.
            QProcess ps;
            ps.start("pgrep",
                     {"-n", "-P", QString::number(::getpid()), "-f", "QZCefSubProcess.*--type=renderer"});
            testsupport::Ended(ps, 3000);
            second = ps.readAllStandardOutput().trimmed().toLongLong();
            return second > 0 && second != pid;
        },
        kPageMs));
    // SIGKILL cannot be caught, so the process ends without running its crash capture. The status
    // is therefore that of a killed process and not the abnormal end seen the first time.
    ASSERT_EQ(::kill(static_cast<pid_t>(second), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return page.crashed.count() == 2; }, kPageMs));
    EXPECT_EQ(page.crashed.at(1).at(0).toInt(), 1);
    EXPECT_EQ(page.crashed.at(1).at(1).toInt(), int(TS_PROCESS_WAS_KILLED));
}

// The boards read the engine log for the line that says pages get no
// WebGL, once, when their page's load ends: it is there exactly when a page
// finds no WebGL context, by the load end of the process's first page.
TEST(RealEngine, TheEngineLogSaysWhenPagesGetNoWebGL)
{
    // Reads the engine's log from disk each time it is called, so it gives the state at that
    // moment. A log that cannot be opened counts as not marked.
    const auto marked = [] {
        QFile log(cef::EngineLogPath());
        return log.open(QIODevice::ReadOnly) &&
               log.readAll().contains("ContextResult::kFatalFailure: WebGL1 blocklisted");
    };
    Page page(WriteFilePage("webgl.html", "<html><body><script>var c = document.createElement('canvas');"
                                          "console.error('webgl ' + !!c.getContext('webgl'));</script>"
                                          "</body></html>"));
    // Takes down what the log said at the moment of each load end. Looking later would miss the
    // point, because the line might have been written in between.
    std::vector<bool> markedAtLoadEnd;
    QObject::connect(page.widget.get(), &QZCefQt::OnLoadEnd, page.widget.get(),
                     [&] { markedAtLoadEnd.push_back(marked()); });
    ASSERT_TRUE(WaitFor([&] { return page.loadEnd.count() >= 1; }, kPageMs));
    QStringList said;
    // The page prints whether it got a WebGL context, and that decides which half of the rule
    // applies on this machine. The pattern accepts either answer so that the wait ends in both
    // cases.
    ASSERT_TRUE(WaitFor(
        [&] {
            said = ConsoleLines().filter(QRegularExpression("message:webgl (true|false)"));
            return !said.isEmpty();
        },
        kPageMs));
    const bool webgl = said.first().contains("webgl true");
    ASSERT_EQ(markedAtLoadEnd.size(), 1u);
    // With WebGL the line must be absent, even now. Without it the line must have been there at
    // the load end already; finding it afterwards would not do.
    if (webgl) {
        EXPECT_FALSE(marked()) << "this engine gives pages WebGL";
    } else {
        EXPECT_TRUE(markedAtLoadEnd[0]) << cef::EngineLogPath().toStdString();
    }
    // Closed explicitly, since markedAtLoadEnd is destroyed before page and the connected lambda
    // writes to it. After the close no more load ends arrive.
    ASSERT_TRUE(page.close());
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
    // Declared before the browser, so it is destroyed after it; the browser works with the raw
    // pointer put into the parameters.
    QDelegateWnd delegate;
    std::shared_ptr<IQZBrowser> browser = IQZBrowser::create();
    // The browser object learns of its engine browser through this callback. It has to be set
    // before createCefBrowser, as does the frame callback, or the first call could be missed.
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
    // A whole frame with four bytes for each pixel: 800 x 600 x 4 = 1920000. A partial update
    // would give a smaller size.
    EXPECT_EQ(frames[0].size, 1920000);
    bool closed = false;
    delegate.setBrowserClosedCalllback([&](CefRefPtr<CefBrowser>) { closed = true; });
    // The close is reported through the delegate, so the test stays until the flag is set. Leaving
    // earlier would destroy the callbacks while the browser may still call them.
    browser->CloseAllBrowsers(true);
    EXPECT_TRUE(WaitFor([&] { return closed; }, kPageMs));
}

// ---------------------------------------------------------------- page bridge

namespace {

QStringList RenderLogLines()
{
    // Flushes first, then reads the file afresh. If it cannot be opened the result is empty, which
    // a polling caller takes as "not yet".
    LogManager::Flush();
    QFile f(LogManager::LogFilePath(LogManager::LOG_CEF_RENDERER));
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A page that reports through the bridge: report(tag, value) becomes a
// QzJs_get("report", JSON [tag, value]).
const char kBridgePageHead[] = R"(<html><head><title>bridge</title><script>
function report(tag, value) { QzJs_get('report', JSON.stringify([tag, value])); }
function thrown(f) { try { f(); return 'ok'; } catch (e) { return e.message; } }
</script></head><body><iframe id="inner" srcdoc="<p>inner</p>"></iframe>
)";

// Adds the bridge's two signals to Page. These spies are initialised after the base constructor
// has called CreateBrowser; that is early enough, as a page's calls arrive when the test later
// runs the event loop.
struct BridgePage : Page
{
    // Each entry holds the page address, the call's type and its text, at 0, 1 and 2.
    QSignalSpy calls{widget.get(), &QZCefQt::OnJsCallCPlus};
    // As for plain calls, with the id for the answer at index 3; it is -1 when the page gave no
    // function.
    QSignalSpy callbacks{widget.get(), &QZCefQt::OnJsCallCPlusCallback};
    using Page::Page;

    // The values reported under tag, in order.
    QList<QJsonValue> reports(const QString& tag) const
    {
        QList<QJsonValue> out;
        // Goes through all recorded calls each time and unpacks the two-element array that
        // report() sends. Calls of other types are skipped, so a test can mix its own calls with
        // reports.
        for (const auto& c : calls) {
            if (c.at(1).toString() != QLatin1String("report")) {
                continue;
            }
            const QJsonArray a = QJsonDocument::fromJson(c.at(2).toString().toUtf8()).array();
            if (a.at(0).toString() == tag) {
                out << a.at(1);
            }
        }
        return out;
    }
    bool waitReport(const QString& tag, int count = 1)
    {
        // Waits for at least count reports, those already received included. To wait for a further
        // one, a caller passes the total and not the difference.
        return WaitFor([&] { return reports(tag).size() >= count; }, kPageMs);
    }
    // Runs script in the page once it is ready.
    void run(const QString& script) { widget->CallJs(script); }
};

} // namespace

TEST(RealEngineBridge, WindowFunctionsTheirTextsAndTheirProperties)
{
    struct Case
    {
        const char* call;
        const char* message;
    };
    // Each call is run through eval in the page and yields the message of the error it throws, or
    // "ok". The blanks and wording are compared exactly, so a changed text in the bridge has to be
    // changed here too.
    const Case cases[] = {
        {"QzJs_get('a')", "arg count!=2"},
        {"QzJs_get(1, 'b')", "arg[0] not string"},
        {"QzJs_get('a', {})", "arg[1] not string"},
        {"QzJs_get_encode()", "arg count != 1"},
        {"QzJs_get_encode(5)", "arg[0] not string"},
        {"QzJs_get_encode('[]')", "arg invalid json"},
        {"QzJs_get_callback('a', 1)", "arg[0] | arg[1]  not string"},
        {"QzJs_get_callback('a', 'b', 7)", "arg[0] | arg[1] | arg[2] not string"},
        {"QzJs_get_callback('a')", "arg count invalid"},
        {"comm_type_get_encode_back('x')", "arg count!=2"},
        {"comm_type_get_encode_back('complete', 3)", "arg[1] not string"},
        {"comm_type_get_encode_back('other', '{}')", "Invalid type"},
        {"comm_type_get_encode_back('complete', 'nope')", "arg[1] not json string"},
        {"comm_type_get_encode_back('complete', '{}')", "arg[1] json without index"},
        {"comm_type_get_encode_back('BaseError', '{\"errorInfo\":\"e\"}')", "arg[1] not json without index"},
        {"comm_type_get_encode_back('DataError', '{\"index\":1,\"errorInfo\":\"e\"}')",
         "arg[1] not json without errorPosition"},
        {"QzJs_get('t', 'p')", "ok"},
    };
    // The shared head ends inside an open body, so each test appends its scripts and closes the
    // document itself.
    QByteArray html = kBridgePageHead;
    html += "<script>var cases = [";
    for (const Case& c : cases) {
        // Turns a text into a JavaScript string literal: it is written as a one-element JSON array
        // and the two brackets are cut off, so QzJs_get('a') becomes "QzJs_get('a')" with any
        // inner quotes escaped. The comma after the last element is harmless, as a script array
        // ignores it.
        html += QJsonDocument(QJsonArray{QString::fromUtf8(c.call)})
                    .toJson(QJsonDocument::Compact)
                    .mid(1)
                    .chopped(1) +
                ",";
    }
    html += "];\nvar encoded = [";
    for (const auto& c : bridgecases::kEncodedCalls) {
        html += QJsonDocument(QJsonArray{QString::fromUtf8(c.json)})
                    .toJson(QJsonDocument::Compact)
                    .mid(1)
                    .chopped(1) +
                ",";
    }
    // For each function the page tries to assign, delete and redefine it, swallowing errors, and
    // then wants the same function back, marked neither writable nor configurable. The last report
    // asks the inner frame for the same four names, to show that they exist in the main frame
    // alone.
    html += R"(];
window.addEventListener('load', function () {
  report('texts', cases.map(function (c) { return thrown(function () { eval(c); }); }));
  report('encoded', encoded.map(function (j) { return thrown(function () { QzJs_get_encode(j); }); }));
  var names = ['QzJs_get', 'QzJs_get_encode', 'QzJs_get_callback', 'comm_type_get_encode_back'];
  var kept = names.map(function (n) {
    var before = window[n];
    try { window[n] = function () {}; } catch (e) {}
    try { delete window[n]; } catch (e) {}
    try { Object.defineProperty(window, n, {value: 1}); } catch (e) {}
    var d = Object.getOwnPropertyDescriptor(window, n);
    return window[n] === before && typeof before === 'function' && !d.writable && !d.configurable;
  });
  report('kept', kept);
  var inner = document.getElementById('inner').contentWindow;
  report('inner', names.map(function (n) { return typeof inner[n]; }));
});
</script></body></html>)";
    BridgePage page(WriteFilePage("bridge-texts.html", html));
    // The inner report is the last one the page sends and reports arrive in order, so the others
    // are in once this one is.
    ASSERT_TRUE(page.waitReport("inner")) << RenderLogLines().join('\n').toStdString();

    const QJsonArray texts = page.reports("texts").at(0).toArray();
    // Fatal, because the loop below uses the position in the answer as an index into the table.
    ASSERT_EQ(texts.size(), int(std::size(cases)));
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].toString(), QString::fromUtf8(cases[i].message)) << cases[i].call;
    }
    // The page checks QzJs_get_encode by the native parser's rules.
    const QJsonArray encoded = page.reports("encoded").at(0).toArray();
    ASSERT_EQ(encoded.size(), int(std::size(bridgecases::kEncodedCalls)));
    for (int i = 0; i < encoded.size(); ++i) {
        EXPECT_EQ(encoded[i].toString(), bridgecases::kEncodedCalls[i].accepted ? "ok" : "arg invalid json")
            << bridgecases::kEncodedCalls[i].json;
    }
    EXPECT_EQ(page.reports("kept").at(0).toArray(), (QJsonArray{true, true, true, true}));
    EXPECT_EQ(page.reports("inner").at(0).toArray(),
              (QJsonArray{"undefined", "undefined", "undefined", "undefined"}));
    // The accepted encoded calls arrive as page calls, pairs in order.
    QStringList pairs;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Built anew on each poll; otherwise the same calls would be added again every time.
            // The types report and t are left out, t being the accepted call from the table above.
            pairs.clear();
            for (const auto& c : page.calls) {
                if (c.at(1).toString() != QLatin1String("report") &&
                    c.at(1).toString() != QLatin1String("t")) {
                    pairs << c.at(1).toString() + "=" + c.at(2).toString();
                }
            }
            return pairs.size() >= 4;
        },
        kPageMs));
    EXPECT_EQ(pairs, QStringList({R"(a={"k":1})", "b={}", "n={}", R"(s={"a":[1,2],"z":"x"})"}));
}

TEST(RealEngineBridge, PageCallsBatchesCallbacksAndReload)
{
    LoopbackServer secure(Real().trusted.serverCert, Real().trusted.serverKey);
    QByteArray html = kBridgePageHead;
    // The first call runs while the page is still being parsed, and the rest wait for the load
    // event. Of the three callback calls, the first has no function and the other two share one.
    html += R"(<script>
QzJs_get('early', 'before the channel');
window.addEventListener('load', function () {
  QzJs_get('t1', 'p1'); QzJs_get('t2', 'p2'); QzJs_get('t3', 'p3');
  QzJs_get_encode('[{"type":"e1","value":{"a":1}}]');
  QzJs_get_encode('[{"type":"e2","value":{"b":2}}]');
  QzJs_get_callback('cb', 'plain');
  var answer = function (a) { report('answer', a); return true; };
  QzJs_get_callback('cb', 'first', answer);
  QzJs_get_callback('cb', 'second', answer);
});
</script></body></html>)";
    secure.setPage("/bridge.html", html);
    const QString url = secure.url("/bridge.html");
    BridgePage page(url);
    ASSERT_TRUE(WaitFor([&] { return page.callbacks.size() >= 3; }, kPageMs));
    // The six plain calls are early, t1 to t3, e1 and e2. Each encoded value arrives as a call of
    // its own, although both travelled together.
    ASSERT_TRUE(WaitFor([&] { return page.calls.size() >= 6; }, kPageMs));

    QStringList seen;
    for (const auto& c : page.calls) {
        EXPECT_EQ(c.at(0).toString(), url);
        seen << c.at(1).toString() + "=" + c.at(2).toString();
    }
    EXPECT_EQ(seen, QStringList({"early=before the channel", "t1=p1", "t2=p2", "t3=p3", R"(e1={"a":1})",
                                 R"(e2={"b":2})"}));
    // Numbered 1, 2, 3... from the page's first call: no gap line; both
    // encoded calls left in one message.
    const QStringList browserLog = BrowserLogLines();
    EXPECT_TRUE(browserLog.filter("[F][").filter("][97][").isEmpty());
    // The calls early, t1, t2 and t3 take the numbers 1 to 4, so the single message that carries
    // both encoded calls is number 5.
    EXPECT_EQ(RenderLogLines().filter("CallImpl 5 : index:[5] seq_num:[1]").size(), 1);
    QList<int> ids;
    for (const auto& c : page.callbacks) {
        ids << c.at(3).toInt();
    }
    // A call without a function gets -1. The two with one get 0 and 1, and these are the ids used
    // to answer them below.
    EXPECT_EQ(ids, (QList<int>{-1, 0, 1}));

    // Two answers for one id call its function twice with one-element arrays.
    page.widget->CallJs(0, "hello");
    page.widget->CallJs(0, "again");
    ASSERT_TRUE(page.waitReport("answer", 2));
    EXPECT_EQ(page.reports("answer"), (QList<QJsonValue>{QJsonArray{"hello"}, QJsonArray{"again"}}));

    // A reload: notice 1 then 0, page ids from 0 again, the old answer dropped.
    const int browserMark = BrowserLogLines().size();
    const int renderMark = RenderLogLines().size();
    const int before = page.callbacks.size();
    page.widget->Reload();
    ASSERT_TRUE(WaitFor([&] { return page.callbacks.size() >= before + 3; }, kPageMs));
    const QStringList notices = BrowserLogLines().mid(browserMark).filter("[QZ_IPC_R2B_NOTIFY][");
    ASSERT_GE(notices.size(), 2);
    EXPECT_TRUE(notices[0].endsWith("[QZ_IPC_R2B_NOTIFY][1]")) << notices[0].toStdString();
    EXPECT_TRUE(notices[1].endsWith("[QZ_IPC_R2B_NOTIFY][0]")) << notices[1].toStdString();
    // The host's ids run on across the reload. The page makes its three calls again, and the
    // second of them, the first one with a function, gets 2, while the page's own numbering starts
    // at 0. The log line below shows that pairing.
    EXPECT_EQ(page.callbacks.at(before + 1).at(3).toInt(), 2);
    EXPECT_EQ(RenderLogLines().mid(renderMark).filter("callback kept : id:[2] page id:[0]").size(), 1);
    // Id 1 belonged to a function of the old document, so its answer is dropped with a log line.
    // Id 2 is known to the new one. Of the two just "fresh" arrives, as the third answer in all.
    page.widget->CallJs(1, "late");
    page.widget->CallJs(2, "fresh");
    ASSERT_TRUE(page.waitReport("answer", 3));
    EXPECT_EQ(page.reports("answer").last(), QJsonValue(QJsonArray{"fresh"}));
    EXPECT_EQ(RenderLogLines().mid(renderMark).filter("callback id:[1] not kept, answer dropped").size(), 1);
}

TEST(RealEngineBridge, TypedCallsScriptsAndAcknowledgements)
{
    QByteArray html = kBridgePageHead;
    // The page defines the receiving function itself. It gets an index and a Base64 text, which
    // decodes to a JSON array of typed entries.
    html += R"(<script>
window.comm_type_get_encode = function (index, data) {
  report('delivery', [index, JSON.parse(atob(data))]);
};
window.addEventListener('load', function () { report('loaded', true); });
</script></body></html>)";
    BridgePage page(WriteFilePage("bridge-typed.html", html));
    ASSERT_TRUE(page.waitReport("loaded"));

    // Made one right after the other, so both leave in one delivery under index 1. The value stays
    // a string even when it looks like JSON: {"a":1} arrives as text and not as an object.
    page.widget->CallJs("type1", R"({"a":1})");
    page.widget->CallJs("type2", "plain");
    ASSERT_TRUE(page.waitReport("delivery"));
    const QJsonArray delivery = page.reports("delivery").at(0).toArray();
    EXPECT_EQ(delivery.at(0).toString(), "1");
    EXPECT_EQ(delivery.at(1).toArray(), QJsonDocument::fromJson(R"([{"type":"type1","value":"{\"a\":1}"},
                                                                  {"type":"type2","value":"plain"}])")
                                            .array());

    // Acknowledgements 1, 3 and 4: one lost line.
    const int renderMark = RenderLogLines().size();
    // From 1 to 3 leaves a gap and writes the line with last_seq 1 and current_seq 3; from 3 to 4
    // does not. The report goes last, so its arrival means that all three were given, though the
    // log line may still follow.
    page.run("comm_type_get_encode_back('complete','{\"index\":1}');"
             "comm_type_get_encode_back('complete','{\"index\":3}');"
             "comm_type_get_encode_back('complete','{\"index\":4}');"
             "report('acked', true);");
    ASSERT_TRUE(page.waitReport("acked"));
    ASSERT_TRUE(WaitFor(
        [&] { return !RenderLogLines().mid(renderMark).filter("ERROR: Lost message").isEmpty(); }, kPageMs));
    const QStringList lost = RenderLogLines().mid(renderMark).filter("ERROR: Lost message");
    ASSERT_EQ(lost.size(), 1);
    EXPECT_TRUE(lost[0].contains("last_seq:[1] current_seq:[3]"));

    // Three scripts in one message, the middle one failing.
    EXPECT_EQ(page.widget->CallJS2({"report('s', 1);", "throw new Error('middle');", "report('s', 3);"}), 1);
    ASSERT_TRUE(page.waitReport("s", 2));
    EXPECT_EQ(page.reports("s"), (QList<QJsonValue>{1, 3}));
    EXPECT_TRUE(WaitFor([&] { return !RenderLogLines().mid(renderMark).filter("render->js fail").isEmpty(); },
                        kPageMs));
}

TEST(RealEngineBridge, ScriptsRunWhereThePagePolicyForbidsEval)
{
    QByteArray html = "<html><head><meta http-equiv='Content-Security-Policy' "
                      "content=\"script-src 'self' 'unsafe-inline'\">";
    // Cuts the opening tags from the shared head, as this page writes its own. The policy has to
    // come before the scripts it is to govern, because a meta policy does not reach back.
    html += QByteArray(kBridgePageHead).mid(QByteArray("<html><head>").size());
    html += "<script>report('eval', thrown(function () { eval('1'); }));"
            "window.addEventListener('load', function () { report('loaded', true); });</script>"
            "</body></html>";
    const int mark = BrowserLogLines().size();
    BridgePage page(WriteFilePage("bridge-csp.html", html));
    ASSERT_TRUE(page.waitReport("loaded"));
    // Shows that the policy is in force: the page's own eval fails with an error naming
    // unsafe-eval. Without this, the script that runs below would prove nothing.
    EXPECT_TRUE(page.reports("eval").at(0).toString().contains("unsafe-eval"));
    // The page's ready notice came before its load end.
    const QStringList order =
        Matching(BrowserLogLines().mid(mark), {"[QZ_IPC_R2B_NOTIFY][0]", "httpStatusCode: 200"});
    ASSERT_FALSE(order.isEmpty());
    // The host may send scripts from the load end on, so the bridge must have reported the page
    // ready before that.
    EXPECT_EQ(order.first(), "[QZ_IPC_R2B_NOTIFY][0]");
    page.run("report('ran', 1);");
    ASSERT_TRUE(page.waitReport("ran"));
    EXPECT_EQ(page.reports("ran"), (QList<QJsonValue>{1}));
}

TEST(RealEngineBridge, LivenessProbeAndTheBoardBanner)
{
    QByteArray html = kBridgePageHead;
    html += "<script>window.addEventListener('load', function () { report('loaded', true); });</script>"
            "</body></html>";
    // The lesson tag gets the liveness probe after its load.
    BridgePage page(WriteFilePage("Board.html", html), "RUDIDADO");
    ASSERT_TRUE(page.waitReport("loaded"));
    EXPECT_TRUE(WaitFor([&] { return !BrowserLogLines().filter("IsRenderLive").isEmpty(); }, kPageMs));
    // The page now calls the probe itself, which must come back as a cpp_RenderLive call with an
    // empty text.
    page.run("IsRenderLive();");
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& c : page.calls) {
                if (c.at(1).toString() == QLatin1String("cpp_RenderLive")) {
                    return c.at(2).toString().isEmpty();
                }
            }
            return false;
        },
        kPageMs));

    // The board page shows the banner with its relative picture names.
    page.run("report('banner', [document.body.innerText.indexOf('TESTMODE') >= 0,"
             " !!document.querySelector('img[src=\"warning.png\"]')]);");
    // innerText holds rendered text, so a banner that is present but hidden would not count. The
    // selector matches the picture's name as written in the attribute, before it is resolved to a
    // full address.
    ASSERT_TRUE(page.waitReport("banner"));
    EXPECT_EQ(page.reports("banner").at(0).toArray(), (QJsonArray{true, true}));
}

namespace {

// Counts the timer events that reach any web channel's publisher.
struct ChannelTimerCount : QObject
{
    // Goes up by one for each timer event seen while the object lives. The filter is installed in
    // the constructor and removed in the destructor, so the counting ends with the scope.
    int ticks = 0;
    ChannelTimerCount() { qApp->installEventFilter(this); }
    ~ChannelTimerCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The publisher is an internal class of Qt WebChannel, so it is recognised by its class
        // name. A filter on the application sees the events of all objects in the main thread.
        if (event->type() == QEvent::Timer &&
            qstrcmp(watched->metaObject()->className(), "QMetaObjectPublisher") == 0) {
            ++ticks;
        }
        // False passes the event on, so counting does not change what the channel does.
        return false;
    }
};

} // namespace

TEST(RealEngineBridge, APageAtRestWakesNoChannelTimerAndStillCalls)
{
    QByteArray html = kBridgePageHead;
    html += "<script>window.addEventListener('load', function () { report('loaded', true); });</script>"
            "</body></html>";
    BridgePage page(WriteFilePage("rest.html", html));
    ASSERT_TRUE(page.waitReport("loaded"));
    // Told idle, the channel's timer would tick every 50 ms: ten times here.
    ChannelTimerCount count;
    // The counter is created after the page has loaded, so timer activity during the load is not
    // held against it.
    EXPECT_TRUE(testsupport::StaysFalse([&] { return count.ticks > 0; }, 500)) << count.ticks << " ticks";
    // Calls both ways still go through the channel.
    page.run("report('after', 2);");
    // Rules out that the channel is quiet because it has stopped: a script goes to the page and
    // its report comes back.
    ASSERT_TRUE(page.waitReport("after"));
    EXPECT_EQ(page.reports("after").at(0).toInt(), 2);
}

TEST(RealEngineBridge, LogTextsFromTheBrowserReachTheRenderLog)
{
    QDelegateWnd delegate;
    std::shared_ptr<IQZBrowser> browser = IQZBrowser::create();
    bool loaded = false;
    // Attaches the browser object as soon as the engine's browser exists; the calls on it below
    // need that link.
    delegate.setBrowserCreatedCallback([&](CefRefPtr<CefBrowser> b) { browser->AttachBrowser(b); });
    delegate.setBrowserLoadEndCallback(
        [&](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) { loaded = true; });
    auto param = std::make_shared<SBrowserParam>();
    param->offScreen = true;
    param->url =
        WriteFilePage("bridge-log.html", QByteArray(kBridgePageHead) + "</body></html>").toStdString();
    param->tag = "LOG";
    param->delegate = &delegate;
    param->width = 320;
    param->height = 240;
    ASSERT_TRUE(browser->createCefBrowser(param));
    ASSERT_TRUE(WaitFor([&] { return loaded; }, kPageMs));
    EXPECT_TRUE(browser->IsJsReady()) << "ready before the load ends";
    // Built by hand and sent straight to the render process, with the text as argument 0.
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("QZ_IPC_B2R_MSG");
    message->GetArgumentList()->SetString(0, "hello render log");
    browser->SendProcessMessage(message);
    EXPECT_TRUE(WaitFor(
        [&] {
            // The render log is shared by all browsers of this run. The browser's id in the
            // expected line ties it to this one.
            return !RenderLogLines()
                        .filter(QStringLiteral("Browser[%1] QZ_IPC_B2R_LOG : str_msg:[hello render log]")
                                    .arg(browser->GetBrowserId()))
                        .isEmpty();
        },
        kPageMs));
    bool closed = false;
    delegate.setBrowserClosedCalllback([&](CefRefPtr<CefBrowser>) { closed = true; });
    browser->CloseAllBrowsers(true);
    EXPECT_TRUE(WaitFor([&] { return closed; }, kPageMs));
}
