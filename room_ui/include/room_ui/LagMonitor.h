#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QEvent>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>

// Measures how late the interface thread handles its events while a
// teacher is in class: a thread of its own posts one heartbeat at a time to
// a watched object every 50 ms, and the event filter reads how long it
// waited. Waits of 100 ms or more are lag warnings; every 60 s the average
// wait is reported. Both go to the room statistics and the main log.
//
// The clock (milliseconds, monotonic) may be given for tests; by default it
// is a steady clock.
//
// Threads: Start, Stop, the destructor and the event filter belong to the
// interface thread; the monitor's own thread only posts heartbeats. They
// share the two flags and the watched object's weak pointer.
class QZUIROOM_API LagMonitor : public QThread
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    LagMonitor(QObject* watched, QObject* parent = nullptr, Clock clock = {});
    ~LagMonitor() override;

    void Start();
    void Stop();
    bool HeartbeatPending() const { return m_pending.load(std::memory_order_acquire); }

    class HeartbeatEvent : public QEvent
    {
    public:
        explicit HeartbeatEvent(qint64 sentMs);
        ~HeartbeatEvent() override;
        static QEvent::Type EventType();
        // The way filters on the watched object recognise a heartbeat: it
        // was made on the monitor's thread, so its fields are read only
        // after the post's hand-over has been seen.
        static bool Is(const QEvent* event);
        qint64 SentMs() const;

    private:
        qint64 m_sentMs = 0;
    };

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void run() override;

private:
    void RemoveQueued();

    QPointer<QObject> m_watched;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pending{false};
    Clock m_clock;
    qint64 m_windowStartMs = -1;
    qint64 m_delaySum = 0;
    int m_sampleCount = 0;
};
