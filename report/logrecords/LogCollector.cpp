#include "logrecords/LogCollector.h"

#include "LogRecordImpls.h"
#include "report/RealLogModel.h"
#include "utils/AbnormalStatus.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <atomic>

namespace ns_qz_assistant {

namespace {

std::atomic<quint32> g_modeFlag{7};
const char* const kSubKey = "log_message";

} // namespace

struct LogCollector::Records
{
    // Destroyed in reverse: the composed records before the records they
    // refer to, the plain general record last.
    std::unique_ptr<GeneralLogType> general;
    std::unique_ptr<DevInfoLogType> devInfo;
    std::unique_ptr<SysResLogType> sysRes;
    std::unique_ptr<SysAbnormalLogType> abnormal;
    std::unique_ptr<ComposeGeneralLogType> composeDev;
    std::unique_ptr<ComposeGeneralLogType> composeSys;
    std::unique_ptr<ComposeGeneralLogType> composeAbnormal;
};

void LogCollector::SetCollectorModeFlag(quint32 mode)
{
    g_modeFlag = mode;
}

namespace {
std::atomic<LogCollector*> g_instance{nullptr};
} // namespace

LogCollector& LogCollector::Instance()
{
    static LogCollector collector([] {
        Options options;
        options.mode = g_modeFlag.load();
        return options;
    }());
    g_instance.store(&collector);
    return collector;
}

LogCollector* LogCollector::IfMade()
{
    return g_instance.load();
}

LogCollector::LogCollector(Options options)
    : m_channel(options.channel), m_records(std::make_unique<Records>())
{
    m_nowMs = options.abnormalHooks.nowMs;
    Records& r = *m_records;
    r.general = std::make_unique<GeneralLogType>(GeneralLogType::Build::WithImpl);
    if (options.mode & ModeDevInfo) {
        r.devInfo = std::make_unique<DevInfoLogType>(options.channel);
        r.composeDev = std::make_unique<ComposeGeneralLogType>();
        r.composeDev->AddSubNode(kSubKey, r.devInfo.get());
    }
    if (options.mode & ModeSysRes) {
        r.sysRes = std::make_unique<SysResLogType>(options.sampler, options.samplerHooks);
        UpdateVADevIdFromDevToSysRes();
        r.composeSys = std::make_unique<ComposeGeneralLogType>();
        r.composeSys->AddSubNode(kSubKey, r.sysRes.get());
        SysResLogType* record = r.sysRes.get();
        ComposeGeneralLogType* composed = r.composeSys.get();
        RealLogModel* channel = options.channel;
        record->SetReporter([record, composed, channel] {
            RealLogModel* target = channel ? channel : RealLogModel::GetInstance();
            target->SendTextLog(composed->GetGroup(emSysResLog).c_str(), composed->GetSubKey().c_str(),
                                QString::fromStdString(record->GetText()), true);
        });
    }
    if (options.mode & (ModeAbnormalWatch | ModeAbnormal)) {
        options.abnormalHooks.channel = options.channel;
        r.abnormal = std::make_unique<SysAbnormalLogType>((options.mode & ModeAbnormalWatch)
                                                              ? SysAbnormalLogType::Watcher::Start
                                                              : SysAbnormalLogType::Watcher::None,
                                                          options.abnormalHooks);
        r.composeAbnormal = std::make_unique<ComposeGeneralLogType>();
        r.composeAbnormal->AddSubNode(kSubKey, r.abnormal.get());
        r.abnormal->SetSendKey(r.composeAbnormal->GetSubKey());
    }
}

LogCollector::~LogCollector()
{
    FreeWhenExist();
}

void LogCollector::FreeWhenExist()
{
    if (!m_records) {
        return;
    }
    Records& r = *m_records;
    // The sampler reports through the composed system record: it stops
    // before that record goes.
    if (r.sysRes) {
        r.sysRes->StopSampler();
    }
    r.composeAbnormal.reset();
    r.composeSys.reset();
    r.composeDev.reset();
    r.abnormal.reset();
    r.sysRes.reset();
    r.devInfo.reset();
    r.general.reset();
    m_records.reset();
}

ILogType* LogCollector::GetGeneralLog() const
{
    return m_records ? m_records->general.get() : nullptr;
}

bool LogCollector::getSosInfo(SOSInfo& out) const
{
    const DevInfoLogTypeImpl* d = m_records && m_records->devInfo ? m_records->devInfo->Impl() : nullptr;
    if (d == nullptr) {
        return false;
    }
    out.os = d->os;
    out.os_version = d->os_version;
    out.os_arch = d->os_arch;
    out.language = d->language;
    out.cpu_model = d->cpu_model;
    out.cpu_cores = d->cpu_cores;
    out.cpu_freq = d->cpu_freq;
    out.memory = d->memory;
    out.graphic_chip = d->graphic_chip;
    out.graphic_memory = d->graphic_memory;
    out.display_width = d->display_width;
    out.display_height = d->display_height;
    out.network_device = d->network_device;
    out.network_type = d->network_type;
    out.system_disk_freespace = d->system_disk_freespace;
    // The screen's scale as the desktop reports it (1 without a screen).
    out.device_dpi = 1.0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            out.device_dpi = screen->logicalDotsPerInch() / 96.0;
        }
    }
    out.device_name = d->machine_name;
    out.system_manifacturer = d->system_manufacturer;
    out.system_model = d->system_model;
    return true;
}

ILogType* LogCollector::GetComposeDevGeneralLog() const
{
    return m_records ? m_records->composeDev.get() : nullptr;
}

