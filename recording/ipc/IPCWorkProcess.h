#pragma once

// The main role's work process (the recording tool): started detached from
// the program's folder with the engine's settings on its command line,
// started again after a drop with a growing back-off, and watched for a
// connection in its first 30 s. The link itself is the engine's.
//
// Threads: the engine's thread (the one that called init); the tool is
// started on the process's launcher thread and an old one ended on Qt's
// pool, neither awaited there.

#include "ipc/IIPCMessageEngine.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

// When a dropped tool is started again: 1 s, doubling up to 30 s for tools
// that keep dying, back to 1 s after a connection that lasted 60 s.
class RestartBackoff
{
public:
    static constexpr int kFirstDelayMs = 1000;
    static constexpr int kMaxDelayMs = 30000;
    static constexpr qint64 kSteadyMs = 60000;

    // The delay for a restart now, after a connection that began at
    // connectedAtMs (-1: the tool never connected).
    int nextDelayMs(qint64 connectedAtMs, qint64 nowMs);
    void reset() { m_failures = 0; }

private:
    int m_failures = 0;
};

class IPCWorkProcess : public QObject
{
    Q_OBJECT
public:
    static constexpr int kConnectCheckMs = 30000;

    struct Hooks
    {
        // The tool's link is up.
        std::function<bool()> connected;
        // The tool could not be started.
        std::function<void()> startFailed;
        // The tool did not connect within kConnectCheckMs of a start.
        std::function<void()> notConnected;
    };

    explicit IPCWorkProcess(Hooks hooks);

    // Starts the tool now (ending one of ours still running) and keeps it
    // started until stop().
    void start(std::shared_ptr<IPCMsgEngineParam> engine, std::shared_ptr<IPCWorkProcParam> size);
    void stop();
    bool started() const { return m_started; }
    // The link came up / went: the back-off counts how long it lasted.
    void connected();
    void disconnected() { m_connected_at_ms = -1; }
    // After a drop: a new start after the back-off's delay.
    void scheduleRestart();
    void cancelRestart() { m_restart_timer.stop(); }

    qint64 pid() const { return m_child_pid; }
    int lastRestartDelayMs() const { return m_last_restart_delay_ms; }
    bool restartPending() const { return m_restart_timer.isActive(); }

    // The folder the tool is started from (default: this program's) and the
    // clock of the back-off (default: a monotonic one), in milliseconds.
    static void OverrideWorkProgramFolder(const QString& folder);
    static void OverrideClock(std::function<qint64()> clock);

private:
    bool exists();
    void launch();

    Hooks m_hooks;
    std::shared_ptr<IPCMsgEngineParam> m_engine_param;
    std::shared_ptr<IPCWorkProcParam> m_size_param;
    bool m_started = false;
    qint64 m_child_pid = 0;
    // Launches so far: a start still on its way yields to a newer one.
    quint64 m_launches = 0;
    RestartBackoff m_backoff;
    qint64 m_connected_at_ms = -1;
    int m_last_restart_delay_ms = 0;
    QTimer m_restart_timer;
};
