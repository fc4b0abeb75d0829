/*
 * Paints a radio button from pictures and a placed text instead of the style's own look, while
 * checked state and exclusive grouping come from QRadioButton. Callers first describe the
 * unchecked and checked picture sets, the text colours and the text rectangle; painting then works
 * from that stored look and the button's current state.
 */
#pragma once

#include "common/QZExport.h"
#include "widgets/ToggleButtonLook.h"

#include <QColor>
#include <QRadioButton>

// Radio button drawn from two picture sets, one for unchecked and one for
// checked; the text goes where SetTextPosition puts it.
class QZ_API ImageRadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit ImageRadioButton(QWidget* parent = nullptr);

    // One file serves all four states, and each rectangle names a part of it. Each flag belongs to
    // the rectangle right after it; the normal picture has no flag because it is required.
    void SetNormalImage(const QRect& drawRect, const QString& path, const QRect& normal, bool useHover,
                        const QRect& hover, bool usePressed, const QRect& pressed, bool useDisabled,
                        const QRect& disabled);
    void SetNormalImage(const QString& path, const QRect& normal, bool useHover, const QRect& hover,
                        bool usePressed, const QRect& pressed, bool useDisabled, const QRect& disabled);
    // Takes no source rectangles from the caller, only which states besides normal the picture
    // provides.
    void SetNormalImage(const QString& path, bool useHover, bool usePressed, bool useDisabled);
    void SetCheckedImage(const QRect& drawRect, const QString& path, const QRect& normal, bool useHover,
                         const QRect& hover, bool usePressed, const QRect& pressed, bool useDisabled,
                         const QRect& disabled);
    void SetCheckedImage(const QString& path, const QRect& normal, bool useHover, const QRect& hover,
                         bool usePressed, const QRect& pressed, bool useDisabled, const QRect& disabled);
    void SetCheckedImage(const QString& path, bool useHover, bool usePressed, bool useDisabled);

    // The colours cover the same four states as the pictures, but one call has no separate colours
    // for checked and unchecked.
    void SetTextColor(int textFlags, const QColor& normal, bool useHover, const QColor& hover,
                      bool usePressed, const QColor& pressed, bool useDisabled, const QColor& disabled);

    // Where the text is drawn; also switches the text on.
    void SetTextPosition(const QRect& rect);
    QRect TextRect() const { return m_textRect; }
    // The picture rectangle of the set the next paint shows.
    QRect CurrentSourceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DrawImage(QPainter& painter);
    void DrawUncheckImage(QPainter& painter);
    void DrawCheckedImage(QPainter& painter);
    // Takes the set as a read-only argument, so one routine can serve both the unchecked and the
    // checked pictures.
    void doDrawImage(QPainter& painter, const StatePicture<QRect>& set);
    void DrawText(QPainter& painter);

    ToggleButtonLook m_look;
    // Starts as a null rectangle, which TextRect returns until a position is set.
    QRect m_textRect;
};
