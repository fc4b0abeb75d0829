// The notice window over the fake browser engine (offscreen): queueing and
// the count badge, sizes and places, the page's calls, the end of the
// program, class-time hiding and the toast slot; the controller's routing.
#include "cef/fake_engine.h"
#include "panel/AssistantControllerImpl.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "testsupport/TestEnv.h"
#include "window/DesktopToasts.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <gtest/gtest.h>

namespace {

// Drives a real MainWindow over a fake browser engine, with toasts, links and the quit replaced by
// lambdas that record into the fixture. A test hands in notices, plays the user by clicking
// caption buttons and the desktop by calling the stored toast callbacks, then compares the
// reported action codes. The engine held here is installed once for the whole run, so tests share
// it and must count its browsers from a starting value. The last test leaves the window out and
// checks which view method the controller calls for a message.
std::shared_ptr<cef::fake::FakeEngine>& Engine()
{
    static std::shared_ptr<cef::fake::FakeEngine> engine;
    return engine;
}

class FakeEngineEnvironment : public ::testing::Environment
{
public:
    // googletest calls this once inside RUN_ALL_TESTS, not during static initialisation, when
    // g_env merely registers the object. The fake engine is put in place before InitBrowser runs.
    void SetUp() override
    {
        Engine() = cef::fake::FakeEngine::Install();
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
};
// googletest takes ownership of the environment, so nothing here deletes it. The variable exists
// so that the registration runs as an initialiser, before main.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new FakeEngineEnvironment());

bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    return testsupport::WaitFor(pred, timeoutMs);
}

// The action a toast callback receives when the desktop could not display the toast. Tests pass it
// through the same callback as a user's action, and it frees the toast slot as a dismissal does.
int DesktopToastsFailed()
{
    return DesktopToasts::kToastFailed;
}

// One call of the metric callback, cut to the five arguments the tests compare; the lambda in
// SetUp drops the other three. The order of the fields must match the braces in that push_back.
struct Report
{
    int action;
    QString messageId;
    QString buttonUrl;
    QString buttonAction;
    QString result;
};

// A web notice (message type 2) with its page as Base64 HTML. Width and height are sizes at 96
// dpi, which the window multiplies by its scale. In these tests position 1 is the bottom right, 0
// the centre, and 3 keeps the last geometry.
AssistantNotice Web(const QString& id, int position = 1, int w = 400, int h = 240)
{
    AssistantNotice n;
    n.messageId = id;
    n.businessScene = "scene-" + id;
    n.messageType = 2;
    n.position = position;
    n.winWidth = w;
    n.winHeight = h;
    n.contentType = "html";
    n.content = QString::fromLatin1(QByteArray("<p>notice ").append(id.toUtf8()).append("</p>").toBase64());
    return n;
}

// Inside a NoticeWindowTest body the fixture's own Toast(int, int) hides this function, so the
// tests have to write ::Toast to build a notice.
AssistantNotice Toast(const QString& id, int autoClose = 0, int closeTimeMs = 0)
{
    AssistantNotice n;
    n.messageId = id;
    n.messageType = 1;
    n.detail = "toast " + id;
    n.autoClose = autoClose;
    n.closeTimeMs = closeTimeMs;
    return n;
}

class NoticeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<MainWindow>();
        MainWindow::Outside outside;
        // Records the handover and returns at once. The window learns what became of the toast
        // when a test calls the kept callback, so a toast stays open for as long as the test
        // wants.
        outside.showToast = [this](const AssistantNotice& n, MetricCallback cb) {
            toasts.push_back(n);
            toastCallbacks.push_back(std::move(cb));
        };
        outside.clearToasts = [this]() { ++clears; };
        // Answers before it returns and reads toastEnabled at that moment, so a test can still
        // change the value after SetUp.
        outside.readToastEnabled = [this](std::function<void(int)> done) { done(toastEnabled); };
        outside.openUrl = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        outside.quit = [this](int code) { quits.push_back(code); };
        window->setOutside(outside);
        window->setMetricCallback([this](int action, const QString& id, const QString&, const QString&,
                                         const QString&, const QString& url, const QString& buttonAction,
                                         const QString& result) {
            reports.push_back({action, id, url, buttonAction, result});
        });
    }
    void TearDown() override
    {
        // The window must go while the records still exist, because its lambdas write to them. It
        // is declared before them, so the implicit destruction would take it last. The events it
        // left behind are run before the next test starts.
        window.reset();
        QCoreApplication::processEvents();
    }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const Report& r : reports) {
            codes.push_back(r.action);
        }
        return codes;
    }
    // A missing button is a fatal failure, but the ASSERT returns from this helper and not from
    // the calling test.
    void Click(const char* name)
    {
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    // Plays the desktop's answer to the toast handed over at this index. The callback is copied
    // first because the call may free the slot, and the window then hands over the next toast,
    // which appends to toastCallbacks while this call is still running.
    void Toast(int index, int action)
    {
        const MetricCallback cb = toastCallbacks.at(static_cast<size_t>(index));
        cb(action, toasts.at(static_cast<size_t>(index)).messageId, QString(), QString(), QString(),
           QString(), QString(), QString());
    }
    std::unique_ptr<MainWindow> window;
    // Runs parallel to toastCallbacks: the same index means the same toast. Appending to a deque
    // leaves references to its elements valid, so a handover in the middle of Toast() does not
    // disturb the message id in use.
    std::deque<AssistantNotice> toasts;
    std::deque<MetricCallback> toastCallbacks;
    std::vector<Report> reports;
    QStringList opened;
    std::vector<int> quits;
    int clears = 0;
    int toastEnabled = 1;
};

