/*
 * Decides what the pages of one embedded browser may do and turns engine callbacks into calls on a
 * Delegate. The first browser created becomes the main one; its DoClose sets the closing flag,
 * after which load results and new popups are dropped, and the close of the last counted browser
 * is reported to the delegate before the pointer is cleared. Page calls arrive as process
 * messages, are told apart by name, checked for gaps in their numbers and forwarded. Popups,
 * addresses and certificates are refused here without asking the delegate. Off-screen frames go to
 * a separate callback.
 */
#include "QBrowserHandler.h"

#include "BrowserLog.h"
#include "BrowserPolicy.h"
#include "redact/LogLine.h"

#include <QUrl>
#include <cstdio>

namespace client {

namespace {
// Shared by all handlers of the process and never reset; OnPaint alone raises it.
int g_paintCount = 0;

QString Flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

// The delegate is a plain pointer that is not owned here; with null, events are still traced and
// answered but reach nobody. The off-screen flag changes only how OnLoadEnd treats its arguments.
QBrowserHandler::QBrowserHandler(Delegate* delegate, bool offScreen)
    : m_delegate(delegate), m_offScreen(offScreen)
{
}

QBrowserHandler::~QBrowserHandler()
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("[this address:%1] QBrowserHandler- %2")
               .arg(qzcef::Addr(this), QStringLiteral("client::QBrowserHandler::~QBrowserHandler")));
    // The delegate goes first, so nothing set off by releasing the callback or the browser below
    // can still reach it.
    DetachDelegate();
    m_frameCallback = nullptr;
    m_mainBrowser = nullptr;
}

int QBrowserHandler::PaintCount()
{
    return g_paintCount;
}

// False until the page sends a notice with state 0, and false again after state 1;
// OnProcessMessageReceived sets it.
bool QBrowserHandler::IsJsReaday()
{
    QZ_LOG(LogLevel::Plain, QString());
    return m_jsReady;
}

// Once the pointer is null, forward drops later events silently, while the policy answers to the
// engine stay the same. Calling it twice does no harm.
void QBrowserHandler::DetachDelegate()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("will detach delegate.%1").arg(qzcef::Addr(this)));
    std::lock_guard<std::mutex> lock(m_delegateMutex);
    m_delegate = nullptr;
    QZ_LOG(LogLevel::Plain, QStringLiteral("already detach delegate."));
}

// Only stores the size: the engine learns of it when it next asks GetViewRect, where a width or
// height of 0 or less falls back to 1280 or 720.
void QBrowserHandler::setRenderSize(int width, int height)
{
    QZ_LOG(LogLevel::Plain, QString());
    m_renderWidth = width;
    m_renderHeight = height;
}

// An empty callback turns frame delivery off; OnPaint tests for that before calling.
void QBrowserHandler::setRenderFrameCallback(FrameCallback callback)
{
    QZ_LOG(LogLevel::Plain, QString());
    m_frameCallback = std::move(callback);
}

// The flag is set in DoClose for the main browser and never cleared, so a handler that has begun
// to close cannot serve a new browser.
bool QBrowserHandler::IsClosing()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("IsClosing"));
    return m_isClosing;
}

void QBrowserHandler::CloseAllBrowsers(bool force_close)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("force_close:%1").arg(Flag(force_close)));
    // Nothing was created, or everything has already closed, so there is no browser to ask.
    if (m_browserCount == 0) {
        return;
    }
    // The host is asked to close on the engine's UI thread only. From another thread the method
    // posts itself and returns at once, so the caller must not take the return as a finished
    // close.
    if (!CefCurrentlyOn(TID_UI)) {
        // The task holds a reference, so the handler survives until the posted call has run, even
        // if its owner lets go in between.
        CefRefPtr<QBrowserHandler> self(this);
        struct CloseTask : CefTask
        {
            CefRefPtr<QBrowserHandler> handler;
            bool force = false;
            void Execute() override { handler->CloseAllBrowsers(force); }
        };
        CefRefPtr<CloseTask> task(new CloseTask());
        task->handler = self;
        task->force = force_close;
        CefPostTask(TID_UI, task);
        return;
    }
    // Closing is asked of the main browser alone. The engine answers through DoClose and then
    // OnBeforeClose, which do the bookkeeping. Without force, the page's unload prompt may still
    // hold up the close.
    if (m_mainBrowser) {
        m_mainBrowser->GetHost()->CloseBrowser(force_close);
    }
}

