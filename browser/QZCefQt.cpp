/*
 * Hosts one browser page in a Qt widget by forwarding calls to an inner widget, m_cef, and
 * re-emitting that widget's signals as its own. m_state runs from NothingCreated through Created
 * and Closing to Closed, and one widget goes through it once. Page calls may come from any thread:
 * off the widget's thread they are queued to it and run there. Closing is asynchronous:
 * CloseBrowser starts it and BrowserClosed ends it. From then on m_cef is null, which is why
 * nearly every method tests it first.
 */
#include "qzcef/QZCefQt.h"

#include "BrowserLog.h"
#include "QCefSubWidget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {
// A data URL longer than this is refused (the engine's own URL limit).
constexpr int kMaxDataUrlChars = 2 * 1024 * 1024;
} // namespace

QZCefQt::QZCefQt(QWidget* parent) : QWidget(parent)
{
    m_cef = new QCefSubWidget(this);
    CallbackSignalConnect();
}

// CloseBrowser detaches a live inner widget from this one, so the base destructor doesn't delete
// it as a child while its browser is still closing.
QZCefQt::~QZCefQt()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("QZCefQt::~QZCefQt"));
    CloseBrowser();
}

void QZCefQt::CallbackSignalConnect()
{
    if (!m_cef) {
        return;
    }
    // By member pointers: a connection by text normalises and looks up both
    // signatures, ten of them in every page's widget.
    QCefSubWidget* const cef = m_cef;
    connect(cef, &QCefSubWidget::signal_QZCefQt_BrowserCreated, this, &QZCefQt::BrowserCreated);
    connect(cef, &QCefSubWidget::signal_QZCefQt_BrowserLoadEnd, this, &QZCefQt::BrowserLoadEnd);
    connect(cef, &QCefSubWidget::signal_QZCefQt_BrowserLoadError, this, &QZCefQt::BrowserLoadError);
    connect(cef, &QCefSubWidget::signal_QZCefQt_ResourceLoadComplete, this, &QZCefQt::ResourceLoadComplete);
    connect(cef, &QCefSubWidget::signal_QZCefQt_OnQzJsGet, this, &QZCefQt::OnQzJsGet);
    connect(cef, &QCefSubWidget::signal_QZCefQt_OnQzJsGetCallback, this, &QZCefQt::OnQzJsGetCallback);
    connect(cef, &QCefSubWidget::signal_QZCefQt_BrowserClosed, this, &QZCefQt::BrowserClosed);
    connect(cef, &QCefSubWidget::signal_QZCefQt_SetLoadingState, this, &QZCefQt::SetLoadingState);
    connect(cef, &QCefSubWidget::signal_QZCefQt_OnDragFile, this, &QZCefQt::OnDragFile);
    connect(cef, &QCefSubWidget::signal_QZCefQt_RenderProcessTerminated, this,
            &QZCefQt::RenderProcessTerminated);
}

// A child widget gets no move event when its top-level window is dragged, so the window itself is
// watched. It is looked up at browser creation, when this widget normally sits in its final
// window.
void QZCefQt::InitEvent()
{
    if (QWidget* top = window()) {
        top->installEventFilter(this);
    }
}

bool QZCefQt::CreateBrowser(QString url, QString tag, bool offscreen)
{
    if (!m_cef) {
        return false;
    }
    if (m_state != NothingCreated) {
        // One widget shows one browser for its whole life.
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("%1 CreateBrowser refused in state %2").arg(qzcef::Addr(this)).arg(m_state));
        return false;
    }
    // The state moves before the inner call, so a second CreateBrowser is refused whatever this
    // one returns.
    m_state = Created;
    InitEvent();
    m_tag = tag;
    return m_cef->CreateBrowser(url, tag, offscreen);
}

// Returns true while a close is under way and BrowserClosed is still to come, false when there is
// nothing to wait for. closeEvent relies on this to decide whether the widget may close now.
bool QZCefQt::CloseBrowser()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("%1 CloseBrowser!").arg(qzcef::Addr(this)));
    if (!m_cef || m_state == Closed) {
        return false;
    }
    if (m_state == Closing) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("%1 CloseBrowser already closing").arg(qzcef::Addr(this)));
        return true;
    }
    // With no live browser no closed signal would follow, so the state goes straight to Closed.
    // deleteLater leaves the inner widget alive until control is back in the event loop, in case
    // one of its signals led here.
    if (!m_cef->HasLiveBrowser()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("%1 CloseBrowser without created cef browser").arg(qzcef::Addr(this)));
        m_state = Closed;
        m_closeRequested = false;
        m_cef->deleteLater();
        m_cef = nullptr;
        return false;
    }
    m_state = Closing;
    m_closeRequested = true;
    // The flag lives in the inner widget and lets its close be started from here only once.
    if (m_cef->FirstClose()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("%1 CloseBrowser first-close flag already set cef %2")
                                    .arg(qzcef::Addr(this), qzcef::Addr(m_cef.data())));
        return true;
    }
    m_cef->SetFirstClose(true);
    m_cef->setParent(nullptr);
    m_cef->close();
    QZ_LOG(LogLevel::Plain, QStringLiteral("%1 CloseBrowser start async close cef %2")
                                .arg(qzcef::Addr(this), qzcef::Addr(m_cef.data())));
    return true;
}

