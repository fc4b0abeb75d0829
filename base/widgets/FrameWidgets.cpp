/*
 * Small widgets for building windows: plain coloured or pictured backgrounds, labels that paint or
 * measure one line cheaply, a caption that drags its window, and a slider that jumps to the
 * pressed point. The one-line label keeps its last size hint with the properties it was made from,
 * and measures again only when one of them differs. Painting in the picture frame and the eliding
 * label is split into a paintEvent and a method taking a painter, so a parent can draw them within
 * its own paint.
 */
#include "widgets/FrameWidgets.h"

#include "widgets/PictureCheck.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

BackgroundColorDialog::BackgroundColorDialog(const QColor& color, QWidget* parent)
    : QDialog(parent), m_brush(color, Qt::SolidPattern)
{
}

void BackgroundColorDialog::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_brush);
}

BackgroundColorFrame::BackgroundColorFrame(const QColor& color, QWidget* parent)
    : QWidget(parent), m_brush(color, Qt::SolidPattern)
{
}

void BackgroundColorFrame::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_brush);
}

BackgroundImageFrame::BackgroundImageFrame(const QString& path, QWidget* parent)
    : QWidget(parent), m_picture(std::make_unique<QPixmap>(picturecheck::Load(path)))
{
}

BackgroundImageFrame::BackgroundImageFrame(const QPixmap& picture, QWidget* parent)
    : QWidget(parent), m_picture(std::make_unique<QPixmap>(picture))
{
}

void BackgroundImageFrame::SetPicture(const QPixmap& picture)
{
    *m_picture = picture;
    update();
}

void BackgroundImageFrame::paintEvent(QPaintEvent* /*event*/)
{
    if (m_picture->isNull()) {
        return;
    }
    QPainter painter(this);
    DrawLeaf(painter);
}

// The null test is repeated here because this method can be called with a painter from elsewhere,
// without passing through paintEvent. The picture is stretched to the widget, whatever its
// proportions.
void BackgroundImageFrame::DrawLeaf(QPainter& painter)
{
    if (!m_picture->isNull()) {
        painter.drawPixmap(rect(), *m_picture);
    }
}

OneLineLabel::OneLineLabel(QWidget* parent) : QLabel(parent) {}

// Every property that OneLineHint reads has to be compared here; one left out would let an
// outdated hint be returned after it changes.
bool OneLineLabel::HintKey::operator==(const HintKey& other) const
{
    return text == other.text && font == other.font && contents == other.contents && margin == other.margin &&
           indent == other.indent && frameWidth == other.frameWidth && alignment == other.alignment &&
           format == other.format && minimum == other.minimum && policy == other.policy;
}

// Tells whether the short measuring applies. Wrapped, selectable or rich text, an empty label and
// one with a buddy (whose text may hold a shortcut mark) are left to QLabel.
bool OneLineLabel::IsOneLine() const
{
    // (A text clears the label's pixmap, picture or film, and they clear it.)
    const QString shown = text();
    if (shown.isEmpty() || wordWrap() || buddy() != nullptr) {
        return false;
    }
    if ((textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) != 0) {
        return false;
    }
    const Qt::TextFormat format = textFormat();
    return format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(shown));
}

// Qt's label measures a line not wrapped for its hint at three widths, and
// each gives the same line: it is measured here once, with the same margins
// and indent around it.
QSize OneLineLabel::OneLineHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int align = int(alignment());
    int across = 2 * margin();
    int down = across;
    int extra = indent();
    // A negative indent means that none was set, and then only a framed label gets one. With an
    // "x" 7 pixels wide and a margin of 2 it is 7 - 4 = 3, so a left-aligned line is given 4 + 3 =
    // 7 pixels beside its own width.
    if (extra < 0 && frameWidth() != 0) {
        extra = metrics.horizontalAdvance(QLatin1Char('x')) - margin() * 2;
    }
    if (extra > 0) {
        if ((align & Qt::AlignLeft) != 0 || (align & Qt::AlignRight) != 0) {
            across += extra;
        }
        if ((align & Qt::AlignTop) != 0 || (align & Qt::AlignBottom) != 0) {
            down += extra;
        }
    }
    // Only the size of the measured rectangle is used; centring would merely move it within the
    // 2000 pixels, so those flags are dropped.
    const int flags = align & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const QRect line = metrics.boundingRect(0, 0, 2000, 2000, flags, text());
    const QMargins contents = contentsMargins();
    const QSize size(line.width() + across + contents.left() + contents.right(),
                     line.height() + down + contents.top() + contents.bottom());
    return size.expandedTo(minimumSize());
}

