/*
 * Gathers facts about the machine and the signed-in user, has a URL manager turn them into a
 * report address and hands that to one shared send task. Both reports follow the same path and
 * send nothing when no user is signed in. They differ in the client kind: detection results go out
 * for both kinds, each through its own URL manager, while bandwidth goes out only outside the
 * study center.
 */
#include "device_setting/classic/DeviceSettingReports.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "device_setting/classic/DeviceDetectionLog.h"
#include "device_setting/classic/DeviceSettingUser.h"
#include "device_setting/classic/HardwareInfo.h"
#include "urls/QZUrlManager.h"
#include "urls/StudentUrlManager.h"
#include "utils/NetworkStateTool.h"
#include "utils/TimeUtils.h"

DeviceSettingReports::DeviceSettingReports(QObject* parent) : QObject(parent) {}

DeviceSettingSendLogTask* DeviceSettingReports::Task()
{
    // Created on first use and then reused by both reports; as a child of this object it is
    // destroyed with it.
    if (m_task == nullptr) {
        m_task = new DeviceSettingSendLogTask(this);
    }
    return m_task;
}

void DeviceSettingReports::SendDetectionResult(int cameraStatus, int speakerStatus, int micStatus,
                                               int gpuStatus)
{
    HardWare::CGetDeviceInfo facts;
    HardWare::DEVICEINFO info;
    // The info structure must be filled before MacText and processorName are read from it.
    facts.GetMacAddresses(&info);
    facts.GetCpuInfo(&info);
    const QString mac = HardWare::CGetDeviceInfo::MacText(info);
    DeviceSettingSendLogTask* task = Task();
    const IQZUser* user = devicesetting::SignedInUser();
    if (user == nullptr) {
        return;
    }
    QString url;
    // Bytes become whole MiB, rounded down: 8589934592 bytes give 8192.
    const quint64 memoryMiB = facts.GetTotalPhysMemory() / 1048576ull;
    const quint64 now = static_cast<quint64>(TimeUtils::GetInstance()->GetCurrentCRTSecond());
    const QString version = ConfigManager::GetInstance()->GetProductVersion();
    // The branches pass the same values in the same order, so a change to the report's fields must
    // be made in both. The address comes back through the last argument.
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        StudentUrlManager::GetInstance()->GetSendDeviceSettingUrl(
            user->GetRelId(), QString::number(user->GetRoleStyle()), user->GetType(), user->GetTeaGroup(),
            user->GetLoginName(), user->GetNickName(), info.processorName, memoryMiB,
            HardWare::DisplayCardName(), cameraStatus, speakerStatus, micStatus, gpuStatus, facts.GetOSName(),
            mac, now, user->GetChatToken(), user->GetSsoToken(), version, url);
    } else {
        QZUrlManager::GetInstance()->GetSendDeviceSettingUrl(
            user->GetRelId(), QString::number(user->GetRoleStyle()), user->GetType(), user->GetTeaGroup(),
            user->GetLoginName(), user->GetNickName(), info.processorName, memoryMiB,
            HardWare::DisplayCardName(), cameraStatus, speakerStatus, micStatus, gpuStatus, facts.GetOSName(),
            mac, now, user->GetChatToken(), user->GetSsoToken(), version, url);
    }
    task->SendDetectionResult(url);
}

void DeviceSettingReports::SendBandWidth(int kbps, uint upload_lost_rate, uint down_lost_rate,
                                         uint upload_rtt, uint down_rtt)
{
    const QString uploadLoss = QString::number(upload_lost_rate);
    const QString downLoss = QString::number(down_lost_rate);
    DeviceSettingSendLogTask* task = Task();
    const IQZUser* user = devicesetting::SignedInUser();
    if (user == nullptr) {
        return;
    }
    HardWare::CGetDeviceInfo facts;
    HardWare::DEVICEINFO info;
    facts.GetMacAddresses(&info);
    facts.GetCpuInfo(&info);
    const QString mac = HardWare::CGetDeviceInfo::MacText(info);
    CNetworkStateTool tool;
    QList<NetworkConnectionInfo> connections;
    // The type is read only after this update has run; the connection list is needed for the call
    // but is not used afterwards.
    tool.UpdateNetworkType(connections);
    const int kind = tool.GetNetworkType();
    // Kinds 3 and 4 are reported as wireless and every other value as wired, including one that
    // could not be determined.
    const QString connection = kind == 3 || kind == 4 ? QStringLiteral("wireless") : QStringLiteral("wired");
    const quint64 memoryMiB = facts.GetTotalPhysMemory() / 1048576ull;
    const quint64 now = static_cast<quint64>(TimeUtils::GetInstance()->GetCurrentCRTSecond());
    QString url;
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        // The student client never offers the measurement.
        return;
    }
    QZUrlManager::GetInstance()->GetSendBandwidthDetectUrl(
        user->GetRelId(), QString::number(user->GetRoleStyle()), user->GetType(), user->GetTeaGroup(),
        user->GetLoginName(), user->GetNickName(), info.processorName, memoryMiB, HardWare::DisplayCardName(),
        kbps, kbps, int(upload_rtt), int(down_rtt), uploadLoss, downLoss, HardWare::LocalIP(), connection,
        facts.GetOSName(), mac, now, user->GetChatToken(), user->GetSsoToken(),
        ConfigManager::GetInstance()->GetProductVersion(), url);
    // An empty address means there is nothing to request, so the report is dropped silently.
    if (!url.isEmpty()) {
        task->SendBandWidthData(url);
    }
}
