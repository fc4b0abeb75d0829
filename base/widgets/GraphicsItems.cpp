/*
 * Graphics scene items that animate themselves through Qt properties: one moves and resizes, one
 * changes a rectangle held in fractions of its size, one zooms about its centre and one turns a
 * picture; a further item only shows a picture. Each animated item owns its animation, which calls
 * the item's property setter at every step, and the setter updates the item and, in the zooming
 * items, signals the change. A finished signal follows a run that reaches its end, not one that is
 * stopped. Size and position are to be set before a start where the motion is worked out from
 * them.
 */
#include "widgets/GraphicsItems.h"

#include <QPainter>

namespace {

// Moves the angle in whole degrees, as an integer animation would.
class WholeDegreeAnimation : public QPropertyAnimation
{
protected:
    // The fraction is cut off: from 0 to 360 at progress 0.3 the exact angle is 108, and at 0.301
    // it is 108.36, which also gives 108. The result goes back as a double because the rotation
    // property is one.
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override
    {
        const double a = from.toDouble();
        return static_cast<double>(static_cast<int>(a + (to.toDouble() - a) * progress));
    }
};

// The animation gets no QObject parent: the item's unique_ptr is its only owner.
std::unique_ptr<QPropertyAnimation> MakeAnimation(QObject* target, const char* property)
{
    auto animation = std::make_unique<QPropertyAnimation>();
    animation->setTargetObject(target);
    animation->setPropertyName(property);
    return animation;
}

// Start and end replace the key values at 0 and 1 only; steps added in between with AddZoomValueAt
// stay for later runs. KeepWhenStopped matters because the caller owns the animation: if it
// deleted itself at its end, the owner would be left with a dangling pointer.
void Restart(QPropertyAnimation& animation, const QVariant& from, const QVariant& to, int durationMs,
             int loops)
{
    animation.setStartValue(from);
    animation.setEndValue(to);
    animation.setDuration(durationMs);
    animation.setLoopCount(loops);
    animation.start(QAbstractAnimation::KeepWhenStopped);
}

} // namespace

// --- GraphicsAutoZoomItem ---

GraphicsAutoZoomItem::GraphicsAutoZoomItem(QGraphicsItem* parent)
    : QGraphicsObject(parent), m_animation(MakeAnimation(this, "geometry"))
{
    connect(m_animation.get(), &QAbstractAnimation::finished, this,
            &GraphicsAutoZoomItem::FinishedZoomSignal);
}

GraphicsAutoZoomItem::~GraphicsAutoZoomItem()
{
    // The animation must not outlive the target it writes to.
    m_animation.reset();
}

void GraphicsAutoZoomItem::SetItemSize(double width, double height)
{
    // The scene has to hear of the change while boundingRect still gives the old size, or its
    // index would keep an outdated area and leave traces on the screen.
    prepareGeometryChange();
    m_width = width;
    m_height = height;
}

QRectF GraphicsAutoZoomItem::geometry() const
{
    return QRectF(pos().x(), pos().y(), m_width, m_height);
}

// The animation calls this at each step through the "geometry" property. Size and position are
// both in place before the signal, so a receiver reading geometry() gets the new rectangle.
void GraphicsAutoZoomItem::setGeometry(const QRectF& rect)
{
    SetItemSize(rect.width(), rect.height());
    setPos(rect.topLeft());
    emit NotifyGeometryChangeSignal();
}

void GraphicsAutoZoomItem::StartAutoZoom(const QRectF& from, const QRectF& to, int durationMs, int loopCount)
{
    // start() does nothing on a running animation, so it is stopped first for the new run to begin
    // at time zero.
    m_animation->stop();
    Restart(*m_animation, from, to, durationMs, loopCount);
}

// The step is a share of the duration from 0 to 1, so 0.5 is passed halfway through each loop.
void GraphicsAutoZoomItem::AddZoomValueAt(double step, const QRectF& rect)
{
    m_animation->setKeyValueAt(step, rect);
}

void GraphicsAutoZoomItem::PauseAutoZoom()
{
    m_animation->stop();
}

