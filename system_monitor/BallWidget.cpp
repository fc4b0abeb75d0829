#include "BallWidget.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <algorithm>
#include <cmath>

namespace {

QFont BallFont(double pixels)
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei"), QStringLiteral("SimHei")});
    font.setPixelSize(std::max(1, static_cast<int>(pixels)));
    font.setWeight(75);
    return font;
}

void DrawPixmap(QPainter& painter, const QRectF& target, const QString& path)
{
    const QPixmap pixmap =
        BallWidget::loadScaledPixmap(path, target.size().toSize(), painter.device()->devicePixelRatioF());
    if (!pixmap.isNull()) {
        painter.drawPixmap(target.topLeft(), pixmap);
    }
}

} // namespace

// The pictures live in this static library's resources (outside any
// namespace, as the resource's own registration is).
static void InitMonitorArt()
{
    Q_INIT_RESOURCE(monitor_art);
}

BallWidget::BallWidget(QWidget* parent) : QWidget(parent)
{
    static const bool art = (InitMonitorArt(), true);
    Q_UNUSED(art);
    setMinimumSize(WindowWidth(), 170);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    applyLevelColors();
    m_animation.setDuration(180);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setHoverProgress(value.toDouble()); });
}

void BallWidget::setValue(int value)
{
    m_value = std::clamp(value, 0, 100);
    applyLevelColors();
    update();
}

void BallWidget::setThresholds(int orange, int red)
{
    m_orange = orange;
    m_red = red;
    applyLevelColors();
    update();
}

void BallWidget::setLabel(const QString& label)
{
    if (label != m_label) {
        m_label = label;
        update();
    }
}

void BallWidget::animateHover(double target)
{
    m_animation.stop();
    m_animation.setStartValue(m_hover);
    m_animation.setEndValue(target);
    m_animation.start();
}

void BallWidget::setHoverProgress(double progress)
{
    const double clamped = std::clamp(progress, 0.0, 1.0);
    if (clamped != m_hover) {
        m_hover = clamped;
        update();
        emit shapeChanged();
    }
}

namespace {

constexpr double kBallSide = 96;
constexpr double kInnerSide = 72;
constexpr double kTabHeight = 0.46 * kInnerSide;
// The open tab: a margin, the label, a gap, the arrow and the end margin.
constexpr double kTextLeft = 14;
constexpr double kArrowGap = 4;
constexpr double kEndMargin = 12;
constexpr double kArrowSide = 0.32 * kTabHeight;

} // namespace

QFont BallWidget::detailFont()
{
    return BallFont(8);
}

double BallWidget::OpenTabWidth(double tabHeight)
{
    const double text = QFontMetricsF(detailFont()).horizontalAdvance(detailText());
    return std::max(1.875 * tabHeight, kTextLeft + text + kArrowGap + kArrowSide + kEndMargin);
}

int BallWidget::WindowWidth()
{
    // The ball starts at 2 % of the width; its inner disc's right edge is
    // where the tab comes out.
    const double fromBall = kBallSide / 2 + kInnerSide / 2;
    return static_cast<int>(std::ceil((fromBall + OpenTabWidth(kTabHeight) + 1) / 0.98));
}

BallWidget::Geometry BallWidget::geometry() const
{
    Geometry g;
    g.ball = QRectF(0.02 * width(), (height() - kBallSide) / 2.0, kBallSide, kBallSide);
    g.inner = QRectF(0, 0, kInnerSide, kInnerSide);
    g.inner.moveCenter(g.ball.center());
    g.tabHeight = 0.46 * g.inner.height();
    g.openWidth = OpenTabWidth(g.tabHeight);
    return g;
}

QRectF BallWidget::detailTextRect() const
{
    const Geometry g = geometry();
    const double r = g.inner.right();
    const double h = g.tabHeight;
    const double tabRight = r + g.openWidth;
    return QRectF(r + kTextLeft, g.inner.center().y() - h / 2,
                  tabRight - kEndMargin - kArrowSide - kArrowGap - (r + kTextLeft), h);
}

QRegion BallWidget::shape() const
{
    // The geometry of paintEvent: the ball, and the detail tab as far as
    // it reaches at this hover state (the closed tab at the least).
    const Geometry g = geometry();
    const QRectF ball = g.ball;
    const QRectF inner = g.inner;
    const double h = g.tabHeight;
    const double reach = std::max(g.openWidth * m_hover, 0.6 * h);
    const QRectF tab(inner.right() - h / 2, inner.center().y() - h / 2, h / 2 + reach, h);
    QPainterPath rounded;
    rounded.addRoundedRect(tab, h / 2, h / 2);
    // (Inside the ball picture's soft rim, which over the black behind it
    // would show as a dark ring.)
    return QRegion(ball.toAlignedRect().adjusted(3, 3, -3, -3), QRegion::Ellipse) +
           QRegion(rounded.toFillPolygon().toPolygon());
}

