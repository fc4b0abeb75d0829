/*
 * Plays a raised-hand animation in a frameless window by cutting frames from one wide picture.
 * Showing the widget starts a timer, each tick puts the next frame into the label, and closing it
 * stops the timer.
 */
#include "room_ui/HandUpSprite.h"

#include "config/IniManager.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimerEvent>

HandUpSprite::HandUpSprite(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("handup_student_widget"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kFrameWidth, kFrameHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("LoadingLabelPic"));
    m_label->setFixedSize(kFrameWidth, kFrameHeight);
    row->addWidget(m_label);
    m_sprite.load(IniManager::GetImageResFolderPath() + QStringLiteral("/room/1VMv/handup_frame.png"));
    if (!m_sprite.isNull()) {
        m_label->setPixmap(m_sprite.copy(0, 0, kFrameWidth, kFrameHeight));
    }
}

void HandUpSprite::MoveTo(int x, int y)
{
    setGeometry(x, y, kFrameWidth, kFrameHeight);
}

void HandUpSprite::showEvent(QShowEvent* event)
{
    // Each show plays afresh.
    StopTimer();
    // The old timer must be stopped before its id is overwritten, or it would run on with nothing
    // left to kill it by.
    m_timerId = startTimer(kTickMs, Qt::CoarseTimer);
    QWidget::showEvent(event);
}

void HandUpSprite::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId && m_timerId != 0) {
        SlotPlayPng();
        return;
    }
    QWidget::timerEvent(event);
}

// After kLastFrame the counter goes to 0 and at once to 1, so the ticks draw frames 1 to
// kLastFrame; frame 0 is the constructor's first picture. Frame 3 is cut at x = 3 * kFrameWidth.
void HandUpSprite::SlotPlayPng()
{
    if (m_frame > kLastFrame - 1) {
        m_frame = 0;
    }
    ++m_frame;
    if (m_sprite.isNull()) {
        return;
    }
    m_label->setPixmap(m_sprite.copy(m_frame * kFrameWidth, 0, kFrameWidth, kFrameHeight));
}

// Receivers of the signal run before the window closes.
void HandUpSprite::SlotClosePlayPng()
{
    StopTimer();
    emit SignalCloseWidget();
    close();
}

void HandUpSprite::closeEvent(QCloseEvent* event)
{
    StopTimer();
    QWidget::closeEvent(event);
}

// An id of 0 means that no timer runs, so stopping twice does no harm.
void HandUpSprite::StopTimer()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}