void GraphicsAutoZoomItem::ContinueAutoZoom()
{
    m_animation->start(QAbstractAnimation::KeepWhenStopped);
}

void GraphicsAutoZoomItem::StopAutoZoom()
{
    // The item stays at the rectangle of the last step.
    m_animation->stop();
}

QRectF GraphicsAutoZoomItem::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

// --- GraphicsAutoZoomScaleItem ---

GraphicsAutoZoomScaleItem::GraphicsAutoZoomScaleItem(QGraphicsItem* parent)
    : QGraphicsObject(parent), m_animation(MakeAnimation(this, "geometryScale"))
{
    connect(m_animation.get(), &QAbstractAnimation::finished, this,
            &GraphicsAutoZoomScaleItem::FinishedZoomSignal);
}

GraphicsAutoZoomScaleItem::~GraphicsAutoZoomScaleItem()
{
    m_animation.reset();
}

void GraphicsAutoZoomScaleItem::SetItemSize(double width, double height)
{
    prepareGeometryChange();
    m_width = width;
    m_height = height;
}

void GraphicsAutoZoomScaleItem::setGeometryScale(const QRectF& scale)
{
    // boundingRect is computed from the scale rectangle, so a new scale is a change of geometry
    // even though the item's size and position stay as they are.
    prepareGeometryChange();
    m_geometryScale = scale;
    update();
    emit NotifyGeometryScaleChangeSignal();
}

void GraphicsAutoZoomScaleItem::StartAutoZoom(const QRectF& from, const QRectF& to, int durationMs,
                                              int loopCount)
{
    m_animation->stop();
    // Kept so that StopAutoZoom can put the item back to where the run began.
    m_startRect = from;
    Restart(*m_animation, from, to, durationMs, loopCount);
}

void GraphicsAutoZoomScaleItem::AddZoomValueAt(double step, const QRectF& rect)
{
    m_animation->setKeyValueAt(step, rect);
}

void GraphicsAutoZoomScaleItem::PauseAutoZoom()
{
    m_animation->stop();
}

void GraphicsAutoZoomScaleItem::ContinueAutoZoom()
{
    m_animation->start(QAbstractAnimation::KeepWhenStopped);
}

void GraphicsAutoZoomScaleItem::StopAutoZoom()
{
    m_animation->stop();
    setGeometryScale(m_startRect);
}

// The animated rectangle is in fractions of the item's size: with 200x100 and (0.25, 0.25, 0.5,
// 0.5) the result is (50, 25, 100, 50).
QRectF GraphicsAutoZoomScaleItem::boundingRect() const
{
    const QRectF& g = m_geometryScale;
    return QRectF(g.x() * m_width, g.y() * m_height, g.width() * m_width, g.height() * m_height);
}

// Nothing is drawn here; the empty body is needed because paint is pure virtual in QGraphicsItem.
void GraphicsAutoZoomScaleItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

// --- GraphicsZoomScaleItem ---

GraphicsZoomScaleItem::GraphicsZoomScaleItem(QGraphicsItem* parent)
    : QGraphicsObject(parent), m_animation(MakeAnimation(this, "zoomScale")),
      m_transform(std::make_unique<QTransform>())
{
    connect(m_animation.get(), &QAbstractAnimation::finished, this,
            &GraphicsZoomScaleItem::OnFinishedZoomSlot);
}

GraphicsZoomScaleItem::~GraphicsZoomScaleItem()
{
    m_animation.reset();
}

void GraphicsZoomScaleItem::SetItemSize(double width, double height)
{
    prepareGeometryChange();
    m_width = width;
    m_height = height;
    // Both this method and SetNormalPos work out the centre again, so they may be called in either
    // order. Neither moves the item: the new centre takes effect at the next setZoomScale.
    m_centre = m_normalPos + QPointF(width / 2, height / 2);
}

void GraphicsZoomScaleItem::SetNormalPos(const QPointF& pos)
{
    m_normalPos = pos;
    m_centre = pos + QPointF(m_width / 2, m_height / 2);
}

void GraphicsZoomScaleItem::SetNormalPos(double x, double y)
{
    SetNormalPos(QPointF(x, y));
}

