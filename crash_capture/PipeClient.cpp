/*
 * Watches the pipe to QZReport from the client's thread and passes its changes on. Start and Stop
 * steer the base class's thread, which first waits a short delay that Stop can cut short;
 * heartbeat results are counted, logged sparingly and, after enough failures in a row, handed to
 * the host as a dead server.
 */
#include "PipeClient.h"

#include "crash/CrashHandler.h"
#include "crashtrap/CrashTrap.h"
#include "log/LogManager.h"

PipeClient::PipeClient() : CPipeMsgClient(kOwnPipeName, 255) {}

PipeClient::~PipeClient()
{
    Stop();
}

bool PipeClient::Start(const std::u16string& serverName, uint32_t heartbeatMs)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Cleared for a start after an earlier Stop, or the start delay would be skipped.
        m_stopping = false;
    }
    return StartClient(serverName, heartbeatMs);
}

void PipeClient::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set under the lock, so the waiting thread cannot miss it between check and sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    StopClient();
}

void PipeClient::OnClientThreadStart()
{
    // A stack overflow on this thread must still reach the crash handler.
    crash::CrashHandler::InstallThreadStack();
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(kStartDelayMs), [this] { return m_stopping; });
}

void PipeClient::OnClientThreadRunning()
{
    if (m_onRunning) {
        m_onRunning();
    }
}

void PipeClient::OnServerBack()
{
    QZ_LOG_FN(QStringLiteral("CPipeMsgClient::OnHeart"), LogLevel::Plain,
              QStringLiteral("QZReport registered with again"));
    if (m_onServerBack) {
        m_onServerBack();
    }
}

void PipeClient::OnHeartResult(int result)
{
    const auto now = std::chrono::steady_clock::now();
    if (result == qzpipe::kSendOk) {
        if (m_failures > 0) {
            QZ_LOG_FN(QStringLiteral("CPipeMsgClient::OnHeart"), LogLevel::Plain,
                      QStringLiteral("QZReport answers again after %1 failed heartbeats").arg(m_failures));
        }
        m_failures = 0;
        m_deadLogged = false;
        return;
    }
    ++m_failures;
    // A report program that cannot start would fill the log at the
    // heartbeat's pace: the first failure and then one line a minute.
    if (!m_deadLogged || now - m_lastDeadLog >= std::chrono::milliseconds(kDeadLogMinMs)) {
        m_deadLogged = true;
        m_lastDeadLog = now;
        QZ_LOG_FN(QStringLiteral("CPipeMsgClient::OnHeart"), LogLevel::Plain,
                  QStringLiteral("QZReport Dead: pipe err_code = %1").arg(result));
    }
    IHostInfoCallback* host = m_callback.load();
    // A good heartbeat resets the count but not the time of the last report, so a server that soon
    // fails again is not reported twice within kDeadReportMinMs.
    if (m_failures < kDeadFailures || host == nullptr ||
        (m_reported && now - m_lastReport < std::chrono::milliseconds(kDeadReportMinMs))) {
        return;
    }
    m_reported = true;
    m_lastReport = now;
    // Comes last, with all state updated, because the host may end the process here.
    host->OnServerDead();
}
