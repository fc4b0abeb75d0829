/*
 * Starts the tool as a detached process, replaces one still running, and starts it again after
 * growing delays. A start stores the parameters and launches at once; launches from the restart
 * timer reuse them. Ending an old tool and starting a new one both finish later, so a launch
 * number tells outdated results from current ones. The hooks bring the connection state in and
 * carry failures out. The folder and clock overrides are shared by the whole process under one
 * lock.
 */
#include "ipc/IPCWorkProcess.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "utils/ProcTools.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QProcess>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

std::mutex g_override_lock;
QString g_work_folder;
std::function<qint64()> g_clock;

qint64 NowMs()
{
    {
        // The clock is called with the lock held, so it must not call NowMs or either override
        // function, which would lock the same mutex again.
        std::lock_guard<std::mutex> g(g_override_lock);
        if (g_clock) {
            return g_clock();
        }
    }
    // Counts from the first call that gets here, so only differences between readings mean
    // anything.
    static QElapsedTimer timer;
    static std::once_flag started;
    std::call_once(started, [] { timer.start(); });
    return timer.elapsed();
}

// Starts of the tool in this process, for its log file names.
std::atomic<int> g_start_counter{0};

// Ends a tool (SIGTERM, SIGKILL after the grace), polling on Qt's pool, then
// calls then on context's thread (not at all once context is gone).
void EndLater(qint64 pid, QObject* context, std::function<void()> then)
{
    // The finished signal is connected before the future is set, so that a quick end is not
    // missed. The pool's task holds only the pid and can outlive context.
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then();
    });
    watcher->setFuture(QtConcurrent::run([pid] { proctools::EndProcess(pid, proctools::kTermGraceMs); }));
}

} // namespace

// A connectedAtMs below 0 means no connection time and leaves the count alone. The shift stops at
// 5, so from a fresh count the factors are 1, 2, 4, 8, 16, 32 and then 32 again, each result
// capped at kMaxDelayMs.
int RestartBackoff::nextDelayMs(qint64 connectedAtMs, qint64 nowMs)
{
    if (connectedAtMs >= 0 && nowMs - connectedAtMs >= kSteadyMs) {
        m_failures = 0;
    }
    const int shift = std::min(m_failures, 5);
    ++m_failures;
    return std::min(kFirstDelayMs << shift, kMaxDelayMs);
}

void IPCWorkProcess::OverrideWorkProgramFolder(const QString& folder)
{
    std::lock_guard<std::mutex> g(g_override_lock);
    g_work_folder = folder;
}

void IPCWorkProcess::OverrideClock(std::function<qint64()> clock)
{
    std::lock_guard<std::mutex> g(g_override_lock);
    g_clock = std::move(clock);
}

IPCWorkProcess::IPCWorkProcess(Hooks hooks) : m_hooks(std::move(hooks))
{
    m_restart_timer.setSingleShot(true);
    connect(&m_restart_timer, &QTimer::timeout, this, [this] {
        // Both are checked again when the timer fires: the tool may have connected during the
        // delay, and launching then could end it.
        if (m_started && !m_hooks.connected()) {
            launch();
        }
    });
}

void IPCWorkProcess::start(std::shared_ptr<IPCMsgEngineParam> engine, std::shared_ptr<IPCWorkProcParam> size)
{
    m_engine_param = std::move(engine);
    m_size_param = std::move(size);
    m_backoff.reset();
    m_started = true;
    launch();
}

// Cancels the restarts only: a running tool is not ended here, and a launch already under way goes
// on.
void IPCWorkProcess::stop()
{
    m_started = false;
    m_restart_timer.stop();
}

void IPCWorkProcess::connected()
{
    m_connected_at_ms = NowMs();
}

void IPCWorkProcess::scheduleRestart()
{
    m_last_restart_delay_ms = m_backoff.nextDelayMs(m_connected_at_ms, NowMs());
    QZ_LOG(LogLevel::Info, QStringLiteral("will restart work_proc in %1 ms.").arg(m_last_restart_delay_ms));
    m_restart_timer.start(m_last_restart_delay_ms);
}

