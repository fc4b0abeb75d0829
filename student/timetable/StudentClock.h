#pragma once

#include <QObject>
#include <QTimer>
#include <QtGlobal>
#include <functional>

// The timetable's clock: the server-corrected seconds since 1970, which a
// test may replace.
namespace studentclock {

qint64 Now();
// An empty function gives the real clock back.
void SetNowForTests(std::function<qint64()> now);

} // namespace studentclock

// Rings once when the clock reaches a moment. A single timer holds at most
// about 24.8 days, so a far moment is reached in steps of at most a day,
// each checking the clock again: the alarm never rings early.
//
// Threads: GUI thread.
class LessonAlarm : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kStepSeconds = 24 * 3600;

    explicit LessonAlarm(QObject* parent);

    void Arm(qint64 atSecond);
    void Stop();
    bool IsArmed() const { return m_timer.isActive(); }
    qint64 Target() const { return m_target; }
    int IntervalMs() const { return m_timer.interval(); }

signals:
    void Rang();

public slots:
    // What the timer runs: rings when the moment has come, else waits on.
    void Check();

private:
    QTimer m_timer;
    qint64 m_target = 0;
};