// ---------------------------------------------------------------- bridge

bool QBrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                               cef_process_id_t, CefRefPtr<CefProcessMessage> message)
{
    // A page call may close the page: this handler outlives the call.
    CefRefPtr<QBrowserHandler> keep(this);
    // False tells the engine that the message was not handled here.
    if (!browser || !message) {
        return false;
    }
    const QString name = message->GetName();
    const bool encoded = name == QLatin1String("QZ_IPC_R2B_CALL_CPLUS_ENCODE");
    const bool plain = name == QLatin1String("QZ_IPC_R2B_CALL_CPLUS");
    const bool notify = name == QLatin1String("QZ_IPC_R2B_NOTIFY");
    const bool callback = name == QLatin1String("QZ_IPC_R2B_CALLBACK");
    // Four message names belong to the page bridge; any other is left unhandled rather than
    // treated as an error.
    if (!encoded && !plain && !notify && !callback) {
        return false;
    }
    const int id = browser->GetIdentifier();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    CefRefPtr<CefFrame> main = browser->GetMainFrame();
    CefString url = main ? main->GetURL() : CefString();
    const int n = args ? static_cast<int>(args->GetSize()) : 0;

    if (encoded) {
        // The list is a sequence number followed by type and param pairs, so its size is odd and
        // at least 3. A size of 5 carries two pairs; a size of 4 has a half pair, and the whole
        // message is consumed without a call.
        if (n < 3 || n % 2 == 0) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("ERROR: [BrowserID:%1] invalid param : name:[%2] size:[%3] MainURL:[%4]")
                       .arg(id)
                       .arg(name)
                       .arg(n)
                       .arg(url));
            return true;
        }
        const int index = args->GetInt(0);
        const int last = m_lastEncodeIndex;
        // With 4 as the last number, 5 passes in silence and 6 is logged as a loss. A 1 is taken
        // as a restart, and any number is accepted while none has been recorded. A gap is only
        // logged: the calls are still delivered.
        if (index != last + 1 && last != 0 && index != 1) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral(
                       "ERROR: [BrowserID:%1] Lost message : last_seq:[%2] current_seq:[%3] MainURL:[%4]")
                       .arg(id)
                       .arg(last)
                       .arg(index)
                       .arg(url));
        }
        // Recorded before the calls go out: a delegate that runs a nested event loop may let the
        // next message in, which must be compared with this number.
        m_lastEncodeIndex = index;
        if (!attachedDelegate()) {
            return false;
        }
        // Pairs sit at 1 and 2, 3 and 4, and so on, and are delivered in that order. If one call
        // detaches the delegate, the remaining pairs are logged but not delivered.
        for (int i = 1; i + 1 < n; i += 2) {
            CefString type = args->GetString(static_cast<size_t>(i));
            CefString param = args->GetString(static_cast<size_t>(i + 1));
            QZ_LOG(
                LogLevel::Plain,
                QStringLiteral("INFO: [BrowserID:%1] JS->C++ : type:%2, param:%3").arg(id).arg(type, param));
            // Asked again for each call: an earlier one may have closed the page.
            forward([&](Delegate* d) { d->OnJSCallCPlus(url, type, param); });
        }
        return true;
    }
    if (plain) {
        CefString type = args->GetString(0);
        CefString param = args->GetString(1);
        const int seq = args->GetInt(2);
        // Plain calls have a counter of their own, apart from the encoded ones. After a ready
        // notice it is 0, so the first call must carry 1; any other step is logged and the call
        // still goes through.
        if (seq - m_lastCallSeq != 1) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("[F][%1][%2][%3:%4]").arg(id).arg(97).arg(seq).arg(m_lastCallSeq));
        }
        m_lastCallSeq = seq;
        forward([&](Delegate* d) { d->OnJSCallCPlus(url, type, param); });
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[%1][%2][%3][%4][%5]").arg(id).arg(103).arg(name, type, param));
        return true;
    }
    // State 0 means the page's script side is ready and state 1 that it is not. Another value is
    // logged and changes nothing.
    if (notify) {
        const int state = args->GetInt(0);
        if (state == 0) {
            m_jsReady = true;
            // A new page document numbers its calls from 1 again.
            m_lastCallSeq = 0;
            m_lastEncodeIndex = 0;
        } else if (state == 1) {
            m_jsReady = false;
        }
        QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3][%4]").arg(id).arg(119).arg(name).arg(state));
        return true;
    }
    // Only the callback kind is left here. Its id comes first, which moves type and param one
    // place along compared with a plain call, and it is handed to the delegate together with them.
    const int callbackId = args->GetInt(0);
    CefString type = args->GetString(1);
    CefString param = args->GetString(2);
    forward([&](Delegate* d) { d->OnJSCallCPlusWithCallback(url, type, param, callbackId); });
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3][%4][%5]").arg(id).arg(132).arg(name, type, param));
    return true;
}

