// The student pages and their bridge on the real browser engine: our own
// student page over HTTPS from a loopback server. The page reports what it
// receives as the call "student_page_report", which the test reads from the
// browser's own signal.
#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "student/AudioCommutationBridge.h"
#include "student/MainUIStudentBridge.h"
#include "student/StudentWebPages.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "utils/DiskQueue.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTranslator>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kPageMs = 60000; // a cold engine start on a loaded machine is slow

// State of the whole test run: PagesEnvironment fills it before the first test, PageUrl reads the
// backend, and the message handler appends to debugLines, which a test clears before it looks for
// new lines.
struct Shared
{
    testsupport::TestCertFiles certs;
    std::unique_ptr<testsupport::BackendProcess> backend;
    QStringList debugLines;
};

// Built on the first call, so it does not depend on the order in which the globals of the program
// are initialised.
Shared& S()
{
    static Shared s;
    return s;
}

// The handler that was in place before KeepDebugLines. It is null until SetUp has installed the
// new one.
QtMessageHandler g_previous = nullptr;

// Keeps debug texts for the "~Class" check in the page table and passes each message on, so the
// normal log output is not lost.
void KeepDebugLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtDebugMsg) {
        S().debugLines << text;
    }
    if (g_previous) {
        g_previous(type, context, text);
    }
}

class PagesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Set before InitBrowser, because Qt WebEngine reads its environment when the engine
        // starts; a later change would have no effect.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER});
        const QString home = testsupport::TempHome();
        ASSERT_TRUE(testsupport::MakeTestCertificates(home + "/ca", "IP:127.0.0.1", &S().certs));
        // On Linux, Chromium takes extra trusted authorities from the NSS database in .pki/nssdb
        // under the home folder. The "sql:" prefix selects the SQLite form of that database.
        const QString db = "sql:" + home + "/.pki/nssdb";
        QDir().mkpath(home + "/.pki/nssdb");
        // certutil -N needs the folder to exist already. QProcess::execute returns the exit code,
        // or a negative number if the program cannot start or crashes, so comparing with 0 also
        // catches a machine without certutil.
        ASSERT_EQ(QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}), 0);
        // Adds the test authority with the trust flags "C,,", which trust it to sign server
        // certificates. Without this entry the HTTPS pages would end in certificate errors.
        ASSERT_EQ(QProcess::execute("certutil", {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i",
                                                 S().certs.caCert}),
                  0);
        // The back-end stand-in hosts the student pages over HTTPS.
        S().backend = std::make_unique<testsupport::BackendProcess>();
        testsupport::BackendProcess::Options options;
        options.tlsCert = S().certs.serverCert;
        options.tlsKey = S().certs.serverKey;
        ASSERT_TRUE(S().backend->Start(options)) << S().backend->Error().toStdString();
        // In place before any page exists, so the lines written by the page destructors are all
        // caught.
        g_previous = qInstallMessageHandler(KeepDebugLines);
        // The engine starts last: by now the environment variable, the trusted authority and the
        // page server are ready.
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT never reaches its own reset, and the notice hook
        // would go on referring to that test's local variables. Clearing it here covers that path.
        OutClassCefBaseWidget::SetNetworkNoticeForTests({});
        S().backend.reset();
    }
};

// The registration has to happen before RUN_ALL_TESTS, which the initialiser of a global achieves.
// GoogleTest owns the environment and deletes it, so nothing here may.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new PagesEnvironment());

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kPageMs)
{
    return testsupport::WaitFor(condition, timeoutMs);
}

QString PageUrl(const char* path = "/pages/student/common.html")
{
    return S().backend->HttpUrl(path);
}

// The page's reports, in order.
struct Reports
{
    // The browser is the context object, so the connection ends with it. The lambda holds this,
    // however: a Reports must not be copied or moved, and must outlive any signal the browser can
    // still send.
    explicit Reports(QZCefQt* cef)
    {
        QObject::connect(cef, &QZCefQt::OnJsCallCPlus, cef, [this](QString, QString id, QString content) {
            if (id == QLatin1String("student_page_report")) {
                // Content that is no JSON object becomes an empty object, which find, lastAnswer
                // and answers all pass over.
                list << QJsonDocument::fromJson(content.toUtf8()).object();
            } else if (id == QLatin1String("student_page_ready")) {
                ++ready;
            }
        });
    }
    // Gives the first match, or null while there is none, so it can serve as a wait condition. The
    // pointer leads into list and holds only until the next report is appended.
    const QJsonObject* find(const QString& kind, const QString& name) const
    {
        for (const QJsonObject& r : list) {
            if (r.value("kind").toString() == kind && r.value("name").toString() == name) {
                return &r;
            }
        }
        return nullptr;
    }
    // The latest answer to id, parsed; empty while none came.
    QJsonObject lastAnswer(const QString& id) const
    {
        // Searches from the end, because one page may answer the same id several times, as in the
        // picture-book test. The report's text is itself JSON, hence the second parse.
        for (int i = list.size() - 1; i >= 0; --i) {
            if (list[i].value("kind").toString() == "answer" && list[i].value("name").toString() == id) {
                return QJsonDocument::fromJson(list[i].value("text").toString().toUtf8()).object();
            }
        }
        return {};
    }
    // Counts answers to any id. A caller that notes the number before a call can tell a new answer
    // from an old one by its growth.
    int answers() const
    {
        int n = 0;
        for (const QJsonObject& r : list) {
            n += r.value("kind").toString() == "answer" ? 1 : 0;
        }
        return n;
    }
    QList<QJsonObject> list;
    int ready = 0;
};

// Counts from the moment it is made, and for all pages, since the signals belong to a singleton.
// Make it before the page whose constructor may raise the loading layer.
struct LoadingSpy
{
    QSignalSpy shows{MainCommonBridge::GetInstance(), &MainCommonBridge::ShowLoadingStatusSignal};
    QSignalSpy hides{MainCommonBridge::GetInstance(), &MainCommonBridge::HideLoadingStatusSignal};
};