ILogType* LogCollector::GetComposeSysGeneralLog() const
{
    return m_records ? m_records->composeSys.get() : nullptr;
}

ILogType* LogCollector::GetComposeSysAbnormalGeneralLog() const
{
    return m_records ? m_records->composeAbnormal.get() : nullptr;
}

quint64 LogCollector::NowMs() const
{
    return m_nowMs ? m_nowMs() : static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
}

bool LogCollector::Send(const std::string& name, const std::string& key, const std::string& text)
{
    RealLogModel* channel = m_channel ? m_channel : RealLogModel::GetInstance();
    return channel->SendTextLog(name.c_str(), key.c_str(), QString::fromStdString(text), true);
}

void LogCollector::UploadDevInfoToElk()
{
    auto* composed = dynamic_cast<ComposeGeneralLogType*>(GetComposeDevGeneralLog());
    if (!composed) {
        return;
    }
    auto* record = dynamic_cast<DevInfoLogType*>(composed->GetSubLogType());
    if (!record) {
        return;
    }
    Send(composed->GetGroup(emDevInfoLog), composed->GetSubKey(), record->GetText());
}

void LogCollector::UploadUpdateInfoToElk()
{
    const QString stored =
        AbnormalStatus::Read(AbnormalStatus::kSectionUpdate, AbnormalStatus::kKeyVersion, "0", 15);
    auto* composed = dynamic_cast<ComposeGeneralLogType*>(GetComposeSysAbnormalGeneralLog());
    const std::string current = composed ? composed->GetProgressVersionNum() : std::string();
    if (stored.isEmpty()) {
        AbnormalStatus::Write(AbnormalStatus::kSectionUpdate, AbnormalStatus::kKeyVersion,
                              QString::fromStdString(current));
        return;
    }
    if (current.empty() || stored.toStdString() == current) {
        return;
    }
    SysAbnormalLogType* abnormal = GetLogTypeOf<SysAbnormalLogType>();
    auto* update = abnormal ? dynamic_cast<UpdateLogType*>(abnormal->GetUpdateLogType()) : nullptr;
    if (!update) {
        return;
    }
    if (stored != QLatin1String("0")) {
        update->oldVersion = stored.toStdString();
        update->finishTimeMs = NowMs();
        Send(composed->GetGroup(emUpdateLog), composed->GetSubKey(), update->GetText());
    }
    AbnormalStatus::Write(AbnormalStatus::kSectionUpdate, AbnormalStatus::kKeyVersion,
                          QString::fromStdString(current));
}

void LogCollector::LocalCrashInfo()
{
    AbnormalStatus::LocalCrashInfo();
}

void LogCollector::UploadCrashToElk()
{
    if (!AbnormalStatus::IsFlagSet(AbnormalStatus::kSectionCrash)) {
        return;
    }
    AbnormalStatus::Write(AbnormalStatus::kSectionCrash, AbnormalStatus::kKeyNew, "0");
    const quint64 crashTime =
        AbnormalStatus::ReadTime(AbnormalStatus::kSectionCrash, AbnormalStatus::kKeyCrashTime);
    SysAbnormalLogType* abnormal = GetLogTypeOf<SysAbnormalLogType>();
    auto* crash = abnormal ? dynamic_cast<CrashLogType*>(abnormal->GetCashLogType()) : nullptr;
    if (!crash) {
        return;
    }
    crash->crashTimeMs = crashTime;
    if (auto* composed = dynamic_cast<ComposeGeneralLogType*>(GetComposeSysAbnormalGeneralLog())) {
        Send(crash->GetName(), composed->GetSubKey(), crash->GetText());
    }
}

void LogCollector::SendEvent(ILogType* event, const std::function<void(ILogType*)>& stamp)
{
    auto* record = dynamic_cast<EventLogType*>(event);
    if (!record) {
        return;
    }
    stamp(record);
    if (auto* composed = dynamic_cast<ComposeGeneralLogType*>(GetComposeSysAbnormalGeneralLog())) {
        Send(record->GetName(), composed->GetSubKey(), record->GetText());
    }
}

void LogCollector::UploadCrashRestartToElk()
{
    SysAbnormalLogType* abnormal = GetLogTypeOf<SysAbnormalLogType>();
    SendEvent(abnormal ? abnormal->GetCrashRestartLog() : nullptr, [this](ILogType* record) {
        static_cast<CrashRestartLogType*>(record)->restartTimeMs = NowMs();
    });
}

void LogCollector::UploadDumpUploadMsgToElk()
{
    SysAbnormalLogType* abnormal = GetLogTypeOf<SysAbnormalLogType>();
    SendEvent(abnormal ? abnormal->GetDumpUploadLog() : nullptr,
              [this](ILogType* record) { static_cast<DumpUploadLogType*>(record)->finishTimeMs = NowMs(); });
}

void LogCollector::UpdateVADevIdFromDevToSysRes()
{
    if (!m_records || !m_records->devInfo || !m_records->sysRes) {
        return;
    }
    DevInfoLogType& dev = *m_records->devInfo;
    SysResLogType& res = *m_records->sysRes;
    res.SetNetworkName(dev.GetUsedNetworkAdapterName().c_str());
    res.SetSoundDeviceName(dev.GetPlaySoundDevName().c_str());
    res.SetSoundDevCaptureName(dev.GetSoundCaptureDevName().c_str());
    res.SetVideoDevCaptureName(dev.GetVideoCaptureDevName().c_str());
}

} // namespace ns_qz_assistant
