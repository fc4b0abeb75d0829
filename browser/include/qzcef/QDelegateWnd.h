/*
 * Defines the abstract set of browser events a client handler reports, and a QObject that
 * implements the whole set. An event enters through an override on one of the engine's threads and
 * leaves as a signal or a stored function call, so widget code can follow a browser without
 * implementing CEF handler interfaces itself. The function objects are plain members without a
 * lock, which is why they must be in place before the first event can arrive. The closed flag is
 * the one member two engine threads share, so it is atomic.
 */
#pragma once

#include "cef/cef_client.h"
#include "qzcef/QZCefExport.h"

#include <QObject>
#include <atomic>
#include <functional>

// The receiver of one browser's engine events. The client handler calls a
// client::Delegate; QDelegateWnd turns each event into a Qt signal, a call of
// a function its owner registered, or both, and answers the context-menu
// questions itself.
//
// Threads: the handler calls it on the engine's UI thread (resource
// completions may come from its IO thread); signals are emitted on the
// calling thread, so receivers on other threads connect queued. Function
// objects are set before the browser exists. Receivers may run a nested
// event loop or close the page inside a signal: nothing of this object is
// touched after a signal once a receiver deleted it.

namespace client {

// An implementer has to define every event, since only the destructor has a body. The interface
// carries no reference count: whoever owns the delegate must detach it from the handler before it
// goes, as the tests' Receiver does in its destructor.
class QZCEF_API Delegate
{
public:
    virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBrowserClosed(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBrowserClosing(CefRefPtr<CefBrowser> browser) = 0;
    // Unlike most events this one names no browser, so a receiver can tell which page changed only
    // from the delegate that was called.
    virtual void OnFullscreenModeChange(bool fullscreen) = 0;
    virtual void OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level,
                                  const CefString& message, const CefString& source, int line) = 0;
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) = 0;
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int errorCode) = 0;
    virtual void OnSetLoadingState(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                   bool canGoForward) = 0;
    // The model is changed in place and nothing is returned. CEF lends params and model for the
    // duration of the callback, so an implementer must not keep either.
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefContextMenuParams> params,
                                     CefRefPtr<CefMenuModel> model) = 0;
    // In CEF's menu handling true means the command was dealt with, and false leaves it to the
    // engine's default action.
    virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefContextMenuParams> params, int commandId,
                                      cef_event_flags_t eventFlags) = 0;
    virtual void OnRenderViewReady(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                           cef_termination_status_t status) = 0;
    virtual void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                        cef_urlrequest_status_t status, int64_t receivedContentLength) = 0;
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) = 0;
    // Called once for each pair, not once for each message: a page message with two type and text
    // pairs gives two calls in a row. The strings are non-const references into the caller's data,
    // so code that needs them later has to copy them.
    virtual void OnJSCallCPlus(CefString& url, CefString& id, CefString& content) = 0;
    // callbackId is the number the page sent with its call. It comes first in the page's message
    // but last here: the arguments 4, "ty", "pa" arrive as the URL, "ty", "pa", 4.
    virtual void OnJSCallCPlusWithCallback(CefString& url, CefString& id, CefString& content,
                                           int callbackId) = 0;
    virtual void OnDragFile(CefString& file_path) = 0;
    // Virtual, so that an implementer may be deleted through a Delegate pointer.
    virtual ~Delegate() = default;
};

} // namespace client

// QObject has to stay the first base: moc takes the first base class as the QObject one, and the
// generated code does not work with another order.
class QZCEF_API QDelegateWnd : public QObject, public client::Delegate
{
    Q_OBJECT
public:
    // With a parent, the object is deleted together with it, as Qt does for children, so the
    // parent's lifetime also bounds how long a handler may point here.
    explicit QDelegateWnd(QObject* parent = nullptr);
    ~QDelegateWnd() override;

