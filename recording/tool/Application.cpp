/*
 * Carries orders from the message engine to one off-screen browser and copies the browser's
 * painted frames back into the engine. onReceiveMessage is the gate: it drops, keeps or queues
 * each order as a browser task, and kept orders pass through it again when their time comes. Two
 * flags steer it: m_can_load_url turns true once the browser exists, and m_can_runjs turns true
 * when the ordered page has loaded and false at the next load order. A close request, a lost
 * connection and a failed engine start all meet in onDealClose, which leads to finishClose and the
 * end of the event loop.
 */
#include "Application.h"

#include "DebugRenderWidget.h"
#include "RecordToolOptions.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "qzcef/QDelegateWnd.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QUrl>
#include <algorithm>
#include <cstring>

namespace {

// Adds a script element to document.body, so the page must already have a body. That is why it is
// injected at load end and not when the browser is created.
const char kLivenessScript[] =
    "var s = document.createElement('script'); \t\t\t\ts.type='text/javascript'; \t\t\t\tvar t = "
    "document.createTextNode(\"function IsRenderLive() { window.QzJs_get('cpp_RenderLive',''); }\"); "
    "\t\t\t\ts.appendChild(t); \t\t\t\tdocument.body.appendChild(s); ";

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    m_browser = IQZBrowser::create();
    m_browser->SetDelegateCallback([this](const void* buffer, int width, int height, int size) {
        onRenderFrame(buffer, width, height, size);
    });
    m_delegate_wnd = std::make_unique<QDelegateWnd>();
    // The load state and load end callbacks are not set here but in createLoadEndCallback, so the
    // end of the first page's load cannot open the gate for page calls before a load order was
    // handed on.
    m_delegate_wnd->setBrowserCreatedCallback([this](CefRefPtr<CefBrowser> b) { onBrowserCreated(b); });
    m_delegate_wnd->setBrowserTitleChangeCallback(
        [this](CefRefPtr<CefBrowser> b, QString title) { onBrowserTitleChanged(b, title); });
    m_delegate_wnd->setBrowserClosedCalllback([this](CefRefPtr<CefBrowser> b) { onBrowserClosed(b); });
    m_delegate_wnd->setBrowserLoadErrorCallback(
        [this](CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f, int code) { onBrowserLoadError(b, f, code); });
    m_delegate_wnd->setBrowserConsoleMsgCallback([this](QString text) { onBrowserConsoleMessage(text); });

    // Kept calls go on one a second; a coarse timer may fire 5 % early.
    m_cache_js_timer.setTimerType(Qt::PreciseTimer);
    m_cache_js_timer.setInterval(kCachedJsPaceMs);
    QObject::connect(&m_cache_js_timer, &QTimer::timeout, [this] { handOnCachedJs(); });
    m_close_wait_timer.setSingleShot(true);
    // Fallback for a close that never reports back: without it the event loop would go on running
    // while it waits for onBrowserClosed.
    QObject::connect(&m_close_wait_timer, &QTimer::timeout, [this] {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no closed callback within %1 ms.").arg(kCloseWaitMs));
        finishClose("close wait timed out");
    });
}

Application::~Application()
{
    // Asking a released engine would make a new one.
    if (!IIPCMessageEngine::alreadyRelased()) {
        IIPCMessageEngine::instance()->setMsgObserver(nullptr);
    }
}

// Returns true even when init fails. The failure is turned into a normal close, which needs the
// event loop to run its timers and then ends the program with code 0.
bool Application::StartMessageEngine()
{
    auto param = std::make_shared<IPCMsgEngineParam>();
    param->proc_type = 1;
    param->server_unique_id = GetRecordToolParam().server_unique_id;
    // Set before init, so that a message or state change that arrives while the engine starts
    // already finds its observer.
    IIPCMessageEngine::instance()->setMsgObserver(this);
    if (!IIPCMessageEngine::instance()->init(param)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("message engine did not start, closing."));
        onDealClose(IIPCMessage::create());
    }
    return true;
}