using Maker = std::function<StudentCefPage*(const QString& url, QWidget* parent)>;

// Turns a page class into a function that makes one. The return type is written out so that makers
// of different classes fit in the same table.
template <typename T> Maker Make()
{
    return [](const QString& url, QWidget* parent) -> StudentCefPage* { return new T(url, parent); };
}

// What one page class is expected to do. The quit signal is kept as SIGNAL text because the
// classes name it differently, and the string form of QSignalSpy takes it at run time.
struct PageRow
{
    const char* name;
    Maker make;
    bool bridge;
    bool loadingAtStart;
    bool inLayout;
    int hideDelayMs;  // of the load end
    bool showsItself; // a hidden page shows at its load end
    bool backButton;
    const char* quit; // the quit signal's signature, empty for none
};

// The last row stands apart: no bridge, no layout, no delay at the load end, a floating back
// button and no quit signal. The two question pages are the ones with a quit signal that do not
// show themselves.
const PageRow kPages[] = {
    {"AfterClassQuestionsWidget", Make<AfterClassQuestionsWidget>(), true, true, true, 1500, false, false,
     SIGNAL(SignalQuitAfterClassQuestionsWidget())},
    {"BeforeClassQuestionsWidget", Make<BeforeClassQuestionsWidget>(), true, true, true, 1500, false, false,
     SIGNAL(SignalQuitBeforeClassQuestionsWidget())},
    {"AfterClassReviewWidget", Make<AfterClassReviewWidget>(), true, false, true, 1500, true, false,
     SIGNAL(QuitAfterClassReviewWidget())},
    {"PictureBookMusicWidget", Make<PictureBookMusicWidget>(), true, true, true, 1500, true, false,
     SIGNAL(QuitPictureBookMusicWidget())},
    {"UnitTaskWidget", Make<UnitTaskWidget>(), true, false, true, 1500, true, false,
     SIGNAL(QuitUnitTaskWidget())},
    {"TokoParkWidget", Make<TokoParkWidget>(), false, false, true, 1500, true, false,
     SIGNAL(QuitTokoParkWidget())},
    {"ClassDetailsCommonWebWidget", Make<ClassDetailsCommonWebWidget>(), false, true, false, 0, false, true,
     ""},
};

// Each page class on the real engine: name, bridge, loading layer, layout,
// its load end, its close and quit signal, and its "~Class" line.
TEST(StudentPageTable, EachClassLoadsReactsClosesAndSaysGoodbye)
{
    for (const PageRow& row : kPages) {
        SCOPED_TRACE(row.name);
        QWidget host;
        host.resize(800, 600);
        host.show();
        // Made before the page, because a page with loadingAtStart raises the layer while it is
        // being constructed.
        LoadingSpy loading;
        S().debugLines.clear();
        QPointer<StudentCefPage> page = row.make(PageUrl(), &host);
        // Hidden on purpose: if the page is visible after the load end, it must have shown itself.
        page->hide();
        EXPECT_EQ(page->objectName(), row.name);
        EXPECT_EQ(page->windowTitle(), row.name);
        EXPECT_EQ(page->Bridge() != nullptr, row.bridge);
        EXPECT_EQ(loading.shows.count(), row.loadingAtStart ? 1 : 0);
        // indexOf gives -1 for a widget that is not in the layout, so a layout without the browser
        // counts as none.
        EXPECT_EQ(page->layout() != nullptr && page->layout()->indexOf(page->Browser()) >= 0, row.inLayout);
        EXPECT_EQ(page->StartUrl(), PageUrl());

        QSignalSpy loadEnd(page->Browser(), &QZCefQt::OnLoadEnd);
        ASSERT_TRUE(WaitFor([&] { return loadEnd.count() >= 1; }));
        // An ASSERT, since the next line reads the first entry. Its argument is the hide delay,
        // 1500 for most rows and 0 for ClassDetailsCommonWebWidget.
        ASSERT_GE(loading.hides.count(), 1);
        EXPECT_EQ(loading.hides.first().at(0).toInt(), row.hideDelayMs);
        EXPECT_EQ(page->isVisible(), row.showsItself);
        EXPECT_EQ(page->GoBackButton() != nullptr, row.backButton);
        if (row.backButton) {
            // The button is a window of its own, not a child drawn inside the page, which is why
            // it has to be moved along with the page.
            EXPECT_TRUE(page->GoBackButton()->isWindow());
        }

        std::unique_ptr<QSignalSpy> quit;
        // ClassDetailsCommonWebWidget has an empty signature here, for which no spy can be
        // connected, so the quit check is left out for it.
        if (*row.quit) {
            quit = std::make_unique<QSignalSpy>(page.data(), row.quit);
        }
        // Closing takes the button away at once, but the quit signal comes only after the browser
        // has closed, so that part needs a wait.
        EXPECT_TRUE(page->CloseWebPage());
        EXPECT_EQ(page->GoBackButton(), nullptr);
        if (quit) {
            ASSERT_TRUE(WaitFor([&] { return quit->count() == 1; }))
                << "quit signal after the browser closed";
        }
        // Deleted by hand rather than by host, which lives until the end of the loop body, because
        // the destructor's line has to be there for the next check.
        delete page.data();
        EXPECT_TRUE(S().debugLines.contains(QStringLiteral("~") + row.name))
            << S().debugLines.join('\n').toStdString();
    }
}