// ---------------------------------------------------------------- display

void QBrowserHandler::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const CefString& url)
{
    // Address changes are traced, with 1 for the main frame and 0 for a sub-frame; the delegate is
    // not told.
    if (browser && frame) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3][%4]")
                                    .arg(browser->GetIdentifier())
                                    .arg(143)
                                    .arg(Flag(frame->IsMain()), url));
    }
}

void QBrowserHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title)
{
    forward([&](Delegate* d) { d->OnTitleChange(browser, title); });
}

void QBrowserHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser>, bool fullscreen)
{
    QZ_LOG(LogLevel::Plain, QString());
    forward([&](Delegate* d) { d->OnFullscreenModeChange(fullscreen); });
}

bool QBrowserHandler::OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level,
                                       const CefString& message, const CefString& source, int line)
{
    // Returning true keeps the message out of the engine's own console output, so levels other
    // than warning, error and fatal vanish without a trace here.
    if (level != LOGSEVERITY_WARNING && level != LOGSEVERITY_ERROR && level != LOGSEVERITY_FATAL) {
        return true;
    }
    QZ_LOG(
        LogLevel::Plain,
        QStringLiteral("QBrowserHandler::OnConsoleMessage level:%1,message:%2").arg(int(level)).arg(message));
    // An empty message has nothing for the delegate; false leaves it to the engine's default
    // output.
    if (message.isEmpty()) {
        return false;
    }
    forward([&](Delegate* d) { d->OnConsoleMessage(browser, level, message, source, line); });
    return true;
}

// ---------------------------------------------------------------- load

void QBrowserHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                           bool canGoForward)
{
    QZ_LOG(LogLevel::Plain, QString());
    if (!browser) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("22"));
        return;
    }
    // After the main browser has begun to close, a change of loading state no longer matters to
    // the delegate.
    if (IsClosing()) {
        return;
    }
    forward([&](Delegate* d) { d->OnSetLoadingState(browser, isLoading, canGoBack, canGoForward); });
}

void QBrowserHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  cef_transition_type_t)
{
    if (!browser || !frame) {
        return;
    }
    // Load starts are only traced, main frame and sub-frames in different forms; the delegate
    // hears of a load through its state, end or error.
    if (frame->IsMain()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("main url:%1").arg(frame->GetURL()));
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3][%4]")
                                    .arg(browser->GetIdentifier())
                                    .arg(318)
                                    .arg(0)
                                    .arg(frame->GetURL()));
    }
}

void QBrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("httpStatusCode: %1").arg(httpStatusCode));
    if (IsClosing()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("QBrowserHandler is closing()."));
        return;
    }
    // The off-screen path forwards before the null checks below, so a delegate used with it has to
    // accept a null browser or frame.
    if (m_offScreen) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("QBrowserHandler is osr render"));
        forward([&](Delegate* d) { d->OnLoadEnd(browser, frame, httpStatusCode); });
        return;
    }
    if (!browser) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("QBrowserHandler browser  is nullptr."));
        return;
    }
    if (!frame) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("QBrowserHandler  frame  is nullptr."));
        return;
    }
    // Sub-frames report their end as well; a delegate that cares only for the page must test the
    // frame itself.
    forward([&](Delegate* d) { d->OnLoadEnd(browser, frame, httpStatusCode); });
}

void QBrowserHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  cef_errorcode_t errorCode, const CefString& errorText,
                                  const CefString& failedUrl)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral(" begin"));
    // An aborted load is no failure of the page: the engine reports it when a navigation is
    // stopped or replaced by another, so the delegate must not show an error for it.
    if (errorCode == ERR_ABORTED) {
        return;
    }
    // A frame already at this external scheme cannot be loaded by the engine, and that failure is
    // passed over quietly.
    if (errorCode == ERR_UNKNOWN_URL_SCHEME && frame &&
        frame->GetURL().startsWith(QLatin1String("spotify:"))) {
        return;
    }
    if (!browser || !frame || IsClosing()) {
        return;
    }
    // The delegate receives the error code only; the text and the failed address go to the log
    // line below.
    forward([&](Delegate* d) { d->OnLoadError(browser, frame, errorCode); });
    QZ_LOG(LogLevel::Plain, QStringLiteral("[F][%1][%2][%3][%4][%5]")
                                .arg(browser->GetIdentifier())
                                .arg(389)
                                .arg(int(errorCode))
                                .arg(errorText, failedUrl));
}

// ---------------------------------------------------------------- popups and navigation

bool QBrowserHandler::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                    const CefString& targetUrl, const CefString&, bool)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("target_url %1").arg(targetUrl));
    if (IsClosing()) {
        // True cancels the popup. Each path returns it, so no page opens a window of its own.
        return true;
    }
    if (targetUrl.contains(QLatin1String("http://"), Qt::CaseInsensitive)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("plain http popup dropped: %1").arg(targetUrl));
        return true;
    }
    if (frame) {
        // The target opens in place of the content of the frame that asked for it. The load then
        // passes through OnBeforeBrowse like any other navigation.
        frame->LoadURL(targetUrl);
    }
    return true;
}

bool QBrowserHandler::OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                     CefRefPtr<CefRequest> request, bool, bool)
{
    // Without a request the address is empty, matches neither refusal and is let through. True
    // refuses the navigation, false lets it go on.
    const QString url = request ? request->GetURL() : QString();
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnBeforeBrowse reqUrl: %1").arg(url));
    if (qzcef::StartsWithPlainHttp(url)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("plain http navigation refused: %1").arg(url));
        return true;
    }
    // Matches a name ending in .vip directly followed by a colon, as before a port number; the
    // same name without a port passes.
    if (url.contains(QLatin1String(".vip:"), Qt::CaseInsensitive)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral(".vip: navigation refused: %1").arg(url));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- resources

cef_return_value_t QBrowserHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                         CefRefPtr<CefRequest> request,
                                                         CefRefPtr<CefCallback>)
{
    if (!request) {
        return RV_CONTINUE;
    }
    const QString url = request->GetURL();
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnBeforeResourceLoad url: %1").arg(url));
    // OnBeforeBrowse sees navigations only. This check covers what a page pulls in, so an https
    // page cannot load scripts or images over plain http.
    if (qzcef::StartsWithPlainHttp(url)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("plain http resource refused: %1").arg(url));
        return RV_CANCEL;
    }
    // The answer is given at once, so the callback for a later decision is not needed.
    return RV_CONTINUE;
}

void QBrowserHandler::OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                             cef_urlrequest_status_t status, int64_t receivedContentLength)
{
    QZ_LOG(
        LogLevel::Plain,
        QStringLiteral("QBrowserHandler- %1")
            .arg(QStringLiteral("void client::QBrowserHandler::OnResourceLoadComplete(CefRefPtr<CefBrowser>, "
                                "CefRefPtr<CefFrame>, CefRefPtr<CefRequest>, CefRefPtr<CefResponse>, "
                                "cef_urlrequest_status_t, int64_t)")));
    if (IsClosing()) {
        return;
    }
    forward([&](Delegate* d) {
        d->OnResourceLoadComplete(browser, frame, request, response, status, receivedContentLength);
    });
}

void QBrowserHandler::OnProtocolExecution(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request, bool& allowOsExecution)
{
    QZ_LOG(LogLevel::Plain, QString());
    if (!browser || !frame) {
        // Returning early leaves allowOsExecution as the engine passed it in; only the last line
        // of this method grants the launch.
        return;
    }
    if (frame->GetURL().contains(QLatin1String("spotify:"))) {
        return;
    }
    const QString url = request ? request->GetURL() : QString();
    // A missing request gives an empty scheme. The allow list drops empty entries, so that case is
    // refused too.
    const QString scheme = QUrl(url).scheme();
    if (!qzcef::IsExternalSchemeAllowed(scheme)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("scheme not allowed, refused: %1").arg(scheme));
        return;
    }
    allowOsExecution = true;
}

