/*
 * Wraps one browser page and carries messages from the application to its renderer. QZBrowserImpl
 * creates the browser, and AttachBrowser later supplies the browser object, starts the sender and
 * loads a URL that was asked for too early. Commands are queued in the sender, and one
 * process-wide BridgeFlusher thread drains each started sender at its own period. The messages
 * then go out on the engine's UI thread. Each sender guards its queue with its own lock, while the
 * flusher's lock guards the list of senders; neither is held while waiting for the other side's
 * work.
 */
#include "QZBrowserImpl.h"

#include "BrowserEngine.h"
#include "BrowserLog.h"
#include "http/RequestLogRedactor.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {
// Compared with QString::size(), which counts UTF-16 units, so a character outside the basic plane
// counts twice.
constexpr int kMaxUrlUnits = 2048;

// Hands a message to the page from the engine's UI thread, where the page's
// URL may be read; the order of sends is kept.
class SendTask : public CefTask
{
public:
    explicit SendTask(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void Execute() override { m_fn(); }

private:
    std::function<void()> m_fn;
};

QString ThreadId()
{
    return QString::number(LogManager::CurrentThreadId());
}
} // namespace

// ---------------------------------------------------------------- sender base

namespace {

// Flushes every sender's queue at its period on one thread of the
// process. A thread per page was started on the interface thread as each
// page came up and joined as it went; a start waits on the process's stack
// lock, which ending threads of a busy machine hold (a class entry's page
// waited 237 ms there).
class BridgeFlusher
{
public:
    // Never destroyed: senders may outlive any static's order at exit.
    static BridgeFlusher& Instance()
    {
        static BridgeFlusher* flusher = new BridgeFlusher();
        return *flusher;
    }

    void Start()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        StartLocked();
    }

    // Stores a plain pointer, so the sender has to be removed before it is destroyed. The first
    // flush comes one full period after the call.
    void Add(DelayedCallHelperBase* sender, int periodMs)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            StartLocked();
            m_entries.push_back({sender, Clock::now() + std::chrono::milliseconds(periodMs), periodMs});
        }
        // The thread may be waiting for an entry that is due later than the new one. If it sleeps
        // for another 300 ms and the new period is 50 ms, it has to wake and choose again.
        m_wake.notify_all();
    }

    // Once it returns, no new flush of this sender begins. It doesn't wake the thread, which at
    // worst wakes at the old time and picks again from the remaining entries.
    void Remove(DelayedCallHelperBase* sender)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->sender == sender) {
                m_entries.erase(it);
                break;
            }
        }
        // On the flusher's own thread a wait would never end, because only that thread clears
        // m_flushing. When another sender is being flushed, or none, there is nothing to wait for.
        if (std::this_thread::get_id() == m_threadId || m_flushing != sender) {
            return;
        }
        // A reference may be taken only while the count is above zero. In the destructor it has
        // already reached zero, and a new reference would end in a second delete.
        if (sender->HasAtLeastOneRef()) {
            // A stop by its owner (the page's end on the window's thread):
            // the flush under way keeps the sender to its end and lets it
            // go there.
            m_kept.emplace_back(sender);
            return;
        }
        // Released without a stop, from its destructor: the flush under way
        // ends first.
        m_flushed.wait(guard, [&] { return m_flushing != sender; });
    }

