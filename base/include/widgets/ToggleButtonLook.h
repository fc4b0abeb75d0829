#pragma once

#include "common/QZExport.h"
#include "widgets/StatePicture.h"

#include <QColor>
#include <QRect>
#include <QString>

class QAbstractButton;
class QPainter;

// What the picture-drawn check box and radio button share: a picture set
// for each check state, the text colours by mouse state, and the hover and
// press flags the widget keeps up to date.
class QZ_API ToggleButtonLook
{
public:
    void SetPictures(bool checked, const QRect& drawRect, const QString& path, const QRect& normal,
                     bool useHover, const QRect& hover, bool usePressed, const QRect& pressed,
                     bool useDisabled, const QRect& disabled);
    void SetTextColor(int textFlags, const QColor& normal, bool useHover, const QColor& hover,
                      bool usePressed, const QColor& pressed, bool useDisabled, const QColor& disabled);
    void SetTextOn() { m_textOn = true; }

    const StatePicture<QRect>& Pictures(bool checked) const { return checked ? m_checked : m_unchecked; }
    // The picture rectangle the button shows in its current state.
    QRect SourceRect(const QAbstractButton& button) const;
    void DrawPictures(QPainter& painter, const QAbstractButton& button, const StatePicture<QRect>& set) const;
    void DrawText(QPainter& painter, const QAbstractButton& button, const QRect& textRect) const;

    bool hovered = false;
    bool pressed = false;

private:
    StatePicture<QRect> m_unchecked;
    StatePicture<QRect> m_checked;
    int m_textFlags = Qt::AlignCenter;
    QColor m_normalColor;
    QColor m_hoverColor;
    QColor m_pressedColor;
    QColor m_disabledColor;
    bool m_textOn = false;
    bool m_hoverColorSet = false;
    bool m_pressedColorSet = false;
    bool m_disabledColorSet = false;
};
