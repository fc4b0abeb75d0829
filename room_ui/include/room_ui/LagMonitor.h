#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QObject>
#include <functional>

// Measures how late the interface thread handles its events while a
// teacher is in class, from the stall watch's beats (utils/StallWatch.h):
// one mechanism finds the stalls and counts the lag. A beat that waited
// 100 ms or more is a lag warning; every 60 s the average wait is
// reported. Both go to the room statistics and the main log. Without a
// running watch there are no beats, and Start says so in the log.
//
// The clock (milliseconds, monotonic) may be given for tests; by default it
// is a steady clock.
//
// Threads: the interface thread only (the watch calls OnBeat there).
class QZUIROOM_API LagMonitor : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    explicit LagMonitor(QObject* parent = nullptr, Clock clock = {});
    ~LagMonitor() override;

    void Start();
    void Stop();
    bool Running() const { return m_listener != 0; }
    // The figures of one beat that waited waitedMs.
    void OnBeat(qint64 waitedMs);

private:
    void Reset();

    int m_listener = 0;
    Clock m_clock;
    qint64 m_windowStartMs = -1;
    qint64 m_delaySum = 0;
    int m_sampleCount = 0;
};
