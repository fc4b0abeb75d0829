#include "logrecords/LogTypes.h"

#include "LogRecordImpls.h"
#include "logrecords/AbnormalLogTypes.h"
#include "logrecords/DevInfoLogType.h"
#include "logrecords/SysResLogType.h"

namespace ns_qz_assistant {

namespace {

// The product version the shared library reports everywhere else too.
const char* const kAppVersion = TAVLO_PRODUCT_VERSION;

const char* NetworkTypeText(int kind)
{
    switch (kind) {
    case AdapterEthernet:
        return "Lan";
    case AdapterWireless:
        return "Ieee80211";
    case AdapterWirelessUp:
        return "Wifi";
    default:
        return "Unkown";
    }
}

} // namespace

GeneralLogTypeImpl::GeneralLogTypeImpl(Writer writerKind)
{
    if (writerKind == Writer::General) {
        writer.reset(
            LogJsonReadWriteFactory::Instance().CreateReadWrite<GeneralLogJsonReadWrite>(this, &json_object));
    }
    QList<NetworkAdapterInfo> adapters;
    EnumNetworkAdapters(adapters);
    for (const NetworkAdapterInfo& adapter : adapters) {
        if (adapter.is_local_address) {
            network_type = NetworkTypeText(adapter.kind);
            adapter_address = adapter.mac_address;
        }
    }
    public_ip = "unkown";
    app_type = "QZ";
    app_version = kAppVersion;
}

ComposeGeneralLogTypeImpl::ComposeGeneralLogTypeImpl() : GeneralLogTypeImpl(Writer::None)
{
    writer.reset(LogJsonReadWriteFactory::Instance().CreateReadWrite<ComposeGeneralLogJsonReadWrite>(
        this, &json_object));
}

bool ComposeGeneralLogTypeImpl::AddSubNode(const char* key, ILogType* subRecord)
{
    if (!key || !subRecord) {
        return false;
    }
    sub = subRecord;
    sub_key = key;
    switch (subRecord->GetType()) {
    case emDevInfoLog:
        group = "device_info";
        break;
    case emSysResLog:
        group = "system_resources";
        break;
    case emSysAbnormalLog:
        group = "system_abnormal";
        break;
    default:
        break;
    }
    return true;
}

void ComposeGeneralLogTypeImpl::SetMacineId(const char* machineId)
{
    GeneralLogTypeImpl::SetMacineId(machineId);
    if (!sub) {
        return;
    }
    if (sub->GetType() == emDevInfoLog) {
        static_cast<DevInfoLogType*>(sub)->SetMachineId(machineId);
    } else if (sub->GetType() == emSysResLog) {
        static_cast<SysResLogType*>(sub)->SetMachineName(machineId);
    }
}

GeneralLogType::GeneralLogType(Build build)
{
    if (build == Build::WithImpl) {
        m_impl = std::make_unique<GeneralLogTypeImpl>(GeneralLogTypeImpl::Writer::General);
    }
}

GeneralLogType::~GeneralLogType() = default;

void GeneralLogType::SetImpl(GeneralLogTypeImpl* impl)
{
    m_impl.reset(impl);
}

std::string GeneralLogType::GetText()
{
    return m_impl ? m_impl->GetText() : std::string();
}

emLogType GeneralLogType::GetType()
{
    return emGeneralLog;
}

bool GeneralLogType::AddSubNode(const char*, ILogType*)
{
    return false;
}

IBaseReadWrite* GeneralLogType::GetRW()
{
    return m_impl ? m_impl->writer.get() : nullptr;
}

void GeneralLogType::SetMacineId(const char* machineId)
{
    if (m_impl) {
        m_impl->SetMacineId(machineId);
    }
}

void GeneralLogType::SetUser(quint64 uid)
{
    if (m_impl) {
        m_impl->user_id = uid;
        m_impl->role = static_cast<int>(uid >> 56);
        m_impl->plain_user_id = uid & 0x00FFFFFFFFFFFFFFull;
    }
}

void GeneralLogType::SetRoom(quint64 roomId)
{
    if (m_impl) {
        m_impl->room_id = roomId;
        m_impl->style = static_cast<int>(roomId >> 56);
        m_impl->course_id = roomId & 0x00FFFFFFFFFFFFFFull;
    }
}

std::string GeneralLogType::GetProgressVersionNum() const
{
    return m_impl ? m_impl->app_version : std::string();
}

int GeneralLogType::GetRole() const
{
    return m_impl ? m_impl->role : 0;
}

quint64 GeneralLogType::GetPlainUserId() const
{
    return m_impl ? m_impl->plain_user_id : 0;
}

int GeneralLogType::GetStyle() const
{
    return m_impl ? m_impl->style : 0;
}

quint64 GeneralLogType::GetCourseId() const
{
    return m_impl ? m_impl->course_id : 0;
}

std::string GeneralLogType::GetMachineId() const
{
    return m_impl ? m_impl->machine_id : std::string();
}

std::string GeneralLogType::GetNetWorkType() const
{
    return m_impl ? m_impl->network_type : std::string();
}

std::string GeneralLogType::GetAdapterAddress() const
{
    return m_impl ? m_impl->adapter_address : std::string();
}

void GeneralLogType::SetAppType(const char* text)
{
    if (m_impl) {
        m_impl->app_type = text ? text : "";
    }
}

void GeneralLogType::SetAppVersion(const char* text)
{
    if (m_impl) {
        m_impl->app_version = text ? text : "";
    }
}

void GeneralLogType::SetNetWorkType(const char* text)
{
    if (m_impl) {
        m_impl->network_type = text ? text : "";
    }
}

void GeneralLogType::SetNetWorkPublicIp(const char* text)
{
    if (m_impl) {
        m_impl->public_ip = text ? text : "";
    }
}

ComposeGeneralLogType::ComposeGeneralLogType() : GeneralLogType(Build::WithoutImpl)
{
    SetImpl(new ComposeGeneralLogTypeImpl());
}

ComposeGeneralLogType::~ComposeGeneralLogType() = default;

ComposeGeneralLogTypeImpl* ComposeGeneralLogType::ComposeImpl() const
{
    return static_cast<ComposeGeneralLogTypeImpl*>(Impl());
}

emLogType ComposeGeneralLogType::GetType()
{
    return emComposeGeneralLog;
}

bool ComposeGeneralLogType::AddSubNode(const char* key, ILogType* sub)
{
    return ComposeImpl()->AddSubNode(key, sub);
}

void ComposeGeneralLogType::SetMacineId(const char* machineId)
{
    ComposeImpl()->SetMacineId(machineId);
}

ILogType* ComposeGeneralLogType::GetSubLogType() const
{
    return ComposeImpl()->sub;
}

std::string ComposeGeneralLogType::GetSubKey() const
{
    return ComposeImpl()->sub_key;
}

std::string ComposeGeneralLogType::GetGroup(emLogType kind) const
{
    ILogType* sub = ComposeImpl()->sub;
    if (!sub || sub->GetType() != emSysAbnormalLog) {
        return ComposeImpl()->group;
    }
    auto* abnormal = static_cast<SysAbnormalLogType*>(sub);
    ILogType* event = nullptr;
    switch (kind) {
    case emCrashLog:
        event = abnormal->GetCashLogType();
        break;
    case emCrashRestartLog:
        event = abnormal->GetCrashRestartLog();
        break;
    case emUpdateLog:
        event = abnormal->GetUpdateLogType();
        break;
    case emDumpUploadLog:
        event = abnormal->GetDumpUploadLog();
        break;
    default:
        return {};
    }
    return static_cast<EventLogType*>(event)->GetName();
}

} // namespace ns_qz_assistant
