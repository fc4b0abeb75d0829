/*
 * Paints a checkable button from two picture sets, one for checked and one for unchecked, plus a
 * text colour for each state. The setters store the look, and the drawing methods are const and
 * combine it with the button's enabled and checked state at paint time. Pressed and hovered are
 * flags of this object, not read from the button, so they have to be current before a paint.
 */
#include "widgets/ToggleButtonLook.h"

#include <QAbstractButton>
#include <QPainter>

void ToggleButtonLook::SetPictures(bool checked, const QRect& drawRect, const QString& path,
                                   const QRect& normal, bool useHover, const QRect& hover, bool usePressed,
                                   const QRect& pressedRect, bool useDisabled, const QRect& disabled)
{
    (checked ? m_checked : m_unchecked)
        .Set(drawRect, path, normal, useHover, hover, usePressed, pressedRect, useDisabled, disabled);
}

void ToggleButtonLook::SetTextColor(int textFlags, const QColor& normal, bool useHover, const QColor& hover,
                                    bool usePressed, const QColor& pressedColor, bool useDisabled,
                                    const QColor& disabled)
{
    // A state whose use flag is off still counts as set, but holds the normal colour. With
    // usePressed false and useHover true, a button pressed under the pointer is drawn in normal,
    // not in hover.
    m_textOn = true;
    m_hoverColorSet = true;
    m_pressedColorSet = true;
    m_disabledColorSet = true;
    m_textFlags = textFlags;
    m_normalColor = normal;
    m_hoverColor = useHover ? hover : normal;
    m_pressedColor = usePressed ? pressedColor : normal;
    m_disabledColor = useDisabled ? disabled : normal;
}

QRect ToggleButtonLook::SourceRect(const QAbstractButton& button) const
{
    return Pictures(button.isChecked()).Choose(button.isEnabled(), pressed, hovered);
}

void ToggleButtonLook::DrawPictures(QPainter& painter, const QAbstractButton& button,
                                    const StatePicture<QRect>& set) const
{
    if (!set.loaded || set.picture.isNull()) {
        return;
    }
    const QRect target = set.Target(button.rect());
    const QRect source = set.Choose(button.isEnabled(), pressed, hovered);
    // An empty source rectangle stands for the whole picture, scaled into the target.
    if (IsEmptyRect(source)) {
        painter.drawPixmap(target, set.picture);
    } else {
        painter.drawPixmap(target, set.picture, source);
    }
}

void ToggleButtonLook::DrawText(QPainter& painter, const QAbstractButton& button, const QRect& textRect) const
{
    if (button.text().isEmpty() || !m_textOn) {
        return;
    }
    if (button.isEnabled()) {
        // Pressed is tested before hovered, since both usually hold during a click.
        if (pressed && m_pressedColorSet) {
            painter.setPen(m_pressedColor);
        } else if (hovered && m_hoverColorSet) {
            painter.setPen(m_hoverColor);
        } else {
            painter.setPen(m_normalColor);
        }
    } else if (m_disabledColorSet) {
        painter.setPen(m_disabledColor);
    }
    painter.drawText(textRect, m_textFlags, button.text());
}
