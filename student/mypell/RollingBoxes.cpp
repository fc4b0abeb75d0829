/*
 * Provides a number wheel turned by dragging or by the mouse wheel, and a birthday dialog made of
 * three of them. A wheel's state is its value plus a pixel offset, m_deviation: input changes the
 * offset, painting turns a full step of offset into a change of value, and homing lets the rest
 * run out to 0. The dialog doesn't listen to the wheels' signals but reads them on a timer, fits
 * the day range to the chosen month and year, and emits the date as text on confirmation.
 */
#include "RollingBoxes.h"

#include "config/IniManager.h"
#include "widgets/AnimatedButtons.h"
#include "widgets/ImageColorButton.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

QString Image(const QString& path)
{
    return IniManager::GetImageResFolderPath() + path;
}

// Takes up spare width but no spare height. The layout it is added to owns it.
QSpacerItem* Spacer(int w = 10, int h = 10)
{
    return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Reads one part of today's date as a number: "MM" in July gives "07" and so 7.
int Today(const char* format)
{
    return QDateTime::currentDateTime().toString(QLatin1String(format)).toInt();
}

} // namespace

// --- wheel ---

RollingNumberBox::RollingNumberBox(int min, int max, int start, const QString& unit, bool emits, int stepLow,
                                   int stepHigh, QWidget* parent)
    : QWidget(parent), m_minValue(min), m_maxValue(max), m_currentValue(qBound(min, start, max)),
      m_unit(unit), m_emits(emits), m_stepLow(stepLow), m_stepHigh(stepHigh)
{
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    setStyleSheet(QStringLiteral("background:white;"));
    // Drives the offset back to 0 after a release or a wheel turn. Both ends are 0 until homing
    // sets the real start.
    m_homingAni = new QPropertyAnimation(this, "deviation", this);
    m_homingAni->setDuration(300);
    m_homingAni->setEasingCurve(QEasingCurve::OutQuad);
    m_homingAni->setStartValue(0);
    m_homingAni->setEndValue(0);
}

// Pulls the value into the new range, so a day wheel on 31 drops to 30 when the month has 30 days.
// No signal is emitted for that. The dialog calls this on each timer tick.
void RollingNumberBox::setRange(int min, int max)
{
    m_minValue = min;
    m_maxValue = max;
    if (m_currentValue < min) {
        m_currentValue = min;
    }
    if (m_currentValue > max) {
        m_currentValue = max;
    }
    repaint();
}

// Centres the number at once by dropping any offset. Values outside the range are clamped to its
// nearer end.
void RollingNumberBox::setValue(int value)
{
    m_currentValue = qBound(m_minValue, value, m_maxValue);
    m_deviation = 0;
    repaint();
}

void RollingNumberBox::setDeviation(int deviation)
{
    m_deviation = deviation;
    repaint();
}

void RollingNumberBox::mousePressEvent(QMouseEvent* event)
{
    // A homing still under way would go on overwriting the offset during the drag.
    m_homingAni->stop();
    m_isDragging = true;
    m_mouseSrcPos = event->pos().y();
}

void RollingNumberBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_isDragging) {
        return;
    }
    const int y = event->pos().y();
    // Pulling down leads to smaller numbers and pulling up to larger ones, so at the minimum a
    // downward drag is ignored and at the maximum an upward one.
    if ((m_currentValue == m_minValue && y >= m_mouseSrcPos) ||
        (m_currentValue == m_maxValue && y <= m_mouseSrcPos)) {
        return;
    }
    // Limited to a quarter of the height either way, which is the step paintEvent uses, so one
    // repaint moves the value by one at most. For a height of 280 the limits are -69 and 69.
    m_deviation = qBound((1 - height()) / 4, y - m_mouseSrcPos, (height() - 1) / 4);
    const int fifth = (height() - 1) / 5;
    // The offset is reported in fifths of the height. Below a height of 6 a fifth is 0 and would
    // be divided by, so nothing is emitted.
    if (m_emits && fifth != 0) {
        emit deviationChange(static_cast<float>(m_deviation) / fifth);
    }
    // repaint() draws immediately, so paintEvent has adjusted the value and the drag origin before
    // the next move arrives.
    repaint();
}