// Load errors: which codes raise the network notice, and that its answer 2
// closes the page.
TEST(StudentPageTable, LoadErrorsRaiseTheNoticeOutsideTheQuietCodes)
{
    struct Case
    {
        const char* page;
        Maker make;
        int code;
        bool notice;
    };
    // The codes probe both edges of the quiet range of UnitTaskWidget: -200 and -400 stay silent,
    // -199 and -401 raise the notice. TokoParkWidget has no such range, so -300 raises it there.
    // The last two classes raise none even for -105.
    const Case cases[] = {
        {"UnitTaskWidget", Make<UnitTaskWidget>(), -105, true},
        {"UnitTaskWidget", Make<UnitTaskWidget>(), -3, true},
        {"UnitTaskWidget", Make<UnitTaskWidget>(), -199, true},
        {"UnitTaskWidget", Make<UnitTaskWidget>(), -200, false},
        {"UnitTaskWidget", Make<UnitTaskWidget>(), -300, false},
        {"UnitTaskWidget", Make<UnitTaskWidget>(), -400, false},
        {"UnitTaskWidget", Make<UnitTaskWidget>(), -401, true},
        {"TokoParkWidget", Make<TokoParkWidget>(), -300, true},
        {"TokoParkWidget", Make<TokoParkWidget>(), -105, true},
        {"AfterClassQuestionsWidget", Make<AfterClassQuestionsWidget>(), -105, false},
        {"ClassDetailsCommonWebWidget", Make<ClassDetailsCommonWebWidget>(), -105, false},
    };
    QStringList contexts;
    int answer = 0;
    // Stands in for the notice box: it records the translation context and returns the user's
    // answer. Both locals are captured by reference, so setting answer later is enough to change
    // the reply.
    OutClassCefBaseWidget::SetNetworkNoticeForTests([&](const char* context) {
        contexts << context;
        return answer;
    });
    QWidget host;
    host.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + std::to_string(c.code));
        contexts.clear();
        LoadingSpy loading;
        std::unique_ptr<StudentCefPage> page(c.make(PageUrl(), &host));
        // The signal is emitted by hand, so the page reacts before the next line runs. No wait
        // stands between construction and this point, so the single hide counted below comes from
        // the error and not from the real load.
        emit page->Browser()->OnLoadError(PageUrl(), false, c.code);
        EXPECT_EQ(contexts.size(), c.notice ? 1 : 0);
        if (c.notice) {
            EXPECT_EQ(contexts.first(), QString(c.page) == "TokoParkWidget"
                                            ? "TokoParkWidget"
                                            : AudioCommutationBridge::kCatalogueContext);
        }
        EXPECT_EQ(loading.hides.count(), 1) << "every load error takes the loading layer down";
        // These two classes do not show themselves at an error, so the visibility check is waived
        // for them.
        const bool hostShows = QString(c.page) == "AfterClassQuestionsWidget" ||
                               QString(c.page) == "ClassDetailsCommonWebWidget";
        EXPECT_TRUE(page->isVisible() || hostShows) << "a hidden page shows itself at a load error";
    }
    // A server's error answer ends the load with its status: the page takes
    // it for a failed load (outside -400..-200: the notice).
    for (int status : {404, 500}) {
        SCOPED_TRACE(status);
        contexts.clear();
        LoadingSpy loading;
        std::unique_ptr<StudentCefPage> page(new UnitTaskWidget(PageUrl(), &host));
        emit page->Browser()->OnLoadEnd(PageUrl(), true, status);
        ASSERT_EQ(contexts.size(), 1);
        EXPECT_EQ(contexts.first(), AudioCommutationBridge::kCatalogueContext);
        EXPECT_EQ(loading.hides.count(), 1);
    }
    // Answer 2 closes the page.
    answer = 2;
    std::unique_ptr<StudentCefPage> page(new UnitTaskWidget(PageUrl(), &host));
    QSignalSpy quit(page.get(), SIGNAL(QuitUnitTaskWidget()));
    QSignalSpy loadEnd(page->Browser(), &QZCefQt::OnLoadEnd);
    // The page has to finish its real load first: that makes it visible, and only then does the
    // check that it is hidden say anything.
    ASSERT_TRUE(WaitFor([&] { return loadEnd.count() >= 1; }));
    emit page->Browser()->OnLoadError(PageUrl(), true, -105);
    // Hiding is immediate, while the quit signal waits for the browser to close.
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(WaitFor([&] { return quit.count() == 1; }));
    // The hook refers to contexts and answer, so it has to go before they leave scope.
    OutClassCefBaseWidget::SetNetworkNoticeForTests({});
}

// The go-back button floats over the page and follows the main window.
TEST(StudentPageTable, GoBackButtonFollowsTheMovedWindowAndRefreshHidesIt)
{
    QWidget window;
    window.resize(800, 600);
    window.move(40, 40);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new ClassDetailsCommonWebWidget(PageUrl(), &window);
    layout->addWidget(page);
    window.show();
    QSignalSpy loadEnd(page->Browser(), &QZCefQt::OnLoadEnd);
    ASSERT_TRUE(WaitFor([&] { return loadEnd.count() >= 1; }));
    // Read after the load end, because the page makes the button only then.
    ImageAutoZoomButton* button = page->GoBackButton();
    ASSERT_NE(button, nullptr);
    QSignalSpy back(page, &OutClassCefBaseWidget::SignalGobackLastPage);
    button->click();
    EXPECT_EQ(back.count(), 1);

    // The place is given as fractions of the page. For a page of 800 by 600 the button's centre
    // lies about 42 right and 46 down from the page's corner, and its height is about 55. Two
    // pixels are allowed for rounding.
    auto expectOverPage = [&] {
        const QPoint g = page->mapToGlobal(QPoint(0, 0));
        const QPointF centre(g.x() + 0.0528885 * page->width(), g.y() + 0.0768229 * page->height());
        const QRectF geometry = button->geometry();
        return qAbs(geometry.center().x() - centre.x()) <= 2 &&
               qAbs(geometry.center().y() - centre.y()) <= 2 &&
               qAbs(geometry.height() - 0.091145 * page->height()) <= 2;
    };
    ASSERT_TRUE(WaitFor(expectOverPage, 5000));
    const QPoint before = page->mapToGlobal(QPoint(0, 0));
    window.move(window.pos() + QPoint(120, 70));
    // Waits until the window system has really moved the window. Otherwise the next check could
    // succeed at the old place before anything had happened.
    ASSERT_TRUE(WaitFor([&] { return page->mapToGlobal(QPoint(0, 0)) != before; }, 5000));
    EXPECT_TRUE(WaitFor(expectOverPage, 5000)) << "the button stays over the moved page";

    // A second load only re-places the one button.
    emit page->Browser()->OnLoadEnd(PageUrl(), false, 200);
    EXPECT_EQ(page->GoBackButton(), button);
    // The reload hides the button at once, so it does not float over an empty page. The same
    // button returns at the next load end.
    page->RefreshWebPage(false);
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(WaitFor([&] { return button->isVisible(); })) << "back at the reloaded page's load end";
}

