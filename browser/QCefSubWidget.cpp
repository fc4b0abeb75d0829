#include "QCefSubWidget.h"

#include "BrowserLog.h"
#include "strategy/STRUNAManager.h"

#include "json/JsonHelper.h"
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPlatformSurfaceEvent>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace {

// Longest text a page log entry or a URL may carry; anything longer is
// refused (the engine's own limit for a URL is 2 MiB).
constexpr int kMaxLogTextChars = 64 * 1024;
constexpr int kMaxUrlChars = 2 * 1024 * 1024;

QString Decoded(const QString& url)
{
    return QUrl::fromPercentEncoding(url.toUtf8());
}

QString Bit(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Writes how long a scope took, in whole milliseconds.
class TimeChecker
{
public:
    explicit TimeChecker(QString name) : m_name(std::move(name)) { m_timer.start(); }
    ~TimeChecker()
    {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("QZCef"),
                          QStringLiteral("TimeChecker::~TimeChecker"),
                          QStringLiteral("Function '%1' took %2 ms.").arg(m_name).arg(m_timer.elapsed()));
    }

private:
    QString m_name;
    QElapsedTimer m_timer;
};

// The types the engine's queued signals carry, named once per program: a
// registration by name normalises the name at every call.
void RegisterSignalTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<CefRefPtr<CefBrowser>>("scoped_refptr<CefBrowser>");
        qRegisterMetaType<CefRefPtr<CefBrowser>>("CefRefPtr<CefBrowser>");
        qRegisterMetaType<CefRefPtr<CefFrame>>("scoped_refptr<CefFrame>");
        qRegisterMetaType<CefRefPtr<CefFrame>>("CefRefPtr<CefFrame>");
        qRegisterMetaType<QVector<QString>>("QVector<QString>");
        qRegisterMetaType<CefPoint>("CefPoint");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

QCefSubWidget::QCefSubWidget(QWidget* parent) : QWidget(parent)
{
    m_browser = IQZBrowser::create();
    m_delegate = new QDelegateWnd(this);

    RegisterSignalTypes();

    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_BrowserCreated, this,
            &QCefSubWidget::BrowserCreated);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_BrowserLoadEnd, this,
            &QCefSubWidget::BrowserLoadEnd);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_BrowserClosed, this, &QCefSubWidget::BrowserClosed,
            Qt::DirectConnection);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_BrowserLoadError, this,
            &QCefSubWidget::BrowserLoadError);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_OnQzJsGet, this, &QCefSubWidget::OnQzJsGet);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_OnQzJsGetCallback, this,
            &QCefSubWidget::OnQzJsGetCallback);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_ResourceLoadComplete, this,
            &QCefSubWidget::ResourceLoadComplete);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_ConsoleMessage, this,
            &QCefSubWidget::ConsoleMessage);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_ShowDevTools, this, &QCefSubWidget::ShowDevTools);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_CloseDevTools, this,
            &QCefSubWidget::CloseDevTools);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_FullscreenModeChange, this,
            &QCefSubWidget::FullscreenModeChange);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_TitleChange, this, &QCefSubWidget::TitleChange);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_SetLoadingState, this,
            &QCefSubWidget::SetLoadingState);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_OnDragFile, this, &QCefSubWidget::OnDragFile);
    connect(m_delegate, &QDelegateWnd::signal_QDelegateWnd_RenderProcessTerminated, this,
            &QCefSubWidget::RenderProcessTerminated);
    connect(this, &QCefSubWidget::signal_QCefSubWidget_OnLoadUrl, this, &QCefSubWidget::OnLoadUrl);
    connect(this, &QCefSubWidget::signal_QCefSubWidget_OnLogError, this, &QCefSubWidget::OnLogError);
    connect(this, &QCefSubWidget::signal_QCefSubWidget_OnReload, this, &QCefSubWidget::OnReload);
    connect(this, &QCefSubWidget::signal_QCefSubWidget_OnStopLoad, this, &QCefSubWidget::OnStopLoad);
    connect(this, &QCefSubWidget::signal_QCefSubWidget_OnCallJS2, this, &QCefSubWidget::OnCallJS2);
    connect(this, &QCefSubWidget::signal_QCefSubWidget_OnSelectAll, this, &QCefSubWidget::OnSelectAll);
    connect(this, &QCefSubWidget::signal_QCefSubWidget_OnCopySelect, this, &QCefSubWidget::OnCopySelect);

    m_parentHandle = cef::WindowHandleOf(this);
    watchWindow();
    QZ_LOG(LogLevel::Plain, QStringLiteral("create QCefSubWidget %1").arg(qzcef::Addr(this)));
}