void RollingNumberBox::mouseReleaseEvent(QMouseEvent*)
{
    if (m_isDragging) {
        m_isDragging = false;
        homing();
    }
}

void RollingNumberBox::wheelEvent(QWheelEvent* event)
{
    // Acts as a drag of a full quarter, which is beyond homing's threshold of an eighth, so one
    // wheel event moves one number however large its delta is.
    m_deviation = event->angleDelta().y() > 0 ? (height() - 1) / 4 : (1 - height()) / 4;
    homing();
    repaint();
}

// Settles the wheel on a number. With a height of 280 an offset of 50 exceeds 35, so the value
// goes down by one and the new number slides in from (279 / 8) - 50 = -16, just above the centre.
// An offset of 20 keeps the value and glides back to 0; one of -50 mirrors the first case,
// starting at 16.
void RollingNumberBox::homing()
{
    const int h = height();
    // A limit of 0 means one inside the end of the range, 2 and 30 for a range of 1 to 31. It is
    // worked out on each call because the day wheel's maximum changes with the month.
    const int low = m_stepLow != 0 ? m_stepLow : m_minValue + 1;
    const int high = m_stepHigh != 0 ? m_stepHigh : m_maxValue - 1;
    if (m_deviation > h / 8) {
        if (m_currentValue > low) {
            m_homingAni->setStartValue((h - 1) / 8 - m_deviation);
            m_homingAni->setEndValue(0);
            --m_currentValue;
        }
    } else if (m_deviation > (-h) / 8) {
        m_homingAni->setStartValue(m_deviation);
        m_homingAni->setEndValue(0);
    } else if (m_deviation < (-h) / 8) {
        if (m_currentValue < high) {
            m_homingAni->setStartValue((1 - h) / 8 - m_deviation);
            m_homingAni->setEndValue(0);
            ++m_currentValue;
        }
    }
    // Emitted at every settling, even if the value stayed the same.
    if (m_emits) {
        emit currentValueChanged(m_currentValue);
    }
    m_homingAni->start();
}

int RollingNumberBox::numberPixelSize(int offset) const
{
    // At least 1, because Qt refuses a font pixel size of 0 or less.
    return qMax(1, (height() - 1 - qAbs(offset)) / m_numSize);
}

// Fades from opaque at the centre to nearly invisible half a height away. For a height of 280, an
// offset of 69 gives 255 - 126 = 129. The qMax keeps the divisor above 0.
int RollingNumberBox::numberAlpha(int offset) const
{
    const int h1 = qMax(1, height() - 1);
    return qBound(0, 255 - qAbs(offset) * 510 / h1, 255);
}

// With lowerLineY this frames the chosen number: a height of 280 puts the lines at 102 and 170,
// around the centre at 139.
int RollingNumberBox::upperLineY() const
{
    return ((height() - 1) / 8) * 3;
}

int RollingNumberBox::lowerLineY() const
{
    return ((height() - 1) / 8) * 5;
}