    // The setters fill one slot for each event. A signal can have many receivers, a slot holds one
    // function.
    void setBrowserCreatedCallback(std::function<void(CefRefPtr<CefBrowser>)> fn);
    void setBrowserLoadEndCallback(std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int)> fn);
    void setBrowserLoadStateChangeCallback(std::function<void(CefRefPtr<CefBrowser>, bool, bool, bool)> fn);
    void setBrowserTitleChangeCallback(std::function<void(CefRefPtr<CefBrowser>, QString)> fn);
    void setBrowserClosedCalllback(std::function<void(CefRefPtr<CefBrowser>)> fn);
    void setBrowserLoadErrorCallback(std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int)> fn);
    void setBrowserConsoleMsgCallback(std::function<void(QString)> fn);

    // client::Delegate
    void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBrowserClosed(CefRefPtr<CefBrowser> browser) override;
    void OnBrowserClosing(CefRefPtr<CefBrowser> browser) override;
    void OnFullscreenModeChange(bool fullscreen) override;
    void OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level, const CefString& message,
                          const CefString& source, int line) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int errorCode) override;
    void OnSetLoadingState(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                           bool canGoForward) override;
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
    bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefContextMenuParams> params, int commandId,
                              cef_event_flags_t eventFlags) override;
    void OnRenderViewReady(CefRefPtr<CefBrowser> browser) override;
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;
    void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                cef_urlrequest_status_t status, int64_t receivedContentLength) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
    void OnJSCallCPlus(CefString& url, CefString& id, CefString& content) override;
    void OnJSCallCPlusWithCallback(CefString& url, CefString& id, CefString& content,
                                   int callbackId) override;
    void OnDragFile(CefString& file_path) override;

signals:
    // A queued connection copies its arguments into an event, so Qt must know
    // CefRefPtr<CefBrowser> as a metatype. The copy also holds a reference, which keeps the
    // browser object alive until the event is delivered or dropped.
    void signal_QDelegateWnd_BrowserCreated(CefRefPtr<CefBrowser> browser);
    void signal_QDelegateWnd_BrowserLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            int httpStatusCode);
    void signal_QDelegateWnd_BrowserClosed(bool browser_destroy);
    void signal_QDelegateWnd_BrowserLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                              int errorCode);
    // Carries only types Qt can queue by itself, so a receiver on another thread needs no metatype
    // registration and no hold on the request or response.
    void signal_QDelegateWnd_ResourceLoadComplete(QString url, qlonglong length);
    void signal_QDelegateWnd_RenderProcessTerminated(CefRefPtr<CefBrowser> browser, int status);
    void signal_QDelegateWnd_ConsoleMessage(QString msg);
    void signal_QDelegateWnd_OnQzJsGet(QString url, QString id, QString content);
    void signal_QDelegateWnd_OnQzJsGetCallback(QString url, QString id, QString content, int callbackId);
    // Direct receivers get a reference valid only during the call, while queued ones get a copy,
    // which needs CefPoint to be a known metatype too.
    void signal_QDelegateWnd_ShowDevTools(CefRefPtr<CefBrowser> browser, const CefPoint& inspect_element_at);
    void signal_QDelegateWnd_CloseDevTools(CefRefPtr<CefBrowser> browser);
    void signal_QDelegateWnd_FullscreenModeChange(bool fullscreen);
    void signal_QDelegateWnd_SetLoadingState(bool isLoading, bool canGoBack, bool canGoForward);
    void signal_QDelegateWnd_TitleChange(CefRefPtr<CefBrowser> browser, QString title);
    // The reference is no hazard for queued receivers, because Qt stores a copy of the string in
    // the event.
    void signal_QDelegateWnd_OnDragFile(const QString& file_path);

protected slots:
    // Matches the signature of QObject::destroyed. When obj comes from that signal its derived
    // parts are already gone, so it may be compared with a known pointer but not cast to its
    // former class and used.
    void OnDestroyed(QObject* obj);

private:
    // Written on the engine's UI thread, read there and on its IO thread.
    std::atomic<bool> m_closed{false};
    // Whatever these functions capture lives as long as they are stored here. Calling an empty
    // std::function throws std::bad_function_call, so a slot the owner never filled must be tested
    // before it is called.
    std::function<void(CefRefPtr<CefBrowser>)> m_created_callback;
    std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int)> m_loadend_callback;
    std::function<void(CefRefPtr<CefBrowser>, bool, bool, bool)> m_loadstate_callback;
    std::function<void(CefRefPtr<CefBrowser>, QString)> m_title_callback;
    std::function<void(CefRefPtr<CefBrowser>)> m_closed_callback;
    std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int)> m_loaderror_callback;
    std::function<void(QString)> m_console_callback;
};
