#pragma once

#include "cef/cef_values.h"

#include <functional>

// The browser objects of the engine: a browser with its frames and its host.
// The engine implements them; clients only call them.
//
// Threads: call them on the engine's UI thread (cef/cef_app.h says which
// thread that is); CefBrowserHost::CloseBrowser may be called from any.

class CefBrowser;
class CefClient;
class CefRequestContext;

class CefFrame : public virtual CefBaseRefCounted
{
public:
    virtual bool IsValid() = 0;
    virtual bool IsMain() = 0;
    virtual int64_t GetIdentifier() = 0;
    virtual CefString GetURL() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual void LoadURL(const CefString& url) = 0;
    virtual void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) = 0;
    // Runs code in the page's global scope, guarded: done (optional) hears
    // false when it threw. Engines without a result report true.
    virtual void ExecuteJavaScriptChecked(const CefString& code, const CefString& scriptUrl, int startLine,
                                          std::function<void(bool ran)> done)
    {
        ExecuteJavaScript(code, scriptUrl, startLine);
        if (done) {
            done(true);
        }
    }
    virtual void SelectAll() = 0;
    virtual void Copy() = 0;
    virtual void SendProcessMessage(cef_process_id_t target, CefRefPtr<CefProcessMessage> message) = 0;
};

class CefBrowserHost : public virtual CefBaseRefCounted
{
public:
    // Asks the engine for a browser; it arrives later, on the engine's UI
    // thread, through the client's life-span handler. False when the
    // engine does not run or refuses the request.
    static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefString& url, const CefBrowserSettings& settings,
                              CefRefPtr<CefListValue> extraInfo, CefRefPtr<CefRequestContext> requestContext);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    // Starts the close: the life-span handler's DoClose, then the engine's
    // normal close of the window, then OnBeforeClose. Never re-entrant: the
    // steps run from the engine's queue.
    virtual void CloseBrowser(bool forceClose) = 0;
    virtual CefWindowHandle GetWindowHandle() = 0;
    virtual void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefBrowserSettings& settings, const CefPoint& inspectElementAt) = 0;
    virtual void CloseDevTools() = 0;
    virtual bool HasDevTools() = 0;
    virtual void SendCaptureLostEvent() = 0;
    virtual void NotifyMoveOrResizeStarted() = 0;
    virtual void WasResized() = 0;
    // Places the browser's window inside its parent, in the parent's logical
    // pixels (the engine's stand-in for moving the child window).
    virtual void SetWindowBounds(const CefRect& bounds) = 0;
    // Device pixels per logical pixel of the browser's window (1 without one).
    virtual double GetDeviceScaleFactor() = 0;
};

class CefBrowser : public virtual CefBaseRefCounted
{
public:
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual int GetIdentifier() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
    virtual bool CanGoBack() = 0;
    virtual void GoBack() = 0;
    virtual void Reload() = 0;
    virtual void ReloadIgnoreCache() = 0;
    virtual void StopLoad() = 0;
    virtual bool IsLoading() = 0;
};

class CefResourceRequestHandler;

class CefRequestContextHandler : public virtual CefBaseRefCounted
{
public:
    virtual void OnRequestContextInitialized(CefRefPtr<CefRequestContext> /*context*/) {}
    virtual CefRefPtr<CefResourceRequestHandler> GetResourceRequestHandler() { return nullptr; }
};

// A request context sharing the global context's storage; it only carries a
// handler of its own.
class CefRequestContext : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefRequestContext> GetGlobalContext();
    static CefRefPtr<CefRequestContext> CreateContext(CefRefPtr<CefRequestContext> other,
                                                      CefRefPtr<CefRequestContextHandler> handler);
    bool IsGlobal() const { return m_global; }
    CefRefPtr<CefRequestContextHandler> GetHandler() const { return m_handler; }

private:
    CefRequestContext(bool global, CefRefPtr<CefRequestContextHandler> handler)
        : m_global(global), m_handler(std::move(handler))
    {
    }
    bool m_global = false;
    CefRefPtr<CefRequestContextHandler> m_handler;
};

Q_DECLARE_METATYPE(CefRefPtr<CefBrowser>)
Q_DECLARE_METATYPE(CefRefPtr<CefFrame>)
Q_DECLARE_METATYPE(CefPoint)
