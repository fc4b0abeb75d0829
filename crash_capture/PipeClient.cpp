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
        m_stopping = false;
    }
    return StartClient(serverName, heartbeatMs);
}

void PipeClient::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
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

void PipeClient::OnHeartResult(int result)
{
    if (result == qzpipe::kSendOk) {
        m_failures = 0;
        return;
    }
    LogManager::WriteQZClientLog(QStringLiteral("CrashTrap"), QStringLiteral("CPipeMsgClient::OnHeart"),
                                 QStringLiteral("QZReport Dead: pipe err_code = %1").arg(result));
    IHostInfoCallback* host = m_callback.load();
    const auto now = std::chrono::steady_clock::now();
    if (++m_failures < kDeadFailures || host == nullptr ||
        (m_reported && now - m_lastReport < std::chrono::milliseconds(kDeadReportMinMs))) {
        return;
    }
    m_reported = true;
    m_lastReport = now;
    host->OnServerDead();
}
