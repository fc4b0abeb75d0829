// QZCefQt, its inner widget, its delegate and the two-phase close, on the
// fake engine.
#include "FakeEngineEnv.h"
#include "QCefSubWidget.h"
#include "QZBrowserImpl.h"
#include "app/QZCefSubProcessQt/QRendererApp.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "helpers/StrategyFixtures.h"
#include "qzcef/QZCefQt.h"
#include "strategy/STRUNAManager.h"
#include "strategy/StrunaSettings.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <chrono>
#include <future>
#include <thread>

using namespace browsertest;
using cef::fake::FakeBrowser;

namespace {

// A shown QZCefQt whose fake browser exists.
struct WidgetRig
{
    // Becomes null as soon as a test or a signal receiver deletes the widget, and the destructor
    // relies on that to tell whether there is still something to close.
    QPointer<QZCefQt> widget;
    // Holds its own reference, so a test can still ask for the state and the loads after the
    // widget is gone.
    CefRefPtr<FakeBrowser> browser;
    std::unique_ptr<QSignalSpy> created;
    std::unique_ptr<QSignalSpy> loadEnd;
    std::unique_ptr<QSignalSpy> loadError;
    std::unique_ptr<QSignalSpy> closed;

    // The spies are attached before CreateBrowser, so no signal of the creation can be missed.
    // beforeCreate runs between the two, for calls that must find a widget without a browser.
    explicit WidgetRig(const QString& tag = QStringLiteral("PAGE"),
                       const QString& url = QStringLiteral("https://page.test/index.html"),
                       const std::function<void(QZCefQt*)>& beforeCreate = nullptr)
    {
        widget = new QZCefQt();
        widget->resize(400, 300);
        widget->show();
        created = std::make_unique<QSignalSpy>(widget.data(), &QZCefQt::OnBrowserCreated);
        loadEnd = std::make_unique<QSignalSpy>(widget.data(), &QZCefQt::OnLoadEnd);
        loadError = std::make_unique<QSignalSpy>(widget.data(), &QZCefQt::OnLoadError);
        closed = std::make_unique<QSignalSpy>(widget.data(), &QZCefQt::OnBrowserCloseComplete);
        if (beforeCreate) {
            beforeCreate(widget);
        }
        // The engine's list is shared by every rig and keeps earlier browsers, so the new one is
        // found by the size before the call: with 3 entries already there, it is at index 3.
        const size_t before = Engine().browsers.size();
        EXPECT_TRUE(widget->CreateBrowser(url, tag));
        EXPECT_TRUE(WaitFor([&] { return created->count() == 1; }));
        browser = Engine().browsers.at(before);
    }
    ~WidgetRig()
    {
        // A test that deleted the widget itself leaves only the queue to drain. Otherwise the
        // close must be finished before the delete, or the next test would start with a browser
        // still closing.
        if (widget) {
            // The result is ignored on purpose: a test may already have closed the page, and then
            // this returns false and the wait below ends at once.
            widget->CloseBrowser();
            WaitFor([&] { return browser->State() == cef::BrowserBase::CloseState::Closed; });
            delete widget;
        }
        Drain();
    }
    // Plays a message from the render process with a single integer argument, then drains the
    // queue so that whatever it triggers has run when this returns.
    void fromPage(const char* name, int value)
    {
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(QString::fromLatin1(name));
        m->GetArgumentList()->SetInt(0, value);
        browser->FromRenderer(m);
        Drain();
    }
    // Flattens the arguments of all script messages into one list. Three scripts in one message
    // and three messages of one script look the same here, so a test that cares must also count
    // the messages.
    QStringList scriptsSent() const
    {
        QStringList out;
        for (const auto& m : browser->toRenderer) {
            if (m->GetName() == QLatin1String("QZ_IPC_B2R_CALL_JS")) {
                for (size_t i = 0; i < m->GetArgumentList()->GetSize(); ++i) {
                    out << m->GetArgumentList()->GetString(i);
                }
            }
        }
        return out;
    }
};

} // namespace

TEST(BrowserWidget, CloseRunsBothPhasesAndGivesTheCountBack)
{
    // The count covers the whole process, so tests compare with the value at their start instead
    // of with zero.
    const int base = IQZBrowser::GetBrowserCount();
    WidgetRig rig;
    EXPECT_EQ(rig.created->first().at(0).toString(), QString());
    EXPECT_TRUE(rig.created->first().at(0).toString().isNull() ||
                rig.created->first().at(0).toString().isEmpty());
    EXPECT_EQ(IQZBrowser::GetBrowserCount(), base + 1);

    EXPECT_TRUE(rig.widget->CloseBrowser());
    // A close in progress still answers true; only after the close has completed does the call
    // return false, as checked below.
    EXPECT_TRUE(rig.widget->CloseBrowser()) << "a second call during the close";
    ASSERT_TRUE(WaitFor([&] { return rig.closed->count() == 1; }));
    EXPECT_FALSE(rig.widget->CloseBrowser());
    EXPECT_EQ(IQZBrowser::GetBrowserCount(), base);
    // Zero means refused: unlike before the creation, a URL given after the close is not kept for
    // later.
    EXPECT_EQ(rig.widget->LoadUrl("https://again.test/"), 0);

    // This list only selects which texts to pick out of the log. The sequence that counts is the
    // one in the comparison below, where the first phase is logged before the second CloseBrowser
    // call, since it already runs inside the first call.
    const QStringList order = {"CloseBrowser already closing",
                               "Browser First Close ignore.",
                               "Browser Second Close accept.",
                               "BrowserClosed slot",
                               "BrowserClosed 1",
                               "will call cleanBrowser.",
                               "already call cleanBrowser.",
                               "BrowserClosed sucessed!"};
    EXPECT_EQ(Matching(BrowserLogLines(), order),
              QStringList({"Browser First Close ignore.", "CloseBrowser already closing",
                           "Browser Second Close accept.", "BrowserClosed slot", "BrowserClosed 1",
                           "will call cleanBrowser.", "already call cleanBrowser.", "BrowserClosed sucessed!",
                           // the destructor's second release finds nothing
                           "will call cleanBrowser.", "already call cleanBrowser."}));
    // Each line names the operation that wrote it.
    for (const auto& [text, function] :
         {std::pair{"CloseBrowser already closing", "[QZCef][QZCefQt::CloseBrowser]["},
          std::pair{"BrowserClosed slot", "[QZCef][QCefSubWidget::BrowserClosed]["}}) {
        // The log tag carries class and method, so the text must appear exactly once and with the
        // right origin.
        const QStringList lines = BrowserLogLines().filter(QString::fromLatin1(text));
        ASSERT_EQ(lines.size(), 1) << text;
        EXPECT_TRUE(lines[0].contains(QString::fromLatin1(function))) << lines[0].toStdString();
    }
}

