/*
 * Shows a web page in a box centred on a dimming mask and turns a call from the page's script into
 * an integer result. The static entry point builds the mask and the box as its child, runs the
 * mask as a dialog, then reads the result before deleting both. Script calls and the close button
 * meet in CloseWithResult(), which stores the result, shuts the browser and closes box and mask in
 * that order. A null browser pointer marks the browser as already closed.
 */
#include "frame/WebBrowserMessage.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "room_ui/IWebBrowserMessage.h"
#include "widgets/ImageColorButton.h"
#include "widgets/RoomBox.h"
#include "widgets/StudentMessageBox.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>

int IWebBrowserMessage::CreateModleWebMessageBox(QString url, QMap<QString, int> resultMap, bool showClose,
                                                 int titleHeight, QString title, QWidget* parent, int width,
                                                 int height)
{
    // Of the heap: the parent may go during the box and takes the mask
    // with it.
    auto* mask = new MarkMessageDialog(QColor(0, 0, 0, 100), parent);
    mask->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    mask->setAttribute(Qt::WA_TranslucentBackground);
    if (parent) {
        // The mask is a window of its own, so the parent's corner is mapped to screen coordinates
        // to cover it exactly.
        mask->setGeometry(QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size()));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        mask->setGeometry(QRect(QPoint(0, 0), screen->availableGeometry().size()));
    }
    auto* box = new WebBrowserMessage(url, resultMap, showClose, titleHeight, title, width, height, mask);
    // Either object may be destroyed while the dialog runs, so only the guarded pointers are used
    // afterwards.
    const QPointer<WebBrowserMessage> guard(box);
    const QPointer<MarkMessageDialog> maskGuard(mask);
    const RoomBoxAnswer answer = RunRoomDialog(parent, mask);
    // Returns 0 when the box is gone or the answer says so. The close button gives 0 too, so a
    // caller that maps an id to 0 can't tell these cases apart.
    const int result = guard && !answer.Gone() ? guard->Result() : 0;
    // Takes the box with it, hence the result is read first. If the mask has already gone, the
    // pointer is null and the delete does nothing.
    delete maskGuard.data();
    return result;
}

WebBrowserMessage::WebBrowserMessage(QString url, QMap<QString, int> resultMap, bool showClose,
                                     int titleHeight, QString title, int width, int height, QWidget* anchor)
    : QWidget(anchor), m_url(std::move(url)), m_resultMap(std::move(resultMap)), m_showClose(showClose),
      m_titleHeight(titleHeight), m_title(std::move(title)), m_boxWidth(width), m_boxHeight(height),
      m_anchor(anchor)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    if (m_showClose) {
        m_closeButton = new ImageColorButton(this);
        m_closeButton->setFixedSize(24, 24);
        m_closeButton->SetButtomImage(
            IniManager::GetImageResFolderPath() + QStringLiteral("/room/caption/notice_close.png"),
            QRectF(0, 0, 24, 24), true, QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24), false, QRectF());
        connect(m_closeButton, &QPushButton::clicked, this, [this] { CloseWithResult(0); });
    }
    if (m_anchor) {
        m_anchor->installEventFilter(this);
    }
    // The box is still hidden, so Qt holds back the resize event until show(). By then the button
    // and the browser exist and resizeEvent() can place them.
    Centre();
    m_browser = new QZCefQt(this);
    // Connected before the browser is created, so that no early report from the page is missed.
    connect(m_browser, &QZCefQt::OnJsCallCPlus, this, &WebBrowserMessage::OnJSCallCPlusPlusSlot);
    connect(m_browser, &QZCefQt::OnLoadEnd, this, &WebBrowserMessage::OnLoadEndSlot);
    connect(m_browser, &QZCefQt::OnLoadError, this, &WebBrowserMessage::OnLoadErrorSlot);
    m_browser->CreateBrowser(m_url, QStringLiteral("RUDIDADO"), false);
    m_browser->show();
    show();
}

WebBrowserMessage::~WebBrowserMessage() = default;

void WebBrowserMessage::Centre()
{
    if (m_anchor) {
        // Relative to the anchor, as the box is its child: a 400 by 300 box in a 1000 by 600
        // anchor goes to (300, 150). Without an anchor, the screen area's own offset is added
        // instead.
        setGeometry((m_anchor->width() - m_boxWidth) / 2, (m_anchor->height() - m_boxHeight) / 2, m_boxWidth,
                    m_boxHeight);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        setGeometry(area.x() + (area.width() - m_boxWidth) / 2, area.y() + (area.height() - m_boxHeight) / 2,
                    m_boxWidth, m_boxHeight);
    }
}

void WebBrowserMessage::CloseWithResult(int result)
{
    m_result = result;
    if (m_browser) {
        m_browser->CloseBrowser();
        // Cleared so that closeEvent(), reached through close() below, doesn't close the browser a
        // second time.
        m_browser = nullptr;
    }
    close();
    if (m_anchor) {
        m_anchor->close();
    }
}

bool WebBrowserMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_anchor && event->type() == QEvent::Resize) {
        // The mask's size decides the centre, so the box is placed again whenever it changes.
        Centre();
    }
    return QWidget::eventFilter(watched, event);
}

void WebBrowserMessage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(242, 242, 242));
    if (!m_title.isEmpty() && m_titleHeight > 0) {
        painter.setPen(QColor(51, 51, 51));
        painter.drawText(QRect(10, 0, width() - 10, m_titleHeight), Qt::AlignCenter, m_title);
    }
}

void WebBrowserMessage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_closeButton && m_titleHeight > 0) {
        // Centres the button in the title strip, with the same gap at the right: a strip of 40 and
        // a button of 24 give a margin of 8, so in a box 400 wide it sits at (368, 8). A strip
        // lower than the button gives 0, not a negative margin.
        const int margin = qMax(0, (m_titleHeight - m_closeButton->height()) / 2);
        m_closeButton->move(width() - margin - m_closeButton->width(), margin);
    }
    if (m_browser) {
        // The page gets everything below the title strip.
        m_browser->setGeometry(0, m_titleHeight, width(), height() - m_titleHeight);
    }
}

void WebBrowserMessage::closeEvent(QCloseEvent* event)
{
    // Reached with a live browser when the box is closed other than through CloseWithResult(); the
    // stored result is then left as it was.
    if (m_browser) {
        m_browser->CloseBrowser();
        m_browser = nullptr;
    }
    QWidget::closeEvent(event);
}

// Only the id decides: with "ok" mapped to 1, a call with id "ok" closes the box with 1. An id not
// in the map is logged and the box stays open, so a page may make other calls.
void WebBrowserMessage::OnJSCallCPlusPlusSlot(QString url, QString id, QString content)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("(%1,%2,%3").arg(url, id, content));
    const auto it = m_resultMap.constFind(id);
    if (it != m_resultMap.constEnd()) {
        CloseWithResult(it.value());
    }
}

void WebBrowserMessage::OnLoadEndSlot(QString url, bool mainFrame, int httpStatusCode)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("(%1,%2,%3").arg(url).arg(mainFrame ? 1 : 0).arg(httpStatusCode));
}

// A failed load is only logged; it neither closes the box nor changes the result.
void WebBrowserMessage::OnLoadErrorSlot(QString url, bool mainFrame, int errorCode)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("(%1,%2,%3").arg(url).arg(mainFrame ? 1 : 0).arg(errorCode));
}
