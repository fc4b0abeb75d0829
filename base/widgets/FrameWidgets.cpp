#include "widgets/FrameWidgets.h"

#include "widgets/PictureCheck.h"

#include <QMouseEvent>
#include <QPainter>

BackgroundColorDialog::BackgroundColorDialog(const QColor& color, QWidget* parent)
    : QDialog(parent), m_brush(color, Qt::SolidPattern)
{
}

void BackgroundColorDialog::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_brush);
}

BackgroundColorFrame::BackgroundColorFrame(const QColor& color, QWidget* parent)
    : QWidget(parent), m_brush(color, Qt::SolidPattern)
{
}

void BackgroundColorFrame::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_brush);
}

BackgroundImageFrame::BackgroundImageFrame(const QString& path, QWidget* parent)
    : QWidget(parent), m_picture(std::make_unique<QPixmap>(picturecheck::Load(path)))
{
}

BackgroundImageFrame::BackgroundImageFrame(const QPixmap& picture, QWidget* parent)
    : QWidget(parent), m_picture(std::make_unique<QPixmap>(picture))
{
}

void BackgroundImageFrame::SetPicture(const QPixmap& picture)
{
    *m_picture = picture;
    update();
}

void BackgroundImageFrame::paintEvent(QPaintEvent* /*event*/)
{
    if (m_picture->isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), *m_picture);
}

ElideColorLabel::ElideColorLabel(QWidget* parent) : QLabel(parent) {}

void ElideColorLabel::SetTextColor(int textFlags, const QColor& color)
{
    m_textFlags = textFlags;
    m_textColor = color;
}

QString ElideColorLabel::ElidedText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, width());
}

void ElideColorLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    DrawText(painter);
}

void ElideColorLabel::DrawText(QPainter& painter)
{
    if (text().isEmpty()) {
        return;
    }
    painter.setFont(font());
    painter.setPen(m_textColor);
    painter.drawText(rect(), m_textFlags, ElidedText());
}

MoveWindowCaption::MoveWindowCaption(QWidget* parent) : QWidget(parent) {}

void MoveWindowCaption::showEvent(QShowEvent* event)
{
    if (m_window.isNull()) {
        m_window = window();
    }
    QWidget::showEvent(event);
}

void MoveWindowCaption::mousePressEvent(QMouseEvent* event)
{
    if (!m_window.isNull() && event->button() == Qt::LeftButton && !m_window->isMaximized()) {
        m_dragging = true;
        m_lastPos = event->globalPos();
    } else {
        m_dragging = false;
    }
    QWidget::mousePressEvent(event);
}

void MoveWindowCaption::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && !m_window.isNull()) {
        const QPoint delta = event->globalPos() - m_lastPos;
        m_lastPos = event->globalPos();
        m_window->move(m_window->pos() + delta);
    }
    QWidget::mouseMoveEvent(event);
}

void MoveWindowCaption::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && !m_window.isNull()) {
        m_window->move(m_window->pos() + (event->globalPos() - m_lastPos));
    }
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

PressSliderProgress::PressSliderProgress(QWidget* parent) : QSlider(parent) {}

int PressSliderProgress::ValueAt(int x) const
{
    if (width() <= 0) {
        return minimum();
    }
    const double value =
        static_cast<double>(maximum() - minimum()) * (static_cast<double>(x) / width()) + minimum();
    return static_cast<int>(value);
}

void PressSliderProgress::mousePressEvent(QMouseEvent* event)
{
    const int value = ValueAt(event->pos().x());
    setValue(value);
    update();
    emit OnPressProgressSignal(value);
}

void PressSliderProgress::mouseReleaseEvent(QMouseEvent* event)
{
    update();
    QSlider::mouseReleaseEvent(event);
}