// ---------------------------------------------------------------- certificates and permissions

bool QBrowserHandler::OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t certError,
                                         const CefString& requestUrl, CefRefPtr<CefCallback> callback)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("OnCertificateError cert_error:%1,url:%2").arg(int(certError)).arg(requestUrl));
    if (callback) {
        // The request is cancelled for each certificate error, with no exception by host or error
        // code. True tells the engine that the decision has been made here.
        callback->Cancel();
    }
    return true;
}

bool QBrowserHandler::OnShowPermissionPrompt(CefRefPtr<CefBrowser>, uint64_t, const CefString&,
                                             uint32_t requestedPermissions,
                                             CefRefPtr<CefPermissionPromptCallback> cb)
{
    // An exact comparison, not a bit test: a request for the clipboard together with another
    // permission is not granted here and falls to the engine's default handling.
    if (requestedPermissions == CEF_PERMISSION_TYPE_CLIPBOARD) {
        if (cb) {
            cb->Continue(CEF_PERMISSION_RESULT_ACCEPT);
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- downloads

void QBrowserHandler::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                       const CefString& suggestedName,
                                       CefRefPtr<CefBeforeDownloadCallback> callback)
{
    if (!callback) {
        return;
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("OnBeforeDownload suggested_name: [full_path:%1]").arg(suggestedName));
    // True asks the engine for its save dialog, with the suggested name filled in, so the user
    // picks the place.
    callback->Continue(suggestedName, true);
}

void QBrowserHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                        CefRefPtr<CefDownloadItemCallback>)
{
    QZ_LOG(LogLevel::Plain, QString());
    if (!item || IsClosing()) {
        return;
    }
    // Updates arrive repeatedly during a download; only the finished one is logged, with -1 as the
    // id when there is no browser.
    if (item->IsComplete()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnDownloadUpdated: [full_path:%1][BrowserID:%2]")
                                    .arg(item->GetFullPath())
                                    .arg(browser ? browser->GetIdentifier() : -1));
    }
}

// ---------------------------------------------------------------- menu, drag, keys

void QBrowserHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefContextMenuParams> params,
                                          CefRefPtr<CefMenuModel> model)
{
    QZ_LOG(LogLevel::Plain, QString());
    // The delegate edits the menu model in place, so its changes must be made before this call
    // returns.
    forward([&](Delegate* d) { d->OnBeforeContextMenu(browser, frame, params, model); });
}

bool QBrowserHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefContextMenuParams> params, int commandId,
                                           cef_event_flags_t eventFlags)
{
    QZ_LOG(LogLevel::Plain, QString());
    deliverContextMenuCommand(browser, frame, params, commandId, eventFlags);
    // False lets the engine run its own action for the command as well, whatever the delegate did
    // with it.
    return false;
}

void QBrowserHandler::deliverContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                CefRefPtr<CefContextMenuParams> params, int commandId,
                                                cef_event_flags_t eventFlags)
{
    if (IsClosing()) {
        return;
    }
    // Off the UI thread the call is posted again with the same arguments. The lambda holds
    // references to all objects, and the closing test above runs again when the task does, so a
    // command queued before a close is dropped.
    if (!CefCurrentlyOn(TID_UI)) {
        struct Task : CefTask
        {
            std::function<void()> fn;
            void Execute() override { fn(); }
        };
        CefRefPtr<Task> task(new Task());
        CefRefPtr<QBrowserHandler> self(this);
        task->fn = [self, browser, frame, params, commandId, eventFlags]() {
            self->deliverContextMenuCommand(browser, frame, params, commandId, eventFlags);
        };
        CefPostTask(TID_UI, task);
        return;
    }
    forward([&](Delegate* d) { d->OnContextMenuCommand(browser, frame, params, commandId, eventFlags); });
}

bool QBrowserHandler::OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData> dragData, uint32_t mask)
{
    QZ_LOG(LogLevel::Plain, QString());
    // The file is announced only if the drag source allows a link operation. When several files
    // are dragged, the first name alone is passed on.
    if ((mask & DRAG_OPERATION_LINK) && dragData && dragData->IsFile()) {
        std::vector<CefString> names;
        dragData->GetFileNames(names);
        if (!names.empty()) {
            CefString first = names.front();
            forward([&](Delegate* d) { d->OnDragFile(first); });
        }
    }
    // True cancels the drag in the page, so dropped files or links never replace its content.
    return true;
}