// Hostile texts reach the page unchanged through all three channels, and
// the page parses each.
TEST(StudentBridge, RepliesArriveUnchangedThroughTheThreeChannels)
{
    QWidget host;
    host.resize(640, 480);
    host.show();
    auto* page = new AfterClassReviewWidget(PageUrl(), &host);
    Reports reports(page->Browser());
    QSignalSpy loadEnd(page->Browser(), &QZCefQt::OnLoadEnd);
    ASSERT_TRUE(WaitFor([&] { return loadEnd.count() >= 1; }));

    // A call makes this page the reply target.
    page->Browser()->CallJs(QStringLiteral("window.studentPage.plain('no_such_id', '{}')"));
    AudioCommutationBridge* bridge = page->Bridge();
    // The script runs in the page's own process and its call comes back later, so the reply target
    // is set only after some event handling. The unknown id is enough to set it.
    ASSERT_TRUE(WaitFor([&] { return bridge->CurrentPage() == page->Browser(); }));

    // Each part could end something too early if it were not escaped: the quotes and the backslash
    // a string, the tag a script block, U+2028 a line, and the last piece a call.
    const QString hostile =
        QStringLiteral("a\"b'c\\d</script>e") + QChar(0x2028) + QStringLiteral("f')+alert(1)//");
    const QJsonObject data{{"text", hostile}, {"url", "https://x/?a=\"1\"&b='2'"}};
    ASSERT_TRUE(bridge->DispatchToPage("uploadVideoResults", data, "Test"));
    ASSERT_TRUE(bridge->NotifyPage("native_h5_record_result", data, "Test"));
    ASSERT_TRUE(WaitFor([&] {
        return reports.find("dispatch", "uploadVideoResults") &&
               reports.find("notice", "native_h5_record_result");
    }));
    for (const QJsonObject* r : {reports.find("dispatch", "uploadVideoResults"),
                                 reports.find("notice", "native_h5_record_result")}) {
        EXPECT_TRUE(r->value("parses").toBool());
        const QJsonObject got = QJsonDocument::fromJson(r->value("text").toString().toUtf8()).object();
        // DispatchToPage wraps the data in responseData while NotifyPage sends it bare. Unwrapping
        // lets one comparison serve both, and comparing objects makes key order irrelevant.
        const QJsonObject values = got.contains("responseData") ? got.value("responseData").toObject() : got;
        EXPECT_EQ(values, data);
    }

    // A callback answer of the bridge's own parses on the page.
    page->Browser()->CallJs(
        QStringLiteral("window.studentPage.callback('stopRecord', '{\"tag\":\"q\\\"\"}')"));
    ASSERT_TRUE(WaitFor([&] { return reports.find("answer", "stopRecord"); }));
    EXPECT_EQ(QJsonDocument::fromJson(reports.find("answer", "stopRecord")->value("text").toString().toUtf8())
                  .object(),
              (QJsonObject{{"code", 1}, {"msg", "current no record file!"}}));
}

// The answer-page close and "closeCurrentPage": the question page closes,
// the review page reloads its start page and closes on "closeCurrentPage".
TEST(StudentBridge, ClosingCallsFollowTheHomeUrl)
{
    QWidget host;
    host.show();
    {
        QPointer<AfterClassQuestionsWidget> page = new AfterClassQuestionsWidget(PageUrl(), &host);
        QSignalSpy quit(page.data(), &AfterClassQuestionsWidget::SignalQuitAfterClassQuestionsWidget);
        QSignalSpy loadEnd(page->Browser(), &QZCefQt::OnLoadEnd);
        ASSERT_TRUE(WaitFor([&] { return loadEnd.count() >= 1; }));
        // The question page does not show itself, so it is shown here; otherwise the check that
        // closing hides it would hold from the start.
        page->show();
        page->Browser()->CallJs(
            QStringLiteral("window.studentPage.plain('h5_native_close_answer_page', '{}')"));
        ASSERT_TRUE(WaitFor([&] { return quit.count() == 1; }));
        EXPECT_FALSE(page->isVisible());
        EXPECT_EQ(page->Browser(), nullptr) << "the question page forgets its closed browser";
        page->RefreshWebPage(false); // touches no browser
        // A size change also reaches the page while it has no browser, and has to pass without
        // one.
        page->resize(300, 200);
        // The page deletes itself some time after this call, so the test watches the QPointer
        // instead of deleting it.
        page->ReleaseWebPage();
        ASSERT_TRUE(WaitFor([&] { return page.isNull(); }));
    }
    {
        auto* page = new UnitTaskWidget(PageUrl(), &host);
        QSignalSpy loadEnd(page->Browser(), &QZCefQt::OnLoadEnd);
        QSignalSpy quit(page, &UnitTaskWidget::QuitUnitTaskWidget);
        ASSERT_TRUE(WaitFor([&] { return loadEnd.count() >= 1; }));
        // Made after the first load, so the one show counted below belongs to the reload.
        LoadingSpy loading;
        // The start page has already loaded once, so only a count above this number proves that it
        // was loaded again.
        const int loads = loadEnd.count();
        page->Browser()->CallJs(
            QStringLiteral("window.studentPage.plain('h5_native_close_answer_page', '{}')"));
        ASSERT_TRUE(WaitFor([&] { return loadEnd.count() > loads; })) << "the start page again";
        EXPECT_EQ(loading.shows.count(), 1);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(quit.count(), 0);
        // This call carries a callback id, unlike the plain one above, and closes the page for
        // good.
        page->Browser()->CallJs(QStringLiteral("window.studentPage.callback('closeCurrentPage', '{}')"));
        ASSERT_TRUE(WaitFor([&] { return quit.count() == 1; }));
        EXPECT_FALSE(page->isVisible());
        delete page;
    }
}

