#pragma once

#include "QBrowserHandler.h"
#include "qzcef/IQZBrowser.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

// The base of the browser-to-page sender: the queue of typed pairs, which
// the process's one flush thread sends once per period. The derived class
// builds and sends the messages (CallImpl).
//
// Threads: AddCommand from any thread; the flush thread owns each batch it
// takes.
class DelayedCallHelperBase : public virtual CefBaseRefCounted
{
public:
    using Command = std::pair<QString, QString>;
    using Commands = std::list<Command>;

    DelayedCallHelperBase(CefRefPtr<CefBrowser> browser, int flushPeriodMs, bool sendAtOnce);
    ~DelayedCallHelperBase() override;

    // Hands the queue to the flush thread.
    void StartWorker();
    // Takes the queue from the flush thread at once (what it held is
    // dropped). A flush of it already under way ends on the flush thread,
    // which holds the sender until then; only a sender released without a
    // stop (its destructor) waits for it.
    void StopWorker();
    void AddCommand(const std::string& type, const std::string& value);
    void AddCommand(const wchar_t* type, const wchar_t* value);
    void AddCommand(const QString& type, const QString& value);

    // Starts the process's flush thread ahead of the first page: a thread
    // started as a page comes up waits on the process's stack lock, which a
    // busy machine's ending threads hold for hundreds of milliseconds.
    static void StartFlushThread();
    // The flush thread's turn: what came since the last one, and what the
    // sender still holds, goes.
    void FlushOnce();

protected:
    virtual void CallImpl(Commands& batch) = 0;
    CefRefPtr<CefBrowser> browser_;

private:
    int flush_period_ms_ = 300;
    bool started_ = false;
    std::mutex lock_;
    Commands incoming_commands_;
    bool send_at_once_ = false;
};

// The browser-to-page sender of one browser: scripts and answers leave at
// once; typed (type, value) pairs leave together with the next flush, in one
// QZ_IPC_B2R_CALL_JS_ENCODE numbered per browser from 1.
//
// Threads: any thread may call. Messages are built where the call or the
// worker runs and handed to the page on the engine's UI thread, in order.
class BrowserToRenderDelayedCallHelper : public DelayedCallHelperBase
{
public:
    BrowserToRenderDelayedCallHelper(CefRefPtr<CefBrowser> browser, int flushPeriodMs, bool sendAtOnce);
    ~BrowserToRenderDelayedCallHelper() override;

    void CallJs(const std::string& text);
    void CallJs(int callbackId, const std::string& text);
    // The message for the batch and what is pending; null when both are empty.
    CefRefPtr<CefProcessMessage> GeneralIPCMessage(Commands& batch);

protected:
    void CallImpl(Commands& batch) override;

private:
    void send(CefRefPtr<CefProcessMessage> message, const QString& logLine, const char* function,
              bool withUrl);

    Commands pending_commands_;
    std::atomic<int> index_{0};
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