bool QBrowserHandler::OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& event, void*, bool*)
{
    // Key code 32 is the space bar. True swallows it before the page sees it, unless the focus is
    // in an editable field where the user is typing.
    return event.windows_key_code == 32 && !event.focus_on_editable_field;
}

// ---------------------------------------------------------------- render process

void QBrowserHandler::OnRenderViewReady(CefRefPtr<CefBrowser> browser)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("QBrowserHandler"));
    // This event and the end of the render process are forwarded without the closing test, so the
    // delegate may still get them during a close.
    forward([&](Delegate* d) { d->OnRenderViewReady(browser); });
}

void QBrowserHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                                cef_termination_status_t status)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("status:%1").arg(int(status)));
    forward([&](Delegate* d) { d->OnRenderProcessTerminated(browser, status); });
}

// ---------------------------------------------------------------- life span

void QBrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser)
{
    QZ_LOG(LogLevel::Plain, QString());
    // A browser that appears after closing has begun is neither counted nor announced.
    if (IsClosing()) {
        return;
    }
    ++m_browserCount;
    m_routerCreated = true;
    // Only the first browser becomes the main one and is reported as created; later ones just
    // raise the count, which OnBeforeClose lowers again.
    if (!m_mainBrowser) {
        m_mainBrowser = browser;
        forward([&](Delegate* d) { d->OnBrowserCreated(browser); });
    }
}

bool QBrowserHandler::DoClose(CefRefPtr<CefBrowser> browser)
{
    QZ_LOG(LogLevel::Plain, QString());
    // Only the main browser puts the handler into closing; the close of another browser leaves
    // events flowing.
    if (m_mainBrowser && browser && m_mainBrowser->IsSame(browser)) {
        m_isClosing = true;
    }
    qDebug("DoClose");
    // False lets the engine go on with its normal close, which ends in OnBeforeClose.
    return false;
}

void QBrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("[this address:%1]").arg(qzcef::Addr(this)));
    // Guards the count: with no browser counted, a close must not take it below zero.
    if (!m_routerCreated) {
        return;
    }
    // The reference must go before the engine finishes the close, since a browser still held would
    // be kept alive.
    if (m_mainBrowser && browser && m_mainBrowser->IsSame(browser)) {
        m_mainBrowser->StopLoad();
        m_mainBrowser = nullptr;
    }
    // With two browsers open, the first close brings the count to 1 and stays silent; the second
    // brings it to 0 and tells the delegate.
    if (--m_browserCount == 0) {
        m_routerCreated = false;
        try {
            if (Delegate* delegate = attachedDelegate()) {
                delegate->OnBrowserClosed(browser);
                // Locked only after the delegate has returned: it may call DetachDelegate from
                // inside, and this mutex cannot be taken twice by one thread.
                std::lock_guard<std::mutex> lock(m_delegateMutex);
                m_delegate = nullptr;
            }
        } catch (...) {
            qDebug("OnBeforeClose callback failed");
        }
    }
    qDebug("OnBeforeClose end");
}

// ---------------------------------------------------------------- off-screen painting

void QBrowserHandler::GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect)
{
    // A size of 0 (not given) keeps the default.
    rect = CefRect{0, 0, m_renderWidth > 0 ? m_renderWidth : 1280, m_renderHeight > 0 ? m_renderHeight : 720};
}

void QBrowserHandler::OnPaint(CefRefPtr<CefBrowser>, cef_paint_element_type_t, const std::vector<CefRect>&,
                              const void* buffer, int width, int height)
{
    // Printed before the count is raised, so the first paint shows 0 while PaintCount returns 1
    // afterwards.
    logline::Print(logline::Stream::Out, "current render count : %d\n", g_paintCount);
    // Flushed at once, so a program reading the output through a pipe sees each paint as it
    // happens.
    std::fflush(stdout);
    ++g_paintCount;
    if (m_frameCallback) {
        // The last argument is the buffer size in bytes at four bytes per pixel: 1280 by 720 gives
        // 3686400.
        m_frameCallback(buffer, width, height, width * height * 4);
    }
}

} // namespace client
