/*
 * Two push buttons that come alive when the pointer enters them: one grows and shrinks back by
 * animating its own geometry, the other runs once through a row of pictures. Both start in
 * enterEvent and neither stops in leaveEvent, so a run begun by a short touch still plays to its
 * end. The zooming button stores its text rectangles as fractions of its size and converts them at
 * each paint, so picture and texts follow the animated geometry. SetCenterPointSize supplies the
 * sizes between which that animation moves.
 */
#include "widgets/AnimatedButtons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

ImageAutoZoomButton::ImageAutoZoomButton(const QString& path, int durationMs, QWidget* parent)
    : QPushButton(parent), m_picture(std::make_unique<QPixmap>(path))
{
    setCursor(Qt::PointingHandCursor);
    m_animation = new QPropertyAnimation(this, "geometry", this);
    m_animation->setDuration(durationMs);
    m_animation->setLoopCount(1);
}

ImageAutoZoomButton::~ImageAutoZoomButton() = default;

// Both rectangles share one centre, so the button swells evenly on all sides. With the centre at
// (100, 50), a normal size of 80x40 gives a rectangle at (60, 30) and a zoomed size of 100x50 one
// at (50, 25). The centre is in the parent's coordinates, as setGeometry expects.
void ImageAutoZoomButton::SetCenterPointSize(const QSizeF& normalSize, const QSizeF& zoomSize,
                                             const QPointF& centre)
{
    auto around = [&centre](const QSizeF& s) {
        return QRect(static_cast<int>(centre.x() - s.width() / 2),
                     static_cast<int>(centre.y() - s.height() / 2), static_cast<int>(s.width()),
                     static_cast<int>(s.height()));
    };
    const QRect normal = around(normalSize);
    const QRect zoomed = around(zoomSize);
    setGeometry(normal);
    m_animation->setStartValue(normal);
    // The largest size is reached at 70% of the duration and the rest is the way back: with 1000
    // ms, 700 ms growing and 300 ms shrinking. Start and end are the same rectangle, so a finished
    // run leaves the button as it was.
    m_animation->setKeyValueAt(0.7, zoomed);
    m_animation->setEndValue(normal);
}

void ImageAutoZoomButton::SetTextInfo(const QFont& font, const QColor& color, const QRectF& rect)
{
    m_textFont = font;
    m_textColor = color;
    m_textRect = rect;
    // From here on paintEvent draws the button's own text(); until then TextFits has nothing to
    // measure and answers true.
    m_textOn = true;
}

// Lines are addressed later by the order in which they were added, starting at 0. The rectangle is
// in fractions of the button, not in pixels.
void ImageAutoZoomButton::AddTextInfo(int flags, const QFont& font, const QColor& color, const QRectF& rect,
                                      const QString& text)
{
    auto line = QSharedPointer<ButtonTextLine>::create();
    line->flags = flags;
    line->font = font;
    line->color = color;
    line->rect = rect;
    line->text = text;
    m_textLines.append(line);
}

void ImageAutoZoomButton::UpdateTextInfoText(int index, const QString& text)
{
    if (index < 0 || index >= m_textLines.size()) {
        return;
    }
    m_textLines[index]->text = text;
    update();
}

QString ImageAutoZoomButton::TextLineText(int index) const
{
    return index >= 0 && index < m_textLines.size() ? m_textLines[index]->text : QString();
}

// On a 200x100 button the fractions (0.1, 0.5, 0.8, 0.25) become the pixels (20, 50, 160, 25).
QRectF ImageAutoZoomButton::ToPixels(const QRectF& f) const
{
    return QRectF(width() * f.left(), height() * f.top(), width() * f.width(), height() * f.height());
}

QString ImageAutoZoomButton::ShownText(int index) const
{
    if (index < 0 || index >= m_textLines.size()) {
        return QString();
    }
    const ButtonTextLine& line = *m_textLines[index];
    return QFontMetrics(line.font).elidedText(line.text, Qt::ElideRight,
                                              static_cast<int>(ToPixels(line.rect).width()));
}

namespace {
// (A word wider than the rectangle is not broken: it does not fit.)
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;
} // namespace

bool ImageAutoZoomButton::TextFits() const
{
    if (!m_textOn || text().isEmpty()) {
        return true;
    }
    const QRectF room = ToPixels(m_textRect);
    // The measuring uses the same flags as the drawing in paintEvent, so the wrapping is the same
    // in both; with other flags the answer would not match what is painted.
    const QRectF needs = QFontMetricsF(m_textFont).boundingRect(room, kTextFlags, text());
    // (Half a pixel of rounding is no cut.)
    return needs.width() <= room.width() + 0.5 && needs.height() <= room.height() + 0.5;
}

void ImageAutoZoomButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_picture->isNull()) {
        painter.drawPixmap(rect(), *m_picture);
    }
    if (m_textOn) {
        painter.setFont(m_textFont);
        painter.setPen(m_textColor);
        painter.drawText(ToPixels(m_textRect), kTextFlags, text());
    }
    for (int i = 0; i < m_textLines.size(); ++i) {
        const ButtonTextLine& line = *m_textLines[i];
        if (line.text.isEmpty()) {
            continue;
        }
        painter.setFont(line.font);
        painter.setPen(line.color);
        painter.drawText(ToPixels(line.rect), line.flags, ShownText(i));
    }
}

void ImageAutoZoomButton::enterEvent(QEvent* event)
{
    // The geometry changes under the pointer while the animation runs, so an enter event may come
    // in the middle of it. Only a stopped animation is started.
    if (m_animation != nullptr && m_animation->state() != QAbstractAnimation::Running) {
        m_animation->start();
    }
    QPushButton::enterEvent(event);
}

void ImageAutoZoomButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
}

ImageAnimationButton::ImageAnimationButton(int intervalMs, QWidget* parent)
    : QPushButton(parent), m_intervalMs(intervalMs)
{
    setCursor(Qt::PointingHandCursor);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &ImageAnimationButton::OnPlayNextPixmap);
}

ImageAnimationButton::~ImageAnimationButton() = default;

void ImageAnimationButton::AddAnimationFrameImagePath(const QString& path)
{
    m_frames.push_back(std::make_unique<QPixmap>(path));
    ++m_last;
    // A negative m_current means there is no frame yet. The first added frame becomes the one
    // shown at rest.
    if (m_current < 0) {
        m_current = 0;
    }
}

bool ImageAnimationButton::IsPlaying() const
{
    return m_timer->isActive();
}

// Frame 0 is already on show when the timer starts, so the first tick goes to frame 1. With m_last
// at 2 the ticks show 1, 2 and then 0 again, where the timer stops until the next enter event.
void ImageAnimationButton::OnPlayNextPixmap()
{
    if (m_current < 0) {
        return;
    }
    ++m_current;
    if (m_current > m_last) {
        m_current = 0;
        m_timer->stop();
    }
    update();
}

void ImageAnimationButton::paintEvent(QPaintEvent* /*event*/)
{
    if (m_current < 0 || m_current >= static_cast<int>(m_frames.size()) || m_frames[m_current]->isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), *m_frames[m_current]);
}

void ImageAnimationButton::enterEvent(QEvent* event)
{
    // Starting a running timer only begins its interval anew; m_current is kept, so the row goes
    // on from the frame on show.
    m_timer->start(m_intervalMs);
    QPushButton::enterEvent(event);
}

void ImageAnimationButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
}
