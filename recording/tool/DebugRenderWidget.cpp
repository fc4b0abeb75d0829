/*
 * Paints the frame the application currently holds, stretched over the whole widget, and keeps the
 * text strip as wide as the window. Until setApplication() supplies a pointer, no frame is drawn.
 */
#include "DebugRenderWidget.h"

#include "Application.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBrowser>

DebugRenderWidget::DebugRenderWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    m_text = new QTextBrowser(this);
    m_text->setGeometry(0, 0, 400, 200);
}

void DebugRenderWidget::appendText(const QString& text)
{
    m_text->append(text);
}

void DebugRenderWidget::paintEvent(QPaintEvent* event)
{
    if (m_application != nullptr) {
        // Held until drawImage() is done, because the QImage below wraps the frame's bytes without
        // copying them. A row is four bytes a pixel: 1280 pixels take 5120 bytes.
        std::lock_guard<std::mutex> g(m_application->renderFrameMutex());
        std::shared_ptr<SIPCRenderFrame> frame = m_application->renderFrame();
        if (frame && frame->data != nullptr && frame->width > 0 && frame->height > 0) {
            const QImage image(frame->data, frame->width, frame->height, frame->width * 4,
                               QImage::Format_ARGB32);
            QPainter painter(this);
            painter.drawImage(rect(), image);
        }
    }
    QWidget::paintEvent(event);
}

void DebugRenderWidget::resizeEvent(QResizeEvent* event)
{
    m_text->setGeometry(0, 0, width(), 200);
    QWidget::resizeEvent(event);
}
