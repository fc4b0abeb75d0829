#pragma once

#include "cef/cef_browser.h"
#include "cef/cef_v8.h"

#include <vector>

// What the engine calls back: one handler interface per concern, gathered by
// a client per browser; the application object and its browser-process
// handler; tasks. Every callback has a default that handles nothing.
//
// Threads: callbacks arrive on the engine's UI thread, except the resource
// callbacks (CefResourceRequestHandler), which may arrive on its IO thread.

class CefDisplayHandler : public virtual CefBaseRefCounted
{
public:
    virtual void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& /*url*/) {}
    virtual void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& /*title*/) {}
    virtual void OnFullscreenModeChange(CefRefPtr<CefBrowser>, bool /*fullscreen*/) {}
    // True stops the engine's own output of the message.
    virtual bool OnConsoleMessage(CefRefPtr<CefBrowser>, cef_log_severity_t, const CefString& /*message*/,
                                  const CefString& /*source*/, int /*line*/)
    {
        return false;
    }
};

class CefLifeSpanHandler : public virtual CefBaseRefCounted
{
public:
    // True cancels the popup window.
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& /*targetUrl*/,
                               const CefString& /*targetFrameName*/, bool /*userGesture*/)
    {
        return false;
    }
    virtual void OnAfterCreated(CefRefPtr<CefBrowser>) {}
    // False lets the engine go on with its normal close of the window.
    virtual bool DoClose(CefRefPtr<CefBrowser>) { return false; }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser>) {}
};

class CefLoadHandler : public virtual CefBaseRefCounted
{
public:
    virtual void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool /*isLoading*/, bool /*canGoBack*/,
                                      bool /*canGoForward*/)
    {
    }
    virtual void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_transition_type_t) {}
    virtual void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int /*httpStatusCode*/) {}
    virtual void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_errorcode_t,
                             const CefString& /*text*/, const CefString& /*failedUrl*/)
    {
    }
};

class CefContextMenuHandler : public virtual CefBaseRefCounted
{
public:
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                     CefRefPtr<CefContextMenuParams>, CefRefPtr<CefMenuModel>)
    {
    }
    virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                      CefRefPtr<CefContextMenuParams>, int /*commandId*/, cef_event_flags_t)
    {
        return false;
    }
};

class CefDownloadHandler : public virtual CefBaseRefCounted
{
public:
    // Without an answer through the callback the download is cancelled.
    virtual void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                  const CefString& /*name*/, CefRefPtr<CefBeforeDownloadCallback>)
    {
    }
    virtual void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                   CefRefPtr<CefDownloadItemCallback>)
    {
    }
};

class CefDragHandler : public virtual CefBaseRefCounted
{
public:
    // True refuses the drag.
    virtual bool OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>, uint32_t /*allowedOps*/)
    {
        return false;
    }
};

class CefKeyboardHandler : public virtual CefBaseRefCounted
{
public:
    // True consumes the event before the page sees it.
    virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent&, void* /*osEvent*/,
                               bool* /*isKeyboardShortcut*/)
    {
        return false;
    }
};

class CefResourceHandler : public virtual CefBaseRefCounted
{
};

class CefResourceRequestHandler : public virtual CefBaseRefCounted
{
public:
    virtual cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                    CefRefPtr<CefRequest>, CefRefPtr<CefCallback>)
    {
        return RV_CONTINUE;
    }
    virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                             CefRefPtr<CefRequest>)
    {
        return nullptr;
    }
    virtual void OnResourceLoadComplete(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                                        CefRefPtr<CefResponse>, cef_urlrequest_status_t,
                                        int64_t /*receivedContentLength*/)
    {
    }
    // Setting allowOsExecution hands the request to the desktop's handler of
    // its scheme.
    virtual void OnProtocolExecution(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                                     bool& /*allowOsExecution*/)
    {
    }
};

class CefRequestHandler : public virtual CefBaseRefCounted
{
public:
    // True cancels the navigation.
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                                bool /*userGesture*/, bool /*isRedirect*/)
    {
        return false;
    }
    virtual CefRefPtr<CefResourceRequestHandler>
    GetResourceRequestHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>)
    {
        return nullptr;
    }
    // True when the callback will be answered; false refuses at once.
    virtual bool OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t, const CefString& /*requestUrl*/,
                                    CefRefPtr<CefCallback>)
    {
        return false;
    }
    virtual void OnRenderViewReady(CefRefPtr<CefBrowser>) {}
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t) {}
};

class CefPermissionHandler : public virtual CefBaseRefCounted
{
public:
    // False leaves the prompt to the engine's default (refused here).
    virtual bool OnShowPermissionPrompt(CefRefPtr<CefBrowser>, uint64_t /*promptId*/,
                                        const CefString& /*requestingOrigin*/,
                                        uint32_t /*requestedPermissions*/,
                                        CefRefPtr<CefPermissionPromptCallback>)
    {
        return false;
    }
};

class CefFocusHandler : public virtual CefBaseRefCounted
{
};

class CefRenderHandler : public virtual CefBaseRefCounted
{
public:
    virtual void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) = 0;
    virtual void OnPaint(CefRefPtr<CefBrowser>, cef_paint_element_type_t,
                         const std::vector<CefRect>& /*dirty*/, const void* buffer, int width,
                         int height) = 0;
};

class CefClient : public virtual CefBaseRefCounted
{
public:
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
    virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
    virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
    virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefPermissionHandler> GetPermissionHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_process_id_t,
                                          CefRefPtr<CefProcessMessage>)
    {
        return false;
    }
};

class CefBrowserProcessHandler : public virtual CefBaseRefCounted
{
public:
    virtual void OnContextInitialized() {}
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine>) {}
};

// The page side of the process messages. Qt WebEngine runs no code of ours in
// its render processes, so the engine hosts this handler in the browser
// process: messages sent to PID_RENDERER reach it, and what it sends to
// PID_BROWSER reaches the browser's client, both queued.
//
// A page-side script (cef::SetPageBridgeScript) reports its main-frame
// documents and the calls of its window functions; those arrive here too:
// OnContextCreated when a document's functions are in place and its channel
// is up, OnContextReleased when the document goes (always before the next
// one's OnContextCreated), OnPageCall for each call the script forwarded.
// Everything in a page call is untrusted: the page may call the channel
// directly.
class CefRenderProcessHandler : public virtual CefBaseRefCounted
{
public:
    virtual void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
    virtual void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
    virtual void OnUncaughtException(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>,
                                     const CefString& /*message*/, const CefString& /*resource*/,
                                     int /*line*/, int /*column*/, const CefString& /*sourceLine*/)
    {
    }
    virtual void OnPageCall(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>,
                            const CefString& /*name*/, const QJsonArray& /*args*/)
    {
    }
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_process_id_t,
                                          CefRefPtr<CefProcessMessage>)
    {
        return false;
    }
    // The browser has closed: nothing more comes for it.
    virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser>) {}
};

class CefApp : public virtual CefBaseRefCounted
{
public:
    virtual void OnBeforeCommandLineProcessing(const CefString& /*processType*/, CefRefPtr<CefCommandLine>) {}
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

class CefTask : public virtual CefBaseRefCounted
{
public:
    virtual void Execute() = 0;
};
