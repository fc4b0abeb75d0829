#pragma once

// Keeps the browser sub-process's sound at full stream volume: every round
// (two minutes) a worker finds the first stream of the process named
// "QZCefSubProcess" and, when it plays at a reduced but non-zero volume
// while the system volume is not zero, sets it back to 1.0. Nothing in the
// program starts it.
//
// Threads: the owning thread runs the timer and calls Start and Stop; the
// worker runs the rounds on a state it shares with this object, outside
// the lock a tick takes, so neither a tick nor Stop waits for a round in
// progress: after a stop the worker ends by itself once its round is done
// and releases the sessions there.

#include "device_setting/audio/CAudioManager.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class VolumeSynthesizerManager : public QObject
{
    Q_OBJECT
public:
    VolumeSynthesizerManager();
    ~VolumeSynthesizerManager() override;

    // Must not be called while a worker exists.
    void Start();
    void Stop();

    // Tests: the round interval, the system volume's source, and a hook
    // run inside each round (set them before Start).
    void SetInterval(int ms) { m_timer.setInterval(ms); }
    void SetSystemVolumeSource(std::function<int()> source);
    void SetRoundHook(std::function<void()> hook);
    int RoundsDone() const;
    bool Running() const;
    // A worker, stopped or not, that has not ended yet.
    bool WorkerAlive() const;
    CAudioManager& Sessions();

private slots:
    void SlotsTimerOut();

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);
    static void Round(Shared& shared);

    QTimer m_timer;
    std::shared_ptr<Shared> m_shared;
};
