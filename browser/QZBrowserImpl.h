#pragma once

#include "QBrowserHandler.h"
#include "qzcef/IQZBrowser.h"

#include <QObject>
#include <QPointer>
#include <mutex>
#include <vector>

class QTimer;

// The browser-to-page sender of one browser: scripts and answers leave at
// once, typed (type, value) pairs with the next flush, every 300 ms.
//
// Threads: any thread may call; sending happens on the engine's UI thread.
class BrowserToRenderDelayedCallHelper : public virtual CefBaseRefCounted
{
public:
    BrowserToRenderDelayedCallHelper(CefRefPtr<CefBrowser> browser, int flushPeriodMs, bool sendAtOnce);
    ~BrowserToRenderDelayedCallHelper() override;
    void StartWorker();
    void StopWorker();
    void CallJs(const QString& text);
    void CallJs(int callbackId, const QString& text);
    void AddCommand(const QString& type, const QString& json);
    // Sends the queued pairs now (the worker's tick).
    void Flush();

private:
    void send(CefRefPtr<CefProcessMessage> message);

    CefRefPtr<CefBrowser> m_browser;
    int m_periodMs = 300;
    bool m_sendAtOnce = false;
    std::mutex m_mutex;
    std::vector<std::pair<QString, QString>> m_pending;
    QPointer<QTimer> m_timer;
};

// One engine browser behind the IQZBrowser interface.
//
// Threads: no lock; used from one thread at a time (the GUI thread).
class QZBrowserImpl : public IQZBrowser
{
public:
    QZBrowserImpl();
    ~QZBrowserImpl() override;

    int ReservedSlot() override { return 0; }
    void AttachBrowser(CefRefPtr<CefBrowser> browser) override;
    bool createCefBrowser(std::shared_ptr<SBrowserParam> param) override;
    void CloseDevTools() override;
    void GoBack() override;
    void SendCaptureLostEvent() override;
    void NotifyMoveOrResizeStarted() override;
    int GetBrowserId() override;
    void LoadUrl(const std::string& url) override;
    void SendProcessMessage(CefRefPtr<CefProcessMessage> message) override;
    void ReloadIgnoreCache() override;
    void Reload() override;
    void StopLoad() override;
    void SelectAll() override;
    void CopySelect() override;
    void Resize(double width, double height) override;
    bool IsClosing() override;
    void CloseAllBrowsers(bool force) override;
    void CallJs(int callbackId, const std::string& text) override;
    void CallJs(const std::string& text) override;
    void CallJs(const wchar_t* type, const wchar_t* json) override;
    void CallJs(const std::string& type, const std::string& json) override;
    bool IsJsReady() override;
    void SetDelegateCallback(FrameCallback callback) override;

    CefRefPtr<CefBrowser> Browser() const { return m_browser; }

private:
    CefRefPtr<CefBrowser> m_browser;
    CefRefPtr<client::QBrowserHandler> m_handler;
    CefWindowHandle m_browserWindow = 0;
    CefRefPtr<BrowserToRenderDelayedCallHelper> m_sender;
    double m_width = 100.0;
    double m_height = 30.0;
    std::string m_pendingUrl;
    FrameCallback m_frameCallback;
};