TEST_F(NoticeWindowTest, NoticesQueueBehindTheVisibleOneAndTheLastCloseEndsTheProgram)
{
    window->showWebNotice(Web("a"));
    EXPECT_TRUE(window->isVisible());
    // The badge counts the visible notice too: one on screen gives 1, and one more behind it gives
    // 2.
    EXPECT_EQ(window->badgeText(), "1");
    EXPECT_TRUE(window->showWebNotice(Web("b", 0, 300, 200)));
    EXPECT_EQ(window->badgeText(), "2");
    EXPECT_EQ(window->windowTitle(), "");

    Click("caption_close_");
    EXPECT_TRUE(window->isVisible()) << "the second notice follows at once";
    EXPECT_EQ(window->badgeText(), "1");
    EXPECT_EQ(window->size(),
              QSize(static_cast<int>(300 * window->scale()), static_cast<int>(200 * window->scale())));
    EXPECT_TRUE(quits.empty());

    // A toast waiting for its turn keeps the program alive after the last
    // web notice.
    window->showToastNotice(::Toast("t1"));
    window->showToastNotice(::Toast("t2"));
    Click("caption_close_");
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(quits.empty());
    // t1 is shown and then dismissed. The dismissal frees the slot and hands over t2 within the
    // same call, so the size is checked without a wait.
    Toast(0, 1);
    Toast(0, 3);
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_TRUE(quits.empty());
    // With the window hidden and t2 failed nothing is left to show, and this is what ends the
    // program with code 0.
    Toast(1, DesktopToastsFailed());
    ASSERT_TRUE(WaitFor([&] { return !quits.empty(); }));
    EXPECT_EQ(quits.front(), 0);
    const std::vector<int> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 3), 3) << "two web closes and one toast dismissal";
    // The three are a, b and t1. t2 failed before it was shown, so it adds none.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), 3);
}

TEST_F(NoticeWindowTest, BadgeCountsToNinetyNinePlus)
{
    window->showWebNotice(Web("first"));
    // One visible and 98 queued make 99, the last number written out; the next notice is the
    // hundredth and gives 99+.
    for (int i = 0; i < 98; ++i) {
        window->showWebNotice(Web(QString::number(i)));
    }
    EXPECT_EQ(window->badgeText(), "99");
    window->showWebNotice(Web("last"));
    EXPECT_EQ(window->badgeText(), "99+");
}