void QZCefQt::CallJs(const QString& type, const QString& json)
{
    // The arguments are captured by value because the caller's strings may be gone when the queued
    // call runs. On the widget's thread the same method is entered again, queuedElsewhere returns
    // false and the body goes on.
    if (queuedElsewhere([this, type, json]() { CallJs(type, json); })) {
        return;
    }
    if (m_cef) {
        m_cef->CallJs(type, json);
    }
}

void QZCefQt::CallJs(const QString& json)
{
    if (queuedElsewhere([this, json]() { CallJs(json); })) {
        return;
    }
    if (m_cef) {
        m_cef->CallJs(json);
    }
}

void QZCefQt::CallJs(int callbackId, QString json)
{
    if (queuedElsewhere([this, callbackId, json]() { CallJs(callbackId, json); })) {
        return;
    }
    if (m_cef) {
        m_cef->CallJs(callbackId, json);
    }
}

bool QZCefQt::queuedElsewhere(std::function<void()> call)
{
    if (QThread::currentThread() == thread()) {
        return false;
    }
    // Off the GUI thread the close may reset the inner widget at any moment:
    // the whole call runs there, and is dropped with this widget.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

// A result of 1 from another thread means only that the call was queued; its real result is not
// reported back. 0 means the inner widget is gone.
int QZCefQt::CallJS2(QVector<QString> vecjs)
{
    if (queuedElsewhere([this, vecjs]() { CallJS2(vecjs); })) {
        return 1;
    }
    return m_cef ? m_cef->CallJS2(vecjs) : 0;
}

int QZCefQt::LoadUrl(QString url, bool bIgnore404)
{
    if (url.isEmpty()) {
        // Off the widget's thread the first test already decides, so m_cef is not read there. On
        // the widget's thread an empty URL gives 2 while the inner widget exists and 0 after it is
        // gone.
        return QThread::currentThread() != thread() || m_cef ? 2 : 0;
    }
    if (queuedElsewhere([this, url, bIgnore404]() { LoadUrl(url, bIgnore404); })) {
        return 1;
    }
    return m_cef ? m_cef->LoadUrl(url, bIgnore404) : 0;
}

QString QZCefQt::HtmlDataUrl(const QString& html)
{
    // Encoding keeps characters such as # and % from being read as URL syntax: <b> becomes
    // %3Cb%3E. The result is plain ASCII, so fromLatin1 loses nothing.
    const QByteArray encoded = html.toUtf8().toPercentEncoding();
    return QStringLiteral("data:text/html;charset=utf-8,%1").arg(QString::fromLatin1(encoded));
}

int QZCefQt::LoadHtml(QString html)
{
    const QString url = HtmlDataUrl(html);
    // The limit of 2,097,152 applies to the encoded URL, not to the html: 700,000 "<" characters
    // become 2,100,000 and are refused. Testing before the thread switch lets a caller on any
    // thread get the 0.
    if (url.size() > kMaxDataUrlChars) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("html of %1 characters refused").arg(html.size()));
        return 0;
    }
    if (queuedElsewhere([this, url]() { LoadUrl(url, true); })) {
        return 1;
    }
    return m_cef ? m_cef->LoadUrl(url, true) : 0;
}

int QZCefQt::LogError(QString id, QString content, QString error)
{
    // Tested before queuing, so a caller on another thread also learns of the refusal.
    if (id.isEmpty() || content.isEmpty() || error.isEmpty()) {
        return 0;
    }
    if (queuedElsewhere([this, id, content, error]() { LogError(id, content, error); })) {
        return 1;
    }
    return m_cef ? m_cef->LogError(id, content, error) : 0;
}

int QZCefQt::Reload(bool ignorecache)
{
    if (queuedElsewhere([this, ignorecache]() { Reload(ignorecache); })) {
        return 1;
    }
    return m_cef ? m_cef->Reload(ignorecache) : 0;
}

int QZCefQt::StopLoad()
{
    if (queuedElsewhere([this]() { StopLoad(); })) {
        return 1;
    }
    return m_cef ? m_cef->StopLoad(false) : 0;
}

int QZCefQt::SelectAll()
{
    if (queuedElsewhere([this]() { SelectAll(); })) {
        return 1;
    }
    return m_cef ? m_cef->SelectAll() : 0;
}

int QZCefQt::CopySelect()
{
    if (queuedElsewhere([this]() { CopySelect(); })) {
        return 1;
    }
    return m_cef ? m_cef->CopySelect() : 0;
}

void QZCefQt::GoBack()
{
    if (queuedElsewhere([this]() { GoBack(); })) {
        return;
    }
    if (m_cef) {
        m_cef->GoBack();
    }
}