// Covers a widget that is closed before it ever had a browser, and a second creation on a widget
// that has one. Neither may change the browser count.
TEST(BrowserWidget, NeverCreatedOrCreatedTwice)
{
    const int base = IQZBrowser::GetBrowserCount();
    {
        QZCefQt widget;
        EXPECT_FALSE(widget.CloseBrowser());
        EXPECT_FALSE(widget.CreateBrowser("https://page.test/", "PAGE"));
        // Before a creation a URL is normally kept and answered with 1; after the refused calls
        // above the widget answers 0.
        EXPECT_EQ(widget.LoadUrl("https://page.test/"), 0);
    }
    Drain();
    EXPECT_EQ(IQZBrowser::GetBrowserCount(), base);

    WidgetRig rig;
    const size_t browsers = Engine().browsers.size();
    EXPECT_FALSE(rig.widget->CreateBrowser("https://other.test/", "PAGE")) << "one browser per widget";
    // Browsers are made from the engine's queue, so the queue is emptied before checking that no
    // extra one turned up.
    Drain();
    EXPECT_EQ(Engine().browsers.size(), browsers);
    EXPECT_EQ(IQZBrowser::GetBrowserCount(), base + 1);
}

TEST(BrowserWidget, WindowCloseIsRefusedUntilTheEngineClosed)
{
    WidgetRig rig;
    // The first close event is refused but starts the browser's close. When the engine has
    // finished, the widget closes by itself: the test makes no second call.
    EXPECT_FALSE(rig.widget->close());
    EXPECT_TRUE(rig.widget->isVisible());
    ASSERT_TRUE(WaitFor([&] { return rig.closed->count() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return !rig.widget->isVisible(); })) << "the second close is accepted";
}

TEST(BrowserWidget, DeletedWithALiveBrowserTheCountWaitsForTheEngine)
{
    const int base = IQZBrowser::GetBrowserCount();
    auto rig = std::make_unique<WidgetRig>();
    CefRefPtr<FakeBrowser> browser = rig->browser;
    // Deletes the widget without CloseBrowser, so its destruction has to start the close.
    delete rig->widget.data();
    // The count drops when the engine reports the close, not when the widget dies, so right after
    // the delete the browser still counts.
    EXPECT_EQ(IQZBrowser::GetBrowserCount(), base + 1);
    ASSERT_TRUE(WaitFor([&] { return browser->State() == cef::BrowserBase::CloseState::Closed; }));
    EXPECT_TRUE(WaitFor([&] { return IQZBrowser::GetBrowserCount() == base; }));
    // The rig's widget pointer is null by now, so its destructor skips the close and only drains.
    rig.reset();
}

TEST(BrowserWidget, FirstRenderCrashReloadsOnceLaterOnesOnlyTell)
{
    WidgetRig rig;
    QSignalSpy crashed(rig.widget.data(), &QZCefQt::emitRenderProcessTerminated);
    // Forgets the load of the creation, so that whatever is recorded from here on is a reload.
    rig.browser->loads.clear();
    rig.browser->RenderTerminated(TS_PROCESS_CRASHED);
    ASSERT_TRUE(WaitFor([&] { return crashed.count() == 1; }));
    // The first argument is 0 for the first crash and 1 for later ones. It is a flag and no
    // counter: the second and the third crash below both give 1.
    EXPECT_EQ(crashed.at(0).at(0).toInt(), 0);
    EXPECT_EQ(crashed.at(0).at(1).toInt(), int(TS_PROCESS_CRASHED));
    EXPECT_EQ(crashed.at(0).at(2).toString(), QStringLiteral("https://page.test/index.html"));
    // The reload comes from the event loop, after the notice.
    ASSERT_TRUE(WaitFor([&] { return !rig.browser->loads.isEmpty(); }));
    EXPECT_EQ(rig.browser->loads, QStringList{"https://page.test/index.html"});

    rig.browser->RenderTerminated(TS_PROCESS_WAS_KILLED);
    rig.browser->RenderTerminated(TS_ABNORMAL_TERMINATION);
    ASSERT_TRUE(WaitFor([&] { return crashed.count() == 3; }));
    EXPECT_EQ(crashed.at(1).at(0).toInt(), 1);
    EXPECT_EQ(crashed.at(2).at(0).toInt(), 1);
    // Still the single reload of the first crash; reloading after every crash could loop on a page
    // that kills its renderer each time.
    EXPECT_EQ(rig.browser->loads.size(), 1);
}

