/*
 * Draws a line of plain text from a stored layout and, where a test shows the result to be equal,
 * from stored pixels, so that repeated paints skip shaping and glyph drawing. KeptTextLine::Draw
 * falls back in stages: text or flags it does not keep go to drawText, a kept line whose pixels
 * cannot be copied is drawn from its layout, and the rest is a pixmap copy. KeptElision remembers
 * the last shortened text. KeptTextLabel joins the two when style and label settings are simple
 * enough, and otherwise leaves the drawing to QLabel or the style.
 */
#include "widgets/KeptText.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextLayout>
#include <QVector>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr int kSpecialFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextJustificationForced |
                              Qt::AlignJustify | Qt::TextShowMnemonic | Qt::TextHideMnemonic |
                              Qt::TextExpandTabs | Qt::TextDontPrint;

int Dpi(const QPainter& painter)
{
    // Part of the layout's key: a font sized in points gets other metrics at another resolution. A
    // painter without a device counts as 0.
    return painter.device() ? painter.device()->logicalDpiY() : 0;
}

// Whether kept pixels copied by this painter land as a line drawn by it
// would: blended plainly over opaque pixels, at whole device pixels, in one
// solid colour.
bool PixelsApply(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    const QPaintEngine* engine = painter.paintEngine();
    if (device == nullptr || engine == nullptr || engine->type() != QPaintEngine::Raster ||
        painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.backgroundMode() != Qt::TransparentMode ||
        painter.pen().brush().style() != Qt::SolidPattern) {
        return false;
    }
    // Over pixels partly transparent the two blends round apart; a widget
    // paints into its window's store, whatever its own device says.
    const QPaintDevice* target = engine->paintDevice();
    if (target == nullptr || target->devType() != QInternal::Image ||
        static_cast<const QImage*>(target)->hasAlphaChannel()) {
        return false;
    }
    const qreal ratio = device->devicePixelRatioF();
    // A ratio of 1 or 2 passes, 1.5 does not: at 1.5 a whole logical position may fall between
    // device pixels.
    if (ratio < 1 || ratio != qRound(ratio)) {
        return false;
    }
    const QTransform moved = painter.deviceTransform();
    // The transform may move and scale by the ratio alone, and the shift has to be whole in device
    // pixels. A shift of half a logical pixel passes at ratio 2, where it is 1, and fails at ratio
    // 1.
    return moved.type() <= QTransform::TxScale && moved.m11() == ratio && moved.m22() == ratio &&
           moved.dx() == qRound(moved.dx()) && moved.dy() == qRound(moved.dy());
}

