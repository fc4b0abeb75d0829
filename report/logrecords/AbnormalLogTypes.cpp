#include "logrecords/AbnormalLogTypes.h"

#include "LogJsonReadWrite.h"
#include "config/HostTable.h"
#include "log/LogManager.h"
#include "ping/INetPingTool.h"
#include "report/RealLogModel.h"
#include "utils/AbnormalStatus.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ns_qz_assistant {

namespace {

constexpr int kShortCycleMs = 2000;
constexpr int kShortCycles = 5;
constexpr int kLongWaitMs = 60000;
constexpr int kSignedOutWaitMs = 5000;

std::string Styled(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
}

// Times stay below 2^53 ms for ages, so a JSON double keeps every digit.
QJsonValue Ms(quint64 value)
{
    return QJsonValue(static_cast<double>(value));
}

bool PingOnce(const QString& host)
{
    if (host.isEmpty()) {
        return false;
    }
    std::shared_ptr<INetPingTool> tool = INetPingTool::create();
    if (!tool || !tool->init(host)) {
        return false;
    }
    bool replied = false;
    // One echo with the tool's own reply time-out.
    tool->sync_start([&replied](std::shared_ptr<SPingInfo> info) { replied = info && info->succeeded; });
    return replied;
}

} // namespace

std::string CrashLogType::GetText()
{
    return Styled({{"log_version", "1.01"}, {"qz_crash_timestamp", Ms(crashTimeMs)}});
}

std::string CrashRestartLogType::GetText()
{
    return Styled({{"log_version", "1.01"}, {"restart_time", Ms(restartTimeMs)}});
}

std::string UpdateLogType::GetText()
{
    return Styled({{"log_version", "1.01"},
                   {"finish_time", Ms(finishTimeMs)},
                   {"old_qz_version", QString::fromStdString(oldVersion)}});
}

std::string SysNetLogType::GetText()
{
    return Styled({{"log_version", "1.01"},
                   {"start_time", Ms(startTimeMs)},
                   {"end_time", Ms(endTimeMs)},
                   {"duration", Ms(durationMs)},
                   {"courseid", Ms(courseId)}});
}

std::string DumpUploadLogType::GetText()
{
    return Styled({{"log_version", "1.01"}, {"finish_time", Ms(finishTimeMs)}, {"crash_reason", 0}});
}

class SysAbnormalLogTypeImpl
{
public:
    explicit SysAbnormalLogTypeImpl(AbnormalWatcherHooks h) : hooks(std::move(h))
    {
        if (!hooks.reachable) {
            hooks.reachable = [] {
                // Hosts that answer ping, in the order tried; host settings.
                return PingOnce(HostTable::Read(HostKey::PingHost1)) ||
                       PingOnce(HostTable::Read(HostKey::PingHost2));
            };
        }
        if (!hooks.nowMs) {
            hooks.nowMs = [] { return static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()); };
        }
        if (!hooks.waitMs) {
            hooks.waitMs = [](int ms) { return ms; };
        }
        writer.reset(LogJsonReadWriteFactory::Instance().CreateReadWrite<SysAbnormalLogJsonReadWriter>(
            this, &json_object));
    }

    ~SysAbnormalLogTypeImpl()
    {
        {
            std::lock_guard<std::mutex> guard(waitLock);
            stop = true;
        }
        waitCv.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }

    RealLogModel* Channel() const { return hooks.channel ? hooks.channel : RealLogModel::GetInstance(); }

    // Caller holds the lock.
    void ReportDisconnection()
    {
        network.endTimeMs = hooks.nowMs();
        network.startTimeMs =
            AbnormalStatus::ReadTime(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyDisconnectTime);
        // A clock set back must not turn into a duration of centuries.
        network.durationMs =
            network.endTimeMs >= network.startTimeMs ? network.endTimeMs - network.startTimeMs : 0;
        network.courseId =
            AbnormalStatus::ReadTime(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyCourseId);
        QZ_LOG(LogLevel::Info, QStringLiteral("network disconnect start %1 end %2 duration %3 ms")
                                   .arg(network.startTimeMs)
                                   .arg(network.endTimeMs)
                                   .arg(network.durationMs));
        std::string key;
        {
            std::lock_guard<std::mutex> guard(waitLock);
            key = sendKey;
        }
        if (!key.empty()) {
            Channel()->SendTextLog(network.GetName().c_str(), key.c_str(),
                                   QString::fromStdString(network.GetText()), true);
        }
        AbnormalStatus::Write(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyNew, "0");
    }

    void RecordDisconnection()
    {
        if (AbnormalStatus::IsFlagSet(AbnormalStatus::kSectionNet)) {
            return; // the first failed check keeps its time
        }
        AbnormalStatus::Write(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyDisconnectTime,
                              QString::number(hooks.nowMs()));
        const quint64 course = hooks.courseId ? hooks.courseId() : 0;
        AbnormalStatus::Write(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyCourseId,
                              QString::number(course));
        AbnormalStatus::Write(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyNew, "1");
        QZ_LOG(LogLevel::Info, QStringLiteral("network disconnected"));
    }

    // False when the stop came.
    bool Wait(int requestedMs)
    {
        const int ms = hooks.waitMs(requestedMs);
        std::unique_lock<std::mutex> guard(waitLock);
        waitCv.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stop || trigger; });
        trigger = false;
        return !stop;
    }

    void Run()
    {
        int failures = 0;
        for (;;) {
            QElapsedTimer cycle;
            cycle.start();
            const bool reachable = hooks.reachable();
            const qint64 elapsedMs = cycle.elapsed();
            int waitMs = 0;
            if (!reachable) {
                RecordDisconnection();
                ++failures;
                waitMs = elapsedMs > kShortCycleMs ? 0 : static_cast<int>(kShortCycleMs - elapsedMs);
                if (failures > kShortCycles) {
                    waitMs = kLongWaitMs;
                }
            } else {
                failures = 0;
                if (!signedIn.load()) {
                    waitMs = kSignedOutWaitMs;
                } else {
                    std::lock_guard guard(lock);
                    if (AbnormalStatus::IsFlagSet(AbnormalStatus::kSectionNet)) {
                        ReportDisconnection();
                    }
                    waitMs = kLongWaitMs;
                }
            }
            if (!Wait(waitMs)) {
                return;
            }
        }
    }

    AbnormalWatcherHooks hooks;
    JsonRWObj json_object;
    std::unique_ptr<SysAbnormalLogJsonReadWriter> writer;
    CrashLogType crash;
    CrashRestartLogType crashRestart;
    UpdateLogType update;
    SysNetLogType network;
    DumpUploadLogType dumpUpload;
    std::atomic<bool> signedIn{false};
    std::mutex lock;
    std::atomic<bool> restartByCrash{false};

    std::mutex waitLock; // stop, trigger, sendKey
    std::condition_variable waitCv;
    bool stop = false;
    bool trigger = false;
    std::string sendKey;
    std::thread thread;
};

