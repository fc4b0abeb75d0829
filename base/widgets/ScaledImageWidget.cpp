/*
 * Stretches pictures over widgets by cutting them into parts with fixed margins and scaling the
 * parts to the widget. Constructors and setters load the picture and work out the source cells
 * through NinePatch; paintEvent then combines those cells with the current size(), so a resize
 * needs no new cells. ScaledImageButtonEx differs: it works out its cells at draw time, for the
 * state frame it is handed. The notched top and bottom widgets and the menu share
 * NotchedImagePainter, which also keeps a notch in place as the width changes.
 */
#include "widgets/ScaledImageWidget.h"

#include "widgets/PictureCheck.h"

#include <QPainter>

ScaledImageWidget::ScaledImageWidget(const QString& path, int left, int top, int right, int bottom,
                                     QWidget* parent)
    : ScaledImageWidget(picturecheck::Load(path), left, top, right, bottom, parent)
{
}

ScaledImageWidget::ScaledImageWidget(const QPixmap& picture, int left, int top, int right, int bottom,
                                     QWidget* parent)
    : QWidget(parent), m_picture(picture), m_margins{left, top, right, bottom}
{
    // The cells depend on the picture size and the margins alone, so one calculation lasts for the
    // life of the widget.
    m_source = NinePatch::SourceRects(m_picture.size(), m_margins);
}

void ScaledImageWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    NinePatch::Paint(painter, m_picture, m_source, size(), m_margins);
}

ScaledImageButton::ScaledImageButton(const QString& path, int left, int top, int right, int bottom,
                                     QWidget* parent)
    : QPushButton(parent), m_picture(path), m_margins{left, top, right, bottom}
{
    setCursor(Qt::PointingHandCursor);
    m_source = NinePatch::SourceRects(m_picture.size(), m_margins);
}

// QPushButton::paintEvent is not called, so the style's button face, the caption and the icon are
// not drawn: the scaled picture is all that shows.
void ScaledImageButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    NinePatch::Paint(painter, m_picture, m_source, size(), m_margins);
}

// The arguments come as left, right, top, bottom, unlike the left, top, right, bottom of the other
// classes here. A call with (10, 20, 5, 6) stores the margins {10, 5, 20, 6}.
ScaledImageButtonEx::ScaledImageButtonEx(int left, int right, int top, int bottom, QWidget* parent)
    : ImageColorButton(parent), m_margins{left, top, right, bottom}
{
}

void ScaledImageButtonEx::paintEvent(QPaintEvent* event)
{
    ImageColorButton::paintEvent(event);
}

void ScaledImageButtonEx::mousePressEvent(QMouseEvent* event)
{
    ImageColorButton::mousePressEvent(event);
}

void ScaledImageButtonEx::mouseReleaseEvent(QMouseEvent* event)
{
    ImageColorButton::mouseReleaseEvent(event);
}

void ScaledImageButtonEx::enterEvent(QEvent* event)
{
    ImageColorButton::enterEvent(event);
}

void ScaledImageButtonEx::leaveEvent(QEvent* event)
{
    ImageColorButton::leaveEvent(event);
}

void ScaledImageButtonEx::doDrawImage(QPainter& painter, const QRectF& /*target*/, const QPixmap& picture,
                                      const QRectF& source)
{
    // The state frame is cut out and scaled by nine parts over the whole
    // button; the draw rectangle is not used.
    const int pw = static_cast<int>(source.width());
    const int ph = static_cast<int>(source.height());
    // Worked out on each call, because the frame size comes from the source rectangle passed in.
    // The cells count from the frame's own corner, not from the whole picture, which is why the
    // frame is copied out below.
    m_source = NinePatch::SourceRects(QSize(pw, ph), m_margins);
    const QPixmap frame =
        picture.copy(static_cast<int>(source.left()), static_cast<int>(source.top()), pw, ph);
    // A picture that holds no pixels gives a null copy, and then nothing is drawn.
    if (frame.isNull()) {
        return;
    }
    NinePatch::Paint(painter, frame, m_source, size(), m_margins);
}

