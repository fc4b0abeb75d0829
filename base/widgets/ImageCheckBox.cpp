/*
 * Paints a check box from pictures instead of the style's indicator and text, and handles the
 * mouse itself. The setters pass pictures and text colours to m_look, which also holds the pressed
 * and hovered flags that the event handlers change; each change of a flag is followed by update().
 * A paint then picks the checked or the unchecked picture set by isChecked() and draws the text
 * over it.
 */
#include "widgets/ImageCheckBox.h"

#include <QMouseEvent>
#include <QPainter>

ImageCheckBox::ImageCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setCursor(Qt::PointingHandCursor);
}

QSize ImageCheckBox::sizeHint() const
{
    // A box of fixed size is that size: its layout bounds any other hint to
    // it, and the check box's own hint measures its text and indicator
    // through the style at every layout pass.
    if (minimumSize() == maximumSize()) {
        return minimumSize();
    }
    return QCheckBox::sizeHint();
}

void ImageCheckBox::SetNormalImage(const QRect& drawRect, const QString& path, const QRect& normal,
                                   bool useHover, const QRect& hover, bool usePressed, const QRect& pressed,
                                   bool useDisabled, const QRect& disabled)
{
    // The first argument picks the set: false for the pictures of the unchecked box, true for
    // those of the checked one, matching the Pictures(false) and Pictures(true) read when
    // painting.
    m_look.SetPictures(false, drawRect, path, normal, useHover, hover, usePressed, pressed, useDisabled,
                       disabled);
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
    m_look.SetPictures(true, drawRect, path, normal, useHover, hover, usePressed, pressed, useDisabled,
                       disabled);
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
    m_look.SetTextColor(textFlags, normal, useHover, hover, usePressed, pressed, useDisabled, disabled);
}

QRect ImageCheckBox::TextRect() const
{
    // The unchecked set's width is used in both states, so the text does not shift when the box is
    // toggled. With a normal rectangle 16 wide in a box 100 wide, the text starts at 22 and has 78
    // left.
    const int boxWidth = m_look.Pictures(false).normalRect.width();
    return QRect(boxWidth + 6, m_look.Pictures(false).normalRect.top(), width() - boxWidth - 6, height());
}

QRect ImageCheckBox::CurrentSourceRect() const
{
    return m_look.SourceRect(*this);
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
    doDrawImage(painter, m_look.Pictures(false));
}

void ImageCheckBox::DrawCheckedImage(QPainter& painter)
{
    doDrawImage(painter, m_look.Pictures(true));
}

void ImageCheckBox::doDrawImage(QPainter& painter, const StatePicture<QRect>& set)
{
    m_look.DrawPictures(painter, *this, set);
}

void ImageCheckBox::DrawText(QPainter& painter)
{
    m_look.DrawText(painter, *this, TextRect());
}

void ImageCheckBox::mousePressEvent(QMouseEvent* /*event*/)
{
    // QCheckBox's own handler is not called, so the base class does not see the press; the release
    // handler therefore does the toggling and emits the signal by itself.
    m_look.pressed = true;
    update();
}

void ImageCheckBox::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    m_look.pressed = false;
    update();
    const bool checked = !isChecked();
    // The state changes before clicked goes out, so a slot that calls isChecked() reads the value
    // it is given. setChecked emits toggled but not clicked, which is why clicked is emitted by
    // hand.
    setChecked(checked);
    emit clicked(checked);
}

void ImageCheckBox::enterEvent(QEvent* /*event*/)
{
    m_look.hovered = true;
    update();
}

void ImageCheckBox::leaveEvent(QEvent* /*event*/)
{
    m_look.hovered = false;
    update();
}