// Scaling works from the item's top left corner, so the position is shifted to hold the centre
// still. With a normal position of (100, 100) and a size of 80x40 the centre is (140, 120); a zoom
// of 1.5 puts the item at (80, 90), where it covers 120x60 around the same centre.
void GraphicsZoomScaleItem::setZoomScale(double zoom)
{
    m_zoomScale = zoom;
    m_transform->reset();
    m_transform->scale(zoom, zoom);
    setPos(m_centre.x() - m_width * zoom / 2, m_centre.y() - m_height * zoom / 2);
    // The transform replaces the former one; combined with it, the zooms of successive steps would
    // multiply.
    setTransform(*m_transform, false);
    emit NotifyChangeScaleSignal(zoom);
}

void GraphicsZoomScaleItem::StartAutoZoom(double from, double to, int durationMs, int loopCount)
{
    m_startZoom = from;
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->setDuration(durationMs);
    m_animation->setLoopCount(loopCount);
    m_animation->start(QAbstractAnimation::KeepWhenStopped);
    m_zooming = true;
}

void GraphicsZoomScaleItem::SetZoomAtValue(double step, double zoom)
{
    m_animation->setKeyValueAt(step, zoom);
}

void GraphicsZoomScaleItem::StopAutoZoom()
{
    m_animation->stop();
    // Stopping leaves the last zoom in place, so the starting one is set by hand.
    setZoomScale(m_startZoom);
}

void GraphicsZoomScaleItem::OnFinishedZoomSlot()
{
    // Cleared before the signal: a receiver may start the next zoom at once, and clearing
    // afterwards would wipe out the flag that start has set.
    m_zooming = false;
    emit FinishedZoomSignal();
}

// The unscaled size is right here, since the scene applies the item's transform to it.
QRectF GraphicsZoomScaleItem::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

void GraphicsZoomScaleItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

// --- GraphicsPixmapObject ---

GraphicsPixmapObject::GraphicsPixmapObject(const QString& path, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_picture(std::make_unique<QPixmap>(path))
{
    // A picture that fails to load has size 0x0, so the item then has an empty area and paints
    // nothing.
    m_width = m_picture->width();
    m_height = m_picture->height();
}

GraphicsPixmapObject::~GraphicsPixmapObject() = default;

QRectF GraphicsPixmapObject::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

void GraphicsPixmapObject::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_picture->isNull()) {
        painter->drawPixmap(0, 0, *m_picture);
    }
}

// --- RotationGraphicsItem ---

RotationGraphicsItem::RotationGraphicsItem(const QString& path, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_animation(std::make_unique<WholeDegreeAnimation>()),
      m_picture(std::make_unique<QPixmap>(path))
{
    m_animation->setTargetObject(this);
    m_animation->setPropertyName("rotation");
    // Whole degrees: integer start and end values.
    m_animation->setStartValue(0);
    // 360 degrees looks the same as 0, so one turn passes into the next without a jump. The loop
    // count of -1 repeats until StopRotation.
    m_animation->setEndValue(360);
    m_animation->setLoopCount(-1);
}

RotationGraphicsItem::~RotationGraphicsItem()
{
    m_animation.reset();
}

void RotationGraphicsItem::SetItemSize(double width, double height)
{
    prepareGeometryChange();
    m_width = width;
    m_height = height;
}

void RotationGraphicsItem::StartRotation(int periodMs)
{
    // The turning point is taken from the size at this moment, so SetItemSize has to come first; a
    // size set during a turn leaves the old centre in use until the next start.
    setTransformOriginPoint(m_width / 2, m_height / 2);
    m_animation->setDuration(periodMs);
    m_animation->start(QAbstractAnimation::KeepWhenStopped);
}

void RotationGraphicsItem::StopRotation()
{
    // The picture stays at the angle it has reached, while the next start begins again from 0.
    m_animation->stop();
}

QRectF RotationGraphicsItem::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

void RotationGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_picture->isNull()) {
        // The whole picture is stretched to the item's size, unlike GraphicsPixmapObject, which
        // takes its size from the picture.
        painter->drawPixmap(boundingRect(), *m_picture, QRectF(m_picture->rect()));
    }
}