QCefSubWidget::~QCefSubWidget()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("call ~QCefSubWidget %1").arg(qzcef::Addr(this)));
    {
        TimeChecker checker(QStringLiteral("QCefSubWidget::~QCefSubWidget"));
        cleanBrowser();
        QZ_LOG(LogLevel::Plain, QStringLiteral("call finished. %1").arg(qzcef::Addr(this)));
    }
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
    }
}

int QCefSubWidget::browserId() const
{
    return m_browser ? m_browser->GetBrowserId() : -1;
}

// ---------------------------------------------------------------- native window

// The widget is no native window of its own: its window goes with the
// top-level's.
void QCefSubWidget::watchWindow()
{
    QWindow* w = window()->windowHandle();
    if (w == m_watchedWindow) {
        return;
    }
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
    }
    m_watchedWindow = w;
    if (w) {
        w->installEventFilter(this);
    }
}

bool QCefSubWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ParentAboutToChange:
        // Taking the widget out of its parent moves it to another window;
        // that is no loss of the window.
        m_reparenting = true;
        break;
    case QEvent::ParentChange:
        m_reparenting = false;
        watchWindow();
        break;
    case QEvent::WinIdChange:
    case QEvent::Show:
        watchWindow();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool QCefSubWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_watchedWindow && e->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed &&
        !m_reparenting) {
        if (window()->windowHandle() == m_watchedWindow) {
            windowGone();
        } else {
            // An ancestor window became a child of another: the widget
            // lives on in that one's window.
            QTimer::singleShot(0, this, [this]() { watchWindow(); });
        }
    }
    return QWidget::eventFilter(watched, e);
}

void QCefSubWidget::windowGone()
{
    if (!m_firstClose && m_browser) {
        QZ_LOG_FN(
            QStringLiteral("QCefSubWidget::nativeEvent"), LogLevel::Plain,
            QStringLiteral("window destroyed,please manual call CloseBrowser() to close your browser!"));
    }
    m_windowDestroyed = true;
}

// ---------------------------------------------------------------- creation and events

bool QCefSubWidget::CreateBrowser(QString url, QString tag, bool offScreen)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("Create Browser url:%1").arg(url));
    IQZBrowser::IncreaseBrowserCount();
    ++m_counted;
    m_tag = tag;
    m_loadedUrl = Decoded(url);
    auto param = std::make_shared<SBrowserParam>();
    param->offScreen = offScreen;
    param->url = url.toStdString();
    param->tag = tag.toStdString();
    param->delegate = m_delegate;
    param->parentWindow = static_cast<CefWindowHandle>(m_parentHandle);
    if (!m_browser) {
        return false;
    }
    return m_browser->createCefBrowser(param);
}

void QCefSubWidget::BrowserCreated(CefRefPtr<CefBrowser> browser)
{
    if (!browser) {
        return;
    }
    if (m_browser) {
        m_browser->AttachBrowser(browser);
    }
    emit signal_QZCefQt_BrowserCreated(m_parentHandle);
}

QString QCefSubWidget::RenderLiveScript()
{
    const QString gap = QStringLiteral(" \t\t\t\t");
    return QStringLiteral("var s = document.createElement('script');") + gap +
           QStringLiteral("s.type='text/javascript';") + gap +
           QStringLiteral("var t = document.createTextNode(\"function IsRenderLive() { "
                          "window.QzJs_get('cpp_RenderLive',''); }\");") +
           gap + QStringLiteral("s.appendChild(t);") + gap + QStringLiteral("document.body.appendChild(s); ");
}