private:
    using Clock = std::chrono::steady_clock;
    // Holds no reference, so an entry doesn't keep its sender alive.
    struct Entry
    {
        DelayedCallHelperBase* sender;
        Clock::time_point due;
        int periodMs;
    };

    BridgeFlusher() = default;

    // Expects m_lock to be held. The new thread takes the same lock first, so it can't get going
    // before m_threadId is stored. Detaching fits an object that is never destroyed.
    void StartLocked()
    {
        if (m_started) {
            return;
        }
        m_started = true;
        std::thread thread([this] { Run(); });
        m_threadId = thread.get_id();
        thread.detach();
    }

    // Picks the entry due first, sleeps until then, and flushes it with the lock released. After
    // every wait it starts over from the list, since entries may have come or gone and a wait can
    // also end without a reason.
    void Run()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;) {
            if (m_entries.empty()) {
                m_wake.wait(guard);
                continue;
            }
            auto next = m_entries.begin();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->due < next->due) {
                    next = it;
                }
            }
            if (Clock::now() < next->due) {
                // A copy: the wait reads its deadline again after waking,
                // and an Add or Remove meanwhile moves the entries.
                const Clock::time_point due = next->due;
                m_wake.wait_until(guard, due);
                continue;
            }
            // Counts from the planned time, so small delays don't add up: with a period of 300, an
            // entry due at 1000 and flushed at 1010 is next due at 1300. If the thread is at 1700
            // by then, 1300 is already past and the entry moves to 2000, so missed turns aren't
            // made up in a burst.
            next->due += std::chrono::milliseconds(next->periodMs);
            if (next->due < Clock::now()) {
                next->due = Clock::now() + std::chrono::milliseconds(next->periodMs);
            }
            // The pointer is copied while the lock is held, because the iterator may be invalid
            // once the lock is released.
            DelayedCallHelperBase* sender = next->sender;
            m_flushing = sender;
            // Sending under the lock would block each Add and Remove for that long.
            guard.unlock();
            sender->FlushOnce();
            guard.lock();
            m_flushing = nullptr;
            std::vector<CefRefPtr<DelayedCallHelperBase>> kept;
            // Emptied under the lock, so the references are dropped below without holding it.
            kept.swap(m_kept);
            m_flushed.notify_all();
            if (!kept.empty()) {
                // Outside the lock: the last reference deletes the sender.
                guard.unlock();
                kept.clear();
                guard.lock();
            }
        }
    }

    // Guards the members below; it is released during FlushOnce.
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_flushed;
    std::vector<Entry> m_entries;
    // Set only around a flush and null otherwise; Remove uses it to see whether a sender is in
    // use.
    DelayedCallHelperBase* m_flushing = nullptr;
    // Senders stopped during their flush, let go once it ends.
    std::vector<CefRefPtr<DelayedCallHelperBase>> m_kept;
    bool m_started = false;
    std::thread::id m_threadId;
};

} // namespace

// A period of zero or less becomes 300 ms, which also keeps the flusher from spinning on an entry
// that is always due.
DelayedCallHelperBase::DelayedCallHelperBase(CefRefPtr<CefBrowser> browser, int flushPeriodMs,
                                             bool sendAtOnce)
    : browser_(std::move(browser)), flush_period_ms_(flushPeriodMs > 0 ? flushPeriodMs : 300),
      send_at_once_(sendAtOnce)
{
}

DelayedCallHelperBase::~DelayedCallHelperBase()
{
    StopWorker();
}

// Starts the shared thread ahead of the first sender; repeated calls have no effect.
void DelayedCallHelperBase::StartFlushThread()
{
    BridgeFlusher::Instance().Start();
}

// Registers at most once until StopWorker. A sender that sends at once has no need of the flusher
// and isn't registered.
void DelayedCallHelperBase::StartWorker()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (send_at_once_ || started_) {
            return;
        }
        started_ = true;
    }
    BridgeFlusher::Instance().Add(this, flush_period_ms_);
}

// May be called repeatedly, as the owner and both destructors do; only the first call after a
// start goes further. It sends nothing itself, so commands still queued stay in the queue.
void DelayedCallHelperBase::StopWorker()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!started_) {
            return;
        }
        started_ = false;
    }
    // Called with lock_ released: Remove may wait for a running FlushOnce, which needs lock_ to
    // take its batch, and holding it here would block both.
    BridgeFlusher::Instance().Remove(this);
}

