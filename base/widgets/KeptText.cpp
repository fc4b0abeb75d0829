#include "widgets/KeptText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPicture>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>

namespace {

constexpr int kSpecialFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextJustificationForced |
                              Qt::AlignJustify | Qt::TextShowMnemonic | Qt::TextHideMnemonic |
                              Qt::TextExpandTabs | Qt::TextDontPrint;

int Dpi(const QPainter& painter)
{
    return painter.device() ? painter.device()->logicalDpiY() : 0;
}

} // namespace

KeptTextLine::KeptTextLine() = default;
KeptTextLine::~KeptTextLine() = default;

bool KeptTextLine::Keeps(const QFont& font, int flags, const QString& text)
{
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
    if (!m_layout || text != m_text || rect != m_rect || flags != m_flags || font != m_font ||
        Dpi(painter) != m_dpi) {
        m_text = text;
        m_rect = rect;
        m_flags = flags;
        m_font = font;
        m_dpi = Dpi(painter);
        Qt::LayoutDirection direction = painter.layoutDirection();
        if (flags & Qt::TextForceLeftToRight) {
            direction = Qt::LeftToRight;
        } else if (flags & Qt::TextForceRightToLeft) {
            direction = Qt::RightToLeft;
        }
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
    const QRectF r(rect);
    if (m_clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    m_layout->lineAt(0).draw(&painter, QPointF(r.x() + m_xoff, r.y() + m_yoff));
    if (m_clip) {
        painter.restore();
    }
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
    const int flags = int(QStyle::visualAlignment(direction, alignment())) |
                      (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    // As the style draws an item's text: the role's brush at the pen's width.
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    m_line.Draw(painter, contentsRect(), flags, shown);
}