TEST(BrowserWidget, LoadUrlPendingEmptyAndFromAWorker)
{
    // The hook runs before CreateBrowser, so this LoadUrl has no browser yet and has to be
    // remembered.
    WidgetRig rig(QStringLiteral("PAGE"), QStringLiteral("https://first.test/"), [](QZCefQt* w) {
        EXPECT_EQ(w->LoadUrl("https://early.test/"), 1) << "kept until the browser exists";
    });
    EXPECT_EQ(rig.browser->loads, QStringList({"https://first.test/", "https://early.test/"}));
    // An empty URL has its own answer, 2, apart from 0 for refused and 1 for accepted, and it
    // loads nothing.
    EXPECT_EQ(rig.widget->LoadUrl(QString()), 2);

    // A pending URL loads after the engine started on the first one; the
    // later of two pending ones wins.
    auto impl = std::make_shared<QZBrowserImpl>();
    QWidget parent;
    // Asking for winId() makes Qt create the native window, so that there is a handle to pass as
    // the parent.
    parent.winId();
    // The parameters hold a bare pointer to this local, so the close at the end of this part must
    // be waited for before the delegate goes out of scope.
    RecordingDelegate delegate;
    auto param = std::make_shared<SBrowserParam>();
    param->url = "https://first.test/";
    param->delegate = &delegate;
    param->parentWindow = parent.winId();
    impl->LoadUrl("https://pending-1.test/");
    impl->LoadUrl("https://pending-2.test/");
    // Given before a browser exists, so the size is kept like the URL and applied on attaching.
    impl->Resize(1600.9, 1200.2);
    ASSERT_TRUE(impl->createCefBrowser(param));
    ASSERT_TRUE(WaitFor([&] { return delegate.events.contains("created"); }));
    CefRefPtr<FakeBrowser> browser = Engine().browsers.back();
    // The creation alone does not load the pending URL; that happens in AttachBrowser, which the
    // test calls itself a few lines down.
    EXPECT_EQ(browser->loads, QStringList{"https://first.test/"});
    // Must be set before AttachBrowser, which converts the kept size: 1600.9 / 2 gives 800 and
    // 1200.2 / 2 gives 600, with the fractions cut off.
    browser->scaleFactor = 2.0;
    impl->AttachBrowser(browser.get());
    EXPECT_EQ(browser->loads, QStringList({"https://first.test/", "https://pending-2.test/"}));
    // Device pixels in, logical pixels for the window.
    EXPECT_EQ(browser->View()->size(), QSize(800, 600));
    impl->CloseAllBrowsers(true);
    ASSERT_TRUE(WaitFor([&] { return delegate.closedCalls == 1; }));

    // From a worker: 1 at once, the load when the GUI thread gets to it.
    rig.browser->loads.clear();
    int result = 0;
    // join() makes the worker's write to result visible before it is read. The GUI thread runs no
    // events meanwhile, so the load can only happen in the wait below.
    std::thread([&] { result = rig.widget->LoadUrl("https://worker.test/"); }).join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(WaitFor([&] { return rig.browser->loads == QStringList{"https://worker.test/"}; }));
}

TEST(BrowserWidget, WorkerCallsOnlyQueueAndTheGuiThreadDecides)
{
    WidgetRig rig;
    rig.browser->loads.clear();
    ASSERT_TRUE(rig.widget->CloseBrowser());
    ASSERT_TRUE(WaitFor([&] { return rig.closed->count() == 1; }));
    // The close took the inner widget away on the GUI thread; a worker's
    // call reads none of it and is decided there.
    QStringList results;
    std::thread([&] {
        // The bare pointer stays valid through the lambda, because the GUI thread, which owns the
        // widget, is blocked in join() until the worker has ended.
        QZCefQt* w = rig.widget.data();
        // Eight of the calls answer 1 for queued although the page is closed. The last two are
        // settled by their arguments alone and need no state: an empty URL gives 2, an empty id
        // gives 0.
        results << QString::number(w->LoadUrl("https://late.test/"))
                << QString::number(w->LoadHtml("<p>x</p>"))
                << QString::number(w->LogError("id", "content", "error")) << QString::number(w->Reload(true))
                << QString::number(w->StopLoad()) << QString::number(w->CallJS2({"late();"}))
                << QString::number(w->SelectAll()) << QString::number(w->CopySelect())
                << QString::number(w->LoadUrl(QString())) << QString::number(w->LogError("", "c", "e"));
        w->CallJs("late", "{}");
        w->CallJs(QStringLiteral("late();"));
        w->CallJs(1, "{}");
        w->GoBack();
    }).join();
    EXPECT_EQ(results.join(',').toStdString(), "1,1,1,1,1,1,1,1,2,0");
    // Runs the queued calls on the GUI thread, where each finds the page closed and does nothing.
    Drain();
    EXPECT_TRUE(rig.browser->loads.isEmpty()) << "nothing reaches the closed page";
    EXPECT_EQ(rig.browser->goBacks, 0);
    EXPECT_EQ(rig.widget->LoadUrl("https://late.test/"), 0) << "on the GUI thread the state answers";

    // On a live page the queued calls arrive in order.
    WidgetRig live;
    live.browser->loads.clear();
    std::thread([&] {
        live.widget->LoadUrl("https://one.test/");
        live.widget->LoadHtml("two");
        live.widget->GoBack();
    }).join();
    // GoBack was queued last, so waiting for it as well shows that no call was lost; the
    // comparison below then checks the order of the two loads.
    EXPECT_TRUE(WaitFor([&] { return live.browser->loads.size() == 2 && live.browser->goBacks == 1; }));
    EXPECT_EQ(live.browser->loads,
              QStringList({"https://one.test/", QZCefQt::HtmlDataUrl(QStringLiteral("two"))}));
}