// Swaps the queue out under the lock and sends afterwards, so AddCommand isn't held up by the
// sending. An empty batch is passed on too; GeneralIPCMessage then yields no message unless
// commands are pending.
void DelayedCallHelperBase::FlushOnce()
{
    Commands batch;
    {
        std::lock_guard<std::mutex> guard(lock_);
        batch.swap(incoming_commands_);
    }
    CallImpl(batch);
}

void DelayedCallHelperBase::AddCommand(const QString& type, const QString& value)
{
    std::lock_guard<std::mutex> guard(lock_);
    incoming_commands_.emplace_back(type, value);
    if (send_at_once_) {
        // Runs with lock_ held, so CallImpl must not call AddCommand. It receives the queue itself
        // and has to empty it, or the same commands would go out again with the next one.
        CallImpl(incoming_commands_);
    }
}

void DelayedCallHelperBase::AddCommand(const std::string& type, const std::string& value)
{
    AddCommand(QString::fromStdString(type), QString::fromStdString(value));
}

// Null pointers become empty strings, so a command without a value is still queued.
void DelayedCallHelperBase::AddCommand(const wchar_t* type, const wchar_t* value)
{
    AddCommand(type ? QString::fromWCharArray(type) : QString(),
               value ? QString::fromWCharArray(value) : QString());
}

// ---------------------------------------------------------------- sender

BrowserToRenderDelayedCallHelper::BrowserToRenderDelayedCallHelper(CefRefPtr<CefBrowser> browser,
                                                                   int flushPeriodMs, bool sendAtOnce)
    : DelayedCallHelperBase(std::move(browser), flushPeriodMs, sendAtOnce)
{
}

BrowserToRenderDelayedCallHelper::~BrowserToRenderDelayedCallHelper()
{
    // The worker calls CallImpl of this class: it ends before this part goes.
    StopWorker();
}

void BrowserToRenderDelayedCallHelper::send(CefRefPtr<CefProcessMessage> message, const QString& logLine,
                                            const char* function, bool withUrl)
{
    CefRefPtr<CefBrowser> browser = browser_;
    if (!browser) {
        return;
    }
    const QString fn = QString::fromLatin1(function);
    // Captures copies and no pointer to the sender, so a posted task stays valid after the sender
    // is gone.
    auto deliver = [browser, message, logLine, fn, withUrl]() {
        CefRefPtr<CefFrame> frame = browser->GetMainFrame();
        QString line = logLine;
        // Completes a log line whose caller left a bracket open: "MainURL:[" becomes "MainURL:[",
        // the address and "]". The address is known only here, on the UI thread.
        if (withUrl) {
            line += (frame ? frame->GetURL() : QString()) + QLatin1Char(']');
        }
        if (!line.isEmpty()) {
            QZ_LOG_FN(fn, LogLevel::Plain, line);
        }
        if (!frame) {
            // Never through a missing frame: the message is dropped.
            QZ_LOG_FN(fn, LogLevel::Plain,
                      QStringLiteral("[F][%1] no main frame, %2 dropped")
                          .arg(browser->GetIdentifier())
                          .arg(message->GetName()));
            return;
        }
        frame->SendProcessMessage(PID_RENDERER, message);
    };
    // Delivered directly when already on the UI thread and posted otherwise.
    if (CefCurrentlyOn(TID_UI)) {
        deliver();
    } else {
        CefPostTask(TID_UI, new SendTask(std::move(deliver)));
    }
}

// Sends without the queue, so a script may reach the page before commands that AddCommand took
// earlier and that still wait for their flush.
void BrowserToRenderDelayedCallHelper::CallJs(const std::string& text)
{
    if (!browser_) {
        return;
    }
    // The length is given explicitly, so text after an embedded null character isn't cut off.
    const QString code = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(QStringLiteral("QZ_IPC_B2R_CALL_JS"));
    m->GetArgumentList()->SetString(0, code);
    send(m, QStringLiteral("[%1][%2][%3]").arg(browser_->GetIdentifier()).arg(81).arg(code),
         "BrowserToRenderDelayedCallHelper::CallJs", false);
}