// Not only draws: a full step of offset is first turned into a change of the value.
void RollingNumberBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int h1 = height() - 1;
    const int step = h1 / 4;
    if (step > 0) {
        if (m_deviation >= step && m_currentValue > m_minValue) {
            // The drag origin moves along with the offset, so the next mouse move continues
            // smoothly. Pressed at 100 and dragged to 169 with a height of 280, the offset of 69
            // becomes 0, the origin 169 and the value one less.
            m_mouseSrcPos += step;
            m_deviation -= step;
            --m_currentValue;
        }
        if (m_deviation <= -step && m_currentValue < m_maxValue) {
            m_mouseSrcPos -= step;
            m_deviation += step;
            ++m_currentValue;
        }
    }
    paintNum(painter, m_currentValue, m_deviation);
    if (m_currentValue != m_minValue) {
        paintNum(painter, m_currentValue - 1, m_deviation - step);
    }
    if (m_currentValue != m_maxValue) {
        paintNum(painter, m_currentValue + 1, m_deviation + step);
    }
    // A number two away is drawn only on the side it can come in from: the smaller one when pulled
    // down, the larger when pulled up, both at rest.
    if (m_deviation >= 0 && m_currentValue - 2 >= m_minValue) {
        paintNum(painter, m_currentValue - 2, m_deviation - h1 / 2);
    }
    if (m_deviation <= 0 && m_currentValue + 2 <= m_maxValue) {
        paintNum(painter, m_currentValue + 2, m_deviation + h1 / 2);
    }
    painter.setPen(
        QPen(QBrush(QColor(70, 144, 249), Qt::SolidPattern), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(0, upperLineY(), width() - 1, upperLineY());
    painter.drawLine(0, lowerLineY(), width() - 1, lowerLineY());
}

void RollingNumberBox::paintNum(QPainter& painter, int num, int deviation)
{
    const int h1 = height() - 1;
    const int a = qAbs(deviation);
    QFont font = painter.font();
    font.setPixelSize(numberPixelSize(deviation));
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0, numberAlpha(deviation)));
    // The text box shrinks with distance and stays centred on its offset. For a height of 280 and
    // an offset of 69 it is 139 - 41 = 98 high and starts at 159.
    const int box = h1 / 2 - a * 3 / 5;
    const int y = deviation + h1 / 2 - box / 2;
    painter.drawText(QRectF(0, y, width() - 1, box), Qt::AlignCenter, QString::number(num) + m_unit);
}

// A current year outside 1950 to 2050 would start at the nearer end.
RollingBoxY::RollingBoxY(QWidget* parent)
    : RollingNumberBox(1950, 2050, Today("yyyy"), QStringLiteral("年"), true, 0, 0, parent)
{
}

// The step limits 2 and 11 equal what 0 would give for a range of 1 to 12. Unlike the other two
// wheels, this one emits no signals.
RollingBoxM::RollingBoxM(QWidget* parent)
    : RollingNumberBox(1, 12, Today("MM"), QStringLiteral("月"), false, 2, 11, parent)
{
}

// The dialog sets the day's range from the month at its first tick; until
// then every day of a long month.
RollingBoxD::RollingBoxD(QWidget* parent)
    : RollingNumberBox(1, 31, Today("dd"), QStringLiteral("日"), true, 0, 0, parent)
{
}

// --- birthday dialog ---

