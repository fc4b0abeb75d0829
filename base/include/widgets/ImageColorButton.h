#pragma once

#include "common/QZExport.h"
#include "widgets/StatePicture.h"

#include <QColor>
#include <QFont>
#include <QPushButton>

// A push button drawn from one picture: each state shows its own rectangle
// of it, with optional coloured text. The style's own button drawing is
// never done.
class QZ_API ImageColorButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ImageColorButton(QWidget* parent = nullptr);

    void SetButtomImage(const QRectF& drawRect, const QString& path, const QRectF& normal, bool useHover,
                        const QRectF& hover, bool usePressed, const QRectF& pressed, bool useDisabled,
                        const QRectF& disabled);
    void SetButtomImage(const QString& path, const QRectF& normal, bool useHover, const QRectF& hover,
                        bool usePressed, const QRectF& pressed, bool useDisabled, const QRectF& disabled);
    void SetButtomImage(const QString& path, bool useHover, bool usePressed, bool useDisabled);

    void SetTextColor(const QRectF& textRect, int textFlags, const QColor& normal, bool useHover,
                      const QColor& hover, bool usePressed, const QColor& pressed, bool useDisabled,
                      const QColor& disabled);
    void SetTextColor(int textFlags, const QColor& normal, bool useHover, const QColor& hover,
                      bool usePressed, const QColor& pressed, bool useDisabled, const QColor& disabled);
    void SetTextFont(const QFont& font);
    void SetTextBaclgroudColor(const QColor& color);

    // Acts as if the pointer left the button.
    void OnLeavelFocuse();

    bool IsPressedState() const { return m_pressed; }
    bool IsHoveredState() const { return m_hovered; }
    bool IsImageLoaded() const { return m_image.loaded; }
    // The picture rectangle the next paint shows (empty: the whole picture).
    QRectF CurrentSourceRect() const;
    // False when the text is drawn smaller than its font or elided to fit
    // (true without a text); the layout check reads it.
    bool TextShowsWhole() const;
    // The width the text is given inside the button, and the width its line
    // takes at its font.
    qreal TextRoomWidth() const;
    qreal TextNeedsWidth() const;
    // The least button width that shows the text whole in the default text
    // rectangle (clear of the edges).
    int TextFitWidth() const;

    // A button of fixed size is that size: its text is not measured for a
    // hint no layout can use.
    QSize sizeHint() const override;

signals:
    void signHoverEnter();
    void signHoverLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

    void DrawImage(QPainter& painter);
    void DrawText(QPainter& painter);
    // The text as it is drawn from the font base: its rectangle, the font
    // (made smaller for a line too wide), the line (elided beyond that) and
    // whether it shows whole at the font it was given.
    struct TextFit
    {
        QRectF target;
        QFont font;
        QString shown;
        bool whole = true;
    };
    TextFit FitText(const QFont& base) const;
    virtual void doDrawImage(QPainter& painter, const QRectF& target, const QPixmap& picture,
                             const QRectF& source);

    bool m_pressed = false;
    bool m_hovered = false;
    StatePicture<QRectF> m_image;
    QRectF m_textRect;
    bool m_textOn = false;
    bool m_hoverColorSet = false;
    bool m_pressedColorSet = false;
    bool m_disabledColorSet = false;
    QColor m_normalColor;
    QColor m_hoverColor;
    QColor m_pressedColor;
    QColor m_disabledColor;
    int m_textFlags = Qt::AlignCenter;
    bool m_fontSet = false;
    QFont m_font;
    bool m_textBackgroundSet = false;
    QColor m_textBackgroundColor;
};
