#pragma once

#include "common/QZExport.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class ThreadTask;
class QTimer;

// A named worker thread that calls a function every interval.
//
// Starting and stopping only queue the change for the worker: the caller
// (the interface thread, at sign-in and sign-out) never waits for a worker
// that is busy or not yet scheduled. From the return of StopTimer (or of a
// StartTimer that replaced it) the old function is not called again; a call
// already begun ends on its own. The destructor joins the worker, so the
// function may use what outlives the timer (its owner deletes it first).
class QZ_API ThreadTimer : public QObject
{
    Q_OBJECT
public:
    explicit ThreadTimer(const QString& name, QObject* parent = nullptr);
    ~ThreadTimer() override;

    // Stops a running timer, then calls func every intervalMs on the worker.
    void StartTimer(std::function<void()> func, int intervalMs);
    void StopTimer();
    // Between an accepted StartTimer and the next StopTimer.
    bool IsActive() const { return m_active.load(); }

private:
    void Apply(quint64 generation, std::function<void()> func, int intervalMs);

    QTimer* m_timer = nullptr; // made, used and deleted on the worker thread
    // Each start and stop takes the next number; a tick of an older one
    // calls nothing.
    std::atomic<quint64> m_generation{0};
    std::atomic<bool> m_active{false};
    std::unique_ptr<ThreadTask> m_thread; // last: its worker uses the members above
};