void BallWidget::applyLevelColors()
{
    QString level;
    if (m_value >= m_red) {
        level = QStringLiteral("red");
        m_ringColor = QColor(232, 70, 106);
    } else if (m_value < m_orange) {
        level = QStringLiteral("green");
        m_ringColor = QColor(43, 255, 110);
    } else {
        level = QStringLiteral("orange");
        m_ringColor = QColor(242, 168, 18);
    }
    m_background = QStringLiteral(":/%1BK.png").arg(level);
    m_tabClosed = QStringLiteral(":/%1_detailBtn_normal.png").arg(level);
    m_tabOpen = QStringLiteral(":/%1_detailBtn_open.png").arg(level);
}

QPixmap BallWidget::loadPng(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QPixmap BallWidget::loadScaledPixmap(const QString& path, const QSize& size, qreal ratio)
{
    if (path.isEmpty() || size.isEmpty()) {
        return QPixmap();
    }
    const QSize device(static_cast<int>(size.width() * ratio), static_cast<int>(size.height() * ratio));
    const QString key = QStringLiteral("%1@%2x%3").arg(path).arg(device.width()).arg(device.height());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    pixmap = loadPng(path);
    if (pixmap.isNull()) {
        return QPixmap();
    }
    pixmap = pixmap.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void BallWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const Geometry g = geometry();
    const QRectF ball = g.ball;
    const QRectF inner = g.inner;
    paintDetailTab(painter, inner);
    DrawPixmap(painter, ball, m_background);
    const double grow = 0.085 * inner.width();
    const QRectF ring = inner.adjusted(-grow, -grow, grow, grow);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 45), 0.05 * inner.width(), Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(ring);
    if (m_value > 0) {
        painter.setPen(QPen(m_ringColor, 0.05 * inner.width(), Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, 90 * 16, -static_cast<int>(m_value * 3.6 * 16));
    }
    paintCenter(painter, ball);
    m_ballRect = ball.toRect();
}

void BallWidget::paintCenter(QPainter& painter, const QRectF& ball)
{
    if (m_hover > 0.5) {
        DrawPixmap(painter, QRectF(ball.center().x() - 11, ball.top() + 25, 22, 32),
                   QStringLiteral(":/rocket.png"));
    } else {
        painter.setPen(QColor(255, 255, 255, 250));
        const QFont big = BallFont(26);
        const QFont small = BallFont(10);
        const QString number = QString::number(m_value);
        const QFontMetricsF bigMetrics(big);
        const double n = bigMetrics.horizontalAdvance(number);
        const double p = QFontMetricsF(small).horizontalAdvance(QStringLiteral("%"));
        const double left = ball.center().x() - (n + p) / 2;
        const double line = bigMetrics.height();
        painter.setFont(big);
        painter.drawText(QRectF(left, ball.top() + 25, n, line), Qt::AlignLeft | Qt::AlignTop, number);
        painter.setFont(small);
        painter.drawText(QRectF(left + n, ball.top() + 25, p, 0.9 * line), Qt::AlignLeft | Qt::AlignBottom,
                         QStringLiteral("%"));
    }
    QFont labelFont = BallFont(8);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    painter.setFont(labelFont);
    painter.setPen(QColor(255, 255, 255, 166));
    const double h = QFontMetricsF(labelFont).height();
    painter.drawText(QRectF(ball.left(), ball.bottom() - 27 - h, ball.width(), h),
                     Qt::AlignHCenter | Qt::AlignBottom,
                     m_hover > 0.5 ? QStringLiteral("Clean Now") : m_label);
}

void BallWidget::paintDetailTab(QPainter& painter, const QRectF& inner)
{
    const double r = inner.right();
    const double cy = inner.center().y();
    const Geometry g = geometry();
    const double h = g.tabHeight;
    const double w = g.openWidth;
    const QRectF tab(r - w + w * m_hover, cy - h / 2, w, h);
    m_detailRect = QRectF(r, tab.top(), tab.right() - r, h).toRect();
    const double openOpacity = std::clamp((m_hover - 0.15) / 0.85, 0.0, 1.0);
    if (openOpacity > 0 &&
        !loadScaledPixmap(m_tabOpen, tab.size().toSize(), painter.device()->devicePixelRatioF()).isNull()) {
        painter.setOpacity(openOpacity);
        DrawPixmap(painter, tab, m_tabOpen);
        const QRectF arrow(tab.right() - kEndMargin - kArrowSide, cy - kArrowSide / 2, kArrowSide,
                           kArrowSide);
        painter.setPen(Qt::white);
        painter.setFont(detailFont());
        const QRectF text = detailTextRect().translated(tab.right() - (r + w), 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, detailText());
        DrawPixmap(painter, arrow, QStringLiteral(":/open.png"));
    }
    const double closedOpacity = std::clamp(1 - 2 * m_hover, 0.0, 1.0);
    const QRectF closed(r, cy - h / 2, 0.6 * h, h);
    if (closedOpacity > 0 &&
        !loadScaledPixmap(m_tabClosed, closed.size().toSize(), painter.device()->devicePixelRatioF())
             .isNull()) {
        painter.setOpacity(closedOpacity);
        DrawPixmap(painter, closed, m_tabClosed);
        QRectF arrow(0, 0, 0.34 * h, 0.34 * h);
        arrow.moveCenter(closed.center());
        DrawPixmap(painter, arrow, QStringLiteral(":/open.png"));
    }
    painter.setOpacity(1);
}
