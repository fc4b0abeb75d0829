#include "widgets/ImageColorButton.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

ImageColorButton::ImageColorButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ImageColorButton::SetButtomImage(const QRectF& drawRect, const QString& path, const QRectF& normal,
                                      bool useHover, const QRectF& hover, bool usePressed,
                                      const QRectF& pressed, bool useDisabled, const QRectF& disabled)
{
    m_image.Set(drawRect, path, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageColorButton::SetButtomImage(const QString& path, const QRectF& normal, bool useHover,
                                      const QRectF& hover, bool usePressed, const QRectF& pressed,
                                      bool useDisabled, const QRectF& disabled)
{
    SetButtomImage(QRectF(), path, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageColorButton::SetButtomImage(const QString& path, bool useHover, bool usePressed, bool useDisabled)
{
    SetButtomImage(QRectF(), path, QRectF(), useHover, QRectF(), usePressed, QRectF(), useDisabled, QRectF());
}

void ImageColorButton::SetTextColor(const QRectF& textRect, int textFlags, const QColor& normal,
                                    bool useHover, const QColor& hover, bool usePressed,
                                    const QColor& pressed, bool useDisabled, const QColor& disabled)
{
    m_textOn = true;
    m_textRect = textRect;
    m_textFlags = textFlags;
    m_normalColor = normal;
    if (useHover) {
        m_hoverColor = hover;
        m_hoverColorSet = true;
    }
    if (usePressed) {
        m_pressedColor = pressed;
        m_pressedColorSet = true;
    }
    if (useDisabled) {
        m_disabledColor = disabled;
        m_disabledColorSet = true;
    }
}

void ImageColorButton::SetTextColor(int textFlags, const QColor& normal, bool useHover, const QColor& hover,
                                    bool usePressed, const QColor& pressed, bool useDisabled,
                                    const QColor& disabled)
{
    SetTextColor(QRectF(), textFlags, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageColorButton::SetTextFont(const QFont& font)
{
    m_font = font;
    m_fontSet = true;
}

void ImageColorButton::SetTextBaclgroudColor(const QColor& color)
{
    m_textBackgroundColor = color;
    m_textBackgroundSet = true;
}

void ImageColorButton::OnLeavelFocuse()
{
    m_hovered = false;
    update();
    emit signHoverLeave();
}

QRectF ImageColorButton::CurrentSourceRect() const
{
    return m_image.Choose(isEnabled(), m_pressed, m_hovered);
}

void ImageColorButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    DrawImage(painter);
    DrawText(painter);
}

void ImageColorButton::DrawImage(QPainter& painter)
{
    if (!m_image.loaded) {
        return;
    }
    const QRectF target = m_image.Target(QRectF(rect()));
    doDrawImage(painter, target, m_image.picture, CurrentSourceRect());
}

void ImageColorButton::doDrawImage(QPainter& painter, const QRectF& target, const QPixmap& picture,
                                   const QRectF& source)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF from = IsEmptyRect(source) ? QRectF(picture.rect()) : source;
    if (picture.isNull()) {
        return;
    }
    painter.drawPixmap(target, picture, from);
}

namespace {
// The least room kept between a button's text and its edges.
constexpr qreal kTextPadding = 12.0;
} // namespace

void ImageColorButton::DrawText(QPainter& painter)
{
    if (text().isEmpty() || !m_textOn) {
        return;
    }
    if (m_fontSet) {
        painter.setFont(m_font);
    }
    QColor pen = m_normalColor;
    if (isEnabled()) {
        if (m_pressed && m_pressedColorSet) {
            pen = m_pressedColor;
        } else if (m_hovered && m_hoverColorSet) {
            pen = m_hoverColor;
        }
    } else if (m_disabledColorSet) {
        pen = m_disabledColor;
    }
    painter.setPen(pen);
    // Text keeps clear of the button's edges (a text rectangle of the
    // caller's own is used as it is): a line too wide is drawn smaller, down
    // to 70 % of its size, and elided beyond that.
    QRectF target = IsEmptyRect(m_textRect) ? QRectF(rect()) : m_textRect;
    if (IsEmptyRect(m_textRect)) {
        const qreal pad = std::min<qreal>(kTextPadding, target.width() * 0.08);
        target.adjust(pad, 0, -pad, 0);
    }
    QString shown = text();
    if ((m_textFlags & Qt::TextWordWrap) == 0 && !shown.contains(QLatin1Char('\n'))) {
        QFont font = painter.font();
        const bool points = font.pointSizeF() > 0;
        const qreal size = points ? font.pointSizeF() : qreal(font.pixelSize());
        for (int step = 1; step <= 6 && QFontMetricsF(font).horizontalAdvance(shown) > target.width();
             ++step) {
            if (points) {
                font.setPointSizeF(size * (1.0 - 0.05 * step));
            } else {
                font.setPixelSize(std::max(1, qRound(size * (1.0 - 0.05 * step))));
            }
        }
        painter.setFont(font);
        shown = QFontMetricsF(font).elidedText(shown, Qt::ElideRight, target.width());
    }
    QRectF taken;
    painter.drawText(target, m_textFlags, shown, &taken);
    if (m_textBackgroundSet) {
        // A wash over the text's own rectangle.
        painter.fillRect(taken, m_textBackgroundColor);
    }
}

void ImageColorButton::mousePressEvent(QMouseEvent* /*event*/)
{
    m_pressed = true;
    update();
}

void ImageColorButton::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    m_pressed = false;
    update();
    emit clicked(false);
}

void ImageColorButton::enterEvent(QEvent* /*event*/)
{
    m_hovered = true;
    update();
    emit signHoverEnter();
}

void ImageColorButton::leaveEvent(QEvent* /*event*/)
{
    m_hovered = false;
    update();
    emit signHoverLeave();
}
