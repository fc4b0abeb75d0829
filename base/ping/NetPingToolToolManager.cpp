#include "ping/NetPingToolToolManager.h"

#include "log/LogManager.h"
#include "ping/ClassEventLog.h"
#include "thread/ThreadManager.h"

#include <chrono>

namespace {

constexpr int kPingEvent = 9026;
constexpr int kPingModule = 2;

QString JsonEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

NetPingToolToolManager* NetPingToolToolManager::GetInstance()
{
    static NetPingToolToolManager instance;
    return &instance;
}

NetPingToolToolManager::NetPingToolToolManager(std::shared_ptr<INetPingTool> tool) : m_tool(std::move(tool))
{
    if (!m_tool) {
        m_tool = INetPingTool::create();
    }
}

NetPingToolToolManager::~NetPingToolToolManager()
{
    StopAllTask();
    // Joined, not detached: the worker may be inside a ping and must be done
    // with the tool and the registry before they go. The program's own
    // manager goes after its event loop; only tests make others.
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void NetPingToolToolManager::ReportPingHost(const QString host, std::function<void(PingRes)> callback)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("host:%1").arg(host));
    if (host.isEmpty()) {
        return;
    }
    std::call_once(m_taskOnce, [this] { OnTask(); });
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (callback) {
            m_registry.emplace(host.toUtf8().toStdString(), std::move(callback));
        }
        m_queue.push_back(host);
    }
    m_wakeUp.notify_all();
}

void NetPingToolToolManager::OnTask()
{
    m_worker = std::thread([this] {
        ThreadManager::NameCurrentThread(QStringLiteral("NetPingToolToolManager"));
        WorkerLoop();
    });
}

void NetPingToolToolManager::WorkerLoop()
{
    for (;;) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_wakeUp.wait(guard, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop) {
            return;
        }
        const QString host = m_queue.front();
        m_queue.pop_front();
        // Pinged without the lock: a caller queuing a host (the window)
        // waits for no echo.
        guard.unlock();
        OnPing(host);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void NetPingToolToolManager::StopAllTask()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_wakeUp.notify_all();
}

void NetPingToolToolManager::OnPing(const QString host)
{
    if (!m_tool) {
        return;
    }
    m_tool->setErrorCallback([host](ENetPingToolError code) {
        QZ_LOG_FN("NetPingToolToolManager::OnPing::errorHandler", LogLevel::Plain,
                  QStringLiteral("host %1 err:%2").arg(host).arg(int(code)));
    });
    if (!m_tool->init(host)) {
        QZ_LOG(LogLevel::Error, "init error");
        return;
    }
    m_tool->sync_start([this](std::shared_ptr<SPingInfo> info) { OnPingResult(std::move(info)); });
}

void NetPingToolToolManager::OnPingResult(std::shared_ptr<SPingInfo> info)
{
    const char* fn = "NetPingToolToolManager::OnPing::resultHandler";
    if (!info) {
        return;
    }
    std::function<void(PingRes)> callback;
    if (!info->domain.empty()) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_registry.find(info->domain);
        if (it != m_registry.end()) {
            callback = std::move(it->second);
            m_registry.erase(it);
        }
    }
    if (callback) {
        PingRes res;
        res.domain = info->domain;
        res.ip = info->ip;
        res.delay = info->delay;
        callback(res);
    }
    const QString domain = QString::fromStdString(info->domain);
    const QString ip = QString::fromStdString(info->ip);
    const QString realIp = QString::fromStdString(info->real_ip);
    const QString result = QString::number(info->ping_result);
    const QString delay = QString::number(info->delay);
    QZ_LOG_FN(fn, LogLevel::Plain,
              QStringLiteral("domain:%1,ip:%2,real_ip:%3,ping_result:%4,delay:%5")
                  .arg(domain, ip, realIp, result, delay));
    // The host comes from page addresses: escape it so it cannot break the record.
    const QString reserved =
        QStringLiteral(R"({"domain":"%1","ip": "%2","real_ip": "%3","ping_result": "%4","delay": "%5"})")
            .arg(JsonEscaped(domain), JsonEscaped(ip), JsonEscaped(realIp), result, delay);
    if (auto sink = ClassEventLog::Current()) {
        sink->InsertLog(kPingEvent, 0, sink->GetCurrentUserUID(), 0, 0, 0, kPingModule, 0, reserved, nullptr);
    }
}
