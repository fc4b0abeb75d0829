/*
 * Draws a switch whose knob is a child label moved by a timer. A left press starts the timer,
 * move_slot() shifts the knob until it reaches the other end, and only there do status and track
 * colour change and the signal go out. SetStatus() does the same in one step, silently.
 */
#include "content/MirrorCustomButton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>

// For 60 by 30, the knob's "on" position is 60 - 26 - 2 = 32 and the track radius is 15.
MirrorCustomButton::MirrorCustomButton(QWidget* parent, int width, int height)
    : QWidget(parent), m_width(width), m_height(height), m_length(std::max(width, height)),
      m_onX(std::max(width, height) - kKnobSize - kMargin),
      m_radius(static_cast<int>(std::min(width, height) * 0.5))
{
    setObjectName(QStringLiteral("MirrorCustomButton"));
    connect(&m_timer, &QTimer::timeout, this, &MirrorCustomButton::move_slot);
    resize(width, height);
    SetTrack(false);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("myLabel"));
    m_label->resize(kKnobSize, kKnobSize);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("#myLabel{background-color: rgb(255, 255, 255);border-radius:%1px}")
                               .arg(kKnobSize / 2));
    setFixedSize(width, height);
}

void MirrorCustomButton::SetTrack(bool on)
{
    setStyleSheet(
        on ? QStringLiteral("MirrorCustomButton{background-color:rgb(38, 183, 255);border-radius:%1px;}")
                 .arg(m_radius)
           : QStringLiteral("MirrorCustomButton{background-color:rgb(227, 227, 227);border-radius:%1px;}")
                 .arg(m_radius));
    // The constructor sets the track before the label exists.
    if (m_label != nullptr) {
        m_label->setStyleSheet(
            QStringLiteral("#myLabel{background-color: rgb(255, 255, 255);border-radius:%1px}")
                .arg(kKnobSize / 2));
    }
}

void MirrorCustomButton::SetStatus(bool on)
{
    SetTrack(on);
    if (on) {
        m_label->move(m_onX, kMargin);
        m_status = kOn;
    } else {
        m_label->move(kMargin, kMargin);
        m_status = kOff;
    }
}

void MirrorCustomButton::mousePressEvent(QMouseEvent* event)
{
    // m_status keeps the old value during a slide, so a second press goes on in the same direction
    // from the knob's present place.
    if (event->button() == Qt::LeftButton && (m_status == kOff || m_status == kOn)) {
        m_pos = m_label->x();
        m_timer.start(kStepMs);
    }
    QWidget::mousePressEvent(event);
}

void MirrorCustomButton::move_slot()
{
    if (m_status == kOff) {
        if (m_onX < m_pos) {
            m_timer.stop();
            SetTrack(true);
            m_status = kOn;
            emit emitStatus(true);
        } else {
            ++m_pos;
            m_label->move(m_pos, kMargin);
        }
    } else if (m_status == kOn) {
        if (kMargin >= m_pos) {
            m_timer.stop();
            SetTrack(false);
            m_status = kOff;
            emit emitStatus(false);
        } else {
            --m_pos;
            m_label->move(m_pos, kMargin);
        }
    }
}

void MirrorCustomButton::paintEvent(QPaintEvent* /*event*/)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass has to draw this primitive itself for its style sheet background to
    // appear.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
