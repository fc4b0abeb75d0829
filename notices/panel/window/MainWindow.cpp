#include "window/MainWindow.h"

#include "cef/cef_base.h"
#include "common/LogWriter.h"
#include "jsontext/JsonText.h"
#include "qzcef/QZCefQt.h"
#include "window/DesktopToasts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <cmath>

using notices::kLogInfo;
using notices::kLogWarning;
using notices::LogText;

namespace {

constexpr int kDefaultWidth = 400;
constexpr int kDefaultHeight = 240;
constexpr int kDefaultAutoCloseMs = 20000;
constexpr int kDefaultToastSlotMs = 25000;
constexpr int kSslMismatch = ERR_SSL_VERSION_OR_CIPHER_MISMATCH;
constexpr int kTitleMax = 30;

bool IsUrlType(const QString& contentType)
{
    return contentType.compare(QLatin1String("url"), Qt::CaseInsensitive) == 0;
}

bool IsWebScheme(const QUrl& url)
{
    const QString s = url.scheme().toLower();
    return s == QLatin1String("http") || s == QLatin1String("https");
}

QString ElideTitle(const QString& t)
{
    return t.size() > kTitleMax ? t.left(kTitleMax - 3) + QStringLiteral("...") : t;
}

QByteArray LenientBase64(const QString& text)
{
    return QByteArray::fromBase64(text.toUtf8());
}

QPixmap Picture(const QString& path, const QSize& size)
{
    return QPixmap(path).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Outside any namespace: the resource's initialiser has external linkage.
static void InitPanelResources()
{
    Q_INIT_RESOURCE(AssistPanel);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    InitPanelResources();
    setObjectName(QStringLiteral("MainWindow"));
    resize(800, 600);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);
    setWindowTitle(QString());
    setObjectName(QStringLiteral("main_widget"));
    setStyleSheet(QStringLiteral("QMainWindow#main_widget{background-color:gray;border:none;}"));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        m_availableArea = screen->availableVirtualGeometry();
        m_scale = screen->logicalDotsPerInchX() / 96.0;
    }
    m_toasts = new DesktopToasts(this);
    DesktopToasts* toasts = m_toasts;
    m_outside.showToast = [toasts](const AssistantNotice& n, MetricCallback cb) {
        toasts->show(n, std::move(cb));
    };
    m_outside.clearToasts = [toasts]() { toasts->clear(); };
    m_outside.readToastEnabled = [this](std::function<void(int)> done) {
        DesktopToasts::ReadEnabled(this, std::move(done));
    };
    m_outside.openUrl = [](const QUrl& url) { return DesktopToasts::OpenWebAddress(url.toString()); };
    m_outside.quit = [](int code) { QCoreApplication::exit(code); };
    InitWidgets();
}

MainWindow::~MainWindow() = default;

void MainWindow::setOutside(Outside outside)
{
    if (outside.showToast) {
        m_outside.showToast = std::move(outside.showToast);
    }
    if (outside.clearToasts) {
        m_outside.clearToasts = std::move(outside.clearToasts);
    }
    if (outside.readToastEnabled) {
        m_outside.readToastEnabled = std::move(outside.readToastEnabled);
    }
    if (outside.openUrl) {
        m_outside.openUrl = std::move(outside.openUrl);
    }
    if (outside.quit) {
        m_outside.quit = std::move(outside.quit);
    }
}

int MainWindow::captionHeight() const
{
    return static_cast<int>(std::round(m_scale * 30));
}

