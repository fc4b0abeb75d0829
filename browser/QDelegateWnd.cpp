/*
 * Turns the engine's browser events into Qt signals and, for some of them, into one registered
 * callback as well. Apart from closing, an event with both goes out as the signal first and the
 * callback second, with a QPointer in between because a receiver may delete the object.
 * OnBrowserClosed sets m_closed, and from then on most handlers return without reporting.
 * Callbacks have to be registered before the event they are meant for, as nothing is replayed.
 */
#include "qzcef/QDelegateWnd.h"

#include "BrowserLog.h"
#include "BrowserPolicy.h"
#include "config/IniManager.h"
#include "qzcef/IQZBrowser.h"

#include <QPointer>

namespace {
// These ids link the entries added in OnBeforeContextMenu to the branches of OnContextMenuCommand.
constexpr int kShowDevToolsCommand = 26500;
constexpr int kCloseDevToolsCommand = 26501;
} // namespace

QDelegateWnd::QDelegateWnd(QObject* parent) : QObject(parent) {}

QDelegateWnd::~QDelegateWnd()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3]")
                                .arg(qzcef::Addr(this), QStringLiteral("QDelegateWnd::~QDelegateWnd"))
                                .arg(12));
}

// One slot, not a list: a later call replaces the earlier callback, and an empty function switches
// it off. The other setters work the same way.
void QDelegateWnd::setBrowserCreatedCallback(std::function<void(CefRefPtr<CefBrowser>)> fn)
{
    m_created_callback = std::move(fn);
}

void QDelegateWnd::setBrowserLoadEndCallback(
    std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int)> fn)
{
    m_loadend_callback = std::move(fn);
}

// The callback receives the browser in front of the three flags; the matching signal carries the
// flags only.
void QDelegateWnd::setBrowserLoadStateChangeCallback(
    std::function<void(CefRefPtr<CefBrowser>, bool, bool, bool)> fn)
{
    m_loadstate_callback = std::move(fn);
}

void QDelegateWnd::setBrowserTitleChangeCallback(std::function<void(CefRefPtr<CefBrowser>, QString)> fn)
{
    m_title_callback = std::move(fn);
}

void QDelegateWnd::setBrowserClosedCalllback(std::function<void(CefRefPtr<CefBrowser>)> fn)
{
    QZ_LOG(LogLevel::Plain, QString());
    m_closed_callback = std::move(fn);
}

void QDelegateWnd::setBrowserLoadErrorCallback(
    std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int)> fn)
{
    m_loaderror_callback = std::move(fn);
}

void QDelegateWnd::setBrowserConsoleMsgCallback(std::function<void(QString)> fn)
{
    m_console_callback = std::move(fn);
}

void QDelegateWnd::OnBrowserCreated(CefRefPtr<CefBrowser> browser)
{
    if (!browser) {
        return;
    }
    // The QPointer turns null if a directly connected receiver deletes this object during the
    // emit. Testing it first keeps the callback member from being read after that.
    QPointer<QDelegateWnd> self(this);
    emit signal_QDelegateWnd_BrowserCreated(browser);
    if (self && m_created_callback) {
        m_created_callback(browser);
    }
}

// Runs the closing steps in the reverse order of the other events: callback, then m_closed, then
// signal. Events arriving during the callback are therefore still reported, while those arriving
// during the signal are not.
void QDelegateWnd::OnBrowserClosed(CefRefPtr<CefBrowser> browser)
{
    if (!browser) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("BrowserClosed singal"));
    QZ_LOG(LogLevel::Plain, QStringLiteral("close [%1][%2]").arg(browser->GetIdentifier()).arg(31));
    if (m_closed_callback) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("will call m_closed_callback"));
        // The callback has to leave this object alive, because m_closed is written after it.
        m_closed_callback(browser);
        QZ_LOG(LogLevel::Plain, QStringLiteral("finished call m_closed_callback"));
    }
    m_closed = true;
    // Receivers may delete this object: nothing below touches a member.
    emit signal_QDelegateWnd_BrowserClosed(true);
    QZ_LOG(LogLevel::Plain, QStringLiteral("finished OnBrowserClosed"));
}

void QDelegateWnd::OnBrowserClosing(CefRefPtr<CefBrowser>) {}

void QDelegateWnd::OnFullscreenModeChange(bool fullscreen)
{
    emit signal_QDelegateWnd_FullscreenModeChange(fullscreen);
}

void QDelegateWnd::OnConsoleMessage(CefRefPtr<CefBrowser>, cef_log_severity_t, const CefString& message,
                                    const CefString&, int)
{
    // Empty messages reach neither receiver. m_closed isn't consulted, so page messages are still
    // passed on after closing.
    if (message.isEmpty()) {
        return;
    }
    // The engine's UI thread is the GUI thread here, so the signal goes out
    // from it too (receivers elsewhere connect queued).
    QPointer<QDelegateWnd> self(this);
    emit signal_QDelegateWnd_ConsoleMessage(message);
    if (self && m_console_callback) {
        m_console_callback(message);
    }
}

void QDelegateWnd::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode)
{
    // Late load events of a closed browser stop here, before signal and callback.
    if (m_closed) {
        return;
    }
    QPointer<QDelegateWnd> self(this);
    emit signal_QDelegateWnd_BrowserLoadEnd(browser, frame, httpStatusCode);
    if (self && m_loadend_callback) {
        m_loadend_callback(browser, frame, httpStatusCode);
    }
}

