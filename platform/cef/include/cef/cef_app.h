#pragma once

#include "cef/cef_client.h"

#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

// Engine start-up, shutdown, tasks, and the engine behind the layer.
//
// Qt WebEngine lives on the GUI thread, so the engine's UI thread (and its
// IO thread) is the thread of the Qt application object: every callback
// arrives there, and CefPostTask to any thread queues onto it. A posted task
// never runs inside the call that posted it.
//
// Threads: CefInitialize and CefShutdown on the GUI thread; CefPostTask and
// CefCurrentlyOn from any thread.

// Starts the engine: the application object sees the browser process's
// command line first, then the settings are applied. False when the engine
// cannot start (a second call, no Qt application object).
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windowsSandboxInfo);
void CefShutdown();
// The GUI thread's event loop runs the engine; these only run and quit a
// nested loop for hosts that want one.
void CefRunMessageLoop();
void CefQuitMessageLoop();
bool CefPostTask(cef_thread_id_t threadId, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(cef_thread_id_t threadId, CefRefPtr<CefTask> task, int64_t delayMs);
bool CefCurrentlyOn(cef_thread_id_t threadId);
// The sub-process's entry into the engine: -1 in the browser process (no
// "type" switch), else runs the sub-process and returns its exit code.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windowsSandboxInfo);

namespace cef {

// What stands behind the layer. The real engine (Qt WebEngine) is used
// unless a test installs another before CefInitialize.
class Engine
{
public:
    virtual ~Engine() = default;
    virtual bool Initialize(const CefMainArgs& args, const CefSettings& settings,
                            CefRefPtr<CefApp> application) = 0;
    virtual void Shutdown() = 0;
    virtual bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                               const CefString& url, const CefBrowserSettings& settings,
                               CefRefPtr<CefRequestContext> context) = 0;
};

void SetEngine(std::shared_ptr<Engine> engine);
// The engine in use (made on first use); null after CefShutdown.
Engine* CurrentEngine();
bool IsEngineRunning();

// The page side of the process messages (cef_client.h); replaced by the
// last call, null for none.
void SetRenderProcessHandler(CefRefPtr<CefRenderProcessHandler> handler);
CefRefPtr<CefRenderProcessHandler> RenderProcessHandler();
// The page-side script of those messages: injected at document creation into
// the main world of every page's main frame (never sub-frames), with a web
// channel object "tavloPageChannel" (see cef_v8.h). Empty: no script, no
// channel. Takes effect for browsers made afterwards.
void SetPageBridgeScript(const QString& script);
QString PageBridgeScript();

// Seams to the desktop, replaced in tests. The opener starts the desktop's
// handler of a URL's scheme; the save dialog asks where a download goes
// (empty: cancelled).
using ExternalOpener = std::function<bool(const QUrl& url)>;
void SetExternalOpener(ExternalOpener opener);
bool OpenExternal(const QUrl& url);
using SaveDialog = std::function<QString(const QString& suggestedPath)>;
void SetSaveDialog(SaveDialog dialog);
QString AskSavePath(const QString& suggestedPath);

// Certificate authorities trusted besides the system's: a PEM file, the
// product's CA bundle setting. A certificate the engine finds no authority
// for is taken when its chain, its host included, verifies against them;
// every other certificate error still goes to the client. Empty: none.
void SetTrustedCaBundle(const QString& pemPath);
QString TrustedCaBundle();

// A window property: set true, each page in the window rests while the
// window is hidden (not minimised): it is discarded, its renderer and its
// pictures given back, and loaded again from its address when the window
// shows. The page's own state (its script values, where it was scrolled) is
// not kept, so it is for a window whose pages are loaded afresh when it
// comes back anyway.
inline constexpr char kPagesRestWhileHidden[] = "cefPagesRestWhileHidden";

// A window handle for a widget, to give as a browser's parent: it names the
// widget without making it a native window. A native child makes every
// ancestor native as well, each with its own server round trips, flushes
// and paints; the engine's views are widgets and need none. The same widget
// keeps its handle for its life; the handle goes with it. Handles are far
// above the display server's window ids, and WidgetOfHandle finds both.
// Threads: the GUI thread.
CefWindowHandle WindowHandleOf(QWidget* widget);
// The widget a handle names (one of WindowHandleOf, or a native window's
// id), or null when it is gone or unknown.
QWidget* WidgetOfHandle(CefWindowHandle handle);

// The engine's own log (CefSettings::log_file): lines at or above the
// settings' severity; nothing before CefInitialize.
void EngineLog(cef_log_severity_t severity, const QString& text);
QString EngineLogPath();

// Switches Qt WebEngine 5.15 (Chromium 87) does not know; the real engine
// drops them from the command line and logs each once.
bool IsUnsupportedSwitch(const QString& name);

} // namespace cef

namespace cef {
// The process id of a browser's render process (0 when unknown or fake).
qint64 RenderProcessId(CefRefPtr<CefBrowser> browser);
} // namespace cef
