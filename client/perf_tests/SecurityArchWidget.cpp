/*
 * Paints an arch with three stage nodes and moves it through three endless property animations.
 * Each animation writes a value from 0 to 1 through its setter, the setter asks for a repaint, and
 * paintEvent works out the picture from those values and the current stage. Stage and motion are
 * independent: setStage moves the colours along even while nothing runs, and startAnimation adds
 * waves, dots and the ring without touching the stage.
 */
#include "perf_tests/SecurityArchWidget.h"

#include "data/DataProvider.h"
#include "log/LogManager.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QtMath>
#include <cmath>

namespace {

int S(int n)
{
    return DataProvider::GetInstance()->GetDeviceSettingScaledValue(n);
}

// Green fills the nodes already passed; amber marks the current node, the arc up to it and the
// waves; light grey is for what is still ahead.
const QColor kDone(0x13, 0xDD, 0x64);
const QColor kCurrent(0xFF, 0xB4, 0x01);
const QColor kTrack(0xE3, 0xE3, 0xE3);
const QColor kText(0x66, 0x66, 0x66);

// The node angles on the arch, in degrees: left foot, top, right foot.
constexpr qreal kStageAngle[] = {180, 90, 0};

// The property is found by name at run time, so the string must match a Q_PROPERTY of the target.
// The target is also the parent and so owns the animation. A loop count of -1 repeats until stop()
// is called.
QPropertyAnimation* Loop(QObject* target, const char* property, int durationMs)
{
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setLoopCount(-1);
    return animation;
}

// Draws the picture inside a node of radius r around c. All lengths derive from r, so it scales
// with the node: r = 22 gives a = 9.9, a pen 2.75 wide and pins ending 13.86 from the centre. The
// painter's state is saved and restored, so the caller's pen and brush survive.
void DrawGlyph(QPainter& p, int stage, const QPointF& c, qreal r, const QColor& colour)
{
    p.save();
    QPen pen(colour, qMax(1.0, r / 8));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal a = r * 0.45;
    if (stage == 1) {
        // A chip with pins.
        p.drawRoundedRect(QRectF(c.x() - a, c.y() - a, 2 * a, 2 * a), a / 4, a / 4);
        // One pin per side in each pass, at -a/2, 0 and a/2 from the middle.
        for (int i = -1; i <= 1; ++i) {
            const qreal o = i * a / 2;
            p.drawLine(QPointF(c.x() + o, c.y() - a), QPointF(c.x() + o, c.y() - a * 1.4));
            p.drawLine(QPointF(c.x() + o, c.y() + a), QPointF(c.x() + o, c.y() + a * 1.4));
            p.drawLine(QPointF(c.x() - a, c.y() + o), QPointF(c.x() - a * 1.4, c.y() + o));
            p.drawLine(QPointF(c.x() + a, c.y() + o), QPointF(c.x() + a * 1.4, c.y() + o));
        }
    } else if (stage == 2) {
        // A disk: a cylinder.
        const QRectF top(c.x() - a, c.y() - a, 2 * a, a * 0.7);
        p.drawEllipse(top);
        p.drawLine(QPointF(c.x() - a, top.center().y()), QPointF(c.x() - a, c.y() + a * 0.65));
        p.drawLine(QPointF(c.x() + a, top.center().y()), QPointF(c.x() + a, c.y() + a * 0.65));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 180
        // to 360 degrees is the lower half. The box's middle lies at 0.65 a, just where the side
        // lines end.
        p.drawArc(QRectF(c.x() - a, c.y() + a * 0.3, 2 * a, a * 0.7), 180 * 16, 180 * 16);
    } else {
        // A screen on its stand.
        p.drawRoundedRect(QRectF(c.x() - a * 1.2, c.y() - a, 2.4 * a, 1.5 * a), a / 6, a / 6);
        p.drawLine(QPointF(c.x(), c.y() + a * 0.5), QPointF(c.x(), c.y() + a));
        p.drawLine(QPointF(c.x() - a * 0.6, c.y() + a), QPointF(c.x() + a * 0.6, c.y() + a));
    }
    p.restore();
}

} // namespace

SecurityArchWidget::SecurityArchWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("omniperf_stages"));
    setFixedSize(S(420), S(240));
    m_pulseAnimation = Loop(this, "pulse", 1200);
    m_waveAnimation = Loop(this, "wave", 2400);
    m_dotAnimation = Loop(this, "dotOffset", 1600);
}

// The animations are children, deleted only later by the base class destructor. Stopping them here
// keeps a tick from calling a setter once this class's part is gone.
SecurityArchWidget::~SecurityArchWidget()
{
    stopAnimation();
}

void SecurityArchWidget::setStage(int stage)
{
    // paintEvent indexes the angle table with m_stage - 1 unchecked, so the stage must never leave
    // 1 to 3.
    if (stage < 1 || stage > 3) {
        QZ_LOG_FN(QStringLiteral("SecurityArchWidget::setStage"), LogLevel::Plain,
                  QStringLiteral("[Info] no stage %1").arg(stage));
        return;
    }
    m_stage = stage;
    update();
}

void SecurityArchWidget::startAnimation()
{
    for (QPropertyAnimation* animation : {m_pulseAnimation, m_waveAnimation, m_dotAnimation}) {
        animation->start();
    }
}