void QCefSubWidget::BrowserLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   int httpStatusCode)
{
    if (!browser || !frame || m_closing) {
        return;
    }
    if (m_browser) {
        m_browser->AttachBrowser(browser);
    }
    const bool isMain = frame->IsMain();
    m_loadEnded = true;
    if ((m_tag == QLatin1String("WBBORAD") && httpStatusCode > 399) || (m_title404 && !m_ignore404)) {
        emit signal_QZCefQt_BrowserLoadError(frame->GetURL(), isMain, httpStatusCode);
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[F][%1][%2][%3]").arg(browser->GetIdentifier()).arg(472).arg(httpStatusCode));
        return;
    }
    if (isMain && IsJsReady() && m_tag == QLatin1String("RUDIDADO") && m_browser) {
        m_browser->CallJs(RenderLiveScript().toStdString());
    }
    const QString url = frame->GetURL();
    if (url.contains(QLatin1String("data:"), Qt::CaseInsensitive)) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[F][%1][%2][%3]").arg(browser->GetIdentifier()).arg(490).arg(url));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3]").arg(browser->GetIdentifier()).arg(494).arg(url));
    if (url.contains(QLatin1String("http"), Qt::CaseInsensitive) ||
        url.contains(QLatin1String("file"), Qt::CaseInsensitive)) {
        emit signal_QZCefQt_BrowserLoadEnd(url, isMain, httpStatusCode);
    }
}

void QCefSubWidget::BrowserLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int errorCode)
{
    if (!browser || !frame || m_closing) {
        return;
    }
    m_loadEnded = false;
    emit signal_QZCefQt_BrowserLoadError(frame->GetURL(), frame->IsMain(), errorCode);
}

void QCefSubWidget::ResourceLoadComplete(QString url, qlonglong length)
{
    if (m_closing) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("close pro start no load"));
        return;
    }
    const QString decoded = Decoded(url);
    if (decoded == m_loadedUrl) {
        emit signal_QZCefQt_ResourceLoadComplete(decoded, length);
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("ResourceLoadComplete loadurl %1 与 load compalete url %2 不匹配!")
                                .arg(url, m_loadedUrl));
}

void QCefSubWidget::RenderProcessTerminated(CefRefPtr<CefBrowser> browser, int status)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("RenderProcessTerminated status:%1").arg(status));
    if (!browser || m_closing) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("1"));
        return;
    }
    if (m_browserClosed) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("2"));
        return;
    }
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    if (!frame) {
        return;
    }
    const QString url = frame->GetURL();
    QZ_LOG(LogLevel::Plain, QStringLiteral("RenderProcessTerminated ws_str:%1").arg(url));
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3]").arg(url).arg(578).arg(status));
    emit signal_QZCefQt_RenderProcessTerminated(url, status);
}

void QCefSubWidget::ConsoleMessage(QString msg)
{
    QJsonValue node;
    if (!STRUNAManager::GetInstance()->GetSTRUNANode(QStringLiteral("BROWSERCONSOLELOG"), node) ||
        !node.isObject()) {
        return;
    }
    if (STRUNAManager::GetInstance()->GetSTRUNANodeValue(node.toObject(), m_tag, 1) != 1) {
        return;
    }
    msg.replace(QLatin1Char('%'), QLatin1Char('$'));
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3]").arg(browserId()).arg(595).arg(msg));
}

void QCefSubWidget::OnQzJsGet(QString url, QString id, QString content)
{
    emit signal_QZCefQt_OnQzJsGet(url, id, content);
}

void QCefSubWidget::OnQzJsGetCallback(QString url, QString id, QString content, int callbackId)
{
    emit signal_QZCefQt_OnQzJsGetCallback(url, id, content, callbackId);
}