void BrowserToRenderDelayedCallHelper::CallJs(int callbackId, const std::string& text)
{
    if (!browser_) {
        return;
    }
    const QString answer = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(QStringLiteral("QZ_IPC_B2R_CALL_JS_CALLBACK"));
    // The argument order is part of the message: the callback id comes first, then the answer.
    m->GetArgumentList()->SetInt(0, callbackId);
    m->GetArgumentList()->SetString(1, answer);
    send(m,
         QStringLiteral("[%1][%2][%3][callback Id:%4]")
             .arg(browser_->GetIdentifier())
             .arg(94)
             .arg(answer)
             .arg(callbackId),
         "BrowserToRenderDelayedCallHelper::CallJs", false);
}

void BrowserToRenderDelayedCallHelper::CallImpl(Commands& batch)
{
    CefRefPtr<CefProcessMessage> message = GeneralIPCMessage(batch);
    if (!message || !browser_) {
        return;
    }
    send(message,
         QStringLiteral("[BrowserID:%1] BrowserSendMsg : browser->render method:[%2] MainURL:[")
             .arg(browser_->GetIdentifier())
             .arg(QStringLiteral("comm_type_get_encode")),
         "BrowserToRenderDelayedCallHelper::CallImpl", true);
}

// Packs all waiting commands into one message and empties both lists. Argument 0 is a running
// number, followed by type and value in turn: two commands give five arguments, with the types at
// 1 and 3 and the values at 2 and 4. With nothing to send it returns null and uses up no number.
CefRefPtr<CefProcessMessage> BrowserToRenderDelayedCallHelper::GeneralIPCMessage(Commands& batch)
{
    if (batch.empty() && pending_commands_.empty()) {
        return nullptr;
    }
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(QStringLiteral("QZ_IPC_B2R_CALL_JS_ENCODE"));
    CefRefPtr<CefListValue> args = m->GetArgumentList();
    args->SetInt(0, index_.fetch_add(1) + 1);
    size_t i = 1;
    // Pending commands go before the new batch, which keeps the older ones first.
    for (Commands* list : {&pending_commands_, &batch}) {
        while (!list->empty()) {
            args->SetString(i++, list->front().first);
            args->SetString(i++, list->front().second);
            list->pop_front();
        }
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("after : GeneralIPCMessage pending = %1, cur = %2 tid = %3")
                                .arg(pending_commands_.size())
                                .arg(batch.size())
                                .arg(ThreadId()));
    return m;
}

// ---------------------------------------------------------------- instance

std::shared_ptr<IQZBrowser> IQZBrowser::create()
{
    return std::make_shared<QZBrowserImpl>();
}

void IQZBrowser::PopulateBrowserSettings(CefBrowserSettings& settings)
{
    settings.javascript_close_windows = STATE_DISABLED;
    settings.local_storage = STATE_ENABLED;
    // Opaque white: the top byte is the alpha value.
    settings.background_color = 0xFFFFFFFF;
}

QZBrowserImpl::QZBrowserImpl()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("will create QZBrowserImpl %1").arg(qzcef::Addr(this)));
}

// The delegate is detached before the handler is released, so a handler that others still hold no
// longer reports to it. The worker is stopped before m_sender is dropped; if a flush is under way,
// the flusher keeps its own reference until the flush ends.
QZBrowserImpl::~QZBrowserImpl()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("will call ~QZBrowserImpl %1").arg(qzcef::Addr(this)));
    m_browser = nullptr;
    if (m_handler) {
        m_handler->DetachDelegate();
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("finished call ~QZBrowserImpl"));
    m_frameCallback = nullptr;
    m_pendingUrl.clear();
    if (m_sender) {
        m_sender->StopWorker();
    }
    m_sender = nullptr;
    m_handler = nullptr;
}