TEST_F(NoticeWindowTest, SizesAndPlaces)
{
    const QRect area = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    ASSERT_DOUBLE_EQ(window->scale(), QGuiApplication::primaryScreen()->logicalDotsPerInchX() / 96.0);
    // The expected sizes are cut to whole pixels by the cast, not rounded, so they match the
    // window at fractional scales too.
    const int W = static_cast<int>(400 * window->scale());
    const int H = static_cast<int>(240 * window->scale());
    struct Case
    {
        AssistantNotice notice;
        QRect expected;
    };
    // A width of 0 and a height of -5 fall back to 400 by 240. Sizes beyond the area are clipped
    // to it, which brings that coordinate to 0. On a 1280x800 area at scale 1 the default size
    // lands at 880,560 in the corner and at 440,280 in the centre.
    const std::vector<Case> cases = {
        {Web("bottom-right", 1, 0, -5), QRect(area.width() - W, area.height() - H, W, H)},
        {Web("centre", 0), QRect((area.width() - W) / 2, (area.height() - H) / 2, W, H)},
        {Web("too-wide", 1, 100000, 240), QRect(0, area.height() - H, area.width(), H)},
        {Web("too-high", 0, 400, 100000), QRect((area.width() - W) / 2, 0, W, area.height())},
    };
    for (const Case& c : cases) {
        window->showWebNotice(c.notice);
        EXPECT_EQ(window->geometry(), c.expected) << c.notice.messageId.toStdString();
        Click("caption_close_");
        // Another notice between the cases moves the window back to the default size in the
        // corner, so a case cannot pass on geometry left by the one before. Quits are merely
        // recorded here, so the window can be used again after its last notice has closed.
        window->showWebNotice(Web("next"));
        Click("caption_close_");
    }
    window->showWebNotice(Web("placed", 0));
    const QRect before = window->geometry();
    Click("caption_close_");
    // The 200 by 100 given here is ignored as well: position 3 keeps the size and not just the
    // place.
    window->showWebNotice(Web("kept", 3, 200, 100));
    EXPECT_EQ(window->geometry(), before) << "position 3 keeps the last geometry";
    // The caption is rounded where the window's size is truncated, so the two calculations must
    // not be swapped.
    EXPECT_EQ(window->captionHeight(), qRound(30 * window->scale()));
}

// The size follows the screen's logical DPI: 400x240 at 96, 600x360 at
// 144, placed at the bottom right of the area (ctest runs this suite at
// both; at any other DPI it is skipped).
class NoticeWindowDpi : public NoticeWindowTest
{
};

TEST_F(NoticeWindowDpi, SizeFollowsTheScreenDpi)
{
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
    struct Row
    {
        int dpi;
        QSize size;
        int caption;
    };
    const Row rows[] = {{96, {400, 240}, 30}, {144, {600, 360}, 45}};
    const Row* row =
        std::find_if(std::begin(rows), std::end(rows), [&](const Row& r) { return r.dpi == dpi; });
    if (row == std::end(rows)) {
        GTEST_SKIP() << "runs at 96 and 144 dpi (QT_FONT_DPI), not " << dpi;
    }
    const QRect area = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    window->showWebNotice(Web("sized", 1));
    EXPECT_EQ(window->size(), row->size);
    // QRect's bottom right is the last pixel inside, left + width - 1, hence the -1 on both sides
    // of the area.
    EXPECT_EQ(window->geometry().bottomRight(), QPoint(area.width() - 1, area.height() - 1));
    EXPECT_EQ(window->captionHeight(), row->caption);
}

