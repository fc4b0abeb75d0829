/*
 * Draws a picture at another size while its borders keep theirs: picture and widget are cut into
 * matching rectangles, and each piece of the one is drawn into the piece with the same index in
 * the other. A plain picture has nine parts, row by row from the top left; a notch splits the top
 * or bottom edge in three, which makes eleven. Both sides go through the same cutting code, which
 * keeps the indexes in step. NotchRatio and NotchLeft carry the notch's centre from one width to
 * another.
 */
#include "widgets/NinePatch.h"

#include <QPainter>

namespace NinePatch {

Parts SourceRects(const QSize& picture, const Margins& m)
{
    const int W = picture.width();
    const int H = picture.height();
    // The stretching middle: margins of 20 and 30 leave 50 of a width of 100, and 250 of a width
    // of 300. The margins must fit in the size, or this goes negative.
    const int cw = W - m.left - m.right;
    const int ch = H - m.top - m.bottom;
    return Parts{QRect(0, 0, m.left, m.top),
                 QRect(m.left, 0, cw, m.top),
                 QRect(W - m.right, 0, m.right, m.top),
                 QRect(0, m.top, m.left, ch),
                 QRect(m.left, m.top, cw, ch),
                 QRect(W - m.right, m.top, m.right, ch),
                 QRect(0, H - m.bottom, m.left, m.bottom),
                 QRect(m.left, H - m.bottom, cw, m.bottom),
                 QRect(W - m.right, H - m.bottom, m.right, m.bottom)};
}

Parts TargetRects(const QSize& widget, const Margins& m)
{
    // The layout of the parts is the same rule as for the picture.
    return SourceRects(widget, m);
}

// The corners stay unscaled only if `source` was cut with the same margins `m`.
void Paint(QPainter& painter, const QPixmap& picture, const Parts& source, const QSize& widget,
           const Margins& m)
{
    if (picture.isNull()) {
        return;
    }
    const Parts target = TargetRects(widget, m);
    for (size_t i = 0; i < source.size(); ++i) {
        painter.drawPixmap(target[i], picture, source[i]);
    }
}

float NotchRatio(int pictureWidth, const Notch& notch)
{
    if (pictureWidth == 0) {
        return 0.0f;
    }
    return static_cast<float>(notch.width / 2 + notch.x) / static_cast<float>(pictureWidth);
}

int NotchLeft(int widgetWidth, float ratio, int notchWidth)
{
    // Undoes NotchRatio for a given width. A notch at 40, 21 wide, in a picture of 100 has the
    // ratio (10 + 40) / 100 = 0.5; in a widget of 300 its left edge is 150 - 10 = 140. Both halve
    // the width as an integer, so the lost half pixel cancels out.
    return static_cast<int>(static_cast<float>(widgetWidth) * ratio - static_cast<float>(notchWidth / 2));
}

namespace {

// The edge with the notch, split in three round it; `y` and `h` are that
// edge's row. `x` is the notch's left edge, `n` its width, `w` the whole width.
void SplitEdge(NotchParts& parts, size_t first, int w, int y, int h, const Margins& m, int x, int n)
{
    // With w 300, margins 20 and 30 and a notch 21 wide at 140, the pieces are 120, 21 and 109
    // wide: together the 250 of the unsplit edge.
    parts[first] = QRect(m.left, y, x - m.left, h);
    parts[first + 1] = QRect(x, y, n, h);
    parts[first + 2] = QRect(x + n, y, w - m.right - (x + n), h);
}

// For the top edge, part 1 of the nine becomes 1 to 3 and the later ones move up by two; otherwise
// part 7 becomes 7 to 9 and the last corner moves to 10.
NotchParts Split(Edge edge, const QSize& size, const Margins& m, int notchLeft, int notchWidth)
{
    const Parts nine = SourceRects(size, m);
    const int w = size.width();
    const int h = size.height();
    NotchParts parts;
    if (edge == Edge::Top) {
        parts[0] = nine[0];
        SplitEdge(parts, 1, w, 0, m.top, m, notchLeft, notchWidth);
        for (size_t i = 2; i < 9; ++i) {
            parts[i + 2] = nine[i];
        }
    } else {
        for (size_t i = 0; i < 7; ++i) {
            parts[i] = nine[i];
        }
        SplitEdge(parts, 7, w, h - m.bottom, m.bottom, m, notchLeft, notchWidth);
        parts[10] = nine[8];
    }
    return parts;
}

} // namespace

NotchParts NotchSourceRects(Edge edge, const QSize& picture, const Margins& m, const Notch& notch)
{
    return Split(edge, picture, m, notch.x, notch.width);
}

NotchParts NotchTargetRects(Edge edge, const QSize& widget, const Margins& m, int notchLeft, int notchWidth)
{
    return Split(edge, widget, m, notchLeft, notchWidth);
}

// Pieces are paired by index alone, so both lists must be cut for the same edge.
void PaintParts(QPainter& painter, const QPixmap& picture, const NotchParts& source, const NotchParts& target)
{
    if (picture.isNull()) {
        return;
    }
    for (size_t i = 0; i < source.size(); ++i) {
        painter.drawPixmap(target[i], picture, source[i]);
    }
}

} // namespace NinePatch