void QCefSubWidget::ShowDevTools(CefRefPtr<CefBrowser> browser, CefPoint inspect_element_at)
{
    if (!browser) {
        return;
    }
    CefBrowserSettings settings;
    IQZBrowser::PopulateBrowserSettings(settings);
    m_devTools = browser->GetHost()->HasDevTools();
    if (!m_devTools) {
        CefWindowInfo info;
        info.SetAsPopup(static_cast<CefWindowHandle>(m_parentHandle), m_tag + QStringLiteral("-DevTools"));
        browser->GetHost()->ShowDevTools(info, nullptr, settings, inspect_element_at);
        m_devTools = true;
        browser->GetHost()->ShowDevTools(info, nullptr, settings, inspect_element_at);
        return;
    }
    browser->GetHost()->ShowDevTools(CefWindowInfo(), nullptr, settings, inspect_element_at);
}

void QCefSubWidget::CloseDevTools(CefRefPtr<CefBrowser> browser)
{
    if (!browser) {
        return;
    }
    browser->GetHost()->CloseDevTools();
    m_devTools = false;
}

void QCefSubWidget::FullscreenModeChange(bool fullscreen)
{
    if (m_browser) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[%1][%2][%3]").arg(browserId()).arg(354).arg(Bit(fullscreen)));
    }
}

void QCefSubWidget::SetLoadingState(bool isLoading, bool canGoBack, bool canGoForward)
{
    if (!m_browser) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3-%4-%5]")
                                .arg(browserId())
                                .arg(361)
                                .arg(Bit(isLoading), Bit(canGoBack), Bit(canGoForward)));
    emit signal_QZCefQt_SetLoadingState(isLoading, canGoBack, canGoForward);
}

void QCefSubWidget::TitleChange(CefRefPtr<CefBrowser>, QString title)
{
    if (m_ignore404) {
        return;
    }
    if (m_browser) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3]").arg(browserId()).arg(381).arg(title));
    }
    m_title404 = title.contains(QLatin1String("404"));
}

void QCefSubWidget::OnDragFile(QString file_path)
{
    if (!m_browser) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3]").arg(browserId()).arg(371).arg(file_path));
    emit signal_QZCefQt_OnDragFile(file_path);
}

// ---------------------------------------------------------------- page operations

int QCefSubWidget::LoadUrl(QString url, bool bIgnore404)
{
    if (url.isEmpty()) {
        return 2;
    }
    if (!m_browser || m_windowDestroyed) {
        return 0;
    }
    if (url.size() > kMaxUrlChars) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("url of %1 characters refused").arg(url.size()));
        return 0;
    }
    if (IQZBrowser::IsMainThread()) {
        OnLoadUrl(url, bIgnore404);
    } else {
        qDebug("LoadUrl true");
        emit signal_QCefSubWidget_OnLoadUrl(url, bIgnore404);
    }
    return 1;
}

int QCefSubWidget::LogError(QString id, QString content, QString error)
{
    if (id.isEmpty() || content.isEmpty() || error.isEmpty()) {
        return 0;
    }
    if (id.size() > kMaxLogTextChars || content.size() > kMaxLogTextChars ||
        error.size() > kMaxLogTextChars) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("page log entry over %1 characters refused").arg(kMaxLogTextChars));
        return 0;
    }
    if (IQZBrowser::IsMainThread()) {
        OnLogError(id, content, error);
    } else {
        emit signal_QCefSubWidget_OnLogError(id, content, error);
    }
    return 1;
}

int QCefSubWidget::Reload(bool ignorecache)
{
    if (IQZBrowser::IsMainThread()) {
        OnReload(ignorecache);
    } else {
        emit signal_QCefSubWidget_OnReload(ignorecache);
    }
    return 1;
}

int QCefSubWidget::StopLoad(bool temp)
{
    if (IQZBrowser::IsMainThread()) {
        OnStopLoad(temp);
    } else {
        emit signal_QCefSubWidget_OnStopLoad(temp);
    }
    return 1;
}

int QCefSubWidget::CallJS2(QVector<QString> vecjs)
{
    if (IQZBrowser::IsMainThread()) {
        OnCallJS2(vecjs);
    } else {
        emit signal_QCefSubWidget_OnCallJS2(vecjs);
    }
    return 1;
}