// Replies after the page's browser is gone are dropped, not sent to a
// freed widget.
TEST(StudentBridge, RepliesToAClosedBrowserAreDropped)
{
    AudioCommutationBridge bridge;
    auto* cef = new QZCefQt();
    // A call makes its browser the current page even if the id is unknown, which gives the bridge
    // a target without loading anything.
    bridge.HandleJsCallbackToCPlusCommonPtotocol(QString(), nullptr, cef, "no_such_id", "{}", 1);
    EXPECT_EQ(bridge.CurrentPage(), cef);
    delete cef;
    // The bridge notices the deletion by itself. From then on each of the three ways to send
    // returns false.
    EXPECT_EQ(bridge.CurrentPage(), nullptr);
    EXPECT_FALSE(bridge.AnswerPage(1, AudioCommutationBridge::CodeAnswer(0, "success"), "Test"));
    EXPECT_FALSE(bridge.NotifyPage("native_h5_isStop_audio", {}, "Test"));
    EXPECT_FALSE(bridge.DispatchToPage("downloadVideoResults", {}, "Test"));
    // The closing calls without their conditions do nothing.
    bridge.HandleJsToCPlusCommonPtotocol("https://home", nullptr, nullptr, "h5_native_close_answer_page",
                                         "{}");
    bridge.HandleJsCallbackToCPlusCommonPtotocol(QString(), nullptr, nullptr, "closeCurrentPage", "{}", 2);
}

// The dispatched script hands the page one string literal, whatever the
// texts hold.
TEST(StudentBridge, DispatchScriptIsOneEscapedLiteral)
{
    // The text tries to close the literal and the call, then adds a line break, a quote, a
    // backslash and both Unicode line separators, which older JavaScript does not accept raw
    // inside a string.
    const QString hostile = QStringLiteral("')\n;alert(1)//\"\\") + QChar(0x2028) + QChar(0x2029);
    const QString script = AudioCommutationBridge::DispatchScript(hostile, {{"m", hostile}});
    ASSERT_TRUE(script.startsWith("window._dispatchMessageFromNative(\""));
    ASSERT_TRUE(script.endsWith("\")"));
    EXPECT_FALSE(script.contains('\n'));
    EXPECT_FALSE(script.contains(QChar(0x2028)));
    EXPECT_FALSE(script.contains(QChar(0x2029)));
    // Cuts off the call and the closing bracket but keeps the quotes. The literal then goes into a
    // one-element array, because the JSON parser is given a whole document and not a bare string.
    const QString literal =
        script.mid(QStringLiteral("window._dispatchMessageFromNative(").size()).chopped(1);
    const QJsonDocument array = QJsonDocument::fromJson(("[" + literal + "]").toUtf8());
    ASSERT_TRUE(array.isArray());
    // The string inside the literal is JSON again, with responseId and responseData, so it takes a
    // second parse to get the texts back.
    const QJsonObject message = QJsonDocument::fromJson(array.array().at(0).toString().toUtf8()).object();
    EXPECT_EQ(message.value("responseId").toString(), hostile);
    EXPECT_EQ(message.value("responseData").toObject().value("m").toString(), hostile);
}

// The auto-login rewrite: a URL at the auto-login address becomes the signed
// address of its link; any other URL stays.
TEST(StudentBridge, AutoLoginUrlsAreSignedOthersKept)
{
    IniManager::SetCommonConfigIniValue("/HTTPHOST/StudentWebHost", "web.example.test:8443");
    // Same host and also a link parameter, but another path: the path has to match as well before
    // a URL is rewritten.
    const QString other = "https://web.example.test:8443/other?link=https://x";
    EXPECT_EQ(AudioCommutationBridge::RewriteAutoLoginUrl(other), other);

    const QString withLink =
        "https://web.example.test:8443/User/userAutoLogin?link=https://web.example.test/a?b=1";
    const QUrl signedUrl(AudioCommutationBridge::RewriteAutoLoginUrl(withLink));
    EXPECT_EQ(signedUrl.scheme(), "https");
    EXPECT_EQ(signedUrl.authority(), "web.example.test:8443");
    EXPECT_EQ(signedUrl.path(), "/User/userAutoLogin");
    const QUrlQuery query(signedUrl);
    // The link contains a ? and a = of its own, so it has to travel encoded. Full decoding must
    // give back exactly the address that went in.
    EXPECT_EQ(query.queryItemValue("link", QUrl::FullyDecoded), "https://web.example.test/a?b=1");
    // Only the presence of the signature is checked, not its value.
    EXPECT_TRUE(query.hasQueryItem("tsign"));

    const QString noLink = "https://web.example.test:8443/User/userAutoLogin?from=app";
    const QUrlQuery whole(QUrl(AudioCommutationBridge::RewriteAutoLoginUrl(noLink)));
    // Without a link parameter the whole address, query included, becomes the link.
    EXPECT_EQ(whole.queryItemValue("link", QUrl::FullyDecoded), noLink);

    // A page without a bridge makes the same rewrite.
    QWidget host;
    // The rewrite happens in the constructor, so StartUrl can be read at once without waiting for
    // a load.
    TokoParkWidget toko(withLink, &host);
    EXPECT_EQ(QUrl(toko.StartUrl()).path(), "/User/userAutoLogin");
    // The setting is shared by the tests that follow, so it is cleared here; the same step also
    // gives the case without a host.
    IniManager::SetCommonConfigIniValue("/HTTPHOST/StudentWebHost", QString());
    EXPECT_EQ(AudioCommutationBridge::RewriteAutoLoginUrl(withLink), withLink)
        << "no host set: nothing to match";
}

} // namespace

