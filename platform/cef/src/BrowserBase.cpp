#include "cef/engine_browser.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>
#include <QWindow>
#include <atomic>
#include <map>

namespace cef {

namespace {
std::atomic<int> g_nextBrowserId{1};
}

void PostToUi(std::function<void()> fn, int delayMs)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    if (delayMs > 0) {
        QMetaObject::invokeMethod(
            app, [fn = std::move(fn), delayMs]() { QTimer::singleShot(delayMs, fn); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

namespace {
// Above any id the display server gives a window (they are 32-bit).
constexpr CefWindowHandle kFirstWidgetHandle = CefWindowHandle(1) << 40;
const char* const kHandleProperty = "tavloCefWindowHandle";
CefWindowHandle g_nextHandle = kFirstWidgetHandle;
// Never destroyed: widgets still go after this library's statics at the
// program's end (a page closed from an exit handler), and each then takes
// its handle out.
auto* const g_handles = new std::map<CefWindowHandle, QPointer<QWidget>>();
} // namespace

CefWindowHandle WindowHandleOf(QWidget* widget)
{
    if (!widget) {
        return 0;
    }
    const QVariant kept = widget->property(kHandleProperty);
    if (kept.isValid()) {
        return CefWindowHandle(kept.toULongLong());
    }
    const CefWindowHandle handle = g_nextHandle++;
    (*g_handles)[handle] = widget;
    widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(handle));
    QObject::connect(widget, &QObject::destroyed, [handle]() { g_handles->erase(handle); });
    return handle;
}

QWidget* WidgetOfHandle(CefWindowHandle handle)
{
    if (handle >= kFirstWidgetHandle) {
        const auto it = g_handles->find(handle);
        return it != g_handles->end() ? it->second.data() : nullptr;
    }
    return handle ? QWidget::find(static_cast<WId>(handle)) : nullptr;
}

// ---------------------------------------------------------------- frames

FrameImpl::FrameImpl(CefRefPtr<BrowserBase> browser, bool main, const QString& url)
    : m_browser(std::move(browser)), m_main(main), m_url(url)
{
}

bool FrameImpl::IsValid()
{
    return m_browser && m_browser->State() != BrowserBase::CloseState::Closed;
}

int64_t FrameImpl::GetIdentifier()
{
    return m_main ? static_cast<int64_t>(m_browser->GetIdentifier()) * 1000 : -1;
}

CefString FrameImpl::GetURL()
{
    return m_main ? m_browser->CurrentUrl() : m_url;
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser()
{
    return m_browser.get();
}

void FrameImpl::LoadURL(const CefString& url)
{
    if (m_main && IsValid()) {
        m_browser->LoadUrl(url);
    }
}

void FrameImpl::ExecuteJavaScript(const CefString& code, const CefString&, int)
{
    if (m_main && IsValid()) {
        m_browser->RunScript(code);
    }
}

void FrameImpl::ExecuteJavaScriptChecked(const CefString& code, const CefString&, int,
                                         std::function<void(bool)> done)
{
    if (m_main && IsValid()) {
        m_browser->RunScriptChecked(code, std::move(done));
    }
}

void FrameImpl::SelectAll()
{
    if (IsValid()) {
        m_browser->SelectAllInPage();
    }
}

void FrameImpl::Copy()
{
    if (IsValid()) {
        m_browser->CopyInPage();
    }
}

void FrameImpl::SendProcessMessage(cef_process_id_t target, CefRefPtr<CefProcessMessage> message)
{
    if (!message || !IsValid()) {
        return;
    }
    CefRefPtr<CefFrame> self(this);
    if (target == PID_RENDERER) {
        m_browser->DeliverToRenderer(self, message);
    } else {
        m_browser->DeliverToClient(self, message);
    }
}

// ---------------------------------------------------------------- browser

BrowserBase::BrowserBase(CefRefPtr<CefClient> client, const CefWindowInfo& windowInfo,
                         const CefBrowserSettings& settings, const QString& url)
    : m_id(g_nextBrowserId.fetch_add(1)), m_client(std::move(client)), m_windowInfo(windowInfo),
      m_settings(settings), m_firstUrl(url)
{
    m_self = this;
}

void BrowserBase::Start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    QWidget* parent = nullptr;
    if (m_windowInfo.kind == CefWindowInfo::Kind::Child) {
        parent = WidgetOfHandle(m_windowInfo.parent_window);
        if (!parent && m_windowInfo.parent_window != 0) {
            // Its owner went in the turn that asked for it: a view made now
            // would be a top-level window nobody counts or closes.
            EngineLog(LOGSEVERITY_WARNING,
                      QStringLiteral("browser %1 not created: its parent window %2 is gone")
                          .arg(m_id)
                          .arg(m_windowInfo.parent_window));
            m_closeState = CloseState::Closed;
            m_client = nullptr;
            CefRefPtr<BrowserBase> self = std::move(m_self);
            PostToUi([self]() mutable { self = nullptr; });
            return;
        }
    }
    m_view = CreateView(parent);
    if (m_view) {
        QObject::connect(m_view, &QObject::destroyed,
                         [self = CefRefPtr<BrowserBase>(this)]() { self->onViewGone(); });
    }
    // The engine is on its first URL before the client hears of the browser,
    // so a load the client asks for then replaces it.
    if (!m_firstUrl.isEmpty()) {
        LoadUrl(m_firstUrl);
    }
    if (m_client) {
        if (auto life = m_client->GetLifeSpanHandler()) {
            life->OnAfterCreated(this);
        }
    }
    AfterStart();
}

CefRefPtr<CefFrame> BrowserBase::GetMainFrame()
{
    return new FrameImpl(this, true);
}

CefWindowHandle BrowserBase::GetWindowHandle()
{
    if (!m_view || IsWindowless()) {
        return 0;
    }
    return WindowHandleOf(m_view);
}

void BrowserBase::SetWindowBounds(const CefRect& bounds)
{
    if (m_view && !IsWindowless()) {
        m_view->setGeometry(bounds.x, bounds.y, bounds.width, bounds.height);
    }
}

double BrowserBase::GetDeviceScaleFactor()
{
    return m_view ? m_view->devicePixelRatioF() : 1.0;
}

void BrowserBase::CloseBrowser(bool forceClose)
{
    CefRefPtr<BrowserBase> self(this);
    PostToUi([self, forceClose]() { self->closeNow(forceClose); });
}

void BrowserBase::closeNow(bool force)
{
    if (m_closeState != CloseState::Open) {
        return;
    }
    m_closeState = CloseState::Closing;
    CefRefPtr<CefLifeSpanHandler> life = m_client ? m_client->GetLifeSpanHandler() : nullptr;
    const bool clientCloses = life ? life->DoClose(this) : false;
    if (clientCloses) {
        // The client closes the window itself; the view's end finishes.
        return;
    }
    // The engine's normal close: the top-level window holding the view is
    // asked to close. A refusal keeps the browser, unless forced.
    QWidget* top = m_view ? m_view->window() : nullptr;
    if (top && top != m_view.data() && !top->close() && !force) {
        m_closeState = CloseState::Open;
        return;
    }
    finishClose();
}

void BrowserBase::onViewGone()
{
    if (m_closeState == CloseState::Closed) {
        return;
    }
    // The parent window went away with the view: the browser closes too.
    CefRefPtr<BrowserBase> self(this);
    PostToUi([self]() {
        if (self->m_closeState == CloseState::Open) {
            self->m_closeState = CloseState::Closing;
            if (self->m_client) {
                if (auto life = self->m_client->GetLifeSpanHandler()) {
                    life->DoClose(self.get());
                }
            }
        }
        self->finishClose();
    });
}

void BrowserBase::DestroyView()
{
    if (m_view) {
        QWidget* view = m_view;
        m_view = nullptr;
        view->hide();
        view->deleteLater();
    }
}

void BrowserBase::finishClose()
{
    if (m_closeState == CloseState::Closed) {
        return;
    }
    m_closeState = CloseState::Closed;
    DestroyView();
    CefRefPtr<CefClient> client = m_client;
    if (client) {
        if (auto life = client->GetLifeSpanHandler()) {
            life->OnBeforeClose(this);
        }
    }
    m_client = nullptr;
    // The page side lets go of what it kept for this browser.
    if (CefRefPtr<CefRenderProcessHandler> render = RenderProcessHandler()) {
        render->OnBrowserDestroyed(this);
    }
    // Drop the engine's reference from the queue, never inside a callback.
    CefRefPtr<BrowserBase> self = std::move(m_self);
    PostToUi([self]() mutable { self = nullptr; });
}

void BrowserBase::DeliverToClient(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message)
{
    CefRefPtr<BrowserBase> self(this);
    PostToUi([self, frame, message]() {
        // The client may close the browser inside the call.
        CefRefPtr<CefClient> client = self->m_client;
        if (client && self->m_closeState != CloseState::Closed) {
            client->OnProcessMessageReceived(self.get(), frame, PID_RENDERER, message);
        }
    });
}

void BrowserBase::DeliverToRenderer(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message)
{
    CefRefPtr<BrowserBase> self(this);
    PostToUi([self, frame, message]() {
        CefRefPtr<CefRenderProcessHandler> handler = RenderProcessHandler();
        if (handler && self->m_closeState != CloseState::Closed) {
            handler->OnProcessMessageReceived(self.get(), frame, PID_BROWSER, message);
        }
    });
}

} // namespace cef
