#pragma once

#include "qzcef/IQZBrowser.h"
#include "qzcef/QDelegateWnd.h"

#include <mutex>

// The engine's client for one browser instance: the browsing policy of every
// page (popups, navigations, resources, certificates, permissions,
// downloads, drags, keys, external protocols), a trace of browser events in
// the browser log, and the forwarding of events to one client::Delegate.
// It never touches widgets.
//
// Threads: engine callbacks on the engine's UI thread (the GUI thread here);
// DetachDelegate and CloseAllBrowsers from any thread. The delegate lock
// guards only the delegate pointer: the delegate is called with it released,
// so a receiver may open a modal box (a nested event loop in which the
// engine's next callbacks arrive), close the page or detach the delegate
// from inside any call. Each call asks for the delegate afresh, and the
// handler holds a reference to itself while it calls out.
namespace client {

class QBrowserHandler : public CefClient,
                        public CefDisplayHandler,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefContextMenuHandler,
                        public CefDownloadHandler,
                        public CefDragHandler,
                        public CefKeyboardHandler,
                        public CefRequestHandler,
                        public CefPermissionHandler,
                        public CefResourceRequestHandler,
                        public CefFocusHandler,
                        public CefRenderHandler
{
public:
    QBrowserHandler(Delegate* delegate, bool offScreen);
    ~QBrowserHandler() override;

    bool IsJsReaday();
    void DetachDelegate();
    void setRenderSize(int width, int height);
    void setRenderFrameCallback(FrameCallback callback);
    void CloseAllBrowsers(bool force_close);
    bool IsClosing();

    // CefClient
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefPermissionHandler> GetPermissionHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  cef_process_id_t source, CefRefPtr<CefProcessMessage> message) override;

    // CefDisplayHandler
    void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         const CefString& url) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
    void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;
    bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level, const CefString& message,
                          const CefString& source, int line) override;

    // CefLifeSpanHandler
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& targetUrl,
                       const CefString& targetFrameName, bool userGesture) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefLoadHandler
    void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                              bool canGoForward) override;
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     cef_transition_type_t) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t errorCode,
                     const CefString& errorText, const CefString& failedUrl) override;

    // CefContextMenuHandler
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
    bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefContextMenuParams> params, int commandId,
                              cef_event_flags_t eventFlags) override;

    // CefDownloadHandler
    void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                          const CefString& suggestedName,
                          CefRefPtr<CefBeforeDownloadCallback> callback) override;
    void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                           CefRefPtr<CefDownloadItemCallback> callback) override;

    // CefDragHandler
    bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData, uint32_t mask) override;

    // CefKeyboardHandler
    bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, void* osEvent,
                       bool* isKeyboardShortcut) override;

    // CefRequestHandler
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefRequest> request, bool userGesture, bool isRedirect) override;
    CefRefPtr<CefResourceRequestHandler> GetResourceRequestHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                                   CefRefPtr<CefRequest>) override
    {
        return this;
    }
    bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t certError,
                            const CefString& requestUrl, CefRefPtr<CefCallback> callback) override;
    void OnRenderViewReady(CefRefPtr<CefBrowser> browser) override;
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;

    // CefPermissionHandler
    bool OnShowPermissionPrompt(CefRefPtr<CefBrowser> browser, uint64_t promptId, const CefString& origin,
                                uint32_t requestedPermissions,
                                CefRefPtr<CefPermissionPromptCallback> cb) override;

    // CefResourceRequestHandler
    cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefRequest> request,
                                            CefRefPtr<CefCallback> callback) override;
    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                     CefRefPtr<CefRequest>) override
    {
        return nullptr;
    }
    void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                cef_urlrequest_status_t status, int64_t receivedContentLength) override;
    void OnProtocolExecution(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefRequest> request, bool& allowOsExecution) override;

    // CefRenderHandler
    void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
    void OnPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t type,
                 const std::vector<CefRect>& dirty, const void* buffer, int width, int height) override;

    // Paints of all off-screen browsers of the process so far.
    static int PaintCount();

private:
    Delegate* attachedDelegate()
    {
        std::lock_guard<std::mutex> lock(m_delegateMutex);
        return m_delegate;
    }
    // The delegate lives on the thread the engine calls back on, so once
    // read it stays valid for the call; the lock is not held across it.
    template <class Fn> void forward(Fn&& fn)
    {
        if (Delegate* delegate = attachedDelegate()) {
            CefRefPtr<QBrowserHandler> keep(this);
            fn(delegate);
        }
    }
    void deliverContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefContextMenuParams> params, int commandId,
                                   cef_event_flags_t eventFlags);

    std::mutex m_delegateMutex;
    Delegate* m_delegate = nullptr;
    int m_browserCount = 0;
    bool m_isClosing = false;
    bool m_jsReady = false;
    // Numbers of the page's calls, checked for gaps; a ready notice starts
    // them again (each page document numbers from 1).
    int m_lastCallSeq = 0;
    int m_lastEncodeIndex = 0;
    bool m_offScreen = false;
    CefRefPtr<CefBrowser> m_mainBrowser;
    bool m_routerCreated = false; // stands for the inert query router's life
    FrameCallback m_frameCallback;
    int m_renderWidth = 1280;
    int m_renderHeight = 720;
};

} // namespace client