RollingBox::RollingBox(QWidget* parent)
    : ScaledImageWidget(Image(QStringLiteral("/mycenter/maskimage.png")), 1, 1, 1, 1, parent)
{
    setObjectName(QStringLiteral("RollingBox"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Both buttons end in close(), and that is what frees the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    m_panel = new ScaledImageWidget(Image(QStringLiteral("/caption/sysconfig/system_configuration_bg.png")),
                                    60, 150, 60, 150, this);
    m_panel->setFixedSize(560, 480);
    auto* frame = new QHBoxLayout(this);
    frame->addItem(Spacer());
    frame->addWidget(m_panel);
    frame->addItem(Spacer());

    auto* content = new QVBoxLayout(m_panel);
    content->addItem(Spacer(10, 50));
    auto* titleRow = new QHBoxLayout;
    titleRow->addItem(Spacer());
    auto* title = new QLabel(tr("#DATE_TEXT"), m_panel);
    title->setStyleSheet(QStringLiteral("color:#1E1E1E;font-size:22px;font-family:Microsoft YaHei;"));
    titleRow->addWidget(title);
    titleRow->addItem(Spacer());
    content->addLayout(titleRow);
    auto* wheels = new QHBoxLayout;
    wheels->addItem(Spacer());
    // Created without a parent; adding their row to the panel's layout makes the panel their
    // owner.
    m_yearBox = new RollingBoxY;
    m_monthBox = new RollingBoxM;
    m_dayBox = new RollingBoxD;
    for (RollingNumberBox* box : std::initializer_list<RollingNumberBox*>{m_yearBox, m_monthBox, m_dayBox}) {
        box->setFixedSize(120, 280);
        wheels->addWidget(box);
    }
    wheels->addItem(Spacer());
    content->addLayout(wheels);
    content->addItem(Spacer(10, 100));

    m_close = new ImageColorButton(m_panel);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_close->SetButtomImage(Image(QStringLiteral("/mycenter/close_btn.png")), false, false, false);
    connect(m_close, &QPushButton::clicked, this, &RollingBox::SlotCloseBtnClicked);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setBold(true);
    font.setPixelSize(22);
    m_certain = new ImageAutoZoomButton(Image(QStringLiteral("/mycenter/certain_btn.png")), 300, m_panel);
    m_certain->SetTextInfo(font, QColor(136, 85, 40), QRectF(0, 0, 1, 1));
    m_certain->setText(tr("#CERTAIN_TEXT"));
    connect(m_certain, &QPushButton::clicked, this, &RollingBox::SlotCertainBtnClicked);

    // Before the first tick the dialog answers with the wheels' start.
    m_year = m_yearBox->currentValue();
    m_month = m_monthBox->currentValue();
    m_day = m_dayBox->currentValue();
    // Reads the wheels about 30 times a second. The timer is the dialog's child and ends with it.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &RollingBox::receiveValue);
    m_timer->start(33);
}

void RollingBox::receiveValue()
{
    // Year and month have to be read before DaysOfMonth, which works from these fields and not
    // from the wheels.
    m_year = m_yearBox->readValue();
    m_month = m_monthBox->readValue();
    m_day = m_dayBox->currentValue();
    m_dayBox->setRange(1, DaysOfMonth());
}

int RollingBox::DaysOfMonth()
{
    switch (m_month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        m_daysOfMonth = 31;
        break;
    case 4:
    case 6:
    case 9:
    case 11:
        m_daysOfMonth = 30;
        break;
    case 2:
        // Leap years are those divisible by 4 but not by 100, or divisible by 400: 2024 and 2000
        // give 29, 2023 gives 28.
        m_daysOfMonth = ((m_year % 4 == 0 && m_year % 100 != 0) || m_year % 400 == 0) ? 29 : 28;
        break;
    default:
        m_daysOfMonth = 28;
        break;
    }
    return m_daysOfMonth;
}

// Pads month and day to two digits, so 2001, 3, 5 becomes "2001-03-05". The profile page splits
// this text at the dashes to find the constellation.
QString RollingBox::DateText(int year, int month, int day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(year)
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

void RollingBox::SlotCertainBtnClicked()
{
    // Sends the values of the last timer tick, and does so before close(), which disposes of the
    // dialog.
    emit SignalCurDate(DateText(m_year, m_month, m_day));
    close();
}

// Closes without a signal, so the page keeps its birthday.
void RollingBox::SlotCloseBtnClicked()
{
    close();
}

// These two buttons belong to no layout and are placed by hand from the panel's width. At 560 the
// close button sits at x = 498, 20 pixels from the right edge, and the confirm button is about 369
// by 51, centred near y = 395.
void RollingBox::showEvent(QShowEvent* event)
{
    const double w = m_panel->width();
    m_close->setGeometry(m_panel->width() - 62, 0, 42, 42);
    const QSizeF normal(w * 0.6593, w * 0.0906);
    m_certain->SetCenterPointSize(normal, normal * 1.1, QPointF(w / 2, w * 0.6593 + w * 0.0906 / 2));
    ScaledImageWidget::showEvent(event);
}