int QCefSubWidget::SelectAll()
{
    if (IQZBrowser::IsMainThread()) {
        OnSelectAll(false);
    } else {
        emit signal_QCefSubWidget_OnSelectAll(false);
    }
    return 1;
}

int QCefSubWidget::CopySelect()
{
    if (IQZBrowser::IsMainThread()) {
        OnCopySelect(false);
    } else {
        emit signal_QCefSubWidget_OnCopySelect(false);
    }
    return 1;
}

void QCefSubWidget::CallJs(const QString& type, const QString& json)
{
    if (m_browser) {
        m_browser->CallJs(type.toStdString(), json.toUtf8().toStdString());
    }
}

void QCefSubWidget::CallJs(QString json)
{
    if (m_browser) {
        m_browser->CallJs(json.toStdString());
    }
}

void QCefSubWidget::CallJs(int callbackId, QString json)
{
    if (m_browser) {
        m_browser->CallJs(callbackId, json.toStdString());
    }
}

void QCefSubWidget::GoBack()
{
    if (m_browser) {
        m_browser->GoBack();
    }
}

void QCefSubWidget::NotifyMoveOrResizeStarted()
{
    if (m_browser) {
        m_browser->NotifyMoveOrResizeStarted();
    }
}

void QCefSubWidget::Resize(double width, double height)
{
    if (m_browser) {
        m_browser->Resize(width, height);
    }
}

bool QCefSubWidget::HasLiveBrowser()
{
    return m_browser && m_browser->GetBrowserId() > 0 && !m_browserClosed;
}

bool QCefSubWidget::IsJsReady()
{
    return m_browser && m_browser->IsJsReady();
}

QString QCefSubWidget::ErrorLogScript(const QString& id, const QString& content, const QString& error)
{
    QString qid;
    QString qcontent;
    QString qerror;
    JsonHelper::QuoteString(id, qid);
    JsonHelper::QuoteString(content, qcontent);
    JsonHelper::QuoteString(error, qerror);
    return QStringLiteral("plugLog.add(\"C++Error\",%1,%2,%3);").arg(qid, qcontent, qerror);
}

void QCefSubWidget::OnLoadUrl(QString url, bool bIgnore404)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("[%1][%2][%3][%4]").arg(browserId()).arg(601).arg(url, Bit(bIgnore404)));
    if (m_closing) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("close pro start no load"));
        return;
    }
    if (m_browser) {
        m_browser->LoadUrl(url.toStdString());
    }
    m_loadedUrl = Decoded(url);
    m_ignore404 = bIgnore404;
}

void QCefSubWidget::OnLogError(QString id, QString content, QString error)
{
    const QString script = ErrorLogScript(id, content, error);
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(QStringLiteral("QZ_IPC_B2R_CALL_JS"));
    message->GetArgumentList()->SetString(0, script);
    if (m_browser) {
        m_browser->SendProcessMessage(message);
        QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3]").arg(browserId()).arg(631).arg(script));
    }
}

void QCefSubWidget::OnReload(bool ignorecache)
{
    if (!m_parentHandle || !m_browser) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("窗口未初始化或浏览器创建失败。"));
        return;
    }
    m_loadEnded = false;
    if (m_closing) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("close pro start no load"));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3]").arg(browserId()).arg(648).arg(Bit(ignorecache)));
    if (ignorecache) {
        m_browser->ReloadIgnoreCache();
    } else {
        m_browser->Reload();
    }
}

void QCefSubWidget::OnStopLoad(bool)
{
    if (!m_parentHandle || !m_browser) {
        return;
    }
    m_loadEnded = false;
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2]").arg(browserId()).arg(663));
    m_browser->StopLoad();
}

void QCefSubWidget::OnCallJS2(QVector<QString> vecjs)
{
    if (!m_parentHandle || !m_browser) {
        return;
    }
    if (!(IsJsReady() || m_loadEnded) || vecjs.isEmpty()) {
        return;
    }
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(QStringLiteral("QZ_IPC_B2R_CALL_JS"));
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    for (int i = 0; i < vecjs.size(); ++i) {
        args->SetString(static_cast<size_t>(i), vecjs[i]);
        QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2][%3]").arg(browserId()).arg(686).arg(vecjs[i]));
    }
    m_browser->SendProcessMessage(message);
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2]").arg(browserId()).arg(692));
}

