// The web window and the web message box on the real engine under a virtual
// X server, against pages of a loopback TLS server whose CA the HOME's NSS
// database trusts.
#include "LoopbackServer.h"
#include "helpers/LogLines.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "room_ui/CommonWebWidget.h"
#include "room_ui/IWebBrowserMessage.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using browsertest::LoopbackServer;

namespace {

constexpr int kPageMs = 60000; // a cold engine start on a loaded machine is slow

// The function-local static is built on first use, so the environment can fill in the paths during
// SetUp and the later tests read the same object.
testsupport::TestCertFiles& Certs()
{
    static testsupport::TestCertFiles files;
    return files;
}

// Runs once before the first test. The steps depend on their order: the CA has to exist before it
// can be imported, and the import has to be finished before the engine starts and looks for
// trusted roots.
class WebEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Has to be in the process environment before the engine starts, because Qt WebEngine
        // reads it during start-up.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        LogManager::InitInstance(
            {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
        const QString home = testsupport::TempHome();
        // The certificate carries the loopback address as an IP entry; a client that reaches a
        // server by address rejects a certificate that does not list that address.
        ASSERT_TRUE(testsupport::MakeTestCertificates(home + "/ca", "IP:127.0.0.1", &Certs()));
        const QString db = "sql:" + home + "/.pki/nssdb";
        // certutil creates the database files but not the directory they go into.
        QDir().mkpath(home + "/.pki/nssdb");
        ASSERT_EQ(QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}), 0);
        // In the trust string "C,," only the first field, TLS, is set: the CA may vouch for
        // servers, but not for mail or code signing.
        ASSERT_EQ(QProcess::execute(
                      "certutil", {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i", Certs().caCert}),
                  0);
        // Comes last on purpose; a failed assertion above leaves SetUp, and the engine is then not
        // started at all.
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
};

// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the environment and deletes it.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new WebEnvironment());

// Calls the page makes once loaded, one after another.
QByteArray CallingPage(const QStringList& ids)
{
    QByteArray html = "<html><head><title>box</title></head><body>page<script>\n"
                      "window.addEventListener('load', function () {\n";
    int delayMs = 200;
    for (const QString& id : ids) {
        // The id is pasted into a single-quoted script string without escaping, so it must not
        // contain a quote or a backslash. With two ids the calls are made 200 ms and 600 ms after
        // the load, which keeps them in list order.
        html += "  setTimeout(function () { QzJs_get('" + id.toUtf8() + "', 'x'); }, " +
                QByteArray::number(delayMs) + ");\n";
        delayMs += 400;
    }
    html += "});\n</script></body></html>";
    return html;
}

TEST(CommonWebWidgetTest, PageLoadsAndClosesTheWindowOnlyWithTheExactId)
{
    LoopbackServer server(Certs().serverCert, Certs().serverKey);
    server.setPage("/level", CallingPage({"Close_Cur_Win"}));
    CommonWebWidget window(server.url("/level"), false);
    // The spies are attached before the test first waits on the event loop, so a load that
    // finishes quickly is still counted.
    QSignalSpy loaded(&window, &CommonWebWidget::emitUrlLoadComplete);
    QSignalSpy quit(&window, &CommonWebWidget::emitQuitWidget);
    EXPECT_TRUE(window.GetLoadStatus());
    // The window itself is not on screen yet, so isVisible() would be false for its children
    // regardless; isVisibleTo() tells whether the caption was hidden explicitly.
    EXPECT_FALSE(window.CaptionBar()->isVisibleTo(&window));
    auto* browser = window.findChild<QZCefQt*>();
    ASSERT_NE(browser, nullptr);
    QSignalSpy calls(browser, &QZCefQt::OnJsCallCPlus);

    ASSERT_TRUE(testsupport::WaitFor([&] { return !loaded.isEmpty(); }, kPageMs));
    // 1 stands for a loaded page here; the error test below expects 2 for a failed one.
    EXPECT_EQ(loaded.first().value(0).toInt(), 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.CaptionBar()->isVisible());
    EXPECT_FALSE(window.GetLoadStatus());

    // Another letter case is only logged.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !calls.isEmpty(); }, kPageMs));
    EXPECT_EQ(calls.first().value(1).toString(), "Close_Cur_Win");
    EXPECT_TRUE(window.isVisible());

    // Sent through the page's own QzJs_get, so the exact id takes the same route as the rejected
    // one before it.
    browser->CallJs(QStringLiteral("QzJs_get('close_cur_win', '')"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !window.isVisible(); }, kPageMs));
    EXPECT_TRUE(testsupport::WaitFor([&] { return quit.count() == 1; }, kPageMs));
    // Without a browser the page operations do nothing.
    window.ReloadPage();
    window.GoBack();
    window.StopLoadPage();
    EXPECT_FALSE(window.GetLoadStatus());
}