bool QZBrowserImpl::createCefBrowser(std::shared_ptr<SBrowserParam> param)
{
    if (!param) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("param null"));
        return false;
    }
    CefWindowInfo windowInfo;
    CefBrowserSettings settings;
    if (!param->parentWindow) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("hwnd null"));
    }
    if (param->offScreen) {
        windowInfo.SetAsWindowless(0);
        windowInfo.shared_texture_enabled = false;
        settings.windowless_frame_rate = 30;
    } else {
        // The child starts with an empty rectangle and gets its size from the Resize call in
        // AttachBrowser.
        windowInfo.SetAsChild(param->parentWindow, CefRect{0, 0, 0, 0});
    }
    PopulateBrowserSettings(settings);
    m_handler = new client::QBrowserHandler(param->delegate, param->offScreen);
    m_handler->setRenderSize(param->width, param->height);
    // Passes on the callback stored so far, so SetDelegateCallback belongs before this method.
    m_handler->setRenderFrameCallback(m_frameCallback);
    CefRefPtr<CefRequestContext> context =
        CefRequestContext::CreateContext(CefRequestContext::GetGlobalContext(),
                                         CefRefPtr<CefRequestContextHandler>(new CefRequestContextHandler()));
    const QString url = QString::fromStdString(param->url).trimmed();
    // Only logs: a URL of 2048 units or more is reported, one of 2047 is not, and creation goes on
    // in both cases. The "AssistPanel" tag is exempt from the report.
    if (param->tag != "AssistPanel" && url.size() >= kMaxUrlUnits) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Browser URL exceeds MAX_URL_PATH: length=%1, limit=%2")
                                    .arg(url.size())
                                    .arg(kMaxUrlUnits));
    }
    // The result doesn't supply the browser object. Until AttachBrowser is called with it, the
    // methods that need m_browser do nothing or only remember their input.
    return CefBrowserHost::CreateBrowser(windowInfo, m_handler.get(), url, settings, nullptr, context);
}

// The first browser wins; later calls and a null browser are ignored. m_browser is set before
// Resize and LoadUrl, because both act only once it is there. The sender is started before the
// stored URL loads, so commands for that page can already be queued.
void QZBrowserImpl::AttachBrowser(CefRefPtr<CefBrowser> browser)
{
    if (m_browser || !browser) {
        return;
    }
    m_browser = browser;
    m_browserWindow = browser->GetHost()->GetWindowHandle();
    Resize(m_width, m_height);
    m_sender = new BrowserToRenderDelayedCallHelper(browser, qzcef::BridgeFlushPeriodMs(), false);
    m_sender->StartWorker();
    if (!m_pendingUrl.empty()) {
        LoadUrl(m_pendingUrl);
    }
}

void QZBrowserImpl::LoadUrl(const std::string& url)
{
    if (!m_browser) {
        // Only the latest URL is kept; an earlier one that was still waiting is replaced.
        m_pendingUrl = url;
        return;
    }
    // The log gets the redacted form, while the frame below loads the full URL.
    const QByteArray shown = RequestLogRedactor::Redact(QString::fromStdString(url)).toUtf8();
    qInfo("before  load this url --: %s", shown.constData());
    qInfo("will load this url --: %s", shown.constData());
    if (auto frame = m_browser->GetMainFrame()) {
        frame->LoadURL(QString::fromStdString(url));
    }
    // Has to stay last: AttachBrowser passes m_pendingUrl itself by reference, so clearing it
    // earlier would empty url before it is used.
    m_pendingUrl.clear();
}

// The size is remembered even without a browser, and AttachBrowser applies it later. With a ratio
// of 1.5, a width of 1500.7 is cut to 1500 and gives 1000, and a height of 900 gives 600.
void QZBrowserImpl::Resize(double width, double height)
{
    m_width = width;
    m_height = height;
    if (m_browser && m_browserWindow) {
        // Given in device pixels; the window is placed in logical ones.
        const double ratio = m_browser->GetHost()->GetDeviceScaleFactor();
        // A ratio of zero or less counts as 1, which avoids a division by zero.
        const double r = ratio > 0 ? ratio : 1.0;
        const int w = static_cast<int>(std::trunc(width) / r);
        const int h = static_cast<int>(std::trunc(height) / r);
        m_browser->GetHost()->SetWindowBounds(CefRect{0, 0, w, h});
    }
}