void QCefSubWidget::OnSelectAll(bool)
{
    if (!m_parentHandle || !m_browser) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2]").arg(browserId()).arg(701));
    m_browser->SelectAll();
}

void QCefSubWidget::OnCopySelect(bool)
{
    if (!m_parentHandle || !m_browser) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("[%1][%2]").arg(browserId()).arg(711));
    m_browser->CopySelect();
}

// ---------------------------------------------------------------- close protocol

bool QCefSubWidget::CloseBrowserAsync(bool force)
{
    if (!m_browser || m_browser->IsClosing()) {
        return false;
    }
    if (m_devTools) {
        m_browser->CloseDevTools();
    }
    m_browser->CloseAllBrowsers(force);
    return true;
}

void QCefSubWidget::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    if (CloseBrowserAsync(false)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Browser First Close ignore."));
        event->ignore();
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("Browser Second Close accept."));
    event->accept();
}

void QCefSubWidget::BrowserClosed(bool browser_destroy)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("BrowserClosed slot"));
    m_browserClosed = true;
    ControlBrowserCount();
    QZ_LOG(LogLevel::Plain, QStringLiteral("BrowserClosed 1"));
    // The outer widget hears of it from the queue, as from another thread.
    // The widget goes only after that: a deferred delete run ahead of the
    // queue (a loop that flushes deferred deletes) would lose the news.
    QPointer<QCefSubWidget> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, browser_destroy]() {
            if (self) {
                emit self->signal_QZCefQt_BrowserClosed(browser_destroy);
            }
            if (self) {
                self->deleteLater();
            }
        },
        Qt::QueuedConnection);
    cleanBrowser();
    QZ_LOG(LogLevel::Plain, QStringLiteral("BrowserClosed sucessed!"));
    m_closing = true;
}

void QCefSubWidget::ControlBrowserCount()
{
    if (m_windowDestroyed && m_browserClosed) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("1"));
        return;
    }
    QTimer::singleShot(500, this, [this]() {
        const QString text = m_windowDestroyed && m_browserClosed ? QStringLiteral("2") : QStringLiteral("3");
        QZ_LOG_FN(QStringLiteral("QCefSubWidget::ControlBrowserCount::lambda"), LogLevel::Plain, text);
    });
}

void QCefSubWidget::cleanBrowser()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("will call cleanBrowser."));
    if (m_browser) {
        m_browser.reset();
    }
    // Exactly what this widget added, once, whichever path gets here first.
    while (m_counted > 0) {
        --m_counted;
        IQZBrowser::DecreaseBrowserCount();
    }
    if (m_delegate) {
        m_delegate->blockSignals(true);
        delete m_delegate;
        m_delegate = nullptr;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("already call cleanBrowser."));
}

void QCefSubWidget::OnDestroyed(QObject*)
{
    qDebug(m_firstClose ? "OnDestroyed fist close true" : "OnDestroyed first close false");
    QZ_LOG(LogLevel::Plain, QStringLiteral("Browser Window Start Destroy"));
    if (!m_firstClose && m_browser) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("window destroyed,please manual call CloseBrowser() to close your browser!"));
    }
    if (!m_browser) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Browser Window Destroy successed browser count 1"));
        return;
    }
    QZ_LOG(LogLevel::Plain, m_browserClosed ? QStringLiteral("OnDestroyed browser true")
                                            : QStringLiteral("OnDestroyed browser false"));
    // No nested loop waits for the engine's thread: its turn logs the end.
    IBrowserTask::QueueCEFTasks([]() {
        QZ_LOG_FN(QStringLiteral("QCefSubWidget::OnDestroyed"), LogLevel::Plain,
                  QStringLiteral("Browser Window Destroy successed browser count 2"));
    });
}