// True means that the creation is queued, not that the browser exists; onBrowserCreated reports
// that later. False comes back only when there is no browser object.
bool Application::CreateOffscreenBrowser(const QString& firstUrl)
{
    if (!m_browser) {
        return false;
    }
    // The flag remembers this increase, so that onBrowserClosed takes it back once and no more.
    IQZBrowser::IncreaseBrowserCount();
    m_browser_counted = true;
    const SRecordToolParam& tool = GetRecordToolParam();
    m_browser_param = std::make_shared<SBrowserParam>();
    m_browser_param->offScreen = true;
    m_browser_param->url = firstUrl.toStdString();
    m_browser_param->tag = "RUDIDADO";
    m_browser_param->delegate = m_delegate_wnd.get();
    m_browser_param->width = tool.cef_width;
    m_browser_param->height = tool.cef_height;
    // The task captures its own shared references and not this, so the browser object and its
    // parameters live until it has run.
    std::shared_ptr<IQZBrowser> browser = m_browser;
    std::shared_ptr<SBrowserParam> param = m_browser_param;
    IBrowserTask::QueueCEFTasks([browser, param] { browser->createCefBrowser(param); });
    return true;
}

void Application::onEngineError(int code, const std::string& text)
{
    Q_UNUSED(code)
    Q_UNUSED(text)
}

// Also called by this class itself: onBrowserCreated sends the kept load order through here again,
// and handOnCachedJs the kept page calls. An order that passes the checks runs as a queued browser
// task, not within this call.
void Application::onReceiveMessage(std::shared_ptr<IIPCMessage> message)
{
    if (!message) {
        return;
    }
    const int type = message->getType();
    QZ_LOG(LogLevel::Plain, QStringLiteral("will deal this msg : %1").arg(type));
    if (m_close_dealt) {
        return;
    }
    switch (type) {
    case ipcmsg::kLoadUrl:
        QZ_LOG(LogLevel::Info, QStringLiteral("will deal load url msg."));
        // The gate for page calls shuts at once, before the load task runs, so calls that arrive
        // from now on wait for the new page. Calls still kept are not dropped; they go to the new
        // page too.
        m_can_runjs = false;
        m_cache_js_timer.stop();
        // Only the latest load order is kept. If two arrive before the browser exists,
        // onBrowserCreated replays just the second. The order stays here after the load as well,
        // because isOurUrl compares against it.
        m_load_url_msg = message;
        if (!m_can_load_url) {
            QZ_LOG(LogLevel::Info, QStringLiteral("m_can_load_url is false."));
            return;
        }
        break;
    case ipcmsg::kCallJs:
        if (!m_can_runjs) {
            QZ_LOG(LogLevel::Info, QStringLiteral("m_can_runjs is false."));
            m_cache_js_msgs.push_back(message);
            return;
        }
        break;
    // A close waits for neither the browser nor a page; onDealClose sorts out how far the start
    // has come.
    case ipcmsg::kClose:
        break;
    default:
        QZ_LOG(LogLevel::Warning, QStringLiteral("unknown message type %1 dropped.").arg(type));
        return;
    }
    // The task may run after this object is gone, so it carries a guarded pointer and tests it
    // before it touches a member.
    QPointer<QObject> alive(this);
    IBrowserTask::QueueCEFTasks([this, alive, message] {
        if (alive.isNull()) {
            return;
        }
        switch (message->getType()) {
        case ipcmsg::kLoadUrl:
            QZ_LOG(LogLevel::Info, QStringLiteral("will deal receive message : load url."));
            // One thread: the callbacks are in place before the load starts.
            createLoadEndCallback();
            onDealLoadUrl(message);
            break;
        case ipcmsg::kCallJs:
            QZ_LOG(LogLevel::Info, QStringLiteral("will deal receive message : call js."));
            onDealCallJs(message);
            break;
        case ipcmsg::kClose:
            QZ_LOG(LogLevel::Info, QStringLiteral("will deal receive message : close."));
            onDealClose(message);
            break;
        default:
            break;
        }
    });
}

// Runs for each load order handed on and sets the same two callbacks again. Both can open the gate
// for page calls; whichever comes first does so, and the other finds m_can_runjs already true.
void Application::createLoadEndCallback()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will careate load end callback."));
    if (m_delegate_wnd == nullptr) {
        return;
    }
    m_delegate_wnd->setBrowserLoadStateChangeCallback(
        [this](CefRefPtr<CefBrowser> b, bool loading, bool back, bool forward) {
            onBrowserLoadingStateChanged(b, loading, back, forward);
        });
    m_delegate_wnd->setBrowserLoadEndCallback([this](CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                                                     int status) { onBrowserLoadEnd(b, f, status); });
}