void MainWindow::InitWidgets()
{
    const int caption = captionHeight();
    m_captionWidget = new QWidget(this);
    m_captionWidget->setObjectName(QStringLiteral("caption_widget"));
    m_captionWidget->resize(width(), caption);
    m_captionWidget->setStyleSheet(QStringLiteral("QWidget#caption_widget{background-color:#F5F6F6;}"));
    auto* layout = new QHBoxLayout(m_captionWidget);
    layout->setSpacing(6);
    layout->setContentsMargins(8, 0, 0, 0);
    m_logoLabel = new QLabel(m_captionWidget);
    m_logoLabel->setFixedSize(96, 26);
    m_logoLabel->setPixmap(Picture(QStringLiteral(":/res/logo.svg"), m_logoLabel->size()));
    layout->addWidget(m_logoLabel);
    auto* bellHolder = new QWidget(m_captionWidget);
    bellHolder->setFixedSize(28, 28);
    m_bellLabel = new QLabel(bellHolder);
    m_bellLabel->setGeometry(2, 4, 20, 20);
    m_bellLabel->setPixmap(Picture(QStringLiteral(":/res/lingdang.svg"), m_bellLabel->size()));
    m_badgeLabel = new QLabel(bellHolder);
    m_badgeLabel->setObjectName(QStringLiteral("badge_label"));
    m_badgeLabel->setGeometry(15, 0, 14, 14);
    m_badgeLabel->setAlignment(Qt::AlignCenter);
    m_badgeLabel->setStyleSheet(QStringLiteral("QLabel{background:#ff5b5b;color:white;border-radius:7px;"
                                               "font-size:9px;font-weight:bold;}"));
    m_badgeLabel->hide();
    layout->addWidget(bellHolder);
    m_titleLabel = new QLabel(m_captionWidget);
    m_titleLabel->hide();
    layout->addSpacerItem(new QSpacerItem(200, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_maximizeButton = new QPushButton(m_captionWidget);
    m_maximizeButton->setObjectName(QStringLiteral("caption_maximize_"));
    m_maximizeButton->setFixedSize(caption, caption);
    m_maximizeButton->setStyleSheet(
        QStringLiteral("QPushButton#caption_maximize_{border-image: url(:/res/max.svg); }"));
    m_maximizeButton->hide();
    layout->addWidget(m_maximizeButton);
    m_closeButton = new QPushButton(m_captionWidget);
    m_closeButton->setObjectName(QStringLiteral("caption_close_"));
    m_closeButton->setFixedSize(caption, caption);
    m_closeButton->setStyleSheet(
        QStringLiteral("QPushButton#caption_close_{border-image: url(:/res/close.svg); }"));
    layout->addWidget(m_closeButton);

    m_browser = new QZCefQt(this);
    m_browser->resize(width(), kDefaultHeight - caption);
    m_browser->hide();
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);

    m_pageBar = new QWidget(this);
    m_pageBar->setObjectName(QStringLiteral("control_flip_widget_"));
    m_pageBar->setStyleSheet(
        QStringLiteral("QWidget#control_flip_widget_{background-color: rgba(255, 255, 255, 1);}"));
    m_pageBar->hide();
    auto* pageLayout = new QHBoxLayout(m_pageBar);
    pageLayout->addSpacerItem(new QSpacerItem(186, 20, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_pageLeftButton = new QPushButton(m_pageBar);
    m_pageLeftButton->setObjectName(QStringLiteral("left_flip_btn_"));
    m_pageLeftButton->setFixedSize(64, 64);
    pageLayout->addWidget(m_pageLeftButton);
    pageLayout->addSpacerItem(new QSpacerItem(8, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_pageLabel = new QLabel(QStringLiteral("1/1"), m_pageBar);
    m_pageLabel->setObjectName(QStringLiteral("label_msg_num"));
    m_pageLabel->setFixedSize(78, 25);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    pageLayout->addWidget(m_pageLabel);
    pageLayout->addSpacerItem(new QSpacerItem(8, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_pageRightButton = new QPushButton(m_pageBar);
    m_pageRightButton->setObjectName(QStringLiteral("right_flip_btn_"));
    m_pageRightButton->setFixedSize(64, 64);
    pageLayout->addWidget(m_pageRightButton);
    pageLayout->addSpacerItem(new QSpacerItem(32, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));

    connect(m_closeButton, &QPushButton::clicked, this, &MainWindow::OnClosePage);
    connect(m_maximizeButton, &QPushButton::clicked, this, &MainWindow::OnMaximize);
    connect(m_browser, &QZCefQt::OnJsCallCPlus, this, &MainWindow::OnJSCallCPlusPlusSlot);
    connect(m_browser, &QZCefQt::OnBrowserCloseComplete, this, [this]() {
        m_browserClosed = true;
        close();
    });
    connect(m_browser, &QZCefQt::OnBrowserCreated, this, [this](const QString&) {
        LogText(kLogInfo, QStringLiteral("AssistPanel CEF browser created: message_id=%1, elapsed_ms=%2")
                              .arg(m_currentMessageId)
                              .arg(m_createTimer.isValid() ? m_createTimer.elapsed() : -1));
    });
    connect(m_browser, &QZCefQt::OnLoadEnd, this, [this](const QString& url, bool main, int status) {
        const qint64 elapsed = main && m_loadTimer.isValid() ? m_loadTimer.elapsed() : -1;
        LogText(kLogInfo, QStringLiteral("AssistPanel CEF load end: message_id=%1, url=%2, main_frame=%3, "
                                         "http_status=%4, elapsed_ms=%5, ssl_retry=%6")
                              .arg(m_currentMessageId, url.left(200))
                              .arg(main ? 1 : 0)
                              .arg(status)
                              .arg(elapsed)
                              .arg(m_sslRetried ? 1 : 0));
    });
    connect(m_browser, &QZCefQt::OnLoadError, this, [this](const QString& url, bool main, int error) {
        const qint64 elapsed = main && m_loadTimer.isValid() ? m_loadTimer.elapsed() : -1;
        LogText(kLogWarning,
                QStringLiteral("AssistPanel CEF load error: message_id=%1, url=%2, main_frame=%3, "
                               "error_code=%4, elapsed_ms=%5, ssl_retry=%6")
                    .arg(m_currentMessageId, url.left(200))
                    .arg(main ? 1 : 0)
                    .arg(error)
                    .arg(elapsed)
                    .arg(m_sslRetried ? 1 : 0));
        if (!main || error != kSslMismatch || m_sslRetried) {
            return;
        }
        m_sslRetried = true;
        LogText(kLogWarning,
                QStringLiteral("AssistPanel CEF SSL error -113, retrying once: url=%1").arg(url));
        QTimer::singleShot(500, this, [this, url]() {
            if (m_browser != nullptr) {
                const int result = m_browser->LoadUrl(url, true);
                LogText(kLogWarning,
                        QStringLiteral("AssistPanel CEF SSL retry navigation issued: result=%1, url=%2")
                            .arg(result)
                            .arg(url));
            }
        });
    });
    connect(m_pageLeftButton, &QPushButton::clicked, this, [this]() {
        if (m_pageFlipCallback) {
            m_pageFlipCallback(0, m_pageIndex);
        }
    });
    connect(m_pageRightButton, &QPushButton::clicked, this, [this]() {
        if (m_pageFlipCallback) {
            m_pageFlipCallback(1, m_pageIndex);
        }
    });
}

void MainWindow::Report(int action, const QString& messageId, const QString& businessScene,
                        const QString& buttonUrl, const QString& buttonAction, const QString& result)
{
    if (m_metricCallback) {
        m_metricCallback(action, messageId, businessScene, QString(), QString(), buttonUrl, buttonAction,
                         result);
    }
}

bool MainWindow::PageVisible() const
{
    return m_browser != nullptr && m_browser->isVisible();
}

bool MainWindow::showWebNotice(const AssistantNotice& notice)
{
    if (m_browser == nullptr) {
        return false;
    }
    if (m_browserClosed) {
        LogText(
            kLogWarning,
            QStringLiteral("AssistPanel is ending; web notice dropped: message_id=%1").arg(notice.messageId));
        return false;
    }
    if (m_webCurrent && (PageVisible() || m_inClass)) {
        m_pendingWebNotices.append(notice);
        UpdateBadge();
        return true;
    }
    ShowWebNoticeNow(notice);
    return false;
}

void MainWindow::ShowWebNoticeNow(const AssistantNotice& notice)
{
    m_sslRetried = false;
    m_quitting = false;
    LogText(kLogInfo, QStringLiteral("===== ASSISTANT FLOW: web window display begin, message_id=%1, "
                                     "content_type=%2 =====")
                          .arg(notice.messageId, notice.contentType));
    if (m_browser == nullptr) {
        return;
    }
    hide();
    m_browser->hide();
    const int w = notice.winWidth < 1 ? kDefaultWidth : notice.winWidth;
    const int h = notice.winHeight < 1 ? kDefaultHeight : notice.winHeight;
    if (m_scale <= 0) {
        m_scale = 1.0;
    }
    int W = static_cast<int>(w * m_scale);
    int H = static_cast<int>(h * m_scale);
    if (!m_availableArea.isEmpty()) {
        W = qMin(W, m_availableArea.width());
        H = qMin(H, m_availableArea.height());
    }
    const QString title = ElideTitle(notice.title);
    const bool isUrl = IsUrlType(notice.contentType);
    showNormal();
    if (m_maximizeButton != nullptr) {
        m_maximizeButton->setVisible(isUrl);
        UpdateMaximizeIcon();
    }
    setWindowTitle(title);
    m_titleLabel->setText(title);
    const int aw = m_availableArea.width();
    const int ah = m_availableArea.height();
    if (notice.position == 0) {
        setGeometry((aw - W) / 2, (ah - H) / 2, W, H);
    } else if (notice.position == 1) {
        setGeometry(aw - W, ah - H, W, H);
    }
    if (notice.autoClose != 0) {
        const int ms = notice.closeTimeMs > 0 ? notice.closeTimeMs : kDefaultAutoCloseMs;
        const QString id = notice.messageId;
        QTimer::singleShot(ms, this, [this, id]() {
            if (m_webCurrent && m_currentMessageId == id) {
                FinishNotice(true);
            }
        });
    }
    m_closeReported = false;
    m_currentMessageId = notice.messageId;
    m_currentBusinessScene = notice.businessScene;
    m_webCurrent = true;
    m_loadTimer.start();
    LogText(kLogInfo,
            QStringLiteral("AssistPanel web load timing started: message_id=%1").arg(notice.messageId));
    LoadContent(notice.content, notice.contentType);
    show();
    m_browser->show();
    LogText(kLogInfo, QStringLiteral("===== ASSISTANT FLOW: web window displayed, message_id=%1 =====")
                          .arg(notice.messageId));
    LogText(kLogInfo, QStringLiteral("AssistPanel web window shown: message_id=%1, geometry=%2,%3,%4,%5, "
                                     "content_type=%6")
                          .arg(notice.messageId)
                          .arg(x())
                          .arg(y())
                          .arg(width())
                          .arg(height())
                          .arg(notice.contentType));
    UpdateBadge();
    if (m_metricCallback && !m_shownMessageIds.contains(notice.messageId)) {
        m_shownMessageIds.insert(notice.messageId);
        Report(1, notice.messageId, notice.businessScene);
    }
}

void MainWindow::LoadContent(const QString& content, const QString& contentType)
{
    const bool isUrl = IsUrlType(contentType);
    QByteArray decoded;
    QString document = content;
    if (!isUrl) {
        decoded = LenientBase64(content);
        document = QString::fromUtf8(decoded);
    }
    LogText(kLogInfo, QStringLiteral("AssistPanel web content loading: type=%1, encoded_length=%2, "
                                     "decoded_length=%3, browser_started=%4")
                          .arg(contentType)
                          .arg(content.size())
                          .arg(isUrl ? content.toUtf8().size() : decoded.size())
                          .arg(m_browserCreated ? 1 : 0));
    if (!isUrl && !content.isEmpty() && decoded.isEmpty()) {
        LogText(kLogWarning, QStringLiteral("AssistPanel web Base64 decoding produced an empty document"));
    }
    QString address;
    if (isUrl) {
        const QUrl url = QUrl::fromUserInput(content.trimmed());
        if (!url.isValid() || !IsWebScheme(url)) {
            // Only web pages are shown; anything else gets an empty page.
            LogText(kLogWarning,
                    QStringLiteral("AssistPanel refusing a notice address that is not http or https: %1")
                        .arg(content.left(200)));
            address = QStringLiteral("about:blank");
        } else {
            address = url.toString();
        }
    }
    if (m_browserCreated) {
        LogText(kLogInfo, QStringLiteral("AssistPanel CEF load start: message_id=%1, url=%2")
                              .arg(m_currentMessageId, isUrl ? content : QStringLiteral("<html>")));
        const int result = isUrl ? m_browser->LoadUrl(address, true) : m_browser->LoadHtml(document);
        LogText(kLogInfo, QStringLiteral("AssistPanel web content load result: %1").arg(result));
        return;
    }
    const QString start = isUrl ? address : QZCefQt::HtmlDataUrl(document);
    LogText(kLogInfo, QStringLiteral("AssistPanel CEF load start: message_id=%1, url=%2")
                          .arg(m_currentMessageId, isUrl ? start : QStringLiteral("<html>")));
    m_createTimer.start();
    m_browserCreated = m_browser->CreateBrowser(start, QStringLiteral("AssistPanel"), false);
    LogText(m_browserCreated ? kLogInfo : kLogWarning,
            QStringLiteral("AssistPanel CEF browser creation result: message_id=%1, result=%2, elapsed_ms=%3")
                .arg(m_currentMessageId)
                .arg(m_browserCreated ? 1 : 0)
                .arg(m_createTimer.elapsed()));
}

void MainWindow::setMetricCallback(MetricCallback callback)
{
    m_metricCallback = std::move(callback);
}

void MainWindow::setPageFlipCallback(PageFlipCallback callback)
{
    m_pageFlipCallback = std::move(callback);
}

bool MainWindow::setPageCount(int count)
{
    m_pageCount = count;
    m_pageLabel->setText(QStringLiteral("%1/%2").arg(m_pageIndex + 1).arg(count));
    return false;
}

void MainWindow::showPage(int index, const QString& url)
{
    m_pageIndex = index;
    m_pageLabel->setText(QStringLiteral("%1/%2").arg(index + 1).arg(m_pageCount));
    if (m_browser != nullptr) {
        m_browser->StopLoad();
        LoadContent(url, QStringLiteral("url"));
        if (m_browser->isHidden()) {
            m_browser->show();
        }
    }
}

void MainWindow::OnClosePage()
{
    FinishNotice(false);
}

void MainWindow::OnJSCallCPlusPlusSlot(QString url, QString id, QString content)
{
    pageCall(url, id, content);
}

void MainWindow::pageCall(const QString& url, const QString& id, const QString& content)
{
    if (id.compare(QLatin1String("cpp_OpenURL"), Qt::CaseInsensitive) == 0) {
        OpenUrlFromPage(content);
    } else if (id.compare(QLatin1String("cpp_CloseWin"), Qt::CaseInsensitive) == 0) {
        OnClosePage();
    } else if (id.compare(QLatin1String("cpp_ReportMsg"), Qt::CaseInsensitive) == 0) {
        Report(8, m_currentMessageId, m_currentBusinessScene, url, QStringLiteral("cpp_ReportMsg"), content);
    } else {
        LogText(kLogWarning, QStringLiteral("AssistPanel ignoring unknown page call: %1").arg(id.left(64)));
    }
}

void MainWindow::OpenUrlFromPage(const QString& content)
{
    QString text = content.trimmed();
    const QJsonDocument doc = jsontext::Parse(text.toUtf8());
    if (doc.isObject()) {
        text = doc.object().value(QStringLiteral("url")).toString().trimmed();
    }
    if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        const QString decoded = QString::fromUtf8(LenientBase64(text));
        if (!decoded.isEmpty()) {
            const QJsonDocument inner = jsontext::Parse(decoded.toUtf8());
            text = inner.isObject() ? inner.object().value(QStringLiteral("url")).toString().trimmed()
                                    : decoded.trimmed();
        }
    }
    const QUrl address = QUrl::fromUserInput(text);
    if (!address.isValid() || address.scheme().isEmpty() || text.isEmpty()) {
        return;
    }
    // The page may only hand web addresses to the desktop.
    if (!IsWebScheme(address)) {
        LogText(kLogWarning, QStringLiteral("AssistPanel refusing to open a non-web address: scheme=%1")
                                 .arg(address.scheme().left(32)));
        return;
    }
    Report(7, m_currentMessageId, m_currentBusinessScene, address.toString(), QStringLiteral("redirection"));
    m_outside.openUrl(address);
}

void MainWindow::FinishNotice(bool silent)
{
    if (silent) {
        m_closeReported = true;
    } else {
        ReportClosed();
    }
    if (m_pendingWebNotices.isEmpty()) {
        m_webCurrent = false;
        m_quitting = true;
        close();
        return;
    }
    ShowWebNoticeNow(m_pendingWebNotices.takeFirst());
}

void MainWindow::ReportClosed()
{
    if (!m_closeReported && m_metricCallback) {
        Report(3, m_currentMessageId, m_currentBusinessScene);
        m_closeReported = true;
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_quitting) {
        OnClosePage();
        if (!m_quitting) {
            event->ignore();
            return;
        }
    }
    if (m_browser != nullptr && !m_browserClosed && m_browser->CloseBrowser()) {
        event->ignore();
        return;
    }
    ReportClosed();
    event->accept();
    QuitWhenIdle();
}

void MainWindow::QuitWhenIdle()
{
    if (!m_quitting || m_webCurrent) {
        return;
    }
    // A queued or shown toast still has its turn to come.
    if (m_toastActive || !m_pendingToasts.isEmpty()) {
        LogText(kLogInfo, QStringLiteral("AssistPanel last web notice closed; waiting for %1 toast(s)")
                              .arg(m_pendingToasts.size() + (m_toastActive ? 1 : 0)));
        return;
    }
    LogText(kLogInfo, QStringLiteral("AssistPanel last notice done; quitting"));
    m_outside.quit(0);
}

void MainWindow::UpdateBadge()
{
    if (m_badgeLabel == nullptr) {
        return;
    }
    const int n = (PageVisible() ? 1 : 0) + m_pendingWebNotices.size();
    m_badgeLabel->setText(n < 100 ? QString::number(n) : QStringLiteral("99+"));
    m_badgeLabel->setVisible(n >= 1);
}

QString MainWindow::badgeText() const
{
    return m_badgeLabel->text();
}

bool MainWindow::badgeVisible() const
{
    return !m_badgeLabel->isHidden();
}

void MainWindow::UpdateMaximizeIcon()
{
    if (m_maximizeButton != nullptr) {
        m_maximizeButton->setStyleSheet(
            QStringLiteral("QPushButton#caption_maximize_{border-image: "
                           "url(:/res/%1.svg); }")
                .arg(isMaximized() ? QStringLiteral("restore") : QStringLiteral("max")));
    }
}

void MainWindow::OnMaximize()
{
    const bool was = isMaximized();
    if (was) {
        showNormal();
    } else {
        showMaximized();
    }
    UpdateMaximizeIcon();
    if (!was) {
        Report(5, m_currentMessageId, m_currentBusinessScene);
    }
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragOffset = event->pos();
    }
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) != 0) {
        move(pos() + event->pos() - m_dragOffset);
    }
}

void MainWindow::resizeEvent(QResizeEvent*)
{
    UpdateMaximizeIcon();
    const int caption = captionHeight();
    m_captionWidget->setGeometry(0, 0, width(), caption);
    m_browser->setGeometry(0, caption, width(), height() - caption);
    m_pageBar->setGeometry(0, caption + m_browser->height(), width(), caption);
}

// ---- class time and toasts ----

void MainWindow::onControlMessage(const AssistantEvent& event)
{
    LogText(kLogInfo, QStringLiteral("AssistPanel view received IPC data: comm_type=%1, message_id=%2")
                          .arg(event.commType)
                          .arg(event.notice.messageId));
    m_currentEvent = event;
    if (event.commType == 0) {
        showWebNotice(event.notice);
        return;
    }
    if (event.commType == 1) {
        LogText(kLogInfo, QStringLiteral("AssistPanel clearing notifications and closing window"));
        if (event.action == 9 && m_metricCallback) {
            const int n = (PageVisible() ? 1 : 0) + m_pendingWebNotices.size() + m_pendingToasts.size() +
                          m_toastsDispatched;
            Report(9, m_currentMessageId, m_currentBusinessScene, QString(), QString(), QString::number(n));
            m_closeReported = true;
        }
        m_inClass = true;
        m_toastActive = false;
        ++m_toastGeneration;
        m_outside.clearToasts();
        m_toastsDispatched = 0;
        m_visibleBeforeClass = isVisible() && PageVisible();
        hide();
        m_browser->hide();
        return;
    }
    if (event.commType == 2) {
        m_closeReported = false;
        m_keepVisibleAfterClass = m_visibleBeforeClass;
        m_inClass = false;
        if (!m_visibleBeforeClass && !m_pendingWebNotices.isEmpty()) {
            ShowNextToast();
            ShowWebNoticeNow(m_pendingWebNotices.takeFirst());
            return;
        }
        if (m_visibleBeforeClass) {
            m_browser->show();
            showNormal();
            show();
            raise();
            activateWindow();
        } else {
            hide();
            m_browser->hide();
        }
        LogText(kLogInfo,
                QStringLiteral("AssistPanel restored after classroom: message_id=%1, pending_web=%2, "
                               "hidden_for_class=%3")
                    .arg(m_currentMessageId)
                    .arg(m_pendingWebNotices.size())
                    .arg(m_visibleBeforeClass ? 1 : 0));
        m_visibleBeforeClass = false;
        ShowNextToast();
        UpdateBadge();
    }
}

bool MainWindow::showToastNotice(const AssistantNotice& notice)
{
    m_pendingToasts.append(notice);
    ShowNextToast();
    return true;
}

void MainWindow::ShowNextToast()
{
    if (m_inClass || m_toastActive || m_pendingToasts.isEmpty()) {
        return;
    }
    const AssistantNotice notice = m_pendingToasts.takeFirst();
    m_toastActive = true;
    const qint64 g = ++m_toastGeneration;
    if (isVisible() && !m_keepVisibleAfterClass && !PageVisible()) {
        hide();
        m_browser->hide();
    }
    m_currentMessageId = notice.messageId;
    m_currentBusinessScene = notice.businessScene;
    m_closeReported = false;
    ++m_toastsDispatched;
    {
        const QString id = notice.messageId;
        const QString scene = notice.businessScene;
        QPointer<MainWindow> asker(this);
        m_outside.readToastEnabled([asker, id, scene](int enabled) {
            if (!asker || enabled < 0 || !asker->m_metricCallback) {
                return;
            }
            MainWindow* window = asker.data();
            QTimer::singleShot(0, window, [window, enabled, id, scene]() {
                window->Report(6, id, scene, QString(), QString(), QString::number(enabled));
            });
            LogText(kLogInfo,
                    QStringLiteral("AssistPanel Windows toast status report queued for native message: "
                                   "enabled=%1, message_id=%2")
                        .arg(enabled)
                        .arg(id));
        });
    }
    const int t = notice.autoClose != 0 && notice.closeTimeMs > 0 ? notice.closeTimeMs : kDefaultToastSlotMs;
    // The slot also runs out from the hand-over, so a toast that never says
    // it is shown cannot hold back every later one.
    QTimer::singleShot(t, this, [this, g]() {
        if (!m_seenToastGenerations.contains(g)) {
            EndToastSlot(g);
        }
    });
    QPointer<MainWindow> self(this);
    m_outside.showToast(notice, [self, g, t](int action, const QString& messageId,
                                             const QString& businessScene, const QString& buttonId,
                                             const QString& buttonLabel, const QString& buttonUrl,
                                             const QString& buttonAction, const QString& result) {
        if (self) {
            self->OnToastEvent(g, t, action, messageId, businessScene, buttonId, buttonLabel, buttonUrl,
                               buttonAction, result);
        }
    });
    LogText(kLogInfo,
            QStringLiteral("Native toast show result: message_id=%1, result=1").arg(notice.messageId));
}

void MainWindow::EndToastSlot(qint64 generation)
{
    if (generation != m_toastGeneration || !m_toastActive) {
        return;
    }
    m_toastActive = false;
    ShowNextToast();
    if (!m_toastActive) {
        QuitWhenIdle();
    }
}

void MainWindow::OnToastEvent(qint64 g, int t, int action, const QString& messageId,
                              const QString& businessScene, const QString& buttonId,
                              const QString& buttonLabel, const QString& buttonUrl,
                              const QString& buttonAction, const QString& result)
{
    if (action == DesktopToasts::kToastFailed || action == DesktopToasts::kToastExpired) {
        EndToastSlot(g);
        return;
    }
    if (action == 1) {
        m_seenToastGenerations.insert(g);
        QTimer::singleShot(t, this, [this, g]() { EndToastSlot(g); });
        if (m_shownMessageIds.contains(messageId)) {
            return;
        }
        m_shownMessageIds.insert(messageId);
        m_shownToastGenerations.insert(g);
    } else if (action == 3) {
        const bool reportable = g == m_toastGeneration && !m_inClass && m_shownToastGenerations.contains(g) &&
                                !m_closedToastGenerations.contains(g);
        EndToastSlot(g);
        if (!reportable) {
            return;
        }
        m_closedToastGenerations.insert(g);
    }
    if (m_metricCallback) {
        m_metricCallback(action, messageId, businessScene, buttonId, buttonLabel, buttonUrl, buttonAction,
                         result);
    }
}
