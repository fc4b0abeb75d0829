/*
 * Runs the browser tests on one fake engine per process and gives them the means to watch it. The
 * environment opens the logs, installs the engine and starts the browser library before the first
 * test. Helpers then turn the event loop, read the browser log back as lines, or record events
 * through a delegate. Engine and log are shared by the tests of a process, so a test has to allow
 * for what earlier ones left there.
 */
#pragma once

#include "cef/fake_engine.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QDelegateWnd.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

// Each test process starts the browser engine once, on the fake engine, on
// the main thread, with the browser log on.
namespace browsertest {

struct EngineState
{
    std::shared_ptr<cef::fake::FakeEngine> engine;
    // Holds what IsMainThread answered after the engine was installed but before InitBrowser, a
    // moment no test can return to once the environment is up.
    bool mainThreadBeforeInit = true;
};

inline EngineState& State()
{
    // A static inside an inline function is one object for all source files that include this
    // header, and it is built at first use, so initialization order between files does not matter.
    static EngineState s;
    return s;
}

class FakeEngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The order matters: the logs are opened first so that lines written during the start have
        // somewhere to go, and the fake engine is installed before InitBrowser, which starts on
        // it.
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER});
        State().engine = cef::fake::FakeEngine::Install();
        State().mainThreadBeforeInit = IQZBrowser::IsMainThread();
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
};

inline cef::fake::FakeEngine& Engine()
{
    // Requires that SetUp has run, since the pointer is null until then.
    return *State().engine;
}

// Runs the event loop until pred holds or timeoutMs passes.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 3000)
{
    return testsupport::WaitFor(pred, timeoutMs);
}

// Lets queued work run (a few turns of the loop; never a sleep).
inline void Drain()
{
    // Handling one event may post another, so a single pass is not enough. Deferred deletes are
    // sent explicitly because processEvents leaves them waiting when no event loop is running.
    // Work still under way on other threads is not waited for; use WaitFor for that.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The browser log's lines written so far, in order.
inline QStringList BrowserLogLines()
{
    // Brings lines still held by the logger into the file before it is read.
    LogManager::Flush();
    QFile f(LogManager::LogFilePath(LogManager::LOG_CEF_BROWSER));
    // An unreadable or missing log counts as one without lines.
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Skipping empty parts keeps the final newline from adding an element, so the list's size can
    // serve as a position in the log.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Lines holding any of the needles, in log order, each given as the needle
// it matched.
inline QStringList Matching(const QStringList& lines, const QStringList& needles)
{
    QStringList out;
    for (const QString& line : lines) {
        for (const QString& n : needles) {
            if (line.contains(n)) {
                out.append(n);
                // A line is counted once, for the first needle in the order of needles: with
                // needles "b" and "a", the line "a b" gives "b".
                break;
            }
        }
    }
    return out;
}

// A delegate that records what reaches it.
class RecordingDelegate : public client::Delegate
{
public:
    QStringList events;
    std::function<void()> onClosed;
    int closedCalls = 0;
    QStringList dragged;
    QStringList consoles;
    int lastStatus = 0;

    void OnBrowserCreated(CefRefPtr<CefBrowser>) override { events << "created"; }
    void OnBrowserClosed(CefRefPtr<CefBrowser>) override
    {
        ++closedCalls;
        events << "closed";
        // Runs after the count and the event are recorded, so the function can already see both.
        if (onClosed) {
            onClosed();
        }
    }
    void OnBrowserClosing(CefRefPtr<CefBrowser>) override {}
    void OnFullscreenModeChange(bool) override { events << "fullscreen"; }
    void OnConsoleMessage(CefRefPtr<CefBrowser>, cef_log_severity_t, const CefString& m, const CefString&,
                          int) override
    {
        // Kept apart from events, so that page output does not disturb a test comparing the
        // sequence of events.
        consoles << m;
    }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) override
    {
        events << "loadend";
        lastStatus = status;
    }
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int code) override
    {
        events << QStringLiteral("loaderror:%1").arg(code);
    }
    void OnSetLoadingState(CefRefPtr<CefBrowser>, bool, bool, bool) override { events << "loadstate"; }
    void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                             CefRefPtr<CefMenuModel>) override
    {
        events << "menu";
    }
    bool OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                              int, cef_event_flags_t) override
    {
        events << "command";
        return false;
    }
    void OnRenderViewReady(CefRefPtr<CefBrowser>) override { events << "ready"; }
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t s) override
    {
        events << QStringLiteral("terminated:%1").arg(int(s));
    }
    void OnResourceLoadComplete(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                                CefRefPtr<CefResponse>, cef_urlrequest_status_t, int64_t) override
    {
        events << "resource";
    }
    void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& t) override { events << "title:" + t; }
    void OnJSCallCPlus(CefString&, CefString&, CefString&) override { events << "jscall"; }
    void OnJSCallCPlusWithCallback(CefString&, CefString&, CefString&, int) override
    {
        events << "jscallback";
    }
    void OnDragFile(CefString& path) override { dragged << path; }
};

} // namespace browsertest
