#pragma once

#include "common/QZExport.h"

#include <QPixmap>
#include <QRect>
#include <array>

class QPainter;

// Nine-part scaling: corners keep their size, the top and bottom edges
// stretch across, the left and right edges stretch down, the centre both.
// Parts are in the order top-left, top, top-right, left, centre, right,
// bottom-left, bottom, bottom-right. The notched forms split the top (or
// bottom) edge round a notch that keeps its width and its relative position.
namespace NinePatch {

struct QZ_API Margins
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

using Parts = std::array<QRect, 9>;
using NotchParts = std::array<QRect, 11>;

// Source parts of a W x H picture.
QZ_API Parts SourceRects(const QSize& picture, const Margins& m);
// Target parts in a w x h widget.
QZ_API Parts TargetRects(const QSize& widget, const Margins& m);
// Draws each source part of the picture scaled into its target part (plain scaling).
QZ_API void Paint(QPainter& painter, const QPixmap& picture, const Parts& source, const QSize& widget,
                  const Margins& m);

// Notch: x is its left edge in the picture, width its width.
struct QZ_API Notch
{
    int x = 0;
    int width = 0;
};

// Relative position of the notch's centre in a picture `pictureWidth` wide.
QZ_API float NotchRatio(int pictureWidth, const Notch& notch);
// Left edge of the notch in a widget `widgetWidth` wide.
QZ_API int NotchLeft(int widgetWidth, float ratio, int notchWidth);

enum class Edge
{
    Top = 1,
    Bottom = 2
};
// Top: top-left, top left of the notch, notch, top right of the notch,
// top-right, then the six lower parts. Bottom: the seven upper parts, then
// bottom left of the notch, notch, bottom right of the notch, bottom-right.
QZ_API NotchParts NotchSourceRects(Edge edge, const QSize& picture, const Margins& m, const Notch& notch);
QZ_API NotchParts NotchTargetRects(Edge edge, const QSize& widget, const Margins& m, int notchLeft,
                                   int notchWidth);
QZ_API void PaintParts(QPainter& painter, const QPixmap& picture, const NotchParts& source,
                       const NotchParts& target);

} // namespace NinePatch