namespace {

// The catalogues carry the notice texts in both contexts the pages ask for.
TEST(StudentPageTable, CatalogueTranslatesTheNetworkNotice)
{
    QTranslator cn;
    ASSERT_TRUE(cn.load(QStringLiteral(":/qm/res/lang/langStudent_Cn.qm")));
    for (const char* context : {AudioCommutationBridge::kCatalogueContext, "TokoParkWidget"}) {
        EXPECT_EQ(cn.translate(context, "TIP_NETWORK_ERROR"),
                  QString::fromUtf8("当前网络环境较差,请稍后再试"));
        EXPECT_EQ(cn.translate(context, "TIP_KNOW"), QString::fromUtf8("我知道了"));
    }
    QTranslator en;
    ASSERT_TRUE(en.load(QStringLiteral(":/qm/res/lang/langStudent_En.qm")));
    // QTranslator returns an empty text for an entry it does not have, so this checks that the
    // English entry exists without fixing its wording.
    EXPECT_FALSE(en.translate(AudioCommutationBridge::kCatalogueContext, "TIP_NETWORK_ERROR").isEmpty());
}

// The notice dot: drawn in the top-right corner only while the flag is set.
TEST(StudentPageTable, NoticeButtonDrawsItsDotOnlyWhenAsked)
{
    QWidget host;
    host.resize(200, 200);
    ImageAutoZoomNoticeButton button(IniManager::GetImageResFolderPath() + "/stuclassdeatails/go_back.png",
                                     300, &host);
    button.setGeometry(0, 0, 120, 120);
    host.show();
    // Looks at the pixel 15 from the right and 15 from the top of the 120 wide button, scaled to
    // the picture's size. On a display with a ratio of 2 the picture is 240 wide and the point is
    // 210, 30.
    auto dot = [&] {
        // grab renders the widget at this moment, so a changed flag shows up without waiting for a
        // paint event.
        const QImage picture = button.grab().toImage();
        const QColor c = picture.pixelColor(picture.width() * (120 - 15) / 120, picture.height() * 15 / 120);
        return c.red() > 200 && c.green() < 120 && c.blue() < 120;
    };
    EXPECT_FALSE(button.IsNoticeShown());
    // Checked before the flag is set, to make sure that the button's own picture is not red at
    // this point.
    EXPECT_FALSE(dot());
    button.SetShowNotice(true);
    EXPECT_TRUE(dot()) << "red.png beside the program";
    button.SetShowNotice(false);
    EXPECT_FALSE(dot());
}

} // namespace

