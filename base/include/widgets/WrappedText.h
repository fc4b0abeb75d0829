#pragma once

#include "common/QZExport.h"

#include <QRectF>
#include <QString>
#include <QStringList>

class QFont;
class QPainter;

// The lines of text in font within width, at most `most` of them: broken at
// word boundaries (a word wider than width is broken), the last elided when
// text is left over.
QZ_API QStringList WrapLines(const QFont& font, qreal width, int most, const QString& text);

// Text drawn into a box in the painter's font: wrapped at word boundaries
// (a word wider than the box is broken), as many lines as the box holds
// from its top, the last of them elided when text is left over. align
// places each line across the box (left, centre or right). The rectangle
// the lines take.
QZ_API QRectF DrawWrappedText(QPainter& painter, const QRectF& box, int align, const QString& text);

// How many lines of font a box holds (at least one).
QZ_API int WrappedLinesFit(const QFont& font, const QRectF& box);

// Lines WrapLines made drawn as DrawWrappedText draws them, for a caller
// that keeps the lines between paints.
QZ_API QRectF DrawWrappedLines(QPainter& painter, const QRectF& box, int align, const QStringList& lines);