ImageColorWidget::ImageColorWidget(QWidget* parent) : QWidget(parent) {}

// On a failed load the old margins and cells stay, but m_scaleLoaded turns false and keeps
// paintEvent from using them.
void ImageColorWidget::SetScalePixmap(const QString& path, int left, int top, int right, int bottom)
{
    m_scaleLoaded = m_scalePicture.load(path);
    if (!m_scaleLoaded) {
        picturecheck::Failed(path);
        return;
    }
    m_margins = NinePatch::Margins{left, top, right, bottom};
    m_source = NinePatch::SourceRects(m_scalePicture.size(), m_margins);
}

void ImageColorWidget::SetPixmapImage(const QString& path)
{
    m_overlayLoaded = m_overlay.load(path);
    if (!m_overlayLoaded) {
        picturecheck::Failed(path);
    }
}

void ImageColorWidget::SetBKColor(const QColor& color)
{
    m_color = color;
    m_colorSet = true;
}

// Three optional layers, painted in this order: the scaled picture, the overlay stretched over the
// whole widget, then the colour. Since the colour comes last, an opaque one covers both pictures
// and a translucent one tints them.
void ImageColorWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    if (m_scaleLoaded && !m_scalePicture.isNull()) {
        NinePatch::Paint(painter, m_scalePicture, m_source, size(), m_margins);
    }
    if (m_overlayLoaded && !m_overlay.isNull()) {
        painter.drawPixmap(rect(), m_overlay);
    }
    if (m_colorSet) {
        painter.fillRect(rect(), m_color);
    }
}

NotchedImagePainter::NotchedImagePainter(NinePatch::Edge edge, const QString& path, int left, int notchX,
                                         int notchWidth, int top, int right, int bottom)
    : m_edge(edge),
      m_picture(picturecheck::Load(path)), m_margins{left, top, right, bottom}, m_notch{notchX, notchWidth}
{
    // Taken once from the picture; Targets() uses it to find the notch position for the widget's
    // width at paint time.
    m_ratio = NinePatch::NotchRatio(m_picture.width(), m_notch);
    m_source = NinePatch::NotchSourceRects(m_edge, m_picture.size(), m_margins, m_notch);
}

// The notch's left edge follows the widget width through m_ratio, while the notch width is passed
// on unscaled.
NinePatch::NotchParts NotchedImagePainter::Targets(const QSize& widget) const
{
    const int a = NinePatch::NotchLeft(widget.width(), m_ratio, m_notch.width);
    return NinePatch::NotchTargetRects(m_edge, widget, m_margins, a, m_notch.width);
}

void NotchedImagePainter::Paint(QPainter& painter, const QSize& widget) const
{
    NinePatch::PaintParts(painter, m_picture, m_source, Targets(widget));
}

ScaledImageTopWidget::ScaledImageTopWidget(const QString& path, int left, int notchX, int notchWidth, int top,
                                           int right, int bottom, QWidget* parent)
    : QWidget(parent), m_painter(NinePatch::Edge::Top, path, left, notchX, notchWidth, top, right, bottom)
{
}

void ScaledImageTopWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    m_painter.Paint(painter, size());
}

ScaledImageTopMenu::ScaledImageTopMenu(const QString& path, int left, int notchX, int notchWidth, int top,
                                       int right, int bottom, QWidget* parent)
    : QMenu(parent), m_painter(NinePatch::Edge::Top, path, left, notchX, notchWidth, top, right, bottom)
{
}

// QMenu::paintEvent is not called, so this draws the background picture but no action entries.
void ScaledImageTopMenu::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    m_painter.Paint(painter, size());
}

ScaledImageBottomWidget::ScaledImageBottomWidget(const QString& path, int left, int notchX, int notchWidth,
                                                 int top, int right, int bottom, QWidget* parent)
    : QWidget(parent), m_painter(NinePatch::Edge::Bottom, path, left, notchX, notchWidth, top, right, bottom)
{
}

void ScaledImageBottomWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    m_painter.Paint(painter, size());
}
