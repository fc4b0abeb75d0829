#include "widgets/ImageRadioButton.h"

#include <QMouseEvent>
#include <QPainter>

ImageRadioButton::ImageRadioButton(QWidget* parent) : QRadioButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ImageRadioButton::SetNormalImage(const QRect& drawRect, const QString& path, const QRect& normal,
                                      bool useHover, const QRect& hover, bool usePressed,
                                      const QRect& pressed, bool useDisabled, const QRect& disabled)
{
    m_unchecked.Set(drawRect, path, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageRadioButton::SetNormalImage(const QString& path, const QRect& normal, bool useHover,
                                      const QRect& hover, bool usePressed, const QRect& pressed,
                                      bool useDisabled, const QRect& disabled)
{
    SetNormalImage(QRect(), path, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageRadioButton::SetNormalImage(const QString& path, bool useHover, bool usePressed, bool useDisabled)
{
    SetNormalImage(QRect(), path, QRect(), useHover, QRect(), usePressed, QRect(), useDisabled, QRect());
}

void ImageRadioButton::SetCheckedImage(const QRect& drawRect, const QString& path, const QRect& normal,
                                       bool useHover, const QRect& hover, bool usePressed,
                                       const QRect& pressed, bool useDisabled, const QRect& disabled)
{
    m_checked.Set(drawRect, path, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageRadioButton::SetCheckedImage(const QString& path, const QRect& normal, bool useHover,
                                       const QRect& hover, bool usePressed, const QRect& pressed,
                                       bool useDisabled, const QRect& disabled)
{
    SetCheckedImage(QRect(), path, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageRadioButton::SetCheckedImage(const QString& path, bool useHover, bool usePressed, bool useDisabled)
{
    SetCheckedImage(QRect(), path, QRect(), useHover, QRect(), usePressed, QRect(), useDisabled, QRect());
}

void ImageRadioButton::SetTextColor(int textFlags, const QColor& normal, bool useHover, const QColor& hover,
                                    bool usePressed, const QColor& pressed, bool useDisabled,
                                    const QColor& disabled)
{
    m_textOn = true;
    m_hoverColorSet = true;
    m_pressedColorSet = true;
    m_disabledColorSet = true;
    m_textFlags = textFlags;
    m_normalColor = normal;
    m_hoverColor = useHover ? hover : normal;
    m_pressedColor = usePressed ? pressed : normal;
    m_disabledColor = useDisabled ? disabled : normal;
}

void ImageRadioButton::SetTextPosition(const QRect& rect)
{
    m_textRect = rect;
    m_textOn = true;
}

QRect ImageRadioButton::CurrentSourceRect() const
{
    const StatePicture<QRect>& set = isChecked() ? m_checked : m_unchecked;
    return set.Choose(isEnabled(), m_pressed, m_hovered);
}

void ImageRadioButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    DrawImage(painter);
    DrawText(painter);
}

void ImageRadioButton::DrawImage(QPainter& painter)
{
    if (isChecked()) {
        DrawCheckedImage(painter);
    } else {
        DrawUncheckImage(painter);
    }
}

void ImageRadioButton::DrawUncheckImage(QPainter& painter)
{
    doDrawImage(painter, m_unchecked);
}

void ImageRadioButton::DrawCheckedImage(QPainter& painter)
{
    doDrawImage(painter, m_checked);
}

void ImageRadioButton::doDrawImage(QPainter& painter, const StatePicture<QRect>& set)
{
    if (!set.loaded || set.picture.isNull()) {
        return;
    }
    const QRect target = set.Target(rect());
    const QRect source = set.Choose(isEnabled(), m_pressed, m_hovered);
    if (IsEmptyRect(source)) {
        painter.drawPixmap(target, set.picture);
    } else {
        painter.drawPixmap(target, set.picture, source);
    }
}

void ImageRadioButton::DrawText(QPainter& painter)
{
    if (text().isEmpty() || !m_textOn) {
        return;
    }
    if (isEnabled()) {
        if (m_pressed && m_pressedColorSet) {
            painter.setPen(m_pressedColor);
        } else if (m_hovered && m_hoverColorSet) {
            painter.setPen(m_hoverColor);
        } else {
            painter.setPen(m_normalColor);
        }
    } else if (m_disabledColorSet) {
        painter.setPen(m_disabledColor);
    }
    painter.drawText(TextRect(), m_textFlags, text());
}

void ImageRadioButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    update();
    QRadioButton::mousePressEvent(event);
}

void ImageRadioButton::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    update();
    QRadioButton::mouseReleaseEvent(event);
}

void ImageRadioButton::enterEvent(QEvent* /*event*/)
{
    m_hovered = true;
    update();
}

void ImageRadioButton::leaveEvent(QEvent* /*event*/)
{
    m_hovered = false;
    update();
}