void Application::onDealLoadUrl(const std::shared_ptr<IIPCMessage>& message)
{
    if (!m_browser) {
        return;
    }
    const QString url = message->getData();
    QZ_LOG(LogLevel::Plain, QStringLiteral("application will load this url : %1")
                                .arg(QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveFragment)));
    m_browser->LoadUrl(url.toStdString());
}

// Splits the message into a type and a content object. For example
// {"action_type":"setColor","content":{"color":"#ff0000"}} calls the page with setColor and the
// content object as indented JSON text. Text that does not parse, or is not an object, is dropped
// with a warning; a missing content becomes an empty object.
void Application::onDealCallJs(const std::shared_ptr<IIPCMessage>& message)
{
    if (!m_browser) {
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(message->getData().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("json parse error."));
        return;
    }
    const QJsonObject object = document.object();
    const QString type = object.value(QStringLiteral("action_type")).toString();
    const QJsonObject content = object.value(QStringLiteral("content")).toObject();
    const QByteArray contentText = QJsonDocument(content).toJson(QJsonDocument::Indented);
    // The log gets the type and the length of the content, not the content itself.
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("will run this js 1: %1  jscontent: %2 chars").arg(type).arg(contentText.size()));
    m_browser->CallJs(type.toStdString(), contentText.toStdString());
}

// The first test is an exact string match with the last load order, so query and fragment count.
// Any address that contains file:/ is accepted without that match.
bool Application::isOurUrl(const QString& url) const
{
    return (m_load_url_msg && m_load_url_msg->getData() == url) || url.contains(QLatin1String("file:/"));
}

void Application::onBrowserLoadingStateChanged(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                               bool canGoForward)
{
    Q_UNUSED(canGoBack)
    Q_UNUSED(canGoForward)
    QZ_LOG(LogLevel::Info, QStringLiteral("state change "));
    if (isLoading) {
        QZ_LOG(LogLevel::Info, QStringLiteral("state change  is loading"));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("state change  not loading"));
    if (browser && browser->GetMainFrame() && isOurUrl(browser->GetMainFrame()->GetURL())) {
        QZ_LOG(LogLevel::Info, QStringLiteral("is our load url-2"));
        if (m_load_url_msg && !m_can_runjs) {
            QZ_LOG(LogLevel::Info, QStringLiteral("run cache js ."));
            m_can_runjs = true;
            dealCacheData();
        }
    }
}

// Reports come per frame, so the address tested is the frame's own. A null frame is logged as "--"
// and opens nothing.
void Application::onBrowserLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   int httpStatusCode)
{
    Q_UNUSED(httpStatusCode)
    QZ_LOG(LogLevel::Plain, QStringLiteral("m_can_load_url = %1 m_load_url_msg = %2 m_can_runjs=%3.")
                                .arg(m_can_load_url ? 1 : 0)
                                .arg(m_load_url_msg ? 1 : 0)
                                .arg(m_can_runjs ? 1 : 0));
    const QString url = frame ? QString(frame->GetURL()) : QString();
    if (frame && isOurUrl(url)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("is our load url."));
        if (m_load_url_msg && !m_can_runjs) {
            m_can_runjs = true;
            dealCacheData();
        }
    }
    const QString shown =
        frame ? QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveFragment) : QStringLiteral("--");
    QZ_LOG(LogLevel::Plain, QStringLiteral("load end url: %1").arg(shown));
    if (!browser || !frame || !m_browser_param) {
        return;
    }
    // Each load of the main frame brings a new document without the injected function, so the
    // script goes in again every time. It does not depend on isOurUrl.
    if (frame->IsMain() && m_browser->IsJsReady()) {
        QPointer<QObject> alive(this);
        IBrowserTask::QueueCEFTasks([this, alive] {
            if (!alive.isNull()) {
                injectLivenessScript();
            }
        });
    }
}

void Application::injectLivenessScript()
{
    if (m_browser) {
        m_browser->CallJs(std::string(kLivenessScript));
    }
}

