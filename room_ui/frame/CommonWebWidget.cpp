/*
 * Shows one web page in a frameless window with a caption bar of its own, 40 pixels high, above an
 * embedded browser. InitControl builds both and starts the page; the browser's signals then drive
 * the window, which calls show() on itself when a load ends or fails with certain codes. As the
 * system draws no frame, dragging, maximising and minimising are done here by mouse handlers and
 * caption buttons. Closing hands the browser off to finish by itself, after which m_browser is
 * null and the methods that use it must test for that.
 */
#include "room_ui/CommonWebWidget.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "widgets/ImageColorButton.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>

namespace {

// The picture is a strip of four 32 by 32 squares side by side, starting at x 0, 32, 64 and 96, so
// a replacement must keep that layout.
ImageColorButton* CaptionButton(QWidget* parent, const QString& image, const QString& name,
                                const QString& tip)
{
    auto* button = new ImageColorButton(parent);
    button->setToolTip(tip);
    button->setMinimumSize(32, 32);
    button->setMaximumSize(32, 32);
    const QString path = IniManager::GetImageResFolderPath() + QStringLiteral("/caption/") + image;
    button->SetButtomImage(path, QRectF(0, 0, 32, 32), true, QRectF(32, 0, 32, 32), true,
                           QRectF(64, 0, 32, 32), true, QRectF(96, 0, 32, 32));
    button->setObjectName(name);
    return button;
}

} // namespace

CommonWebWidget::CommonWebWidget(const QString& url, bool noBackButton, QWidget* parent)
    : QWidget(parent), m_url(url), m_noBackButton(noBackButton)
{
    setWindowFlags(Qt::FramelessWindowHint);
    InitControl();
}

CommonWebWidget::~CommonWebWidget() = default;

void CommonWebWidget::InitControl()
{
    m_caption = new QWidget(this);
    m_caption->setGeometry(0, 0, width(), 40);
    m_caption->setObjectName(QStringLiteral("caption_widget"));
    m_caption->setStyleSheet(QStringLiteral("QWidget#caption_widget{background-color: rgb(242, 242, 242);}"));
    m_caption->installEventFilter(this);
    auto* row = new QHBoxLayout(m_caption);
    row->setContentsMargins(0, 4, 10, 4);
    row->addItem(new QSpacerItem(200, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Without a back button m_back is not set here, so code that touches it later has to test it
    // first.
    if (!m_noBackButton) {
        m_back = new QPushButton(m_caption);
        m_back->setFixedSize(32, 32);
        m_back->setObjectName(QStringLiteral("button_book_a_lesson_goback_"));
        m_back->setToolTip(tr("#button_book_a_lesson_goback_tip"));
        m_back->setStyleSheet(
            QStringLiteral("QPushButton#button_book_a_lesson_goback_{border-image: "
                           "url(:/book_a_lesson/res/image/bookalesson/book_a_lesson_goback.png); }"));
        // Hidden until OnSetLoadingState reports that there is a page to go back to.
        m_back->hide();
        connect(m_back, &QPushButton::clicked, this, &CommonWebWidget::OnGoBackPage);
        row->addWidget(m_back);
    }
    ImageColorButton* minimise = CaptionButton(m_caption, QStringLiteral("login_min.png"),
                                               QStringLiteral("button_min_frame"), tr("#MIN_FRAME_TEXT"));
    connect(minimise, &QPushButton::clicked, this, &QWidget::showMinimized);
    row->addWidget(minimise);
    ImageColorButton* maximise = CaptionButton(m_caption, QStringLiteral("max.png"),
                                               QStringLiteral("button_max_frame_"), tr("#MAX_FRAME_TEXT"));
    connect(maximise, &QPushButton::clicked, this, [this] { SetWinMode(!isMaximized()); });
    row->addWidget(maximise);
    m_caption->hide();

    m_browser = new QZCefQt(this);
    connect(m_browser, &QZCefQt::OnJsCallCPlus, this, &CommonWebWidget::OnJSCallCPlusPlusSlot);
    connect(m_browser, &QZCefQt::OnLoadEnd, this, &CommonWebWidget::OnLoadEndSlot);
    connect(m_browser, &QZCefQt::OnLoadError, this, &CommonWebWidget::OnLoadErrorSlot);
    // The end of the chain that close() starts: closeEvent asks the browser to close, and its
    // completion is passed on as emitQuitWidget.
    connect(m_browser, &QZCefQt::OnBrowserCloseComplete, this, &CommonWebWidget::emitQuitWidget);
    connect(m_browser, &QZCefQt::emitSetLoadingState, this, &CommonWebWidget::OnSetLoadingState);
    // With an empty address the browser object exists but no page is created in it, and ReloadPage
    // returns at once.
    if (!m_url.isEmpty()) {
        m_pageCreated = true;
        m_loading = true;
        m_browser->CreateBrowser(m_url, QStringLiteral("RUDIDADO"), false);
    }
}

void CommonWebWidget::GoBack()
{
    if (m_browser) {
        m_browser->GoBack();
    }
}

void CommonWebWidget::OnGoBackPage()
{
    GoBack();
}

void CommonWebWidget::StopLoadPage()
{
    if (m_browser) {
        m_browser->StopLoad();
    }
}

// Does nothing without a browser, an address or a created page. The caption hidden here comes back
// when the load ends or fails.
void CommonWebWidget::ReloadPage()
{
    if (!m_browser || m_url.isEmpty() || !m_pageCreated) {
        return;
    }
    m_caption->hide();
    m_loading = true;
    m_browser->LoadUrl(m_url, true);
}

void CommonWebWidget::OnClosePage()
{
    close();
}

// Leaving the maximised state centres a window of 444 by 586 in the largest size resizeEvent has
// recorded: with 1920 by 1080 it goes to (738, 247).
void CommonWebWidget::SetWinMode(bool maximised)
{
    if (maximised) {
        move(0, 0);
        setFixedSize(m_maxWidth, m_maxHeight);
        showMaximized();
    } else {
        move((m_maxWidth - 444) / 2, (m_maxHeight - 586) / 2);
        setFixedSize(444, 586);
        showNormal();
    }
}

void CommonWebWidget::OnJSCallCPlusPlusSlot(QString url, QString id, QString content)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("(%1,%2,%3").arg(url, id, content));
    if (id == QLatin1String("close_cur_win")) {
        OnClosePage();
    }
}