namespace {

// Every id of the callback table, called by a real page with a parameter
// that names nothing usable: each is answered with its refusal, or stays
// deliberately silent (a refused parameter is logged; the answer-page form
// answers nothing), and a page without the callback relay answers nothing
// either. Answers come back in call order, so a later answered call shows
// that an earlier one stayed silent.
TEST(StudentBridge, EveryCallbackIdIsAnsweredOrDeliberatelySilent)
{
    QWidget host;
    host.show();
    auto* page = new PictureBookMusicWidget(PageUrl(), &host);
    Reports reports(page->Browser());
    QSignalSpy loadEnd(page->Browser(), &QZCefQt::OnLoadEnd);
    ASSERT_TRUE(WaitFor([&] { return loadEnd.count() >= 1; }));

    // The order matters: the last row is called last, and its answer is the one waited for. The
    // refusals differ with what each call misses first, such as the bookId for syntheticVideo,
    // while stopAudio needs nothing and succeeds.
    const QList<QPair<QString, QJsonObject>> answered = {
        {"playAudio", {{"code", 1}, {"msg", "failed"}}},
        {"getDurationOfAudioFile", {{"duration", "0"}, {"code", 1}, {"msg", "failed"}}},
        {"stopRecord", {{"code", 1}, {"msg", "current no record file!"}}},
        {"syntheticVideo", {{"code", 1}, {"msg", "json bookId error"}}},
        {"downloadVideo", {{"code", 1}, {"msg", "json unitId or bookId error"}}},
        {"stopAudio", {{"code", 0}, {"msg", "success"}}},
    };
    // getNativeData without a key has nothing to answer under.
    const QStringList silent = {"h5_native_open_answer_page",
                                "no_such_id",
                                "PlayAudio",
                                "getNativeData",
                                "uploadFile",
                                "uploadVideo",
                                "startRecord"};
    // The silent ids go first, so that answered calls follow each of them. "PlayAudio" is among
    // them because ids are matched with their case.
    QStringList ids = silent;
    for (const auto& row : answered) {
        ids << row.first;
    }
    for (const QString& id : ids) {
        // C++ and JavaScript each remove one level of escapes, so the bridge receives
        // {"url":"a\"b"}: valid JSON whose url holds a quote, with no key, bookId or unitId.
        page->Browser()->CallJs(
            QStringLiteral("window.studentPage.callback('%1', '{\"url\":\"a\\\\\"b\"}')").arg(id));
    }
    ASSERT_TRUE(WaitFor([&] { return reports.find("answer", answered.last().first); }));
    for (const auto& row : answered) {
        SCOPED_TRACE(row.first.toStdString());
        const QJsonObject* answer = reports.find("answer", row.first);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(QJsonDocument::fromJson(answer->value("text").toString().toUtf8()).object(), row.second);
    }
    for (const QString& id : silent) {
        EXPECT_EQ(reports.find("answer", id), nullptr) << id.toStdString();
    }
    // Plain calls with parameters that are no JSON leave the page open.
    for (const char* id :
         {"h5_native_play_audio", "h5_native_stop_audio", "h5_native_record_audio", "nothing"}) {
        page->Browser()->CallJs(QStringLiteral("window.studentPage.plain('%1', 'not json')").arg(id));
    }
    page->Browser()->CallJs(QStringLiteral("window.studentPage.callback('stopAudio', '')"));
    // Six answers have come so far, so a seventh can only belong to this last call. As calls are
    // handled in order, the plain ones before it have been dealt with too.
    ASSERT_TRUE(WaitFor([&] { return reports.answers() > answered.size(); }));
    EXPECT_TRUE(page->isVisible());

    // The question page does not relay calls with a callback id.
    auto* questions = new BeforeClassQuestionsWidget(PageUrl(), &host);
    Reports quiet(questions->Browser());
    QSignalSpy questionsLoaded(questions->Browser(), &QZCefQt::OnLoadEnd);
    ASSERT_TRUE(WaitFor([&] { return questionsLoaded.count() >= 1; }));
    QSignalSpy calls(questions->Browser(), &QZCefQt::OnJsCallCPlusCallback);
    questions->Browser()->CallJs(QStringLiteral("window.studentPage.callback('playAudio', '{}')"));
    // Shows that the call did reach the browser object, so the missing answer below is due to the
    // page not relaying it and not to a lost call.
    ASSERT_TRUE(WaitFor([&] { return calls.count() == 1; }));
    // The page may already have reported ready while loading, so the count is noted and has to
    // grow.
    const int readyBefore = quiet.ready;
    questions->Browser()->CallJs(QStringLiteral("window.studentPage.plain('student_page_ready', '{}')"));
    // A round trip made after the unanswered call: an answer to playAudio would have been sent
    // ahead of it and be in the list by now.
    ASSERT_TRUE(WaitFor([&] { return quiet.ready > readyBefore; }));
    EXPECT_EQ(quiet.find("answer", "playAudio"), nullptr);
    // Both pages go while their Reports objects still exist, since the connected lambdas write
    // into them.
    delete questions;
    delete page;
}

} // namespace

namespace {

// The probe a person tries the pages with: it shows the stand-in's
// picture-book page in a window and reports its load end.
TEST(StudentPageProbe, ShowsTheStandInPageInAWindow)
{
    QProcess probe;
    // Keeps the error output apart, so engine messages cannot break up the lines read from
    // standard output.
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(testsupport::BinDir() + "/student-page-probe",
                {"--page", "picturebook", "--url", PageUrl("/pages/student/picturebook.html")});
    ASSERT_TRUE(probe.waitForStarted(testsupport::Patience(10000)));
    QByteArray out;
    // Output may come in pieces, so it is gathered before the search. The wait also ends when the
    // probe exits, which saves the full timeout after an early failure.
    const bool loaded = WaitFor([&] {
        out += probe.readAllStandardOutput();
        return out.contains("\"signal\":\"loadEnd\"") || probe.state() == QProcess::NotRunning;
    });
    // The wait succeeds as well if the probe has merely stopped, so the text is searched once
    // more.
    EXPECT_TRUE(loaded && out.contains("\"signal\":\"loadEnd\"")) << out.toStdString();
    EXPECT_FALSE(out.contains("loadError")) << out.toStdString();
    probe.terminate();
    // terminate is a request that the probe may not follow in time. After that it is killed and
    // waited for again, so that the QProcess is not destroyed with its program still running.
    if (!testsupport::Ended(probe, 10000)) {
        probe.kill();
        testsupport::Ended(probe, 5000);
    }
}

} // namespace