void Application::dealCacheData()
{
    if (!m_load_url_msg) {
        QZ_LOG(LogLevel::Info, QStringLiteral("load url msg is nullptr."));
        return;
    }
    if (!m_can_runjs) {
        QZ_LOG(LogLevel::Info, QStringLiteral("m_can_runjs is false.."));
        return;
    }
    // An active timer means that the kept calls are already being handed on; a second start would
    // send two of them within one pace.
    if (m_cache_js_timer.isActive() || m_cache_js_msgs.empty()) {
        return;
    }
    // The first at once, each further one a pace later.
    QPointer<QObject> alive(this);
    // Queued so that the first call is handed on after the browser callback that led here has
    // returned. With three kept calls, they go at about 0, 1000 and 2000 ms, and the timer stops
    // with the third.
    QMetaObject::invokeMethod(
        this,
        [this, alive] {
            if (alive.isNull()) {
                return;
            }
            handOnCachedJs();
            if (!m_cache_js_msgs.empty()) {
                m_cache_js_timer.start();
            }
        },
        Qt::QueuedConnection);
}

void Application::handOnCachedJs()
{
    // A new load order can shut the gate between two ticks. The remaining calls then stay in the
    // list, and dealCacheData starts the pace again after that page has loaded.
    if (!m_can_runjs || m_cache_js_msgs.empty()) {
        m_cache_js_timer.stop();
        return;
    }
    std::shared_ptr<IIPCMessage> message = m_cache_js_msgs.front();
    // Taken out before it is passed on. The gate was tested open just above, so onReceiveMessage
    // queues the call and does not append it to the list again.
    m_cache_js_msgs.erase(m_cache_js_msgs.begin());
    onReceiveMessage(message);
    if (m_cache_js_msgs.empty()) {
        m_cache_js_timer.stop();
    }
}

void Application::onBrowserCreated(CefRefPtr<CefBrowser> browser)
{
    if (!browser) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("browser created."));
    // Attached before m_can_load_url is set, so no load order is handed on before the browser
    // object has its engine browser.
    m_browser->AttachBrowser(browser);
    QPointer<QObject> alive(this);
    QMetaObject::invokeMethod(
        this,
        [this, alive] {
            if (alive.isNull()) {
                return;
            }
            m_can_load_url = true;
            QZ_LOG(LogLevel::Info, QStringLiteral("m_can_load_url =true ,can load url."));
            // An order that came too early was stopped at the m_can_load_url test; sent through
            // again, it now passes. With no kept order, nothing happens until one arrives.
            if (m_load_url_msg) {
                onReceiveMessage(m_load_url_msg);
            }
        },
        Qt::QueuedConnection);
}

void Application::onBrowserTitleChanged(CefRefPtr<CefBrowser> browser, const QString& title)
{
    Q_UNUSED(browser)
    QZ_LOG(LogLevel::Plain, QStringLiteral("browser title changed : %1").arg(title));
}

// Only logs. The load is not tried again, and the gate for page calls stays as it is.
void Application::onBrowserLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int errorCode)
{
    Q_UNUSED(browser)
    Q_UNUSED(frame)
    QZ_LOG(LogLevel::Warning, QStringLiteral("browser load error : %1").arg(errorCode));
}

void Application::onBrowserConsoleMessage(const QString& message)
{
    // The debug view is made with the first pushed frame, so console text from before that is not
    // shown.
    if (GetRecordToolParam().open_debug && m_debug_widget) {
        m_debug_widget->appendText(message);
    }
}