void CommonWebWidget::OnLoadEndSlot(QString lpwsUrl, bool bMain, int httpStatusCode)
{
    m_caption->show();
    QZ_LOG(LogLevel::Info, QStringLiteral("(%1,%2,%3").arg(lpwsUrl).arg(bMain ? 1 : 0).arg(httpStatusCode));
    // Directly connected receivers run before the show() below and while m_loading is still true.
    emit emitUrlLoadComplete(LoadFinished);
    show();
    m_loading = false;
}

void CommonWebWidget::OnLoadErrorSlot(QString lpwsUrl, bool bMain, int errorCode)
{
    m_caption->show();
    QZ_LOG(LogLevel::Info, QStringLiteral("(%1,%2,%3").arg(lpwsUrl).arg(bMain ? 1 : 0).arg(errorCode));
    // Only codes from -400 to -200, both included, show the window and report LoadFailedShown.
    // With -105 the caption is shown and m_loading reset, but no signal goes out.
    if (errorCode >= -400 && errorCode <= -200) {
        emit emitUrlLoadComplete(LoadFailedShown);
        show();
    }
    m_loading = false;
}

void CommonWebWidget::OnSetLoadingState(bool isLoading, bool canGoBack, bool)
{
    // The button keeps its state while a page loads and changes only once loading has stopped.
    if (!isLoading && m_back) {
        m_back->setVisible(canGoBack);
    }
}

bool CommonWebWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_caption && event->type() == QEvent::MouseButtonDblClick) {
        SetWinMode(!isMaximized());
    }
    return QWidget::eventFilter(watched, event);
}

// A press on the bare caption reaches this window because a plain child widget ignores it; the
// buttons take their own. The comparisons are strict and bottom() of a 40 pixel bar is 39, so a
// drag can start at y 1 to 38.
void CommonWebWidget::mousePressEvent(QMouseEvent* event)
{
    const QRect bar = m_caption->geometry();
    const QPoint p = event->pos();
    if (event->button() == Qt::LeftButton && p.x() > bar.left() && p.x() < bar.right() && p.y() > bar.top() &&
        p.y() < bar.bottom()) {
        m_dragging = true;
        m_pressPos = p;
    }
}

void CommonWebWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Keeps the pressed point under the cursor: pressed at (100, 10) and now at (105, 12), a
        // window at (300, 200) moves to (305, 202).
        move(geometry().x() + event->pos().x() - m_pressPos.x(),
             geometry().y() + event->pos().y() - m_pressPos.y());
    }
}

void CommonWebWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void CommonWebWidget::resizeEvent(QResizeEvent* event)
{
    // SetWinMode works from these two values, so they are taken only while the window is
    // maximised.
    if (isMaximized()) {
        m_maxWidth = width();
        m_maxHeight = height();
    }
    m_caption->setGeometry(0, 0, width(), 40);
    if (m_browser) {
        // The browser gets what the caption leaves: 444 by 546 in a window of 444 by 586.
        m_browser->setGeometry(0, 40, width(), height() - 40);
    }
    QWidget::resizeEvent(event);
}

void CommonWebWidget::closeEvent(QCloseEvent* event)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("1"));
    // A second close finds m_browser null and skips the shutdown.
    if (m_browser) {
        m_pageCreated = false;
        QZ_LOG(LogLevel::Info, QStringLiteral("2"));
        m_browser->StopLoad();
        QZ_LOG(LogLevel::Info, QStringLiteral("3"));
        m_browser->CloseBrowser();
        QZ_LOG(LogLevel::Info, QStringLiteral("4"));
        // The browser finishes closing by itself; it is no longer ours.
        m_browser = nullptr;
    }
    QWidget::closeEvent(event);
}
