#include "mainframe/MainFrameServices.h"

#include "classes/ServiceCourseMgr.h"
#include "config/ConfigManager.h"
#include "config/HostTable.h"
#include "crash/CrashManager.h"
#include "device_check/DeviceCheckManager.h"
#include "helpers/DeviceRules.h"
#include "http/NetworkManager.h"
#include "ipc/LocalSocketServer.h"
#include "log/LogManager.h"
#include "logrecords/LogCollector.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "signin/ProtectEyePatternManager.h"
#include "svc/SVCManager.h"
#include "update/ServiceUpdateManager.h"
#include "utils/SystemMonitor.h"
#include "utils/TimeUtils.h"

#include <QCoreApplication>
#include <QVector>

QString MainFrameServices::ProgramFolder() const
{
    return QCoreApplication::applicationDirPath();
}

QString MainFrameServices::RelayServerName() const
{
    // The relay service listens in this user's runtime folder.
    return LocalSocketServer::ServerPath(QStringLiteral("OrvaneAssistant"));
}

qint64 MainFrameServices::NowSeconds() const
{
    return TimeUtils::GetInstance()->GetCurrentBeijingCRTSecond();
}

const IQZUser* MainFrameServices::FacadeUser() const
{
    return SVCManager::GetInstance()->GetQZUser();
}

void MainFrameServices::RequireSwitch(QObject* context, const QStringList& keys,
                                      QZVaultorConfig::MapCallback answer)
{
    QZVaultorConfig::instance().requireConfig(context, keys, std::move(answer));
}

void MainFrameServices::HttpGet(QObject* context, const QString& url, TextCallback ok, TextCallback fail,
                                int timeoutMs)
{
    NetworkManager::GetInstance()->GetFor(context, url, std::move(ok), std::move(fail), timeoutMs);
}

void MainFrameServices::HttpPost(QObject* context, const QString& url, const QByteArray& body,
                                 const QStringList& headers, TextCallback ok, TextCallback fail,
                                 int timeoutMs)
{
    QVector<QString> lines(headers.begin(), headers.end());
    NetworkManager::GetInstance()->PostFor(context, url, body, std::move(ok), std::move(fail), &lines,
                                           timeoutMs);
}

void MainFrameServices::InsertLog(int event, int action, quint64 operatorUid, int module,
                                  const QString& reserved)
{
    SVCManager::GetInstance()->InsertLog(event, action, operatorUid, 0, 0, 0, module, 0, reserved);
}

void MainFrameServices::SysResLog(bool start)
{
    auto* record = ns_qz_assistant::LogCollector::Instance().GetLogTypeOf<ns_qz_assistant::SysResLogType>();
    if (record == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("system-resource log %1: not collected")
                                   .arg(start ? QStringLiteral("start") : QStringLiteral("stop")));
        return;
    }
    if (start) {
        record->StartSysResUsedStatus();
    } else {
        record->StopSysResUsedStatus();
    }
}

void MainFrameServices::CrashUserLogin(const IQZUser& user)
{
    CrashManager* crash = CrashManager::GetInstance();
    crash->SetUserId(user.GetUID());
    crash->SendUserLoginMsg(user.GetRoleStyle(), user.GetUID(), user.GetLoginName(), user.GetOccup(),
                            user.GetTeaGroup());
}

void MainFrameServices::CrashUserLogout(const IQZUser& user)
{
    CrashManager::GetInstance()->SendUserLogoutMsg(user.GetLoginName());
}

void MainFrameServices::RequestCourseConfig()
{
    CServiceCourseMgr::GetInstance()->RequestCourseConfig();
}

int MainFrameServices::UpdateEyeProtectionMode()
{
    return proeye::ProtectEyePatternManager::GetInstance()->UpdatePEyesMode();
}

void MainFrameServices::CheckUpdate()
{
    CServiceUpdateManager::CheckUpdate(true);
}

void MainFrameServices::DeviceCheckAtSignIn()
{
    MergeDeviceSettingManager::GetInstance()->RequestDeviceCheckRequirements();
    MergeDeviceSettingManager::GetInstance()->RequestUploadDeviceInfo();
}

void MainFrameServices::DeviceCheckAfterUpdate(bool recruit)
{
    if (recruit) {
        MergeDeviceSettingManager::GetInstance()->RequestIsLoopDetection(true);
    } else {
        MergeDeviceSettingManager::GetInstance()->RequestIsShowMergeDeviceCheck();
    }
}

int MainFrameServices::CpuUsage()
{
    return SystemMonitor::GetInstance()->GetCPUUsage();
}

qint64 MainFrameServices::TotalMemoryBytes()
{
    return devicerules::MachineTotalMemoryBytes();
}

QString MainFrameServices::DeviceId()
{
    return RealLogModel::GetInstance()->GetNewDeviceOnlyId();
}

QString MainFrameServices::CpuName()
{
    return RealLogModel::GetInstance()->GetGetCpuName();
}

QString MainFrameServices::CdnGatewayBase(bool teacherOrAbroad) const
{
    const QString host =
        HostTable::Read(teacherOrAbroad ? HostKey::CdnGatewayHostGlobal : HostKey::CdnGatewayHost);
    return ConfigManager::GetUrlScheme(host) + host;
}

QString MainFrameServices::GatewayBase() const
{
    const QString host = ConfigManager::GetDefaultGatewayHost();
    return ConfigManager::GetUrlScheme(host) + host;
}
