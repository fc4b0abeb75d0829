#include "QZBrowserImpl.h"

#include "BrowserLog.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cmath>

#define BLOG(name, text) QZCEF_LOG("QZBrowserImpl::" name, (text))

namespace {
std::atomic<int> g_encodeIndex{1};
constexpr int kMaxUrlUnits = 2048;
} // namespace

// ---------------------------------------------------------------- sender

BrowserToRenderDelayedCallHelper::BrowserToRenderDelayedCallHelper(CefRefPtr<CefBrowser> browser,
                                                                   int flushPeriodMs, bool sendAtOnce)
    : m_browser(std::move(browser)), m_periodMs(flushPeriodMs), m_sendAtOnce(sendAtOnce)
{
}

BrowserToRenderDelayedCallHelper::~BrowserToRenderDelayedCallHelper()
{
    StopWorker();
}

void BrowserToRenderDelayedCallHelper::StartWorker()
{
    if (m_timer || !QCoreApplication::instance()) {
        return;
    }
    auto* timer = new QTimer();
    timer->moveToThread(QCoreApplication::instance()->thread());
    timer->setInterval(m_periodMs);
    // The timer holds no reference: the owner stops it before letting go.
    BrowserToRenderDelayedCallHelper* self = this;
    QObject::connect(timer, &QTimer::timeout, timer, [self]() { self->Flush(); });
    m_timer = timer;
    QMetaObject::invokeMethod(timer, "start", Qt::QueuedConnection);
}

void BrowserToRenderDelayedCallHelper::StopWorker()
{
    if (m_timer) {
        QTimer* timer = m_timer;
        m_timer = nullptr;
        QObject::disconnect(timer, nullptr, nullptr, nullptr);
        timer->deleteLater();
    }
}

void BrowserToRenderDelayedCallHelper::send(CefRefPtr<CefProcessMessage> message)
{
    if (m_browser) {
        if (auto frame = m_browser->GetMainFrame()) {
            frame->SendProcessMessage(PID_RENDERER, message);
        }
    }
}

void BrowserToRenderDelayedCallHelper::CallJs(const QString& text)
{
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(QStringLiteral("QZ_IPC_B2R_CALL_JS"));
    m->GetArgumentList()->SetString(0, text);
    send(m);
}

void BrowserToRenderDelayedCallHelper::CallJs(int callbackId, const QString& text)
{
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(QStringLiteral("QZ_IPC_B2R_CALL_JS_CALLBACK"));
    m->GetArgumentList()->SetInt(0, callbackId);
    m->GetArgumentList()->SetString(1, text);
    send(m);
}

void BrowserToRenderDelayedCallHelper::AddCommand(const QString& type, const QString& json)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.emplace_back(type, json);
    }
    if (m_sendAtOnce) {
        Flush();
    }
}

void BrowserToRenderDelayedCallHelper::Flush()
{
    std::vector<std::pair<QString, QString>> pairs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pairs.swap(m_pending);
    }
    if (pairs.empty()) {
        return;
    }
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(QStringLiteral("QZ_IPC_B2R_CALL_JS_ENCODE"));
    CefRefPtr<CefListValue> args = m->GetArgumentList();
    args->SetInt(0, g_encodeIndex.fetch_add(1));
    size_t i = 1;
    for (const auto& p : pairs) {
        args->SetString(i++, p.first);
        args->SetString(i++, p.second);
    }
    send(m);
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
    settings.background_color = 0xFFFFFFFF;
}

QZBrowserImpl::QZBrowserImpl()
{
    QZCEF_LOG("QZBrowserImpl::QZBrowserImpl",
              QStringLiteral("will create QZBrowserImpl %1").arg(qzcef::Addr(this)));
}

