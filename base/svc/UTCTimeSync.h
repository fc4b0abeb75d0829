#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <atomic>

class ThreadTimer;

// The periodic clock check that runs from the server's time-check interval
// until sign-out, on its own worker thread "UTCTimeSync". The server offset
// itself is refreshed by the date-time reply of each sign-in, so a tick
// only counts.
//
// Threads: Start and Stop from the owner's thread; the tick runs on the
// worker.
class UTCTimeSync : public QObject
{
    Q_OBJECT
public:
    explicit UTCTimeSync(QObject* parent = nullptr);
    ~UTCTimeSync() override;

    // Restarts the timer with the interval. An interval the timer cannot
    // take (0 or less, or beyond its 32-bit range) is refused and leaves the
    // timer as it was.
    bool Start(qint64 intervalMs);
    void Stop();

    bool IsActive() const;
    // The interval of the last accepted Start; 0 before.
    qint64 IntervalMs() const { return m_intervalMs.load(); }
    int TickCount() const { return m_ticks.load(); }

private:
    void OnTick();

    ThreadTimer* m_timer = nullptr; // made by the first accepted Start
    std::atomic<qint64> m_intervalMs{0};
    std::atomic<int> m_ticks{0};
};