// A pid can pass to another program after the tool ends, so the executable name must match too
// before launch ends that process.
bool IPCWorkProcess::exists()
{
    if (!m_engine_param) {
        QZ_LOG(LogLevel::Error, QStringLiteral("m_init_param is nullptr."));
        return false;
    }
    return m_child_pid > 0 && proctools::IsAlive(m_child_pid) &&
           proctools::ExecutableName(m_child_pid) == QString::fromStdString(m_engine_param->work_exe_name);
}

void IPCWorkProcess::launch()
{
    const QString exeName = QString::fromStdString(m_engine_param->work_exe_name);
    if (exeName.isEmpty() || exeName.contains('/')) {
        QZ_LOG(LogLevel::Error, QStringLiteral("work exe name invalid."));
        return;
    }
    // Read before m_child_pid is cleared. The field then stays 0 until the new start reports, so a
    // launch in between finds no old tool to end.
    const qint64 previous = exists() ? m_child_pid : 0;
    m_child_pid = 0;
    QString folder;
    {
        std::lock_guard<std::mutex> g(g_override_lock);
        folder = g_work_folder;
    }
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath();
    }
    const QString program = QDir::fromNativeSeparators(folder) + '/' + exeName;
    QZ_LOG(LogLevel::Info, QStringLiteral("work exe path is  : %1").arg(program));
    const int counter = g_start_counter.fetch_add(1);
    const std::shared_ptr<IPCWorkProcParam> size = m_size_param;
    const QStringList arguments = {
        QStringLiteral("--server_unique_id=%1").arg(QString::fromStdString(m_engine_param->server_unique_id)),
        QStringLiteral("--load_url=%1").arg(QString::fromStdString(m_engine_param->load_url)),
        QStringLiteral("--log_path=%1").arg(IniManager::GetlogFolderPath()),
        QStringLiteral("--log_name=QZRecordTool_%1_%2.log").arg(LogManager::logUniqueName()).arg(counter),
        QStringLiteral("--open_debug=%1").arg(m_engine_param->open_debug ? 1 : 0),
        QStringLiteral("--cef_width=%1").arg(size ? size->cef_width : 1280),
        QStringLiteral("--cef_height=%1").arg(size ? size->cef_height : 720),
    };
    ProgramRun::Options options;
    options.workingDirectory = QDir::currentPath();
    // Its console lines (a browser line per paint) would flood the room's;
    // the tool keeps its own logs.
    options.outputFile = QProcess::nullDevice();
    // For example, launch 1 waits for the old tool to end when launch 2 comes and starts at once;
    // launch 1 then compares 1 with 2 and does nothing.
    const quint64 launch = ++m_launches;
    // The fork runs on the launcher thread, never on the engine's (the
    // window's).
    auto start = [this, launch, program, arguments, options] {
        if (launch != m_launches) {
            return;
        }
        ProgramRun::StartDetached(
            program, arguments, options, this, [this, launch](bool started, qint64 pid) {
                if (!started) {
                    QZ_LOG(LogLevel::Error, QStringLiteral("work process start detached error"));
                    if (m_hooks.startFailed) {
                        m_hooks.startFailed();
                    }
                    return;
                }
                if (launch != m_launches) {
                    // A newer start came meanwhile: that tool is the one.
                    EndLater(pid, this, [] {});
                    return;
                }
                m_child_pid = pid;
                QZ_LOG(LogLevel::Info, QStringLiteral("work process start detached."));
            });
    };
    if (previous > 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("work proc already exist, will kill."));
        // The new tool starts once the old one has gone.
        EndLater(previous, this, start);
    } else {
        start();
    }
    // Armed even while the start waits for an old tool, so that wait counts against the same time.
    // The connected hook must be set, while the other two may be empty.
    QTimer::singleShot(kConnectCheckMs, this, [this] {
        if (!m_hooks.connected()) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("work process not connected after %1 ms.").arg(kConnectCheckMs));
            if (m_hooks.notConnected) {
                m_hooks.notConnected();
            }
        }
    });
    QZ_LOG(LogLevel::Info, QStringLiteral("already start work process."));
}
