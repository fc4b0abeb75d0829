#pragma once

#include "cef/cef_app.h"
#include "comm/baseclass/cef/CommandOption.h"

#include <QJsonArray>
#include <QString>
#include <deque>
#include <map>
#include <memory>

class QTimer;

// The native end of the page bridge. The page's window functions live in an
// injected script (PageBridgeScript.h); what the render process keeps lives
// here, in the browser process: numbering, the encoded-call queue and its
// flush beat, the page callbacks kept for answers, the ready handshake, the
// handling of browser-to-render messages and the render log's lines.
//
// Numbers count per page document (page to browser, restarting with each
// ready notice) and per browser (browser to page), so the gap checks on both
// sides report real losses only. A callback id handed to the browser side is
// unique per browser and maps back to (document, page id), so a late answer
// never reaches a newer document.
//
// Threads: the engine's UI thread (the GUI thread); no locks.
namespace client::v8handler {

class QCefV8Handler;

// What one browser's documents share.
struct BrowserBridgeState
{
    struct Kept
    {
        CefRefPtr<CefV8Context> context;
        int pageId = 0;
    };
    int browserId = 0;
    CefRefPtr<QCefV8Handler> current;
    std::map<int, Kept> callbacks; // by the id handed to the browser side
    int nextCallbackId = 0;
    int lastEncodeSeq = 0; // of QZ_IPC_B2R_CALL_JS_ENCODE
    int lastAckIndex = 0;  // of "complete" acknowledgements
    // Browser messages that came while no document was ready, in order.
    std::deque<std::pair<CefRefPtr<CefFrame>, CefRefPtr<CefProcessMessage>>> held;
};

// One main-frame document's functions: created when its bridge is ready.
class QCefV8Handler : public virtual CefBaseRefCounted
{
public:
    QCefV8Handler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                  std::shared_ptr<BrowserBridgeState> state, int flushPeriodMs);
    ~QCefV8Handler() override;

    // A window-function call the page forwarded. retval is 0 on success;
    // otherwise exception holds the text the page would have thrown.
    bool Execute(const QString& name, const QJsonArray& arguments, int& retval, QString& exception);
    bool DispatchJSCall(const QString& name, QString& exception, const QJsonArray& arguments);
    bool HandleJSCall(QString& exception, const QJsonArray& arguments);
    bool HandleJSCallEncode(QString& exception, const QJsonArray& arguments);
    bool HandleJSCallWithCallback(QString& exception, const QJsonArray& arguments);
    bool HandlJSCallBack(QString& exception, const QJsonArray& arguments);
    bool SentToBrowser(QString& exception, CefRefPtr<CefProcessMessage> message);
    // One flush of the queued encoded calls.
    void DelayedSendMessage();
    void ReleaseContextCallbacks(CefRefPtr<CefV8Context> context);
    // The document goes: what is queued leaves now, then the beat ends.
    void Stop();

    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  cef_process_id_t source, CefRefPtr<CefProcessMessage> message);
    void HandleEncodeMessage(QString& exception, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefProcessMessage> message);
    void HandleMessage(QString& exception, CefRefPtr<CefBrowser> browser,
                       CefRefPtr<CefProcessMessage> message);
    void HandleJsCallbackMessage(QString& exception, CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefProcessMessage> message);
    void HandleLogMessage(QString& exception, CefRefPtr<CefBrowser> browser,
                          CefRefPtr<CefProcessMessage> message);

    CefRefPtr<CefV8Context> Context() const { return m_context; }
    int PendingCount() const { return m_pendingCalls.size(); }

private:
    CefRefPtr<CefBrowser> m_browser;
    CefRefPtr<CefFrame> m_frame;
    CefRefPtr<CefV8Context> m_context;
    std::shared_ptr<BrowserBridgeState> m_state;
    CommandOptionList m_pendingCalls;
    qint64 m_pendingUnits = 0;
    bool m_stopped = false;
    int m_browserId = 0;
    int64_t m_frameId = -1;
    int m_callSeq = 0;
    int m_encodeSeq = 0;
    int m_nextPageCallbackId = 0;
    std::unique_ptr<QTimer> m_timer;
};

// The render application's bridge delegate: one per process, serving every
// browser; each browser has its own current handler.
class QRendererHandlerJSToB : public virtual CefBaseRefCounted
{
public:
    explicit QRendererHandlerJSToB(int flushPeriodMs = 300);
    ~QRendererHandlerJSToB() override;

    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context);
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context);
    void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefV8Context> context, const CefString& message,
                             const CefString& resource, int line, int column, const CefString& sourceLine);
    void OnPageCall(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                    const CefString& name, const QJsonArray& arguments);
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  cef_process_id_t source, CefRefPtr<CefProcessMessage> message);
    bool InstallHandlers(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context);
    // The browser closed: its document's queue leaves, then everything kept
    // for it (held messages, callbacks, numbering) goes.
    void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser);

    // The current handler of a browser (null when none); for tests.
    CefRefPtr<QCefV8Handler> CurrentHandler(int browserId) const;
    // Browsers with kept state; for tests.
    size_t BrowserCount() const { return m_browsers.size(); }

private:
    std::shared_ptr<BrowserBridgeState> stateOf(int browserId);

    int m_flushPeriodMs = 300;
    std::map<int, std::shared_ptr<BrowserBridgeState>> m_browsers;
};

// Browser messages held while a browser has no ready document.
constexpr size_t kMaxHeldMessages = 1000;
// Encoded calls one document may have waiting (UTF-16 units).
constexpr qint64 kMaxPendingUnits = 64LL * 1024 * 1024;

} // namespace client::v8handler