// Whether two glyphs of the line drawn at `origin` colour one pixel: each
// blends into what the one before left, and over nothing that rounds apart
// from the same two blends over a background (joined scripts, tight pairs).
bool GlyphsShareAPixel(const QTextLayout& layout, const QPointF& origin, const QSize& pixels, int ratio)
{
    // One counter for each device pixel. A count never goes beyond 2, since the second glyph on a
    // pixel ends the search.
    QVector<quint8> drawn(pixels.width() * pixels.height(), 0);
    QImage one(pixels, QImage::Format_ARGB32_Premultiplied);
    one.setDevicePixelRatio(ratio);
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QVector<quint32> glyphs = run.glyphIndexes();
        const QVector<QPointF> positions = run.positions();
        for (int i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            QGlyphRun glyph = run;
            glyph.setGlyphIndexes({glyphs.at(i)});
            glyph.setPositions({positions.at(i)});
            one.fill(Qt::transparent);
            {
                // The painter has to be gone before the pixels are read and before the next fill,
                // hence the inner block.
                QPainter painter(&one);
                painter.setPen(Qt::white);
                painter.drawGlyphRun(origin, glyph);
            }
            for (int y = 0; y < one.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(one.constScanLine(y));
                quint8* counts = drawn.data() + y * one.width();
                for (int x = 0; x < one.width(); ++x) {
                    if (qAlpha(line[x]) != 0 && ++counts[x] > 1) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

// A widget that draws what it is given, painted only into pictures: what a
// widget's painter draws of a line.
class LineProbe : public QWidget
{
public:
    explicit LineProbe(std::function<void(QPainter&)> draw) : m_draw(std::move(draw))
    {
        setAttribute(Qt::WA_DontShowOnScreen);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        m_draw(painter);
    }

private:
    std::function<void(QPainter&)> m_draw;
};

} // namespace

KeptTextLine::KeptTextLine() = default;
KeptTextLine::~KeptTextLine() = default;

bool KeptTextLine::Keeps(const QFont& font, int flags, const QString& text)
{
    // The empty test comes first because front() and back() need at least one character. An empty
    // text goes to drawText, which draws nothing.
    if (text.isEmpty() || (flags & kSpecialFlags) != 0 || font.underline() || font.overline() ||
        font.strikeOut() || text.front().isSpace() || text.back().isSpace()) {
        return false;
    }
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
            c == QLatin1Char('&') || c == QChar(ushort(0x9c)) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            return false;
        }
    }
    return true;
}

void KeptTextLine::Draw(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    m_copied = false;
    const QFont& font = painter.font();
    if (!Keeps(font, flags, text)) {
        painter.drawText(rect, flags, text);
        return;
    }
    if (painter.pen().style() == Qt::NoPen) {
        return;
    }
    // Laid out as drawText lays out one line: the direction the flags force
    // (else the painter's), alignment done here rather than by the layout,
    // the line on a whole pixel, centred by its unrounded height.
    Qt::LayoutDirection direction = painter.layoutDirection();
    if (flags & Qt::TextForceLeftToRight) {
        direction = Qt::LeftToRight;
    } else if (flags & Qt::TextForceRightToLeft) {
        direction = Qt::RightToLeft;
    }
    // What the layout and its offsets depend on is in this key. The rectangle counts with its
    // position, so a moved rectangle lays the line out anew, while a moved painter does not. The
    // pen is left out: a new colour redoes the pixels alone.
    if (!m_layout || text != m_text || rect != m_rect || flags != m_flags || direction != m_direction ||
        font != m_font || Dpi(painter) != m_dpi) {
        m_text = text;
        m_rect = rect;
        m_flags = flags;
        m_direction = direction;
        m_font = font;
        m_dpi = Dpi(painter);
        m_pixelsKept = false;
        const int align = int(QStyle::visualAlignment(direction, Qt::Alignment(flags)));
        m_layout = std::make_unique<QTextLayout>(text, font);
        QTextOption option;
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft);
        option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
        m_layout->setTextOption(option);
        m_layout->setCacheEnabled(true);
        const QFontMetricsF metrics(font);
        const qreal leading = metrics.leading();
        // The leading is taken off here and added back below, so with a single line it cancels and
        // the line sits at 0. An ascent of 14.5 and a descent of 3.75 make the height 18.25;
        // centred in a rectangle 30 high, m_yoff is 5.875.
        qreal height = -leading;
        qreal width = 0;
        m_layout->beginLayout();
        QTextLine line = m_layout->createLine();
        if (line.isValid()) {
            line.setLineWidth(0x01000000);
            height += leading;
            height = qCeil(height);
            line.setPosition(QPointF(0., height));
            height += line.ascent() + line.descent();
            width = line.naturalTextWidth();
        }
        m_layout->endLayout();
        const QRectF r(rect);
        m_yoff = 0;
        if (align & Qt::AlignBottom) {
            m_yoff = r.height() - height;
        } else if (align & Qt::AlignVCenter) {
            m_yoff = (r.height() - height) / 2;
        }
        // boundsX comes from the natural width and serves the clip test; m_xoff below comes from
        // the advance and places the line. In a rectangle 200 wide, an advance of 80 gives 120
        // when right-aligned and 60 when centred.
        qreal boundsX = 0;
        if (align & Qt::AlignRight) {
            boundsX = r.width() - width;
        } else if (align & Qt::AlignHCenter) {
            boundsX = (r.width() - width) / 2;
        }
        m_clip = !(flags & Qt::TextDontClip) &&
                 !r.contains(QRectF(r.x() + boundsX, r.y() + m_yoff, width, height));
        m_xoff = 0;
        if (line.isValid()) {
            const qreal advance = line.horizontalAdvance();
            if (align & Qt::AlignRight) {
                m_xoff = r.width() - advance;
            } else if (align & Qt::AlignHCenter) {
                m_xoff = (r.width() - advance) / 2;
            }
        }
    }
    if (m_layout->lineCount() == 0) {
        return;
    }
    // (A line that starts at the device's left edge gets its first glyph
    // drawn otherwise than at any other place.)
    if (PixelsApply(painter) && painter.deviceTransform().map(QPointF(rect.x() + m_xoff, 0.)).x() > 0) {
        const QRgba64 pen = painter.pen().color().rgba64();
        const qreal ratio = painter.device()->devicePixelRatioF();
        const int hints = int(painter.renderHints());
        // m_pixelsKept records that a try was made, even one that failed, so a line whose pixels
        // cannot be used is not tested again at each paint until its colour, ratio, hints or
        // layout changes.
        if (!m_pixelsKept || pen != m_pen || ratio != m_ratio || hints != m_hints) {
            KeepPixels(painter, rect);
        }
        if (m_pixelsUsable) {
            // Usable with no pixmap means that the line leaves no ink, so there is nothing to
            // copy.
            if (!m_pixels.isNull()) {
                painter.drawPixmap(rect.topLeft() + m_pixelsAt, m_pixels);
            }
            m_copied = true;
            return;
        }
    }
    DrawLine(painter, QRectF(rect));
}

