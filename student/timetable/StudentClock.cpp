/*
 * Gives the current second from a source that a test can swap, and runs an alarm on top of it. Arm
 * stores the target and starts the timer; Check reads the clock again at each timeout and either
 * waits another step or emits Rang.
 */
#include "StudentClock.h"

#include "utils/TimeUtils.h"

namespace studentclock {

namespace {

std::function<qint64()>& Override()
{
    static std::function<qint64()> now;
    return now;
}

} // namespace

qint64 Now()
{
    const std::function<qint64()>& now = Override();
    return now ? now() : TimeUtils::GetInstance()->GetCurrentCRTSecond();
}

void SetNowForTests(std::function<qint64()> now)
{
    Override() = std::move(now);
}

} // namespace studentclock

LessonAlarm::LessonAlarm(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LessonAlarm::Check);
}

void LessonAlarm::Arm(qint64 atSecond)
{
    m_target = atSecond;
    const qint64 left = atSecond - studentclock::Now();
    if (left <= 0) {
        m_timer.start(0);
        return;
    }
    m_timer.start(static_cast<int>(qMin(left, kStepSeconds) * 1000));
}

void LessonAlarm::Stop()
{
    m_timer.stop();
}

void LessonAlarm::Check()
{
    // Check is a public slot, so a direct call may find the timer still running; stopping it first
    // prevents a second ring.
    m_timer.stop();
    const qint64 left = m_target - studentclock::Now();
    if (left > 0) {
        m_timer.start(static_cast<int>(qMin(left, kStepSeconds) * 1000));
        return;
    }
    emit Rang();
}
