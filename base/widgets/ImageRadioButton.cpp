/*
 * Paints a radio button from two picture sets, one for the unchecked and one for the checked
 * state, while QRadioButton keeps the checked state and the exclusive choice among its siblings.
 * The setters load m_look, the mouse and hover handlers change its flags and request a repaint,
 * and painting reads isChecked() to pick the set before the text is drawn over it. Press and
 * release go on to the base class, which does the checking and emits the signals.
 */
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
    m_look.SetPictures(false, drawRect, path, normal, useHover, hover, usePressed, pressed, useDisabled,
                       disabled);
}

void ImageRadioButton::SetNormalImage(const QString& path, const QRect& normal, bool useHover,
                                      const QRect& hover, bool usePressed, const QRect& pressed,
                                      bool useDisabled, const QRect& disabled)
{
    // This overload and the shorter one below pass null rectangles for what the caller left out,
    // so both end in the one SetPictures call of the full overload.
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
    m_look.SetPictures(true, drawRect, path, normal, useHover, hover, usePressed, pressed, useDisabled,
                       disabled);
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
    m_look.SetTextColor(textFlags, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

void ImageRadioButton::SetTextPosition(const QRect& rect)
{
    // The rectangle stays in the widget rather than in m_look; DrawText hands over the result of
    // TextRect() at each paint.
    m_textRect = rect;
    m_look.SetTextOn();
}

QRect ImageRadioButton::CurrentSourceRect() const
{
    return m_look.SourceRect(*this);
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
    doDrawImage(painter, m_look.Pictures(false));
}

void ImageRadioButton::DrawCheckedImage(QPainter& painter)
{
    doDrawImage(painter, m_look.Pictures(true));
}

void ImageRadioButton::doDrawImage(QPainter& painter, const StatePicture<QRect>& set)
{
    m_look.DrawPictures(painter, *this, set);
}

void ImageRadioButton::DrawText(QPainter& painter)
{
    m_look.DrawText(painter, *this, TextRect());
}

void ImageRadioButton::mousePressEvent(QMouseEvent* event)
{
    m_look.pressed = true;
    update();
    // The base handler has to see the press: it marks the button as down, and without that the
    // release would not count as a click.
    QRadioButton::mousePressEvent(event);
}

void ImageRadioButton::mouseReleaseEvent(QMouseEvent* event)
{
    m_look.pressed = false;
    update();
    // Runs after the flag is cleared because the base handler can emit toggled and clicked from
    // here; a slot that repaints the button then gets it unpressed. A release on a button already
    // checked leaves it checked, as long as exclusivity is on.
    QRadioButton::mouseReleaseEvent(event);
}

void ImageRadioButton::enterEvent(QEvent* /*event*/)
{
    m_look.hovered = true;
    update();
}

void ImageRadioButton::leaveEvent(QEvent* /*event*/)
{
    m_look.hovered = false;
    update();
}