QSize OneLineLabel::minimumSizeHint() const
{
    if (!IsOneLine()) {
        return QLabel::minimumSizeHint();
    }
    // (As Qt's label: the sheet's font and margins come with the polish.)
    ensurePolished();
    HintKey key;
    key.text = text();
    key.font = font();
    key.contents = contentsMargins();
    key.margin = margin();
    key.indent = indent();
    key.frameWidth = frameWidth();
    key.alignment = int(alignment());
    key.format = int(textFormat());
    key.minimum = minimumSize();
    key.policy = sizePolicy();
    // m_hintKept covers the first call, when m_key holds nothing measured yet. The comparison
    // comes before the move, which empties the local key.
    if (!m_hintKept || !(key == m_key)) {
        m_key = std::move(key);
        m_hint = OneLineHint();
        m_hintKept = true;
    }
    return m_hint;
}

// The qualified call goes to this class's own method even if a subclass overrides minimumSizeHint.
QSize OneLineLabel::sizeHint() const
{
    // A line not wrapped: its least size is its size.
    return IsOneLine() ? OneLineLabel::minimumSizeHint() : QLabel::sizeHint();
}

ElideColorLabel::ElideColorLabel(QWidget* parent) : OneLineLabel(parent) {}

void ElideColorLabel::SetTextColor(int textFlags, const QColor& color)
{
    m_textFlags = textFlags;
    m_textColor = color;
    update();
}

QString ElideColorLabel::ElidedText() const
{
    return m_elision.Shown(text(), font(), width());
}

void ElideColorLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    DrawText(painter);
}

// Sets the font only when it differs, but the pen always, since the painter may arrive with
// another colour. Neither is put back afterwards, so a caller sharing its painter has to save and
// restore it.
void ElideColorLabel::DrawText(QPainter& painter)
{
    if (text().isEmpty()) {
        return;
    }
    // Drawn by its row, the painter carries the label's font already.
    if (!(painter.font() == font())) {
        painter.setFont(font());
    }
    painter.setPen(m_textColor);
    m_line.Draw(painter, rect(), m_textFlags, ElidedText());
}

MoveWindowCaption::MoveWindowCaption(QWidget* parent) : QWidget(parent) {}

void MoveWindowCaption::showEvent(QShowEvent* event)
{
    // The window is looked up at the first show, because during construction the caption may not
    // yet sit in its final window. Once found it is kept while it exists.
    if (m_window.isNull()) {
        m_window = window();
    }
    QWidget::showEvent(event);
}

void MoveWindowCaption::mousePressEvent(QMouseEvent* event)
{
    // A maximised window is not dragged, and a press with another button ends a drag under way.
    if (!m_window.isNull() && event->button() == Qt::LeftButton && !m_window->isMaximized()) {
        m_dragging = true;
        m_lastPos = event->globalPos();
    } else {
        m_dragging = false;
    }
    QWidget::mousePressEvent(event);
}

void MoveWindowCaption::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && !m_window.isNull()) {
        // Global positions are used because the caption moves along with its window, which would
        // shift local ones. From (500, 300) to (510, 295) the window moves by (10, -5).
        const QPoint delta = event->globalPos() - m_lastPos;
        m_lastPos = event->globalPos();
        m_window->move(m_window->pos() + delta);
    }
    QWidget::mouseMoveEvent(event);
}

void MoveWindowCaption::mouseReleaseEvent(QMouseEvent* event)
{
    // Covers the distance between the last move event and the release.
    if (m_dragging && !m_window.isNull()) {
        m_window->move(m_window->pos() + (event->globalPos() - m_lastPos));
    }
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

PressSliderProgress::PressSliderProgress(QWidget* parent) : QSlider(parent) {}

// Maps a position along the width linearly to the slider's range and cuts off the fraction: with a
// range of 0 to 100 and a width of 200, x = 50 gives 25. A widget without width gives the minimum,
// which avoids dividing by zero.
int PressSliderProgress::ValueAt(int x) const
{
    if (width() <= 0) {
        return minimum();
    }
    const double value =
        static_cast<double>(maximum() - minimum()) * (static_cast<double>(x) / width()) + minimum();
    return static_cast<int>(value);
}

// QSlider's own press handling is not called, so there is no page step and no grabbing of the
// handle: the value goes straight to the pointer. It is set before the signal, so a receiver that
// reads value() sees the new one.
void PressSliderProgress::mousePressEvent(QMouseEvent* event)
{
    const int value = ValueAt(event->pos().x());
    setValue(value);
    update();
    emit OnPressProgressSignal(value);
}

void PressSliderProgress::mouseReleaseEvent(QMouseEvent* event)
{
    update();
    QSlider::mouseReleaseEvent(event);
}