QZBrowserImpl::~QZBrowserImpl()
{
    QZCEF_LOG("QZBrowserImpl::~QZBrowserImpl",
              QStringLiteral("will call ~QZBrowserImpl %1").arg(qzcef::Addr(this)));
    m_browser = nullptr;
    if (m_handler) {
        m_handler->DetachDelegate();
    }
    QZCEF_LOG("QZBrowserImpl::~QZBrowserImpl", QStringLiteral("finished call ~QZBrowserImpl"));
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
        BLOG("createCefBrowser", QStringLiteral("param null"));
        return false;
    }
    CefWindowInfo windowInfo;
    CefBrowserSettings settings;
    if (!param->parentWindow) {
        BLOG("createCefBrowser", QStringLiteral("hwnd null"));
    }
    if (param->offScreen) {
        windowInfo.SetAsWindowless(0);
        windowInfo.shared_texture_enabled = false;
        settings.windowless_frame_rate = 30;
    } else {
        windowInfo.SetAsChild(param->parentWindow, CefRect{0, 0, 0, 0});
    }
    PopulateBrowserSettings(settings);
    m_handler = new client::QBrowserHandler(param->delegate, param->offScreen);
    m_handler->setRenderSize(param->width, param->height);
    m_handler->setRenderFrameCallback(m_frameCallback);
    CefRefPtr<CefRequestContext> context =
        CefRequestContext::CreateContext(CefRequestContext::GetGlobalContext(),
                                         CefRefPtr<CefRequestContextHandler>(new CefRequestContextHandler()));
    const QString url = QString::fromStdString(param->url).trimmed();
    if (param->tag != "AssistPanel" && url.size() >= kMaxUrlUnits) {
        BLOG("createCefBrowser", QStringLiteral("Browser URL exceeds MAX_URL_PATH: length=%1, limit=%2")
                                     .arg(url.size())
                                     .arg(kMaxUrlUnits));
    }
    return CefBrowserHost::CreateBrowser(windowInfo, m_handler.get(), url, settings, nullptr, context);
}

void QZBrowserImpl::AttachBrowser(CefRefPtr<CefBrowser> browser)
{
    if (m_browser || !browser) {
        return;
    }
    m_browser = browser;
    m_browserWindow = browser->GetHost()->GetWindowHandle();
    Resize(m_width, m_height);
    m_sender = new BrowserToRenderDelayedCallHelper(browser, 300, false);
    m_sender->StartWorker();
    if (!m_pendingUrl.empty()) {
        LoadUrl(m_pendingUrl);
    }
}

void QZBrowserImpl::LoadUrl(const std::string& url)
{
    if (!m_browser) {
        m_pendingUrl = url;
        return;
    }
    qInfo("before  load this url --: %s", url.c_str());
    qInfo("will load this url --: %s", url.c_str());
    if (auto frame = m_browser->GetMainFrame()) {
        frame->LoadURL(QString::fromStdString(url));
    }
    m_pendingUrl.clear();
}

void QZBrowserImpl::Resize(double width, double height)
{
    m_width = width;
    m_height = height;
    if (m_browser && m_browserWindow) {
        // Given in device pixels; the window is placed in logical ones.
        const double ratio = m_browser->GetHost()->GetDeviceScaleFactor();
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

int QZBrowserImpl::GetBrowserId()
{
    return m_browser ? m_browser->GetIdentifier() : -1;
}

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

void QZBrowserImpl::CallJs(int callbackId, const std::string& text)
{
    if (m_sender) {
        m_sender->CallJs(callbackId, QString::fromStdString(text));
    }
}

void QZBrowserImpl::CallJs(const std::string& text)
{
    if (m_sender) {
        m_sender->CallJs(QString::fromStdString(text));
    }
}

void QZBrowserImpl::CallJs(const wchar_t* type, const wchar_t* json)
{
    if (m_sender) {
        m_sender->AddCommand(type ? QString::fromWCharArray(type) : QString(),
                             json ? QString::fromWCharArray(json) : QString());
    }
}

void QZBrowserImpl::CallJs(const std::string& type, const std::string& json)
{
    if (m_sender) {
        m_sender->AddCommand(QString::fromStdString(type), QString::fromStdString(json));
    }
}

bool QZBrowserImpl::IsJsReady()
{
    return m_handler ? m_handler->IsJsReaday() : false;
}

void QZBrowserImpl::SetDelegateCallback(FrameCallback callback)
{
    m_frameCallback = std::move(callback);
}
