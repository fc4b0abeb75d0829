#include "room_ui/IntellisenseWidgets.h"
#include "room_ui/RoomWidgets.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QtMath>
#include <utility>

// ---------------------------------------------------------------- RingWidget

void RingWidget::SetRange(double min, double max)
{
    if (min > max) {
        std::swap(min, max);
    }
    m_dMin = min;
    m_dMax = max;
    m_dValue = qBound(m_dMin, m_dValue, m_dMax);
    update();
}

void RingWidget::SetValue(double value)
{
    if (value == m_dValue) {
        return;
    }
    m_dValue = value < m_dMin ? m_dMin : (value > m_dMax ? m_dMax : value);
    update();
}

void RingWidget::SetColorStops(const QMap<int, QColor>& stops)
{
    m_mapColorStops = stops;
    update();
}

void RingWidget::SetFormat(const QString& format)
{
    if (format == m_strFormat) {
        return;
    }
    m_strFormat = format;
    OnFormatChanged();
}

void RingWidget::OnFormatChanged()
{
    m_nFormatFlags = 0;
    if (m_strFormat.contains(QLatin1String("%v"))) {
        m_nFormatFlags |= 1;
    }
    if (m_strFormat.contains(QLatin1String("%p"))) {
        m_nFormatFlags |= 2;
    }
    if (m_strFormat.contains(QLatin1String("%m"))) {
        m_nFormatFlags |= 4;
    }
    update();
}

QString RingWidget::FormatValueText(double value) const
{
    QString text = m_strFormat;
    const double span = m_dMax - m_dMin;
    if ((m_nFormatFlags & 1) != 0) {
        text.replace(QLatin1String("%v"), QString::number(value, 'f', m_nDecimals));
    }
    if ((m_nFormatFlags & 2) != 0) {
        // An empty range has no share to show.
        const double percent = span > 0 ? (value - m_dMin) / span * 100.0 : 0.0;
        text.replace(QLatin1String("%p"), QString::number(percent, 'f', m_nDecimals));
    }
    if ((m_nFormatFlags & 4) != 0) {
        text.replace(QLatin1String("%m"), QString::number(span + 1, 'f', m_nDecimals));
    }
    return text;
}

QColor RingWidget::ValueColor() const
{
    for (auto it = m_mapColorStops.constBegin(); it != m_mapColorStops.constEnd(); ++it) {
        if (it.key() >= m_dValue) {
            return it.value();
        }
    }
    return palette().color(QPalette::Highlight);
}

bool RingWidget::DrawsArc() const
{
    return m_dValue != m_dMin && m_dMax > m_dMin;
}

void RingWidget::paintEvent(QPaintEvent*)
{
    const double side = qMin(width(), height());
    const QRectF outer(1, 1, side - 2, side - 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintBackground(painter, QRectF(rect()));
    const QRectF inner = ComputeInnerRect(outer);
    PaintTrack(painter, outer, inner);
    if (DrawsArc()) {
        PaintValueArc(painter, outer, inner);
    }
    PaintInnerDisc(painter, inner);
    if (m_nTextStyle == 1 && !m_strFormat.isEmpty()) {
        PaintValueText(painter, inner);
    }
}

void RingWidget::PaintBackground(QPainter& painter, const QRectF& outer)
{
    painter.fillRect(outer, QBrush());
}

QRectF RingWidget::ComputeInnerRect(const QRectF& outer) const
{
    const double side = outer.width() + 2;
    const double innerSize = m_fInnerRatio * side;
    const double offset = (side - innerSize) / 2;
    return QRectF(offset, offset, innerSize, innerSize);
}

void RingWidget::PaintTrack(QPainter& painter, const QRectF& outer, const QRectF& inner)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(outer);
    path.addEllipse(inner);
    painter.setPen(m_basePen);
    painter.setBrush(QBrush(m_baseColor));
    painter.drawPath(path);
}

void RingWidget::PaintValueArc(QPainter& painter, const QRectF& outer, const QRectF& inner)
{
    const double span = m_dMax - m_dMin;
    if (span <= 0) {
        return;
    }
    const double angle = 360.0 / span * m_dValue;
    const QPointF centre = outer.center();
    const double ratio = m_fInnerRatio;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(centre);
    path.arcTo(outer, 90.0, -angle);
    const QPointF p = path.currentPosition();
    path.lineTo(centre + (p - centre) * ratio);
    path.moveTo(centre);
    path.arcTo(inner, 90.0 - angle, angle);
    const QPointF q = path.currentPosition();
    path.lineTo(centre + (q - centre) * (2 - ratio));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(ValueColor()));
    painter.drawPath(path);
}

void RingWidget::PaintInnerDisc(QPainter& painter, const QRectF& inner)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(inner);
}

void RingWidget::PaintValueText(QPainter& painter, const QRectF& inner)
{
    QFont f = font();
    f.setPixelSize(qMax(1, int(inner.height() * qMax(0.35 - 0.08 * m_nDecimals, 0.05))));
    painter.setFont(f);
    painter.setPen(ValueColor());
    painter.drawText(inner, Qt::AlignCenter, FormatValueText(m_dValue));
}

// ---------------------------------------------------------------- IntellisenseRingWidget

IntellisenseRingWidget::IntellisenseRingWidget(QWidget* parent, Kind kind) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addItem(new QSpacerItem(4, 4, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pRing = new RingWidget(this);
    m_pRing->setFixedSize(48, 48);
    row->addWidget(m_pRing);
    row->addItem(new QSpacerItem(4, 4, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(row);
    column->addItem(new QSpacerItem(2, 2, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_pCaption = new QLabel(this);
    m_pCaption->setFixedSize(68, 20);
    m_pCaption->setWordWrap(true);
    m_pCaption->setAlignment(Qt::AlignCenter);
    column->addWidget(m_pCaption);

    m_pRing->SetInnerRatio(0.85f);
    m_pRing->SetBaseColor(QColor(236, 236, 236, 255));
    m_pRing->SetBasePen(QPen(Qt::NoPen));
    m_pRing->SetTextStyle(1);
    if (kind == Kind::DelayMs) {
        m_pRing->SetFormat(QStringLiteral("%v ms"));
        m_pRing->SetRange(0, 10000000);
        m_mapColorStops.insert(100, QColor(3, 214, 42));
        m_mapColorStops.insert(400, QColor(255, 170, 6));
        m_mapColorStops.insert(10000000, QColor(239, 48, 48));
    } else {
        m_mapColorStops.insert(40, QColor(0, 255, 0));
        m_mapColorStops.insert(80, QColor(255, 170, 6));
        m_mapColorStops.insert(100, QColor(255, 0, 0));
    }
    m_pRing->SetColorStops(m_mapColorStops);
}

void IntellisenseRingWidget::SetValue(double value)
{
    m_dValue = value;
    m_pRing->SetValue(value);
}

void IntellisenseRingWidget::SetCaption(const QString& text)
{
    m_pCaption->setText(text);
}

void IntellisenseRingWidget::SetFormat(const QString& format)
{
    m_pRing->SetFormat(format);
}

void IntellisenseRingWidget::SetFontPixelSize(int pixels)
{
    QFont f(QStringLiteral("Microsoft YaHei"));
    f.setPixelSize(pixels);
    m_pCaption->setFont(f);
}
