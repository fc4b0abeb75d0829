#pragma once

#include "cef/cef_app.h"

#include <QPointer>
#include <QWidget>

// For engines only (the real one and the fake one), never for clients.
// What the real and the fake engine share of a browser: its identity, its
// client, its main frame and sub-frames, the process-message routing and the
// close sequence. Each engine supplies the view and the page operations.
//
// Threads: the GUI thread (the engine's UI thread), except CloseBrowser.
namespace cef {

class BrowserBase;

class FrameImpl : public CefFrame
{
public:
    // A sub-frame knows only its URL; the main frame asks its browser.
    FrameImpl(CefRefPtr<BrowserBase> browser, bool main, const QString& url = {});

    bool IsValid() override;
    bool IsMain() override { return m_main; }
    int64_t GetIdentifier() override;
    CefString GetURL() override;
    CefRefPtr<CefBrowser> GetBrowser() override;
    void LoadURL(const CefString& url) override;
    void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) override;
    void ExecuteJavaScriptChecked(const CefString& code, const CefString& scriptUrl, int startLine,
                                  std::function<void(bool)> done) override;
    void SelectAll() override;
    void Copy() override;
    void SendProcessMessage(cef_process_id_t target, CefRefPtr<CefProcessMessage> message) override;

private:
    CefRefPtr<BrowserBase> m_browser;
    bool m_main = false;
    QString m_url;
};

class BrowserBase : public CefBrowser, public CefBrowserHost
{
public:
    enum class CloseState
    {
        Open = 1,
        Closing = 2,
        Closed = 3,
    };

    BrowserBase(CefRefPtr<CefClient> client, const CefWindowInfo& windowInfo,
                const CefBrowserSettings& settings, const QString& url);

    // Makes the view and reports the browser created (OnAfterCreated), then
    // starts the first load. Called from the engine's queue.
    void Start();

    // CefBrowser
    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    int GetIdentifier() override { return m_id; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == m_id; }
    CefRefPtr<CefFrame> GetMainFrame() override;
    CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    void CloseBrowser(bool forceClose) override;
    CefWindowHandle GetWindowHandle() override;
    void SetWindowBounds(const CefRect& bounds) override;
    double GetDeviceScaleFactor() override;
    void SendCaptureLostEvent() override {}
    void NotifyMoveOrResizeStarted() override {}
    void WasResized() override {}

    // Page operations the engine supplies.
    virtual QString CurrentUrl() = 0;
    virtual void LoadUrl(const QString& url) = 0;
    virtual void RunScript(const QString& code) = 0;
    // Guarded: done hears false when the script threw. Engines that cannot
    // tell report true.
    virtual void RunScriptChecked(const QString& code, std::function<void(bool)> done)
    {
        RunScript(code);
        if (done) {
            done(true);
        }
    }
    virtual void SelectAllInPage() = 0;
    virtual void CopyInPage() = 0;

    CefRefPtr<CefClient> Client() const { return m_client; }
    const CefWindowInfo& WindowInfo() const { return m_windowInfo; }
    const CefBrowserSettings& Settings() const { return m_settings; }
    CloseState State() const { return m_closeState; }
    QWidget* View() const { return m_view; }
    bool IsWindowless() const { return m_windowInfo.kind == CefWindowInfo::Kind::Windowless; }

    // A message from the page side (PID_RENDERER) for the client, and one
    // for the page side; both delivered from the engine's queue.
    void DeliverToClient(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message);
    virtual void DeliverToRenderer(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message);

protected:
    // The browser's window: a child of the parent's native window, a popup,
    // or an unshown window for windowless browsers.
    virtual QWidget* CreateView(QWidget* parent) = 0;
    virtual void AfterStart() {}
    // Called once, before OnBeforeClose.
    virtual void DestroyView();

private:
    void closeNow(bool force);
    void finishClose();
    void onViewGone();

    int m_id = 0;
    CefRefPtr<CefClient> m_client;
    CefWindowInfo m_windowInfo;
    CefBrowserSettings m_settings;
    QString m_firstUrl;
    QPointer<QWidget> m_view;
    CloseState m_closeState = CloseState::Open;
    bool m_started = false;
    // The engine's own reference, dropped after OnBeforeClose.
    CefRefPtr<BrowserBase> m_self;
};

// Runs fn on the engine's queue (the GUI thread), never inside this call.
void PostToUi(std::function<void()> fn, int delayMs = 0);

} // namespace cef