void SecurityArchWidget::stopAnimation()
{
    for (QPropertyAnimation* animation : {m_pulseAnimation, m_waveAnimation, m_dotAnimation}) {
        animation->stop();
    }
    // No setter asks for a repaint any more, so this one clears the waves, dots and ring of the
    // last frame.
    update();
}

bool SecurityArchWidget::isAnimating() const
{
    // The three animations are started and stopped together, so one speaks for all.
    return m_pulseAnimation->state() == QAbstractAnimation::Running;
}

void SecurityArchWidget::setPulse(qreal value)
{
    m_pulse = value;
    update();
}

void SecurityArchWidget::setWave(qreal value)
{
    m_wave = value;
    update();
}

void SecurityArchWidget::setDotOffset(qreal value)
{
    m_dotOffset = value;
    update();
}

// Out-of-range stages are clamped to the nearest node. The sine is negated because y grows
// downwards. With a scale of 1 the widget is 420 by 240 and the foot is (210, 190), so the nodes
// lie at (60, 190), (210, 40) and (360, 190).
QPointF SecurityArchWidget::StageCentre(int stage) const
{
    const QPointF foot(width() / 2.0, height() - S(50));
    const qreal radius = S(150);
    const qreal angle = qDegreesToRadians(kStageAngle[qBound(1, stage, 3) - 1]);
    return foot + QPointF(radius * qCos(angle), -radius * qSin(angle));
}

void SecurityArchWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Foot and radius must equal those in StageCentre, or the nodes slip off the arch.
    const QPointF foot(width() / 2.0, height() - S(50));
    const qreal radius = S(150);
    const QRectF archBox(foot.x() - radius, foot.y() - radius, 2 * radius, 2 * radius);

    // Waves rising from the arch's foot while the run goes on.
    if (isAnimating()) {
        for (int i = 0; i < 3; ++i) {
            // Three waves a third of a cycle apart: m_wave = 0.5 gives t = 0.5, 0.83 and 0.17.
            // Each fades to nothing as it reaches full size, which hides the jump back to 0.
            const qreal t = std::fmod(m_wave + i / 3.0, 1.0);
            QColor c = kCurrent;
            c.setAlphaF(0.35 * (1.0 - t));
            p.setPen(QPen(c, S(2)));
            p.setBrush(Qt::NoBrush);
            const qreal r = radius * 0.85 * t;
            p.drawArc(QRectF(foot.x() - r, foot.y() - r, 2 * r, 2 * r), 0, 180 * 16);
        }
    }

    // The track, and the part up to the current stage.
    QPen track(kTrack, S(6));
    track.setCapStyle(Qt::RoundCap);
    p.setPen(track);
    p.drawArc(archBox, 0, 180 * 16);
    QPen done(kCurrent, S(6));
    done.setCapStyle(Qt::RoundCap);
    p.setPen(done);
    const qreal currentAngle = kStageAngle[m_stage - 1];
    // Runs anticlockwise from the current node back to the left foot, over the grey track: stage 2
    // starts at 90 and spans 90 degrees, stage 3 starts at 0 and spans 180, stage 1 spans nothing.
    p.drawArc(archBox, int(currentAngle * 16), int((180 - currentAngle) * 16));

    // Dots running from the left foot towards the current node.
    if (isAnimating() && m_stage > 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int i = 0; i < 4; ++i) {
            const qreal t = std::fmod(m_dotOffset + i / 4.0, 1.0);
            // t goes from 0 at the left foot to 1 at the current node; at stage 2, t = 0.25 gives
            // 157.5 degrees. Stage 1 is left out above because its path has no length.
            const qreal angle = qDegreesToRadians(180 - (180 - currentAngle) * t);
            const QPointF at = foot + QPointF(radius * qCos(angle), -radius * qSin(angle));
            p.drawEllipse(at, S(2), S(2));
        }
    }

    // The three nodes with their pictures and names.
    static const char* const kNames[] = {QT_TR_NOOP("CPU"), QT_TR_NOOP("Disk"), QT_TR_NOOP("GPU")};
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(S(12));
    p.setFont(font);
    const qreal nodeRadius = S(22);
    // Nodes are painted last so that they cover the arc, the waves and the dots beneath them.
    for (int stage = 1; stage <= 3; ++stage) {
        const QPointF c = StageCentre(stage);
        const bool current = stage == m_stage;
        const QColor fill = stage < m_stage ? kDone : (current ? kCurrent : kTrack);
        if (current && isAnimating()) {
            QColor ring = kCurrent;
            // The ring starts at the node's edge and is fully transparent at its widest, so the
            // loop's restart does not show.
            ring.setAlphaF(0.6 * (1.0 - m_pulse));
            p.setPen(QPen(ring, S(3)));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, nodeRadius + m_pulse * S(12), nodeRadius + m_pulse * S(12));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(c, nodeRadius, nodeRadius);
        DrawGlyph(p, stage, c, nodeRadius, stage <= m_stage ? Qt::white : kText);
        p.setPen(current ? QColor(0x1E, 0x1E, 0x1E) : kText);
        // With a scale of 1 the outer labels end at 190 + 22 + 4 + 18 = 234, inside the height of
        // 240; a lower foot or a larger node would cut them off.
        p.drawText(QRectF(c.x() - S(50), c.y() + nodeRadius + S(4), S(100), S(18)), Qt::AlignCenter,
                   tr(kNames[stage - 1]));
    }
}
