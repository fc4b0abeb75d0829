/*
 * Plays a looping sprite animation in a frameless, translucent window: a timer runs from show to
 * close, and each tick cuts the next column out of one wide picture for the label.
 */
#include "HandUpStudentWidge1V4.h"

#include "config/IniManager.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimerEvent>

HandUpStudentWidge1V4::HandUpStudentWidge1V4(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("handup_student_widget"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setFixedSize(kFrameWidth, kFrameHeight);
    row->addWidget(m_label);
    m_sprite.load(IniManager::GetImageResFolderPath() + QStringLiteral("/room/1VMv/handup_frame.png"));
    if (!m_sprite.isNull()) {
        m_label->setPixmap(m_sprite.copy(0, 0, kFrameWidth, kFrameHeight));
    }
}

void HandUpStudentWidge1V4::MoveTo(int x, int y)
{
    setGeometry(x, y, kFrameWidth, kFrameHeight);
}

void HandUpStudentWidge1V4::showEvent(QShowEvent* event)
{
    // Each show plays afresh.
    StopTimer();
    // The old timer has to be gone by now: overwriting a live id would leave that timer running
    // with nothing to kill it by.
    m_timerId = startTimer(kTickMs);
    QWidget::showEvent(event);
}

void HandUpStudentWidge1V4::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId && m_timerId != 0) {
        SlotPlayPng();
    }
}

void HandUpStudentWidge1V4::SlotPlayPng()
{
    // From kLastFrame the counter drops to 0 and steps straight on to 1, so ticks paint columns 1
    // to kLastFrame; column 0 is painted by the constructor.
    if (m_frame > kLastFrame - 1) {
        m_frame = 0;
    }
    ++m_frame;
    if (m_label == nullptr || m_sprite.isNull()) {
        return;
    }
    m_label->setPixmap(m_sprite.copy(m_frame * kFrameWidth, 0, kFrameWidth, kFrameHeight));
}

void HandUpStudentWidge1V4::SlotClosePlayPng()
{
    StopTimer();
    emit SignalCloseWidget();
    close();
}

void HandUpStudentWidge1V4::closeEvent(QCloseEvent* event)
{
    StopTimer();
    QWidget::closeEvent(event);
}

void HandUpStudentWidge1V4::StopTimer()
{
    // Zero stands for no timer, so SlotClosePlayPng and the closeEvent it causes can both call
    // this.
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}