TEST(BrowserWidget, DeletedInTheTurnOfItsCreateLeavesNoWindow)
{
    const int base = IQZBrowser::GetBrowserCount();
    // Other tests or the application may have top-level widgets of their own, so only ones missing
    // from this list count as left over.
    const QWidgetList tops = QApplication::topLevelWidgets();
    const size_t before = Engine().browsers.size();
    {
        QWidget owner;
        owner.show();
        auto* widget = new QZCefQt(&owner);
        // True means the request was accepted; the browser is made later from the engine's queue.
        EXPECT_TRUE(widget->CreateBrowser("https://page.test/", "PAGE"));
    } // gone before the engine's queue makes the browser
    // The engine already lists the browser although its creation has not run yet. The reference
    // taken below keeps it for the checks after the queue is drained.
    ASSERT_EQ(Engine().browsers.size(), before + 1);
    CefRefPtr<FakeBrowser> browser = Engine().browsers.back();
    Drain();
    EXPECT_EQ(browser->State(), cef::BrowserBase::CloseState::Closed);
    // No view was made, or none was left behind: a view without the inner widget as its parent
    // would show up as a window of its own.
    EXPECT_EQ(browser->View(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_TRUE(tops.contains(w)) << "a page window nobody owns: " << w->metaObject()->className();
    }
    EXPECT_EQ(IQZBrowser::GetBrowserCount(), base);
}

// A page inside a room's frames makes no native window: a native child
// would make each of its ancestors one too, with the display server's
// round trips and a paint of its own each. The browser's view lies in the
// page's inner widget, found by the handle it was given, and the handle
// names nothing once the widget is gone.
TEST(BrowserWidget, APageMakesNoNativeWindowInsideItsWindow)
{
    // The page sits two levels down, owner, frame, page, so a native window made at the bottom
    // would show in each level above it.
    QWidget owner;
    owner.resize(400, 300);
    auto* frame = new QWidget(&owner);
    auto* page = new QZCefQt(frame);
    owner.show();
    QSignalSpy created(page, &QZCefQt::OnBrowserCreated);
    const size_t before = Engine().browsers.size();
    ASSERT_TRUE(page->CreateBrowser("https://page.test/", "PAGE"));
    ASSERT_TRUE(WaitFor([&] { return created.count() == 1; }));
    CefRefPtr<FakeBrowser> browser = Engine().browsers.at(before);
    auto* inner = page->findChild<QCefSubWidget*>();
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(browser->View(), nullptr);
    EXPECT_EQ(browser->View()->parentWidget(), inner);
    // findChildren searches the whole tree, so the frame, the page, its inner widget and the
    // browser's view are all checked.
    for (QWidget* w : owner.findChildren<QWidget*>()) {
        EXPECT_FALSE(w->testAttribute(Qt::WA_NativeWindow)) << w->metaObject()->className();
        // internalWinId() only reads the handle. Calling winId() here would create the very window
        // the test wants to be absent.
        EXPECT_EQ(w->internalWinId(), WId(0)) << w->metaObject()->className();
    }
    const CefWindowHandle view = browser->GetHost()->GetWindowHandle();
    EXPECT_EQ(cef::WidgetOfHandle(view), browser->View());
    EXPECT_EQ(browser->GetHost()->GetWindowHandle(), view); // the same for the widget's life
    page->CloseBrowser();
    ASSERT_TRUE(WaitFor([&] { return browser->State() == cef::BrowserBase::CloseState::Closed; }));
    Drain();
    // A handle kept past the close resolves to null and not to a deleted widget, so a late lookup
    // can be tested for.
    EXPECT_EQ(cef::WidgetOfHandle(view), nullptr);
    // A native window's own id still finds its widget.
    EXPECT_EQ(cef::WidgetOfHandle(owner.winId()), &owner);
}

// Receivers need no queued connection: a modal box (a nested event loop in
// which the engine's next events arrive) or a close inside a signal.
TEST(BrowserWidget, ReceiversMayOpenABoxOrCloseThePageInsideTheSignals)
{
    {
        WidgetRig rig;
        CefRefPtr<CefDragHandler> drags = rig.browser->Client()->GetDragHandler();
        // Declared outside the receiver because the destructor of a future from std::async waits
        // for its task. Inside the receiver, a held lock would block the return and hang the test
        // instead of failing it.
        std::future<bool> probe;
        bool lockFree = false;
        int errorsInBox = 0;
        QObject::connect(rig.widget.data(), &QZCefQt::OnLoadEnd, rig.widget.data(), [&]() {
            // Another thread's call into the handler is not held up by the box.
            CefRefPtr<CefBrowser> browser = rig.browser.get();
            // launch::async forces another thread; a deferred task would run on this one and say
            // nothing about the lock. Handler and browser are captured by value so that the task
            // holds its own references.
            probe = std::async(std::launch::async, [drags, browser] {
                return drags->OnDragEnter(browser, nullptr, DRAG_OPERATION_NONE);
            });
            lockFree = probe.wait_for(std::chrono::milliseconds(testsupport::Patience(5000))) ==
                       std::future_status::ready;
            if (!lockFree) {
                return; // the box would hang for good on the engine's next event
            }
            QEventLoop box;
            QObject::connect(rig.widget.data(), &QZCefQt::OnLoadError, &box, [&]() {
                ++errorsInBox;
                box.quit();
            });
            // A zero timer fires only once the box's loop runs, so the error arrives while the
            // receiver is still on the stack.
            QTimer::singleShot(0, &box, [&]() {
                rig.browser->LoadError(ERR_CONNECTION_REFUSED, QStringLiteral("https://page.test/next"));
            });
            // Ends the box after ten seconds if the error never arrives, so the test fails on the
            // count instead of hanging.
            QTimer::singleShot(10000, &box, &QEventLoop::quit);
            box.exec();
        });
        // The receiver runs inside this call, so the results can be checked right after it without
        // draining.
        rig.browser->LoadEnd(200);
        ASSERT_TRUE(lockFree) << "the delegate lock is held while the receiver runs";
        EXPECT_EQ(errorsInBox, 1);
        EXPECT_EQ(rig.loadError->count(), 1);
    }

    // Two page calls in one batch: the first one's receiver closes the page
    // and waits for the close; the second never reaches the gone page.
    {
        const int base = IQZBrowser::GetBrowserCount();
        WidgetRig rig;
        QPointer<QZCefQt> widget = rig.widget;
        QStringList calls;
        QObject::connect(
            widget.data(), &QZCefQt::OnJsCallCPlus, widget.data(), [&](QString, QString id, QString) {
                calls << id;
                // Closes the page from within the delivery of its own call. The loop below then
                // lets the whole close happen before the receiver returns to the code that goes
                // through the batch.
                widget->CloseBrowser();
                QEventLoop box;
                QObject::connect(widget.data(), &QZCefQt::OnBrowserCloseComplete, &box, &QEventLoop::quit);
                QTimer::singleShot(10000, &box, &QEventLoop::quit);
                box.exec();
            });
        // The layout is one integer, then pairs of id and content: arguments 1 and 2 are the first
        // call, 3 and 4 the second.
        CefRefPtr<CefProcessMessage> batch = CefProcessMessage::Create("QZ_IPC_R2B_CALL_CPLUS_ENCODE");
        batch->GetArgumentList()->SetInt(0, 1);
        batch->GetArgumentList()->SetString(1, "first");
        batch->GetArgumentList()->SetString(2, "{}");
        batch->GetArgumentList()->SetString(3, "second");
        batch->GetArgumentList()->SetString(4, "{}");
        rig.browser->FromRenderer(batch);
        ASSERT_TRUE(WaitFor([&] { return rig.closed->count() == 1; }));
        Drain();
        EXPECT_EQ(calls, QStringList{"first"});
        EXPECT_EQ(IQZBrowser::GetBrowserCount(), base);
    }

    // The render-process notice's receiver deletes the widget: no reload
    // into it, and the page still closes.
    {
        const int base = IQZBrowser::GetBrowserCount();
        WidgetRig rig;
        CefRefPtr<FakeBrowser> browser = rig.browser;
        // The sender is deleted while its signal is still being delivered, so the code that emits
        // it may not touch the widget afterwards without checking that it still exists.
        QObject::connect(rig.widget.data(), &QZCefQt::emitRenderProcessTerminated, rig.widget.data(),
                         [&]() { delete rig.widget.data(); });
        browser->loads.clear();
        browser->RenderTerminated(TS_PROCESS_CRASHED);
        // Already null when RenderTerminated returns: the notice is delivered directly, not
        // through the queue.
        EXPECT_TRUE(rig.widget.isNull());
        EXPECT_TRUE(browser->loads.isEmpty());
        EXPECT_TRUE(WaitFor([&] { return browser->State() == cef::BrowserBase::CloseState::Closed; }));
        EXPECT_TRUE(WaitFor([&] { return IQZBrowser::GetBrowserCount() == base; }));
    }
}

TEST(BrowserWidget, AClosedPageLeavesNothingAtTheRenderEnd)
{
    // The engine's render handler can be reached from the test, so what it keeps for each browser
    // can be read directly.
    auto* app = dynamic_cast<client::QRendererApp*>(cef::RenderProcessHandler().get());
    ASSERT_NE(app, nullptr) << "the engine start installs the render end";
    // Compared with the value at the start, since the bridge outlives the single tests.
    const size_t before = app->Bridge()->BrowserCount();
    CefRefPtr<FakeBrowser> browser;
    {
        WidgetRig rig;
        browser = rig.browser;
        // No page document is ever ready on the fake engine: the script waits.
        rig.widget->CallJs(QStringLiteral("waiting();"));
        // The waiting script is what makes the bridge hold an entry for this browser; without it
        // the check after the close would prove nothing.
        ASSERT_TRUE(WaitFor([&] { return app->Bridge()->BrowserCount() == before + 1; }));
    }
    EXPECT_EQ(browser->State(), cef::BrowserBase::CloseState::Closed);
    EXPECT_EQ(app->Bridge()->BrowserCount(), before);
}

// Letters, digits and the four marks - . _ ~ stay as they are and every other UTF-8 byte becomes
// %XX. So é, the two bytes C3 A9, gives %C3%A9, and a space gives %20, not a plus sign.
TEST(BrowserWidget, LoadHtmlPercentEncodesUtf8)
{
    struct Case
    {
        QString html;
        const char* encoded;
    };
    const Case cases[] = {
        {QStringLiteral("a b"), "a%20b"},
        {QStringLiteral("<p>é</p>"), "%3Cp%3E%C3%A9%3C%2Fp%3E"},
        {QStringLiteral("-._~AZaz09"), "-._~AZaz09"},
        {QStringLiteral("100%#&?"), "100%25%23%26%3F"},
        {QString::fromUtf8("课"), "%E8%AF%BE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QZCefQt::HtmlDataUrl(c.html),
                  QStringLiteral("data:text/html;charset=utf-8,") + QString::fromLatin1(c.encoded))
            << c.html.toStdString();
    }

    WidgetRig rig;
    EXPECT_EQ(rig.widget->LoadHtml(QStringLiteral("<b>hi there</b>")), 1);
    ASSERT_FALSE(rig.browser->loads.isEmpty());
    // The load of the creation is also in the list, so only the last entry is compared.
    EXPECT_EQ(rig.browser->loads.last(), QZCefQt::HtmlDataUrl(QStringLiteral("<b>hi there</b>")));
    rig.browser->LoadEnd(200);
    Drain();
    EXPECT_EQ(rig.loadEnd->count(), 0) << "data: pages report no load end";
}

TEST(BrowserWidget, LogErrorQuotesEveryText)
{
    WidgetRig rig;
    struct Empty
    {
        const char* id;
        const char* content;
        const char* error;
    };
    // Each row leaves out one of the three texts; any empty one makes LogError refuse with 0.
    for (const Empty& e : {Empty{"", "c", "e"}, Empty{"i", "", "e"}, Empty{"i", "c", ""}}) {
        EXPECT_EQ(rig.widget->LogError(e.id, e.content, e.error), 0);
    }
    EXPECT_EQ(rig.widget->LogError("x", QString(70000, QLatin1Char('a')), "e"), 0) << "oversized";
    // A refusal has to happen before anything is sent, so that the page never sees half a log
    // entry.
    EXPECT_EQ(rig.scriptsSent(), QStringList());

    // The texts become double-quoted JavaScript strings. The quote and the backslash gain a
    // backslash and the line break becomes \n, while the single quotes stay, so the alert remains
    // plain text inside the string.
    EXPECT_EQ(rig.widget->LogError("id\"1", "a\\b'); alert(1); ('", "line\nbreak"), 1);
    EXPECT_EQ(
        rig.scriptsSent(),
        QStringList{"plugLog.add(\"C++Error\",\"id\\\"1\",\"a\\\\b'); alert(1); ('\",\"line\\nbreak\");"});
}

TEST(InnerBrowserWidget, LoadEndRules)
{
    // A board page reports 400 and above as a load error.
    {
        WidgetRig rig(QStringLiteral("WBBORAD"));
        rig.browser->LoadEnd(404);
        // The boundary: 399 still counts as a normal load end, so the two calls give one error and
        // one load end.
        rig.browser->LoadEnd(399);
        Drain();
        ASSERT_EQ(rig.loadError->count(), 1);
        EXPECT_EQ(rig.loadError->at(0).at(2).toInt(), 404);
        EXPECT_TRUE(rig.loadError->at(0).at(1).toBool());
        ASSERT_EQ(rig.loadEnd->count(), 1);
        EXPECT_EQ(rig.loadEnd->at(0).at(2).toInt(), 399);
    }
    // A "404" title counts only for pages loaded with bIgnore404 false.
    {
        WidgetRig rig;
        // The title is remembered from its own event and judged at the next load end, so it has to
        // be sent first.
        rig.browser->Title("Error 404");
        rig.browser->LoadEnd(200);
        Drain();
        EXPECT_EQ(rig.loadEnd->count(), 1) << "the first page is never judged by its title";
        rig.widget->LoadUrl("https://page.test/missing", false);
        rig.browser->Title("Error 404 - missing");
        rig.browser->LoadEnd(200);
        Drain();
        ASSERT_EQ(rig.loadError->count(), 1);
        // The error carries the real status: the server answered 200 and only the title gave the
        // page away.
        EXPECT_EQ(rig.loadError->at(0).at(2).toInt(), 200);
        // The 404 title is still the last one sent, so the load end that follows shows that true
        // switches the title check off.
        rig.widget->LoadUrl("https://page.test/other", true);
        rig.browser->LoadEnd(200);
        Drain();
        EXPECT_EQ(rig.loadEnd->count(), 2);
    }
    // Only http, https and file pages report a load end.
    {
        WidgetRig rig;
        for (const char* url :
             {"data:text/html,x", "about:blank", "file:///tmp/a.html", "HTTPS://page.test/"}) {
            // Sets the address directly, without a load, since the rule looks at the browser's
            // address at the load end. Of the four only file and the upper-case HTTPS pass, so the
            // scheme is compared without regard to case.
            rig.browser->url = QString::fromLatin1(url);
            rig.browser->LoadEnd(200);
        }
        Drain();
        ASSERT_EQ(rig.loadEnd->count(), 2);
        EXPECT_EQ(rig.loadEnd->at(0).at(0).toString(), QStringLiteral("file:///tmp/a.html"));
    }
}

TEST(InnerBrowserWidget, RenderLiveScriptOnlyForAReadyRecordingPage)
{
    // The second tag is the control: the same events on an ordinary page must send no script.
    for (const char* tag : {"RUDIDADO", "PAGE"}) {
        WidgetRig rig(QString::fromLatin1(tag));
        rig.browser->LoadEnd(200);
        Drain();
        EXPECT_EQ(rig.scriptsSent(), QStringList()) << tag << ": not ready yet";
        // This message marks the page as ready; the load end before it came too early and is not
        // made up for.
        rig.fromPage("QZ_IPC_R2B_NOTIFY", 0);
        // Two load ends follow, this one for another frame's address, yet exactly one script is
        // expected.
        rig.browser->LoadEnd(200, false, "https://page.test/frame");
        rig.browser->LoadEnd(200);
        Drain();
        const QStringList expected = QString::fromLatin1(tag) == QLatin1String("RUDIDADO")
                                         ? QStringList{QCefSubWidget::RenderLiveScript()}
                                         : QStringList();
        EXPECT_EQ(rig.scriptsSent(), expected) << tag;
    }
    // The run of tabs belongs to the script text, so tidying that string would fail here.
    EXPECT_TRUE(QCefSubWidget::RenderLiveScript().startsWith(
        "var s = document.createElement('script'); \t\t\t\ts.type='text/javascript'; \t\t\t\t"));
}

TEST(InnerBrowserWidget, ResourceCompletionMatchesTheLoadedUrlExactly)
{
    WidgetRig rig(QStringLiteral("PAGE"), QStringLiteral("https://page.test/Index.html"));
    QSignalSpy sizes(rig.widget.data(), &QZCefQt::OnLoadHtmlSize);
    // Differs from the loaded address only in the case of the i, so it must not match.
    rig.browser->ResourceComplete("https://page.test/index.html", UR_SUCCESS, 10);
    // %64 is the escape for d, so this decodes to Index.html and matches. The signal then gives
    // the address as it was loaded, and the size 20 shows which of the two reports got through.
    rig.browser->ResourceComplete("https://page.test/In%64ex.html", UR_SUCCESS, 20);
    Drain();
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(sizes.at(0).at(0).toString(), QStringLiteral("https://page.test/Index.html"));
    EXPECT_EQ(sizes.at(0).at(1).toLongLong(), 20);
}

TEST(InnerBrowserWidget, CallJs2SendsOneMessageInOrderOnlyAfterALoad)
{
    WidgetRig rig;
    // The answer 1 means accepted, not delivered: with no load end so far the scripts are dropped
    // later, and the same call has to be repeated after one.
    EXPECT_EQ(rig.widget->CallJS2({"a()", "b()", "c()"}), 1);
    Drain();
    EXPECT_TRUE(rig.browser->toRenderer.empty()) << "dropped before any load end";
    rig.browser->LoadEnd(200);
    Drain();
    EXPECT_EQ(rig.widget->CallJS2({"a()", "b()", "c()"}), 1);
    Drain();
    // All three scripts travel in one message; scriptsSent alone could not show that.
    ASSERT_EQ(rig.browser->toRenderer.size(), 1u);
    EXPECT_EQ(rig.browser->toRenderer[0]->GetArgumentList()->GetSize(), 3u);
    EXPECT_EQ(rig.scriptsSent(), QStringList({"a()", "b()", "c()"}));
}

TEST(InnerBrowserWidget, ConsoleLinesFollowTheStrategyNode)
{
    using namespace strategytest;
    // The strategy store reads its files when first used.
    for (HostKey key : {HostKey::StrunaStaticHost, HostKey::StrunaNotifyHost, HostKey::StrunaSyncHost}) {
        IniManager::SetCommonConfigIniValue(HostTable::SettingPath(key),
                                            QStringLiteral("http://127.0.0.1:9"));
    }
    // The node maps page tags to a switch: 1 turns console logging on for the first tag, 0 keeps
    // it off for the second.
    WriteText(IniManager::GetSTRUNA2SavePath() + "sub/console.json", R"({"WBBORAD":1,"OTHER":0})");
    WriteText(IniManager::GetSTRUNA2SavePath() + "Strategy.json",
              StrategyList({Strategy(1, "BROWSERCONSOLELOG", "", 0, "console.json")}));
    WidgetRig board(QStringLiteral("WBBORAD"));
    WidgetRig other(QStringLiteral("OTHER"));
    board.browser->Console(LOGSEVERITY_ERROR, "before any condition 5%"); // no node yet
    Drain();

    // Nodes can be looked up only after a condition is set, which is why the first console line
    // above is not logged. The probe below separates a broken fixture from a broken log rule.
    STRUNAManager::GetInstance()->SetCondition("{}");
    QJsonValue probe;
    ASSERT_TRUE(STRUNAManager::GetInstance()->GetSTRUNANode("BROWSERCONSOLELOG", probe))
        << "strategy fixture";
    // Of the three console messages in this test only this one is logged. Its percent signs come
    // out as dollar signs: "50% of 100%" becomes "50$ of 100$".
    board.browser->Console(LOGSEVERITY_ERROR, "loaded 50% of 100%");
    other.browser->Console(LOGSEVERITY_ERROR, "other 7%");
    Drain();
    const QStringList lines = BrowserLogLines().filter("[595]");
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("[595][loaded 50$ of 100$]"));
    // Requests started by the strategy store must end here, or they could run into the next test.
    WaitForHttpIdle();
}