TEST_F(NoticeWindowTest, AutoCloseIsSilentButAUserCloseReportsOnce)
{
    AssistantNotice n = Web("auto");
    n.autoClose = 1;
    n.closeTimeMs = 50;
    window->showWebNotice(n);
    ASSERT_TRUE(WaitFor([&] { return !quits.empty(); })) << "the last notice ends the program";
    // The quit was awaited first, so the timed close is over by now and a 3 reported by it would
    // be in the list.
    EXPECT_EQ(Codes(), std::vector<int>{1});
}

TEST_F(NoticeWindowTest, AUserCloseBeforeTheAutoCloseReportsOnce)
{
    AssistantNotice m = Web("user");
    m.autoClose = 1;
    m.closeTimeMs = 200;
    window->showWebNotice(m);
    window->close();
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
    QElapsedTimer t;
    t.start();
    // The result is ignored on purpose. The wait keeps events running for 300 ms, past the 200 ms
    // of the automatic close, so a timer still armed after the user's close would fire and add a
    // second 3.
    WaitFor([&] { return t.elapsed() > 300; }, 1000);
    EXPECT_EQ(Codes(), (std::vector<int>{1, 3})) << "the system's close command is the close button";
}

TEST_F(NoticeWindowTest, PageCalls)
{
    window->showWebNotice(Web("p", 1));
    // The second notice stays queued until the close call at the end, which then has something to
    // show.
    window->showWebNotice(Web("q", 1));
    const QByteArray json = R"({"url":"  https://x.test/a b  "})";
    struct Case
    {
        QString id;
        QString content;
        QString opened;
    };
    // The call's name is matched without regard to case. The content may be JSON with a url, the
    // same JSON in Base64, or a bare address, and spaces around the address are dropped. Empty
    // content and the file, javascript and tavlo schemes open nothing and report nothing, and
    // Base64 around a file address does not change that.
    const std::vector<Case> cases = {
        {"cpp_OpenURL", QString::fromLatin1(json), "https://x.test/a b"},
        {"CPP_openurl", QString::fromLatin1(json.toBase64()), "https://x.test/a b"},
        {"cpp_OpenURL", "  https://plain.test/  ", "https://plain.test/"},
        {"cpp_OpenURL", "", ""},
        {"cpp_OpenURL", "file:///etc/passwd", ""},
        {"cpp_OpenURL", "javascript:alert(1)", ""},
        {"cpp_OpenURL", "tavlo://open/room", ""},
        {"cpp_OpenURL", QString::fromLatin1(QByteArray("file:///home").toBase64()), ""},
        {"cpp_Unknown", "https://never.test/", ""},
    };
    for (const Case& c : cases) {
        opened.clear();
        reports.clear();
        window->pageCall("https://page.test/", c.id, c.content);
        EXPECT_EQ(opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened})
            << c.content.toStdString();
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(reports.empty()) << c.content.toStdString();
        } else {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].action, 7);
            EXPECT_EQ(reports[0].buttonAction, "redirection");
        }
    }
    reports.clear();
    // Unlike an address to open, this text keeps its outer spaces. The address of the calling page
    // goes into the report as the url.
    window->pageCall("https://page.test/r", "cpp_reportmsg", " text as is ");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].action, 8);
    EXPECT_EQ(reports[0].buttonUrl, "https://page.test/r");
    EXPECT_EQ(reports[0].result, " text as is ");
    window->pageCall("https://page.test/", "CPP_CLOSEWIN", "");
    EXPECT_EQ(window->badgeText(), "1") << "closing the first shows the queued one";
}

TEST_F(NoticeWindowTest, MaximizeReportsOnlyOnTheWayUp)
{
    AssistantNotice n = Web("m");
    n.contentType = "URL";
    n.content = "https://page.test/";
    window->showWebNotice(n);
    // The first click maximises and reports 5; the second restores the window and adds no report.
    Click("caption_maximize_");
    Click("caption_maximize_");
    EXPECT_EQ(Codes(), (std::vector<int>{1, 5}));
}

