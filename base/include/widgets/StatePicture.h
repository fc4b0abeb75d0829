#pragma once

#include "widgets/PictureCheck.h"

#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QString>
#include <cmath>

// One picture and, per button state, the rectangle of it that is shown.
// An empty source rectangle means the whole picture; an empty draw
// rectangle means the whole widget.
inline bool IsEmptyRect(const QRectF& r)
{
    return std::fabs(r.width()) < 1e-6;
}
inline bool IsEmptyRect(const QRect& r)
{
    return r.width() == 0;
}

template <typename Rect> struct StatePicture
{
    QPixmap picture;
    Rect drawRect;
    Rect normalRect;
    Rect hoverRect;
    Rect pressedRect;
    Rect disabledRect;
    bool loaded = false;
    bool useHover = false;
    bool usePressed = false;
    bool useDisabled = false;

    // A picture that does not load keeps the previous rectangles and flags;
    // the set then draws nothing. A false flag keeps that state's previous
    // rectangle (unused).
    void Set(const Rect& draw, const QString& path, const Rect& normal, bool hoverOn, const Rect& hover,
             bool pressedOn, const Rect& pressed, bool disabledOn, const Rect& disabled)
    {
        drawRect = draw;
        picture = picturecheck::Read(path);
        loaded = !picture.isNull();
        if (!loaded) {
            if (!path.isEmpty()) {
                picturecheck::Failed(path);
            }
            return;
        }
        normalRect = normal;
        useHover = hoverOn;
        usePressed = pressedOn;
        useDisabled = disabledOn;
        if (hoverOn) {
            hoverRect = hover;
        }
        if (pressedOn) {
            pressedRect = pressed;
        }
        if (disabledOn) {
            disabledRect = disabled;
        }
    }

    // Pressed wins over hover; a disabled widget ignores both.
    Rect Choose(bool enabled, bool isPressed, bool isHovered) const
    {
        if (!enabled) {
            return useDisabled ? disabledRect : normalRect;
        }
        if (isPressed && usePressed) {
            return pressedRect;
        }
        if (isHovered && useHover) {
            return hoverRect;
        }
        return normalRect;
    }

    // Where the picture goes in a widget whose rectangle is `widgetRect`.
    Rect Target(const Rect& widgetRect) const { return IsEmptyRect(drawRect) ? widgetRect : drawRect; }
};
