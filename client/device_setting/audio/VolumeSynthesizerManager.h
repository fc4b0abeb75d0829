#pragma once

// Keeps the browser sub-process's sound at full stream volume: every round
// (two minutes) a worker finds the first stream of the process named
// "QZCefSubProcess" and, when it plays at a reduced but non-zero volume
// while the system volume is not zero, sets it back to 1.0. Nothing in the
// program starts it.
//
// Threads: the owning thread runs the timer and calls Start and Stop; the
// worker runs the rounds under the lock, so a timer tick waits for a round
// in progress.

#include "device_setting/audio/CAudioManager.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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
    // run inside each round (under the lock).
    void SetInterval(int ms) { m_timer.setInterval(ms); }
    void SetSystemVolumeSource(std::function<int()> source) { m_systemVolume = std::move(source); }
    void SetRoundHook(std::function<void()> hook) { m_roundHook = std::move(hook); }
    int RoundsDone() const { return m_rounds.load(); }
    bool Running() const { return m_running.load(); }
    CAudioManager& Sessions() { return m_sessions; }

private slots:
    void SlotsTimerOut();

private:
    void Run();
    void Round();

    std::thread m_worker;
    std::atomic<bool> m_running{false};
    bool m_wake = false;
    QTimer m_timer;
    CAudioManager m_sessions;
    std::condition_variable m_wakeCondition;
    std::mutex m_lock;
    std::function<int()> m_systemVolume;
    std::function<void()> m_roundHook;
    std::atomic<int> m_rounds{0};
};
