/*
 * Breaks text into lines that fit a box and draws them from its top downwards. The number of lines
 * comes from the box height and the font's line spacing, and text beyond the last line is elided
 * there.
 */
#include "widgets/WrappedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

QStringList WrapLines(const QFont& font, qreal width, int most, const QString& text)
{
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < most;
         line = layout.createLine()) {
        line.setLineWidth(width);
        // With most = 2, the second line takes everything from its start, joined to one line and
        // cut with an ellipsis at the width. A most of 0 never enters the loop and gives an empty
        // list.
        if (lines.size() == most - 1) {
            // The last line there is room for takes the rest.
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QRectF DrawWrappedText(QPainter& painter, const QRectF& box, int align, const QString& text)
{
    return DrawWrappedLines(
        painter, box, align,
        WrapLines(painter.font(), box.width(), WrappedLinesFit(painter.font(), box), text));
}

int WrappedLinesFit(const QFont& font, const QRectF& box)
{
    // A height of 50 with a spacing of 20 gives 2 lines; a box lower than one line still gets one.
    return std::max(1, int(std::floor(box.height() / QFontMetricsF(font).lineSpacing())));
}

QRectF DrawWrappedLines(QPainter& painter, const QRectF& box, int align, const QStringList& lines)
{
    const qreal lineHeight = QFontMetricsF(painter.font()).lineSpacing();
    QRectF taken;
    qreal y = box.top();
    for (const QString& shown : lines) {
        const QRectF row(box.left(), y, box.width(), lineHeight);
        QRectF used;
        // Only the horizontal part of align counts, as each row has its own top.
        painter.drawText(row, (align & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, shown,
                         &used);
        taken = taken.isNull() ? used : taken.united(used);
        y += lineHeight;
    }
    return taken;
}