TEST(BrowserDelegate, AfterTheCloseOnlyFiveEventsAct)
{
    QWidget parent;
    parent.winId();
    RecordingDelegate owner;
    QDelegateWnd delegate;
    QStringList order;
    QStringList consoles;
    int callbacks = 0;
    // The callback and the signal share one list, so the order of the two at the close can be
    // checked.
    delegate.setBrowserClosedCalllback([&](CefRefPtr<CefBrowser>) { order << "callback"; });
    delegate.setBrowserLoadEndCallback([&](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) { ++callbacks; });
    delegate.setBrowserTitleChangeCallback([&](CefRefPtr<CefBrowser>, QString) { ++callbacks; });
    delegate.setBrowserConsoleMsgCallback([&](QString m) { consoles << m; });
    QObject::connect(&delegate, &QDelegateWnd::signal_QDelegateWnd_BrowserClosed,
                     [&](bool destroyed) { order << (destroyed ? "signal:true" : "signal:false"); });
    QSignalSpy loadEnds(&delegate, &QDelegateWnd::signal_QDelegateWnd_BrowserLoadEnd);
    QSignalSpy pageCalls(&delegate, &QDelegateWnd::signal_QDelegateWnd_OnQzJsGet);
    QSignalSpy consoleSignals(&delegate, &QDelegateWnd::signal_QDelegateWnd_ConsoleMessage);
    QSignalSpy createdSignals(&delegate, &QDelegateWnd::signal_QDelegateWnd_BrowserCreated);

    WidgetRig rig; // any live fake browser will do
    CefRefPtr<CefBrowser> browser = rig.browser.get();
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    // An empty message is dropped before both the callback and the signal, even while the browser
    // is open.
    delegate.OnConsoleMessage(browser, LOGSEVERITY_ERROR, QString(), QString(), 0);
    EXPECT_EQ(consoleSignals.count(), 0);
    EXPECT_TRUE(consoles.isEmpty());

    delegate.OnBrowserClosed(browser);
    // The callback runs before the signal, so whoever gets the signal can count on the callback's
    // work being done.
    EXPECT_EQ(order, QStringList({"callback", "signal:true"}));
    delegate.OnLoadEnd(browser, frame, 200);
    delegate.OnTitleChange(browser, "late");
    // Named variables because the call takes these texts as modifiable strings, to which literals
    // would not bind.
    CefString url = "u", id = "i", content = "c";
    delegate.OnJSCallCPlus(url, id, content);
    delegate.OnConsoleMessage(browser, LOGSEVERITY_ERROR, "late console", QString(), 0);
    delegate.OnBrowserCreated(browser);
    EXPECT_EQ(loadEnds.count(), 0);
    EXPECT_EQ(pageCalls.count(), 0);
    EXPECT_EQ(callbacks, 0);
    // Console messages and the created notice still get through after the close, while load end,
    // title and page call are muted, both as signals and as callbacks.
    EXPECT_EQ(consoles, QStringList{"late console"});
    EXPECT_EQ(createdSignals.count(), 1);
    // The same command is accepted by an open delegate in the next test; after the close it is
    // turned down.
    EXPECT_FALSE(delegate.OnContextMenuCommand(browser, frame, nullptr, 26500, EVENTFLAG_NONE));
}