void KeptTextLine::DrawLine(QPainter& painter, const QRectF& rect) const
{
    // save and restore are spent only on a line that reaches outside its rectangle; the intersect
    // mode keeps the caller's own clip in force.
    if (m_clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    m_layout->lineAt(0).draw(&painter, QPointF(rect.x() + m_xoff, rect.y() + m_yoff));
    if (m_clip) {
        painter.restore();
    }
}

void KeptTextLine::KeepPixels(const QPainter& painter, const QRect& rect)
{
    // Marked as tried but unusable from the start: the early returns for a failed test then leave
    // the caller drawing from the layout.
    m_pixelsKept = true;
    m_pixelsUsable = false;
    m_pixels = QPixmap();
    m_pen = painter.pen().color().rgba64();
    m_ratio = painter.device()->devicePixelRatioF();
    m_hints = int(painter.renderHints());
    const int ratio = qRound(m_ratio);
    // Room for what a glyph draws beyond the line's box.
    const int margin = qCeil(QFontMetricsF(m_font).height()) + 2;
    const QRect box(QPoint(margin, margin), rect.size());
    const QSize logical = rect.size() + QSize(2 * margin, 2 * margin);
    const QColor pen = painter.pen().color();
    const QPainter::RenderHints hints(m_hints);
    const auto drawOn = [this, &box, &pen, hints](QPainter& on) {
        // Clears the hints a new painter has by default, so that exactly the caller's hints are in
        // force.
        on.setRenderHints(on.renderHints(), false);
        on.setRenderHints(hints, true);
        on.setFont(m_font);
        on.setPen(pen);
        on.setLayoutDirection(m_direction);
        DrawLine(on, QRectF(box));
    };
    QImage over(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    over.setDevicePixelRatio(ratio);
    over.fill(Qt::transparent);
    {
        QPainter on(&over);
        drawOn(on);
    }
    // The pixels copied over a background are those a widget's own
    // drawing gives there: fonts drawn on widgets with subpixel colours or
    // without antialiasing are not drawn so over nothing.
    const QColor background = qGray(pen.rgb()) > 127 ? QColor(Qt::black) : QColor(Qt::white);
    LineProbe probe(drawOn);
    probe.resize(logical);
    QImage byWidget(logical * ratio, QImage::Format_RGB32);
    byWidget.setDevicePixelRatio(ratio);
    byWidget.fill(background);
    probe.render(&byWidget, QPoint(), QRegion(), QWidget::RenderFlags());
    QImage copied(logical * ratio, QImage::Format_RGB32);
    copied.setDevicePixelRatio(ratio);
    copied.fill(background);
    {
        QPainter on(&copied);
        on.drawImage(QPoint(), over);
    }
    if (copied != byWidget ||
        GlyphsShareAPixel(*m_layout, QPointF(box.x() + m_xoff, box.y() + m_yoff), over.size(), ratio)) {
        return;
    }
    // Only the pixels drawn are kept, in whole logical pixels.
    int left = over.width();
    int top = over.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < over.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(over.constScanLine(y));
        for (int x = 0; x < over.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        m_pixelsUsable = true;
        return;
    }
    if (left == 0 || top == 0 || right == over.width() - 1 || bottom == over.height() - 1) {
        // A glyph may reach further than the room left for it.
        return;
    }
    // Rounded outward to whole logical pixels. At ratio 2, inked columns 43 to 90 become logical
    // 21 to 45, which are device columns 42 to 91.
    const QRect drawn(QPoint(left / ratio, top / ratio), QPoint(right / ratio, bottom / ratio));
    QImage kept = over.copy(QRect(drawn.topLeft() * ratio, drawn.size() * ratio));
    kept.setDevicePixelRatio(ratio);
    m_pixels = QPixmap::fromImage(std::move(kept));
    // Relative to the rectangle's corner, so negative where a glyph reaches out to the left or
    // above.
    m_pixelsAt = drawn.topLeft() - QPoint(margin, margin);
    m_pixelsUsable = true;
}

const QString& KeptElision::Shown(const QString& text, const QFont& font, int width)
{
    if (width != m_width || text != m_text || font != m_font) {
        m_text = text;
        m_font = font;
        m_width = width;
        m_shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
    }
    return m_shown;
}

KeptTextLabel::KeptTextLabel(QWidget* parent) : QLabel(parent) {}

void KeptTextLabel::SetShortened(bool shortened)
{
    m_shortened = shortened;
    // minimumSizeHint depends on the flag, so layouts have to ask again.
    updateGeometry();
    update();
}

QString KeptTextLabel::ShownText() const
{
    if (!m_shortened || wordWrap()) {
        return text();
    }
    return m_shortening.Shown(text(), font(), contentsRect().width());
}

QSize KeptTextLabel::minimumSizeHint() const
{
    QSize least = QLabel::minimumSizeHint();
    if (m_shortened && !wordWrap() && !text().isEmpty()) {
        const QMargins around = contentsMargins();
        const int first = text().at(0).isHighSurrogate() ? 2 : 1;
        // Room for the first character and an ellipsis, but never more than QLabel asks for: 8 and
        // 10 wide give 18, while a whole text 15 wide keeps 15.
        least.setWidth(
            std::min(least.width(), fontMetrics().horizontalAdvance(text().left(first) + QChar(0x2026)) +
                                        around.left() + around.right() + 2 * margin()));
    }
    return least;
}

void KeptTextLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = ShownText();
    const bool plain =
        textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(shown));
    // The style's own text drawing is known for the plain styles only; a
    // style sheet's style may draw a label's text any way it likes.
    const bool knownStyle = style()->inherits("QFusionStyle") && !style()->inherits("QStyleSheetStyle");
    // Whatever could make QLabel place or draw its text in another way leaves the kept path here.
    // Keeps is asked with flags 0; Draw asks again with the real ones, so a justified label still
    // ends in drawText.
    if (!plain || !knownStyle || !isEnabled() || wordWrap() || margin() != 0 || indent() > 0 ||
        frameWidth() != 0 || frameShape() != QFrame::NoFrame || pixmap(Qt::ReturnByValue).isNull() == false ||
        movie() != nullptr || !picture(Qt::ReturnByValue).isNull() ||
        !KeptTextLine::Keeps(font(), 0, shown)) {
        if (shown == text()) {
            QLabel::paintEvent(event);
            return;
        }
        // (QLabel would draw the whole text.)
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        style()->drawItemText(&painter, contentsRect(), int(alignment()), option.palette, isEnabled(), shown,
                              foregroundRole());
        return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // visualAlignment adds AlignAbsolute once it has resolved left and right, so the same call
    // inside Draw does not turn the side round a second time. The direction comes from the text,
    // not from the widget.
    const int flags = int(QStyle::visualAlignment(direction, alignment())) |
                      (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    // As the style draws an item's text: the role's brush at the pen's width.
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    m_line.Draw(painter, contentsRect(), flags, shown);
}