void QZBrowserImpl::CloseDevTools()
{
    if (m_browser) {
        m_browser->GetHost()->CloseDevTools();
    }
}

void QZBrowserImpl::GoBack()
{
    if (m_browser) {
        m_browser->GoBack();
    }
}

void QZBrowserImpl::SendCaptureLostEvent()
{
    if (m_browser) {
        m_browser->GetHost()->SendCaptureLostEvent();
    }
}

void QZBrowserImpl::NotifyMoveOrResizeStarted()
{
    if (m_browser) {
        m_browser->GetHost()->NotifyMoveOrResizeStarted();
    }
}

// Returns -1 while no browser is attached.
int QZBrowserImpl::GetBrowserId()
{
    return m_browser ? m_browser->GetIdentifier() : -1;
}

// Goes straight to the main frame, past the sender's queue; without a browser or a main frame the
// message is dropped.
void QZBrowserImpl::SendProcessMessage(CefRefPtr<CefProcessMessage> message)
{
    if (m_browser) {
        if (auto frame = m_browser->GetMainFrame()) {
            frame->SendProcessMessage(PID_RENDERER, message);
        }
    }
}

void QZBrowserImpl::ReloadIgnoreCache()
{
    if (m_browser) {
        m_browser->ReloadIgnoreCache();
    }
}

void QZBrowserImpl::Reload()
{
    if (m_browser) {
        m_browser->Reload();
    }
}

void QZBrowserImpl::StopLoad()
{
    if (m_browser) {
        m_browser->StopLoad();
    }
}

void QZBrowserImpl::SelectAll()
{
    if (m_browser) {
        // Uses the focused frame rather than the main one, so the command acts where the user is
        // working, such as inside an embedded frame.
        if (auto frame = m_browser->GetFocusedFrame()) {
            frame->SelectAll();
        }
    }
}

void QZBrowserImpl::CopySelect()
{
    if (m_browser) {
        if (auto frame = m_browser->GetFocusedFrame()) {
            frame->Copy();
        }
    }
}

// False before createCefBrowser has made a handler.
bool QZBrowserImpl::IsClosing()
{
    return m_handler ? m_handler->IsClosing() : false;
}

void QZBrowserImpl::CloseAllBrowsers(bool force)
{
    if (m_handler) {
        m_handler->CloseAllBrowsers(force);
    }
}

// Answers a page's call by its callback id. Like the other CallJs forms, it drops the text when no
// sender exists yet; unlike LoadUrl, nothing is kept for later.
void QZBrowserImpl::CallJs(int callbackId, const std::string& text)
{
    if (m_sender) {
        m_sender->CallJs(callbackId, text);
    }
}

void QZBrowserImpl::CallJs(const std::string& text)
{
    if (m_sender) {
        m_sender->CallJs(text);
    }
}

void QZBrowserImpl::CallJs(const wchar_t* type, const wchar_t* json)
{
    if (m_sender) {
        m_sender->AddCommand(type, json);
    }
}

// The forms with a type and a JSON text queue a command for the next flush, while those with a
// single text send it at once.
void QZBrowserImpl::CallJs(const std::string& type, const std::string& json)
{
    if (m_sender) {
        m_sender->AddCommand(type, json);
    }
}

bool QZBrowserImpl::IsJsReady()
{
    return m_handler ? m_handler->IsJsReaday() : false;
}

// Only stores the callback; createCefBrowser is what hands it to the handler.
void QZBrowserImpl::SetDelegateCallback(FrameCallback callback)
{
    m_frameCallback = std::move(callback);
}