TEST_F(NoticeWindowTest, ClassTime)
{
    // One web notice on screen, two queued, one toast queued behind a shown
    // one, three handed over since the last class start.
    window->showWebNotice(Web("w0"));
    window->showWebNotice(Web("w1"));
    window->showWebNotice(Web("w2"));
    window->showToastNotice(::Toast("t0"));
    Toast(0, 1);
    Toast(0, 3);
    window->showToastNotice(::Toast("t1"));
    Toast(1, 1);
    Toast(1, 3);
    window->showToastNotice(::Toast("t2"));
    window->showToastNotice(::Toast("t3"));
    ASSERT_EQ(toasts.size(), 3u);
    reports.clear();

    AssistantEvent start;
    start.commType = 1;
    start.action = 9;
    window->onControlMessage(start);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].action, 9);
    // Seven is the sum of one web notice on screen, two queued, t3 queued, and t0, t1 and t2
    // handed over. Toasts dismissed before the class started still count.
    EXPECT_EQ(reports[0].result, "7");
    EXPECT_EQ(clears, 1);
    EXPECT_FALSE(window->isVisible());

    // Toasts wait for the class; the old toast's dismissal is not reported.
    window->showToastNotice(::Toast("t4"));
    // This dismissal arrives after the class has begun. It must not release t3 either, so the
    // number of toasts stays at three.
    Toast(2, 3);
    EXPECT_EQ(toasts.size(), 3u);
    EXPECT_EQ(reports.size(), 1u);

    AssistantEvent end;
    end.commType = 2;
    window->onControlMessage(end);
    EXPECT_TRUE(window->isVisible()) << "the notice on screen at class start comes back";
    // The end of the class hands over one toast, not the whole queue. t3 was queued before t4 and
    // goes first.
    ASSERT_EQ(toasts.size(), 4u);
    EXPECT_EQ(toasts.back().messageId, "t3");

    // Without action 9 a class start hides the same way and reports nothing.
    reports.clear();
    start.action = 0;
    window->onControlMessage(start);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(reports.empty());
    // A web notice during class is shown at once (only toasts wait)...
    window->onControlMessage(end);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(NoticeWindowTest, ToastSlot)
{
    toastEnabled = 0;
    window->showToastNotice(::Toast("a", 1, 100));
    window->showToastNotice(::Toast("b"));
    window->showToastNotice(::Toast("c"));
    ASSERT_EQ(toasts.size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return !reports.empty(); }));
    // The desktop's toast setting is reported as text, here "0". It does not hold the toast back:
    // "a" was handed over although the setting is off.
    EXPECT_EQ(reports[0].action, 6);
    EXPECT_EQ(reports[0].result, "0");
    // The report that "a" is shown starts its 100 ms. No dismissal follows, so the timer alone has
    // to free the slot for "b".
    Toast(0, 1);
    ASSERT_TRUE(WaitFor([&] { return toasts.size() == 2u; })) << "the slot runs out closeTimeMs after shown";
    Toast(1, DesktopToastsFailed());
    EXPECT_EQ(toasts.size(), 3u) << "a failed display frees the slot";
    // The same message id twice reports "shown" once, and its dismissal not.
    reports.clear();
    // "a" was already reported as shown at index 0, so showing it again at index 3 adds nothing.
    // Its handover needs the dismissal of "c" first. Dismissals are sent twice to check that the
    // repeat is dropped.
    window->showToastNotice(::Toast("a"));
    Toast(2, 1);
    Toast(2, 3);
    Toast(2, 3);
    ASSERT_EQ(toasts.size(), 4u);
    Toast(3, 1);
    Toast(3, 3);
    Toast(3, 3);
    std::vector<int> codes;
    for (const Report& r : reports) {
        // Reports of the toast setting may come in between and are left out of the comparison.
        if (r.action != 6) {
            codes.push_back(r.action);
        }
    }
    EXPECT_EQ(codes, (std::vector<int>{1, 3})) << "c shown and closed once; the second a neither";
    EXPECT_FALSE(window->isVisible()) << "toasts alone never show the window";
}