SysAbnormalLogType::SysAbnormalLogType(Watcher watcher, AbnormalWatcherHooks hooks)
    : m_impl(std::make_unique<SysAbnormalLogTypeImpl>(std::move(hooks)))
{
    if (watcher == Watcher::Start) {
        SysAbnormalLogTypeImpl* impl = m_impl.get();
        impl->thread = std::thread([impl] { impl->Run(); });
    }
}

SysAbnormalLogType::~SysAbnormalLogType() = default;

std::string SysAbnormalLogType::GetText()
{
    return {};
}

IBaseReadWrite* SysAbnormalLogType::GetRW()
{
    return m_impl->writer.get();
}

void SysAbnormalLogType::SetQZCrashTime(quint64 timeMs)
{
    m_impl->crash.crashTimeMs = timeMs;
}

void SysAbnormalLogType::SetQZStartUpdateTime(quint64 timeMs)
{
    m_impl->update.startTimeMs = timeMs;
}

void SysAbnormalLogType::SetQZUpdateCompleteTime(quint64 timeMs)
{
    m_impl->update.finishTimeMs = timeMs;
}

void SysAbnormalLogType::SetQZLoginStatus(bool signedIn)
{
    std::lock_guard guard(m_impl->lock);
    if (AbnormalStatus::IsFlagSet(AbnormalStatus::kSectionNet)) {
        m_impl->ReportDisconnection();
    }
    m_impl->signedIn = signedIn;
}

void SysAbnormalLogType::SetRestartStatusWhenCrash(bool restarted)
{
    m_impl->restartByCrash = restarted;
}

bool SysAbnormalLogType::IsRestartByCrash() const
{
    return m_impl->restartByCrash;
}

void SysAbnormalLogType::PingTriggeImmediately()
{
    if (!m_impl->thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_impl->waitLock);
        m_impl->trigger = true;
    }
    m_impl->waitCv.notify_all();
}

ILogType* SysAbnormalLogType::GetCashLogType()
{
    return &m_impl->crash;
}

ILogType* SysAbnormalLogType::GetCrashRestartLog()
{
    return &m_impl->crashRestart;
}

ILogType* SysAbnormalLogType::GetUpdateLogType()
{
    return &m_impl->update;
}

ILogType* SysAbnormalLogType::GetDumpUploadLog()
{
    return &m_impl->dumpUpload;
}

void SysAbnormalLogType::SetSendKey(const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_impl->waitLock);
    m_impl->sendKey = key;
}

} // namespace ns_qz_assistant
