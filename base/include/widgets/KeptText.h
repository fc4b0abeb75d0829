#pragma once

#include "common/QZExport.h"

#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QRgba64>
#include <QString>
#include <memory>

class QPainter;
class QTextLayout;

// One line of text drawn as QPainter::drawText(rect, flags, text) draws it,
// pixel for pixel, with its shaping kept between paints while the text, the
// painter's font, the rectangle and the flags stay the same. Text that
// drawText would treat specially (line breaks, tabs, mnemonics, leading or
// trailing spaces, length variants, wrapping, decorated fonts) is handed to
// drawText itself. For a text repainted often unchanged, such as a label
// over a running video, where shaping is most of a paint.
//
// The line's pixels are kept too, drawn once over nothing at the painter's
// pixel ratio, and copied while the text, rectangle, flags, font, direction,
// pen colour, render hints and ratio stay what they were drawn with. Only
// where the copy gives the very pixels drawing would: over an opaque store,
// blended plainly (no opacity, composition mode, pattern pen or opaque
// background), moved by whole device pixels, the line not at the device's
// left edge, no two glyphs on one pixel, and a widget's own drawing of the
// line the same as over nothing (not so for fonts drawn on widgets with
// subpixel colours); else the line is drawn each time.
class QZ_API KeptTextLine
{
public:
    KeptTextLine();
    ~KeptTextLine();
    KeptTextLine(const KeptTextLine&) = delete;
    KeptTextLine& operator=(const KeptTextLine&) = delete;

    void Draw(QPainter& painter, const QRect& rect, int flags, const QString& text);
    // Whether Draw lays that text out itself (else drawText does).
    static bool Keeps(const QFont& font, int flags, const QString& text);
    // Whether the last Draw copied kept pixels.
    bool CopiedPixels() const { return m_copied; }

private:
    void DrawLine(QPainter& painter, const QRectF& rect) const;
    void KeepPixels(const QPainter& painter, const QRect& rect);

    QString m_text;
    QFont m_font;
    QRect m_rect;
    int m_flags = 0;
    int m_dpi = 0;
    std::unique_ptr<QTextLayout> m_layout;
    qreal m_xoff = 0;
    qreal m_yoff = 0;
    bool m_clip = false;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;

    // The kept pixels (null: nothing to draw) at m_pixelsAt from the
    // rectangle's corner, and what they were drawn with besides the layout.
    QPixmap m_pixels;
    QPoint m_pixelsAt;
    QRgba64 m_pen{};
    qreal m_ratio = 0;
    int m_hints = 0;
    bool m_pixelsKept = false;
    bool m_pixelsUsable = false;
    bool m_copied = false;
};

// A text cut with "…" at its right to a width, as QFontMetrics(font)
// elidedText cuts it, kept while the text, the font and the width stay:
// measuring a text for its ellipsis shapes all of it, and a label over a
// running video is repainted with every frame.
class QZ_API KeptElision
{
public:
    const QString& Shown(const QString& text, const QFont& font, int width);

private:
    QString m_text;
    QFont m_font;
    int m_width = -1;
    QString m_shown;
};

// A QLabel whose plain, single-line, enabled text is drawn through a
// KeptTextLine; any other label (rich text, pictures, frames, margins,
// wrapping, disabled, a style sheet's style) paints as QLabel does.
// Shortened, it asks a layout for its whole text but makes do with a first
// letter and an ellipsis, and shows as much as its width holds: a name on
// a narrow bar is cut with "…" rather than drawn under the next widget.
class QZ_API KeptTextLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString shownText READ ShownText)
public:
    explicit KeptTextLabel(QWidget* parent = nullptr);

    void SetShortened(bool shortened);
    // The text as the next paint shows it.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KeptTextLine m_line;
    bool m_shortened = false;
    mutable KeptElision m_shortening;
};