// ---------------------------------------------------------------- events

void QZCefQt::tellSize()
{
    // Qt sizes are logical and the inner widget is given device pixels: 801 wide at a ratio of
    // 1.25 is 1001.25, passed as 1001.
    if (m_cef) {
        const qreal ratio = devicePixelRatioF();
        const int w = static_cast<int>(width() * ratio);
        const int h = static_cast<int>(height() * ratio);
        m_cef->Resize(w, h);
    }
}

void QZCefQt::showEvent(QShowEvent* event)
{
    tellSize();
    QWidget::showEvent(event);
}

void QZCefQt::resizeEvent(QResizeEvent* event)
{
    tellSize();
    QWidget::resizeEvent(event);
}

bool QZCefQt::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::PlatformSurface) {
        qDebug("PlatformSurface destory ");
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_cef) {
        m_cef->NotifyMoveOrResizeStarted();
    }
    // The filter only observes; the base returns false, so the window still handles its own
    // events.
    return QWidget::eventFilter(watched, event);
}

void QZCefQt::closeEvent(QCloseEvent* event)
{
    // While the browser closes, the event is refused and the widget stays. BrowserClosed later
    // calls close() again, and that event finds Closed and is accepted.
    if (m_state != Closed && m_cef && CloseBrowser()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------- inner widget's signals

void QZCefQt::BrowserLoadEnd(const QString url, bool main, int httpStatusCode)
{
    if (m_cef) {
        emit OnLoadEnd(url, main, httpStatusCode);
    }
}

void QZCefQt::BrowserCreated(WId)
{
    if (!m_cef) {
        return;
    }
    // The inner widget joins a layout only once its browser exists; with zero margins the page
    // then fills this widget.
    auto* layout = new QHBoxLayout();
    layout->addWidget(m_cef);
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    emit OnBrowserCreated(QString());
}

void QZCefQt::BrowserLoadError(const QString url, bool bMain, int nError)
{
    if (m_cef) {
        emit OnLoadError(url, bMain, nError);
    }
}

void QZCefQt::ResourceLoadComplete(const QString url, qlonglong length)
{
    if (m_cef) {
        emit OnLoadHtmlSize(url, length);
    }
}

void QZCefQt::OnQzJsGet(const QString url, const QString id, const QString content)
{
    if (m_cef) {
        emit OnJsCallCPlus(url, id, content);
    }
}

void QZCefQt::OnQzJsGetCallback(const QString url, const QString id, const QString content, int callbackId)
{
    if (m_cef) {
        emit OnJsCallCPlusCallback(url, id, content, callbackId);
    }
}

void QZCefQt::BrowserClosed(bool)
{
    // State and pointer are settled before the signal, so a receiver calling back finds the widget
    // closed. The receiver may also delete this widget, hence the guarded pointer before any
    // member is read again.
    m_state = Closed;
    m_cef = nullptr;
    QZ_LOG(LogLevel::Plain, QStringLiteral("BrowserClosed "));
    QPointer<QZCefQt> self(this);
    emit OnBrowserCloseComplete();
    // Set only when CloseBrowser began the close; a browser that ended otherwise leaves the widget
    // open. The timer lets the inner widget's signal return first, and is dropped if this widget
    // is destroyed.
    if (self && m_closeRequested) {
        m_closeRequested = false;
        QTimer::singleShot(0, this, [this]() {
            if (!isHidden()) {
                close();
            }
        });
    }
}

void QZCefQt::SetLoadingState(bool isLoading, bool canGoBack, bool canGoForward)
{
    emit emitSetLoadingState(isLoading, canGoBack, canGoForward);
}

void QZCefQt::OnDragFile(const QString& file_path)
{
    if (m_cef) {
        emit emitDragFile(file_path);
    }
}

void QZCefQt::RenderProcessTerminated(const QString& url, const int& status)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("RenderProcessTerminated status:%1,%2").arg(status).arg(url));
    if (!m_cef) {
        return;
    }
    // The first argument tells the receiver what follows: 0 means the page will be loaded again, 1
    // that it won't. Reloading only while the count is 0 keeps a page that kills its renderer on
    // every load from looping.
    if (m_renderCrashCount <= 0) {
        // The receiver may close the page, or delete this widget, meanwhile.
        ++m_renderCrashCount;
        // The receiver may close the page, or delete this widget, meanwhile.
        QPointer<QZCefQt> self(this);
        emit emitRenderProcessTerminated(0, status, url);
        if (!self || !m_cef) {
            return;
        }
        // The engine takes no navigation while it tells of the death: the
        // page is loaded again from the event loop.
        QTimer::singleShot(0, this, [this, url] {
            // Tested again because the page may have been closed between the signal and this turn
            // of the event loop.
            if (m_cef) {
                LoadUrl(url, true);
            }
        });
        return;
    }
    emit emitRenderProcessTerminated(1, status, url);
}