void Application::onRenderFrame(const void* buffer, int width, int height, int size)
{
    if (buffer == nullptr || width <= 0 || height <= 0) {
        return;
    }
    // Checked before anything is allocated, in 64 bits.
    const qint64 n = qint64(width) * height * 4;
    // The limit itself still passes: 1920 x 1080 x 4 is 8294400 bytes, equal to MAX_SIZE, while
    // 1920 x 1081 x 4 is 8302080 and is dropped.
    if (n > MAX_SIZE) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("size > MAX_SIZE,not push render data."));
        return;
    }
    const bool debug = GetRecordToolParam().open_debug;
    {
        // The lock is taken only in debug mode, where the debug view reads the same frame record.
        std::unique_lock<std::mutex> g(m_render_frame_mutex, std::defer_lock);
        if (debug) {
            g.lock();
        }
        if (!m_render_frame) {
            m_render_frame = std::make_shared<SIPCRenderFrame>();
        }
        m_render_frame->width = width;
        m_render_frame->height = height;
        // One buffer serves all frames and is replaced only when the byte count changes: 320 x 240
        // needs 307200 bytes, and later frames of that size reuse it. m_pixels owns the memory and
        // the record only points to it, so both must change together.
        if (n != m_render_frame->data_len || !m_pixels) {
            m_pixels.reset(new uint8_t[size_t(n)]);
            m_render_frame->data_len = int(n);
            m_render_frame->data = m_pixels.get();
        }
        // Copies no more than the source holds and no more than the buffer takes; a negative size
        // copies nothing.
        std::memcpy(m_render_frame->data, buffer, size_t(std::min<qint64>(std::max(size, 0), n)));
    }
    IIPCMessageEngine::instance()->pushRenderFrame(m_render_frame);
    if (!debug) {
        return;
    }
    QPointer<QObject> alive(this);
    // Widgets belong to the GUI thread, so the view is made and updated in a queued event. If the
    // view is deleted, its guarded pointer turns null and the next frame makes a new one.
    QMetaObject::invokeMethod(
        this,
        [this, alive] {
            if (alive.isNull()) {
                return;
            }
            if (!m_debug_widget) {
                m_debug_widget = new DebugRenderWidget();
                m_debug_widget->setApplication(this);
                m_debug_widget->resize(800, 600);
                m_debug_widget->show();
            }
            m_debug_widget->update();
        },
        Qt::QueuedConnection);
}

void Application::onDealClose(const std::shared_ptr<IIPCMessage>& message)
{
    Q_UNUSED(message)
    if (m_close_dealt.exchange(true)) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("will close this application."));
    m_cache_js_timer.stop();
    QPointer<QObject> alive(this);
    // From the request to the exit it takes at most about 50 + 5000 ms while the event loop runs
    // freely. The timer is tied to this object and does not fire once it is destroyed.
    QTimer::singleShot(kCloseDelayMs, this, [this] {
        if (!m_browser || !m_can_load_url) {
            // No engine browser was ever made: nothing will report a close.
            finishClose("no browser");
            return;
        }
        // The close reports through the closed callback; bounded.
        m_close_wait_timer.start(kCloseWaitMs);
        // The wait timer already runs at this point, so finishClose can stop it however soon the
        // closed report comes.
        m_browser->CloseAllBrowsers(false);
    });
}

void Application::onBrowserClosed(CefRefPtr<CefBrowser> browser)
{
    Q_UNUSED(browser)
    QZ_LOG(LogLevel::Info, QStringLiteral("browser closed callback."));
    m_browser_closed = true;
    if (m_browser_counted) {
        m_browser_counted = false;
        IQZBrowser::DecreaseBrowserCount();
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("finished closed callback."));
    // A browser that closes without a close request does not end the program. With one, the end is
    // queued, so the event loop is told to exit only after this callback has returned.
    if (m_close_dealt) {
        QPointer<QObject> alive(this);
        QMetaObject::invokeMethod(
            this,
            [this, alive] {
                if (!alive.isNull()) {
                    finishClose("browser closed");
                }
            },
            Qt::QueuedConnection);
    }
}

// Can be reached twice, when the wait times out and the closed report still arrives; the second
// call only logs and asks for the same exit again. The exit code is 0 for every reason.
void Application::finishClose(const char* why)
{
    m_close_wait_timer.stop();
    QZ_LOG(LogLevel::Info, QStringLiteral("application ends: %1.").arg(QLatin1String(why)));
    QApplication::exit(0);
}

void Application::onConnectStateChange(int state)
{
    if (m_close_dealt) {
        QZ_LOG(LogLevel::Info, QStringLiteral("already deal close event."));
        return;
    }
    // State 2 is handled as a lost connection and closes the program just as a close message
    // would; other states change nothing. onDealClose does not read its message, so a fresh one is
    // enough.
    if (state == 2) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("already disconneted"));
        onDealClose(IIPCMessage::create());
    }
}
