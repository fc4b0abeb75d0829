#include "widgets/ImageCheckBox.h"

#include <QMouseEvent>
#include <QPainter>

ImageCheckBox::ImageCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ImageCheckBox::SetNormalImage(const QRect& drawRect, const QString& path, const QRect& normal,
                                   bool useHover, const QRect& hover, bool usePressed, const QRect& pressed,
                                   bool useDisabled, const QRect& disabled)
{
    m_unchecked.Set(drawRect, path, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageCheckBox::SetNormalImage(const QString& path, const QRect& normal, bool useHover,
                                   const QRect& hover, bool usePressed, const QRect& pressed,
                                   bool useDisabled, const QRect& disabled)
{
    SetNormalImage(QRect(), path, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageCheckBox::SetNormalImage(const QString& path, bool useHover, bool usePressed, bool useDisabled)
{
    SetNormalImage(QRect(), path, QRect(), useHover, QRect(), usePressed, QRect(), useDisabled, QRect());
}

void ImageCheckBox::SetCheckedImage(const QRect& drawRect, const QString& path, const QRect& normal,
                                    bool useHover, const QRect& hover, bool usePressed, const QRect& pressed,
                                    bool useDisabled, const QRect& disabled)
{
    m_checked.Set(drawRect, path, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageCheckBox::SetCheckedImage(const QString& path, const QRect& normal, bool useHover,
                                    const QRect& hover, bool usePressed, const QRect& pressed,
                                    bool useDisabled, const QRect& disabled)
{
    SetCheckedImage(QRect(), path, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageCheckBox::SetCheckedImage(const QString& path, bool useHover, bool usePressed, bool useDisabled)
{
    SetCheckedImage(QRect(), path, QRect(), useHover, QRect(), usePressed, QRect(), useDisabled, QRect());
}

void ImageCheckBox::SetTextColor(int textFlags, const QColor& normal, bool useHover, const QColor& hover,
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

QRect ImageCheckBox::TextRect() const
{
    const int boxWidth = m_unchecked.normalRect.width();
    return QRect(boxWidth + 6, m_unchecked.normalRect.top(), width() - boxWidth - 6, height());
}

QRect ImageCheckBox::CurrentSourceRect() const
{
    const StatePicture<QRect>& set = isChecked() ? m_checked : m_unchecked;
    return set.Choose(isEnabled(), m_pressed, m_hovered);
}

void ImageCheckBox::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    DrawImage(painter);
    DrawText(painter);
}

void ImageCheckBox::DrawImage(QPainter& painter)
{
    if (isChecked()) {
        DrawCheckedImage(painter);
    } else {
        DrawUncheckImage(painter);
    }
}

void ImageCheckBox::DrawUncheckImage(QPainter& painter)
{
    doDrawImage(painter, m_unchecked);
}

void ImageCheckBox::DrawCheckedImage(QPainter& painter)
{
    doDrawImage(painter, m_checked);
}

void ImageCheckBox::doDrawImage(QPainter& painter, const StatePicture<QRect>& set)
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

void ImageCheckBox::DrawText(QPainter& painter)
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

void ImageCheckBox::mousePressEvent(QMouseEvent* /*event*/)
{
    m_pressed = true;
    update();
}

void ImageCheckBox::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    m_pressed = false;
    update();
    const bool checked = !isChecked();
    setChecked(checked);
    emit clicked(checked);
}

void ImageCheckBox::enterEvent(QEvent* /*event*/)
{
    m_hovered = true;
    update();
}

void ImageCheckBox::leaveEvent(QEvent* /*event*/)
{
    m_hovered = false;
    update();
}
