/*
 * Draws a push button from a picture and a text that shrinks, then elides, when the room is too
 * small. The setters fill m_image and the text fields, the mouse handlers keep m_pressed and
 * m_hovered, and a paint combines these with isEnabled() to choose the source rectangle and the
 * text colour. FitText decides the text's rectangle, font and wording; painting, TextShowsWhole
 * and TextRoomWidth share it, so what a caller is told about the fit agrees with what is drawn.
 */
#include "widgets/ImageColorButton.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>

ImageColorButton::ImageColorButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

QSize ImageColorButton::sizeHint() const
{
    if (minimumSize() == maximumSize()) {
        return minimumSize();
    }
    return QPushButton::sizeHint();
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
    // A state whose flag is false is left as it was, so a colour given by an earlier call stays in
    // force; a later call can replace it but not remove it.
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
    // Ends the hover state without a leave event. If the real leave event follows, signHoverLeave
    // is emitted a second time, so receivers have to bear two leaves after one enter.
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

ImageColorButton::TextFit ImageColorButton::FitText(const QFont& base) const
{
    // Text keeps clear of the button's edges (a text rectangle of the
    // caller's own is used as it is): a line too wide is drawn smaller, down
    // to 70 % of its size, and elided beyond that.
    TextFit fit{IsEmptyRect(m_textRect) ? QRectF(rect()) : m_textRect, base, text(), true};
    if (IsEmptyRect(m_textRect)) {
        // The padding is 8 % of the width, capped at kTextPadding: a button 100 wide gives up 8 on
        // either side, one 200 wide gives up 12 rather than 16.
        const qreal pad = std::min<qreal>(kTextPadding, fit.target.width() * 0.08);
        fit.target.adjust(pad, 0, -pad, 0);
    }
    // What lies outside the button is never drawn.
    fit.target = fit.target.intersected(QRectF(rect()));
    // Wrapped or multi-line text is neither shrunk nor elided, and whole keeps its initial true
    // for it.
    if ((m_textFlags & Qt::TextWordWrap) != 0 || fit.shown.contains(QLatin1Char('\n'))) {
        return fit;
    }
    // Measured at the full size before any shrinking, so text that fits after being made smaller
    // still counts as not whole.
    fit.whole = QFontMetricsF(base).horizontalAdvance(fit.shown) <= fit.target.width();
    // pointSizeF() is -1 for a font whose size was set in pixels; such a font is scaled through
    // its pixel size instead.
    const bool points = base.pointSizeF() > 0;
    const qreal size = points ? base.pointSizeF() : qreal(base.pixelSize());
    // The steps scale the base size, not the previous result, so they do not compound: 20 points
    // become 19, 18, 17, 16, 15 and at last 14. The loop ends at the first size that fits.
    for (int step = 1; step <= 6 && QFontMetricsF(fit.font).horizontalAdvance(fit.shown) > fit.target.width();
         ++step) {
        if (points) {
            fit.font.setPointSizeF(size * (1.0 - 0.05 * step));
        } else {
            fit.font.setPixelSize(std::max(1, qRound(size * (1.0 - 0.05 * step))));
        }
    }
    fit.shown = QFontMetricsF(fit.font).elidedText(fit.shown, Qt::ElideRight, fit.target.width());
    return fit;
}

bool ImageColorButton::TextShowsWhole() const
{
    // The same font choice as in DrawText, where the painter starts with the widget's font;
    // another choice would measure a text that is not the one drawn.
    return !m_textOn || text().isEmpty() || FitText(m_fontSet ? m_font : font()).whole;
}

qreal ImageColorButton::TextRoomWidth() const
{
    return FitText(m_fontSet ? m_font : font()).target.width();
}

qreal ImageColorButton::TextNeedsWidth() const
{
    return QFontMetricsF(m_fontSet ? m_font : font()).horizontalAdvance(text());
}

int ImageColorButton::TextFitWidth() const
{
    // Padding is never more than kTextPadding on a side, so this width is enough when the text
    // uses the button's own rectangle: a text 100.3 wide gives 124.3, rounded up to 125.
    return qCeil(TextNeedsWidth() + 2 * kTextPadding);
}

void ImageColorButton::DrawText(QPainter& painter)
{
    if (text().isEmpty() || !m_textOn) {
        return;
    }
    if (m_fontSet) {
        painter.setFont(m_font);
    }
    QColor pen = m_normalColor;
    // Disabled wins over the mouse state, and pressed wins over hovered. Pressed without a colour
    // of its own falls through to the hover colour if that is set and the pointer is inside, and
    // otherwise to the normal colour.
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
    const TextFit fit = FitText(painter.font());
    painter.setFont(fit.font);
    QRectF taken;
    painter.drawText(fit.target, m_textFlags, fit.shown, &taken);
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