TEST_F(NoticeWindowTest, SslMismatchIsRetriedOnceInTheMainFrame)
{
    AssistantNotice n = Web("s");
    n.contentType = "url";
    n.content = "https://tls.test/";
    // The engine is shared with the tests before this one, so the new browser is recognised by the
    // count growing by one.
    const size_t before = Engine()->browsers.size();
    window->showWebNotice(n);
    ASSERT_TRUE(WaitFor([&] { return Engine()->browsers.size() == before + 1; }));
    auto browser = Engine()->browsers.back();
    const int loads = browser->loads.size();
    browser->LoadError(ERR_SSL_VERSION_OR_CIPHER_MISMATCH, "https://tls.test/");
    ASSERT_TRUE(WaitFor([&] { return browser->loads.size() == loads + 1; }));
    browser->LoadError(ERR_SSL_VERSION_OR_CIPHER_MISMATCH, "https://tls.test/");
    QElapsedTimer t;
    t.start();
    // Gives a second retry 800 ms to appear. The count must still be one above the start, although
    // the same error came twice.
    WaitFor([&] { return t.elapsed() > 800; }, 1500);
    EXPECT_EQ(browser->loads.size(), loads + 1);
}

// Routing of decoded relay texts by comm type and message type.
class RecordingView : public AssistantView
{
public:
    void onControlMessage(const AssistantEvent& e) override
    {
        calls << QStringLiteral("control%1").arg(e.commType);
    }
    bool showWebNotice(const AssistantNotice& n) override
    {
        calls << "web:" + n.messageId;
        return true;
    }
    bool showToastNotice(const AssistantNotice& n) override
    {
        calls << "toast:" + n.messageId;
        return true;
    }
    bool setPageCount(int) override { return false; }
    void setPageFlipCallback(PageFlipCallback) override {}
    // Kept so that the routing test can see that the controller's constructor installed a
    // callback.
    void setMetricCallback(MetricCallback cb) override { metric = std::move(cb); }
    void showPage(int, const QString&) override {}
    QStringList calls;
    MetricCallback metric;
};

TEST(AssistantControllerRouting, ByCommTypeThenMessageType)
{
    AssistantModel model;
    RecordingView view;
    AssistantControllerImpl controller(&model, &view);
    model.setController(&controller);
    ASSERT_TRUE(static_cast<bool>(view.metric));
    struct Case
    {
        QJsonObject message;
        QString call;
    };
    // A toast whose content is not JSON is still routed with its id. The unknown comm_type 3 goes
    // to the web notice with an empty id, although its data names x and message type 1, so that
    // data does not reach the view.
    const std::vector<Case> cases = {
        {{{"comm_type", 0}, {"data", QJsonObject{{"id", "w"}, {"message_type", 2}}}}, "web:w"},
        {{{"comm_type", 0}, {"data", QJsonObject{{"id", "t"}, {"message_type", 1}}}}, "toast:t"},
        {{{"comm_type", 0}, {"data", QJsonObject{{"id", "s"}, {"message_type", 1}, {"content", "not json"}}}},
         "toast:s"},
        {{{"comm_type", 1}, {"action", 9}}, "control1"},
        {{{"comm_type", 2}}, "control2"},
        {{{"comm_type", 3}, {"data", QJsonObject{{"id", "x"}, {"message_type", 1}}}}, "web:"},
    };
    for (const Case& c : cases) {
        view.calls.clear();
        // The model calls the controller and the controller the view before SetIpcMsg returns, so
        // the calls are compared without waiting.
        model.SetIpcMsg(QString::fromUtf8(QJsonDocument(c.message).toJson(QJsonDocument::Compact)));
        EXPECT_EQ(view.calls, QStringList{c.call}) << c.call.toStdString();
    }
}

} // namespace