void QDelegateWnd::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int errorCode)
{
    if (m_closed || !browser || !frame) {
        return;
    }
    QPointer<QDelegateWnd> self(this);
    emit signal_QDelegateWnd_BrowserLoadError(browser, frame, errorCode);
    // Uses only the arguments, not members, so it can run before the check of self.
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("[F][%1][%2][%3]").arg(browser->GetIdentifier()).arg(81).arg(errorCode));
    if (self && m_loaderror_callback) {
        m_loaderror_callback(browser, frame, errorCode);
    }
}

void QDelegateWnd::OnSetLoadingState(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                     bool canGoForward)
{
    if (m_closed) {
        return;
    }
    QPointer<QDelegateWnd> self(this);
    emit signal_QDelegateWnd_SetLoadingState(isLoading, canGoBack, canGoForward);
    if (self && m_loadstate_callback) {
        m_loadstate_callback(browser, isLoading, canGoBack, canGoForward);
    }
}

void QDelegateWnd::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                       CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model)
{
    if (m_closed || !params || !model) {
        return;
    }
    // The flags are a bit set, so one of the two bits is enough to go on. A click with neither bit
    // keeps the menu the engine has prepared.
    if ((params->GetTypeFlags() & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME)) == 0) {
        return;
    }
    // Clearing removes the engine's own entries. Unless the DevTools entries are added below, the
    // model stays empty and no menu appears.
    if (model->GetCount() > 0) {
        model->Clear();
    }
    QString value;
    // Read each time a menu opens, with "0" as the default, which is then compared with the unlock
    // value.
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/ShowWebDevTools"), QStringLiteral("0"), value);
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnBeforeContextMenu ShowWebDevTools value: [%1]").arg(value));
    if (value == qzcef::DevToolsUnlockValue()) {
        model->AddItem(kShowDevToolsCommand, QStringLiteral("&Show DevTools"));
        model->AddItem(kCloseDevToolsCommand, QStringLiteral("Close DevTools"));
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnBeforeContextMenu DevTools menu items added"));
    }
}

// True tells the engine that the command was handled here; false leaves it to the engine's default
// handling. Only the two DevTools ids are handled, and the work itself is left to the receivers of
// the signals.
bool QDelegateWnd::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                        CefRefPtr<CefContextMenuParams>, int commandId, cef_event_flags_t)
{
    if (m_closed) {
        return false;
    }
    if (commandId == kShowDevToolsCommand) {
        emit signal_QDelegateWnd_ShowDevTools(browser, CefPoint{0, 0});
        return true;
    }
    if (commandId == kCloseDevToolsCommand) {
        emit signal_QDelegateWnd_CloseDevTools(browser);
        return true;
    }
    return false;
}

void QDelegateWnd::OnRenderViewReady(CefRefPtr<CefBrowser> browser)
{
    if (browser) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2]").arg(browser->GetIdentifier()).arg(142));
    }
}

// There is only a signal for this event. No QPointer is needed, as nothing follows the emit.
void QDelegateWnd::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status)
{
    if (m_closed) {
        return;
    }
    emit signal_QDelegateWnd_RenderProcessTerminated(browser, static_cast<int>(status));
}

void QDelegateWnd::OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                          cef_urlrequest_status_t status, int64_t receivedContentLength)
{
    if (m_closed) {
        return;
    }
    if (!browser || !frame || !request || !response) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnResourceLoadComplete 参数为空！"));
        return;
    }
    // A request still pending isn't a failure, so only the remaining states are logged. The signal
    // below goes out in each case: a failed request is logged and then reported with the bytes it
    // received.
    if (status != UR_SUCCESS && status != UR_IO_PENDING) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("[F][%1][%2][%3][%4][%5][%6:%7]")
                                    .arg(browser->GetIdentifier())
                                    .arg(171)
                                    .arg(frame->IsMain() ? 1 : 0)
                                    .arg(int(status))
                                    .arg(request->GetURL())
                                    .arg(int(response->GetError()))
                                    .arg(response->GetStatus()));
    }
    emit signal_QDelegateWnd_ResourceLoadComplete(request->GetURL(),
                                                  static_cast<qlonglong>(receivedContentLength));
}

// The title is handed on as it comes, an empty one included.
void QDelegateWnd::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title)
{
    if (m_closed) {
        return;
    }
    QPointer<QDelegateWnd> self(this);
    emit signal_QDelegateWnd_TitleChange(browser, title);
    if (self && m_title_callback) {
        m_title_callback(browser, title);
    }
}

// Page calls have no callback slot, so without a connected receiver they have no effect here.
void QDelegateWnd::OnJSCallCPlus(CefString& url, CefString& id, CefString& content)
{
    if (!m_closed) {
        emit signal_QDelegateWnd_OnQzJsGet(url, id, content);
    }
}

// Differs from OnJSCallCPlus in the callbackId, which is handed on unchanged so that receivers can
// tell calls apart.
void QDelegateWnd::OnJSCallCPlusWithCallback(CefString& url, CefString& id, CefString& content,
                                             int callbackId)
{
    if (!m_closed) {
        emit signal_QDelegateWnd_OnQzJsGetCallback(url, id, content, callbackId);
    }
}

void QDelegateWnd::OnDragFile(CefString& file_path)
{
    if (!m_closed) {
        emit signal_QDelegateWnd_OnDragFile(file_path);
    }
}

// Only logs: destroying the object doesn't shut the engine down.
void QDelegateWnd::OnDestroyed(QObject*)
{
    qDebug("QDelegateWnd::OnDestroyed");
    QZ_LOG(LogLevel::Plain, QStringLiteral("skip CefShutdown from QDelegateWnd::OnDestroyed"));
}