TEST(BrowserDelegate, ContextMenuAndDeveloperTools)
{
    WidgetRig rig;
    CefRefPtr<CefBrowser> browser = rig.browser.get();
    QDelegateWnd delegate;
    // Hands the delegate a fresh menu with two default entries and returns what is left of it, as
    // "id label", so one comparison shows removed, kept and added entries.
    auto menuFor = [&](uint32_t flags) {
        CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
        model->AddItem(1, "Back");
        model->AddItem(2, "Reload");
        delegate.OnBeforeContextMenu(browser, browser->GetMainFrame(), new CefContextMenuParams(flags),
                                     model);
        QStringList items;
        for (size_t i = 0; i < model->GetCount(); ++i) {
            items << QStringLiteral("%1 %2").arg(model->GetCommandIdAt(i)).arg(model->GetLabelAt(i));
        }
        return items;
    };
    EXPECT_EQ(menuFor(CM_TYPEFLAG_PAGE), QStringList());
    EXPECT_EQ(menuFor(CM_TYPEFLAG_LINK), QStringList({"1 Back", "2 Reload"}));
    // Any value is not enough: with 74 the page menu is simply emptied, and only 73 adds the two
    // developer-tools entries below.
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/ShowWebDevTools"), QStringLiteral("74"));
    EXPECT_EQ(menuFor(CM_TYPEFLAG_FRAME), QStringList());
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/ShowWebDevTools"), QStringLiteral("73"));
    EXPECT_EQ(menuFor(CM_TYPEFLAG_PAGE | CM_TYPEFLAG_SELECTION),
              QStringList({"26500 &Show DevTools", "26501 Close DevTools"}));
    // A link menu keeps its default entries and gains none, even with the setting on.
    EXPECT_EQ(menuFor(CM_TYPEFLAG_LINK), QStringList({"1 Back", "2 Reload"}));

    QSignalSpy show(&delegate, &QDelegateWnd::signal_QDelegateWnd_ShowDevTools);
    QSignalSpy close(&delegate, &QDelegateWnd::signal_QDelegateWnd_CloseDevTools);
    EXPECT_TRUE(
        delegate.OnContextMenuCommand(browser, browser->GetMainFrame(), nullptr, 26500, EVENTFLAG_NONE));
    EXPECT_TRUE(
        delegate.OnContextMenuCommand(browser, browser->GetMainFrame(), nullptr, 26501, EVENTFLAG_NONE));
    // False leaves an unknown command to the engine's default handling, and neither signal is
    // emitted for it.
    EXPECT_FALSE(
        delegate.OnContextMenuCommand(browser, browser->GetMainFrame(), nullptr, 100, EVENTFLAG_NONE));
    EXPECT_EQ(show.count(), 1);
    EXPECT_EQ(close.count(), 1);

    // Through the widget: one developer-tools window, titled after the tag,
    // brought forward on the second request, closed before the browser.
    auto menu = rig.browser->Client()->GetContextMenuHandler();
    for (int i = 0; i < 2; ++i) {
        menu->OnContextMenuCommand(browser, browser->GetMainFrame(), nullptr, 26500, EVENTFLAG_NONE);
        Drain();
    }
    // Counts calls, not windows: two requests bring it to 3.
    EXPECT_EQ(rig.browser->devToolsShown, 3);
    EXPECT_EQ(rig.browser->lastDevToolsWindow.kind, CefWindowInfo::Kind::Child) << "default window info";
    EXPECT_TRUE(rig.browser->HasDevTools());
    rig.widget->CloseBrowser();
    // Read right after CloseBrowser without waiting, so the tools must be closed within that call.
    EXPECT_EQ(rig.browser->devToolsClosed, 1);
}