namespace {

// A page on the picture-book page, for calls with an answer.
struct BookPage
{
    QWidget host;
    PictureBookMusicWidget* page =
        new PictureBookMusicWidget(PageUrl("/pages/student/picturebook.html"), &host);
    Reports reports{page->Browser()};
    BookPage()
    {
        host.show();
        QSignalSpy loadEnd(page->Browser(), &QZCefQt::OnLoadEnd);
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(WaitFor([&] { return loadEnd.count() >= 1; }));
    }
    // Calls id with the parameter object and waits for its answer.
    QJsonObject call(const QString& id, const QJsonObject& parameter)
    {
        // Noted before the call goes out, so an answer that comes quickly is not missed.
        const int before = reports.answers();
        const QString text = QString::fromUtf8(QJsonDocument(parameter).toJson(QJsonDocument::Compact));
        // Lets the JSON writer do the escaping: the text goes into a one-element array, and
        // cutting off the brackets leaves a quoted literal. {"key":"book1"} becomes
        // "{\"key\":\"book1\"}", which JavaScript reads as a string.
        const QString literal =
            QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
        page->Browser()->CallJs(QStringLiteral("window.studentPage.callback('%1', %2)")
                                    .arg(id, literal.mid(1, literal.size() - 2)));
        EXPECT_TRUE(WaitFor([&] { return reports.answers() > before; })) << id.toStdString();
        // After a timeout this may be an earlier answer to the same id, or empty, so the failed
        // EXPECT above is what to look at first.
        return reports.lastAnswer(id);
    }
};

// The full answer to getNativeData. A key that is not found is still named, with an empty array,
// code 1 and "failed".
QJsonObject Got(const QString& key, const QJsonArray& value, int code, const QString& msg)
{
    return {{"key", key}, {"value", value}, {"code", code}, {"msg", msg}};
}

// The picture-book data: kept and answered in one page, saved at once and
// at the end, read back by a later bridge, never written outside its
// folder.
TEST(PictureBookCache, SetGetAndALaterBridgeReadsTheFiles)
{
    const QString folder = AudioCommutationBridge::PictureBookFolder();
    // Cleared before the first bridge is made, because a bridge reads the files it finds and old
    // ones would change the results.
    QDir(folder).removeRecursively();
    // A string, an object and a text with a quote, so the way through page, memory and file has to
    // keep both types and escapes.
    const QJsonArray words{"cat", QJsonObject{{"n", 1}}, "q\"uote"};
    {
        BookPage book;
        EXPECT_EQ(book.call("setNativeData", {{"key", "book1"}, {"value", words}}),
                  (QJsonObject{{"code", 0}, {"msg", "success"}}));
        // Saved at once: queued for the disk writer as it is set, not only at the end.
        ASSERT_TRUE(diskqueue::Drain(testsupport::Patience(20000)));
        EXPECT_TRUE(QFile::exists(folder + "/book1.txt")) << "saved at once";
        EXPECT_EQ(book.call("getNativeData", {{"key", "book1"}}), Got("book1", words, 0, "success"));
        // Refusals leave the stored value.
        EXPECT_EQ(book.call("setNativeData", {{"key", "book1"}, {"value", QJsonObject{{"a", 1}}}}),
                  (QJsonObject{{"code", 1}, {"msg", "value in nost array"}}));
        EXPECT_EQ(book.call("setNativeData", {{"value", words}}),
                  (QJsonObject{{"code", 1}, {"msg", "no value or key"}}));
        // A key that is not a string is treated like a missing one.
        EXPECT_EQ(book.call("setNativeData", {{"key", 7}, {"value", words}}),
                  (QJsonObject{{"code", 1}, {"msg", "no value or key"}}));
        EXPECT_EQ(book.call("getNativeData", {{"key", "book1"}}), Got("book1", words, 0, "success"));
        // An empty array is a valid value. It is answered with code 0, which sets it apart from an
        // unknown key, where the array is empty too but the code is 1.
        EXPECT_EQ(
            book.call("setNativeData", {{"key", "empty"}, {"value", QJsonArray{}}}).value("code").toInt(), 0);
        EXPECT_EQ(book.call("getNativeData", {{"key", "empty"}}), Got("empty", {}, 0, "success"));
        // Keys that would leave the folder are kept in memory only.
        for (const QString key : {"a\\b", "../x", "c:d"}) {
            EXPECT_EQ(book.call("setNativeData", {{"key", key}, {"value", words}}).value("code").toInt(), 0);
            EXPECT_EQ(book.call("getNativeData", {{"key", key}}), Got(key, words, 0, "success"));
        }
        // Keys differ by case: "book1" is stored, "Book1" is not found.
        EXPECT_EQ(book.call("getNativeData", {{"key", "Book1"}}), Got("Book1", {}, 1, "failed"));
        EXPECT_EQ(book.call("getNativeData", {{"key", "none"}}), Got("none", {}, 1, "failed"));
        // The page goes inside the block so that whatever is saved at its end is queued before the
        // drain below, while reports still exists.
        delete book.page;
    }
    ASSERT_TRUE(diskqueue::Drain(testsupport::Patience(20000)));
    // The exact list shows two things at once: the empty array got its file, and none of the three
    // odd keys made one.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"book1.txt", "empty.txt"}));
    QString root;
    IniManager::GetCommonConfigPath(root);
    // With the key "../x" taken literally, the file would have landed one level above the
    // picture-book folder.
    EXPECT_FALSE(QFile::exists(root + "/Cache/x.txt"));

    // A later bridge reads the files; a file made after it was made is not
    // in its list.
    BookPage later;
    QFile made(folder + "/late.txt");
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    // The content is a valid array, so the failed answer for "late" comes from the file not being
    // in the list and not from what it holds.
    made.write("[1]");
    made.close();
    EXPECT_EQ(later.call("getNativeData", {{"key", "book1"}}), Got("book1", words, 0, "success"));
    EXPECT_EQ(later.call("getNativeData", {{"key", "late"}}), Got("late", {}, 1, "failed"));
    delete later.page;
}

} // namespace

namespace {

// The main window bridge passes each request to the common bridge as it is.
TEST(StudentPageTable, MainWindowBridgeForwardsToTheCommonBridge)
{
    // The spies are made before the calls, since a QSignalSpy does not see signals sent before it
    // was connected.
    LoadingSpy loading;
    QSignalSpy toasts(MainCommonBridge::GetInstance(), &MainCommonBridge::ShowToastMessageSignal);
    MainUIStudentBridge* bridge = MainUIStudentBridge::GetInstance();
    EXPECT_EQ(bridge, MainUIStudentBridge::GetInstance());
    bridge->ShowLoadingStatus();
    // The negative delay has to arrive as it is: the forwarding bridge neither limits nor corrects
    // the number.
    bridge->HideLoadingStatus(-5);
    bridge->HideLoadingStatus(1500);
    bridge->ShowToastMessage(QStringLiteral("saved \"x\""), 2000);
    EXPECT_EQ(loading.shows.count(), 1);
    // Stops the test if a signal is missing, since the next lines read both entries. Their order
    // shows that the calls are passed on in turn.
    ASSERT_EQ(loading.hides.count(), 2);
    EXPECT_EQ(loading.hides.at(0).at(0).toInt(), -5);
    EXPECT_EQ(loading.hides.at(1).at(0).toInt(), 1500);
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.first().at(0).toString(), QStringLiteral("saved \"x\""));
    EXPECT_EQ(toasts.first().at(1).toInt(), 2000);
}

} // namespace