TEST(CommonWebWidgetTest, ErrorCodesTheOwnerSees)
{
    struct Row
    {
        int code;
        bool told;
    };
    // The rows pin both ends of the reported range: -200 and -400 are told to the owner, while
    // their neighbours -199 and -401 are not.
    const Row rows[] = {{-199, false}, {-200, true}, {-300, true}, {-400, true}, {-401, false}, {-3, false}};
    CommonWebWidget window(QString(), true);
    EXPECT_FALSE(window.GetLoadStatus());
    EXPECT_EQ(window.BackButton(), nullptr);
    QSignalSpy loaded(&window, &CommonWebWidget::emitUrlLoadComplete);
    for (const Row& row : rows) {
        loaded.clear();
        // The slot is invoked by name through the meta-object, so each code can be tried without a
        // page that really fails that way.
        ASSERT_TRUE(QMetaObject::invokeMethod(&window, "OnLoadErrorSlot",
                                              Q_ARG(QString, "https://127.0.0.1/x"), Q_ARG(bool, true),
                                              Q_ARG(int, row.code)));
        EXPECT_EQ(loaded.count(), row.told ? 1 : 0) << row.code;
        if (row.told) {
            EXPECT_EQ(loaded.first().value(0).toInt(), 2);
        }
        // The caption must be showing for the untold codes too, so the window keeps its title bar
        // whatever the error.
        EXPECT_TRUE(window.CaptionBar()->isVisibleTo(&window)) << row.code;
    }
    // An empty URL opened no page: reloading does nothing.
    window.ReloadPage();
    EXPECT_FALSE(window.GetLoadStatus());
}

TEST(CommonWebWidgetTest, DoubleClickOnTheCaptionTogglesTheSize)
{
    CommonWebWidget window(QString(), true);
    window.show();
    QWidget* caption = window.CaptionBar();
    auto doubleClick = [caption] {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(caption, &event);
    };
    doubleClick(); // not maximised: maximise at the stored size
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.size(), QSize(1366, 768));
    doubleClick(); // maximised: the small window centred in the last maximised size
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.size(), QSize(444, 586));
    // Worked out, the small window's corner lands at (461, 91).
    EXPECT_EQ(window.pos(), QPoint((1366 - 444) / 2, (768 - 586) / 2));
}

TEST(WebMessageBoxTest, AMappedAnswerClosesTheBoxAnUnmappedOneDoesNot)
{
    LogLines log;
    LoopbackServer server(Certs().serverCert, Certs().serverKey);
    server.setPage("/ask", CallingPage({"later", "agree"}));
    QWidget owner;
    owner.setGeometry(50, 50, 800, 600);
    owner.show();
    // The call returns only once the box is closed, so the page has to answer by itself: "later"
    // has no entry in the map and leaves the box open, then "agree" closes it with 7.
    const int result = IWebBrowserMessage::CreateModleWebMessageBox(
        server.url("/ask"), {{"agree", 7}, {"deny", 3}}, true, 40, "Question", &owner, 400, 300);
    EXPECT_EQ(result, 7);
    const QStringList calls = log.Since().filter("WebBrowserMessage::OnJSCallCPlusPlusSlot");
    // Two logged calls in this order prove that the box received the unmapped answer and survived
    // it, instead of never having seen it.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].contains(",later,x"));
    EXPECT_TRUE(calls[1].contains(",agree,x"));
}

} // namespace