TEST(BrowserDelegate, ResourceCompletionPaths)
{
    WidgetRig rig;
    CefRefPtr<CefBrowser> browser = rig.browser.get();
    QDelegateWnd delegate;
    QSignalSpy done(&delegate, &QDelegateWnd::signal_QDelegateWnd_ResourceLoadComplete);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL("https://page.test/a.js");
    CefRefPtr<CefResponse> response = CefResponse::Create();
    response->SetStatus(503);
    response->SetError(ERR_CONNECTION_RESET);
    // Each of the three states emits the signal, but only the failed one writes the failure line
    // checked below.
    for (auto status : {UR_SUCCESS, UR_IO_PENDING, UR_FAILED}) {
        delegate.OnResourceLoadComplete(browser, browser->GetMainFrame(), request, response, status, 42);
    }
    // A missing response is logged and emits nothing, so the count stays at 3 after four calls.
    delegate.OnResourceLoadComplete(browser, browser->GetMainFrame(), request, nullptr, UR_SUCCESS, 1);
    EXPECT_EQ(done.count(), 3);
    const QStringList failures = BrowserLogLines().filter("[171]");
    ASSERT_EQ(failures.size(), 1);
    // The end of the line follows from the values set above: 4 is UR_FAILED, -101 is
    // ERR_CONNECTION_RESET and 503 the response status.
    EXPECT_TRUE(failures[0].contains(
        QStringLiteral("[%1][171][1][4][https://page.test/a.js][-101:503]").arg(browser->GetIdentifier())));
    EXPECT_EQ(BrowserLogLines().filter(QString::fromUtf8("OnResourceLoadComplete 参数为空！")).size(), 1);
}

TEST(BrowserWidget, TokensInPageAddressesNeverReachTheLog)
{
    // An ordinary parameter sits between the tokens, so the test also sees that masking stops at
    // the end of each value.
    const QString url = QStringLiteral(
        "https://page.test/assistant?token=SECRET1&ssoToken=SECRET2&uid=20001&chatToken=SECRET3");
    // Qt's own messages reach the product's log through its handler.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    {
        WidgetRig rig(QStringLiteral("PAGE"), url);
        // The address goes in twice, through the creation and through LoadUrl, so both ways into
        // the log are covered.
        EXPECT_EQ(rig.widget->LoadUrl(url), 1);
        Drain();
    }
    // Put back only after the rig is gone, so messages written during the close are collected too.
    qInstallMessageHandler(previous);
    const QString log = BrowserLogLines().join('\n') + '\n' + messages.join('\n');
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET"))) << log.toStdString();
    // Without this check the test would also pass if nothing had been logged at all.
    EXPECT_TRUE(log.contains(QStringLiteral("token=***&ssoToken=***&uid=20001")))
        << "the address is still logged";
}
