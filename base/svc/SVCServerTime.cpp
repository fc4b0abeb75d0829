// Server time, time-check interval, expiry and the hand-off files of the
// façade's connection sink.
#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "imora/SessionRecords.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "svc/SVCServer.h"
#include "svc/SvcHandOffFiles.h"
#include "svc/UTCTimeSync.h"
#include "utils/TimeUtils.h"

#include <QDateTime>
#include <limits>

void SVCServer::CreateTimeSync()
{
    if (m_timeSync == nullptr) {
        // A child too, so it cannot outlive the sink whatever path ends it.
        m_timeSync = new UTCTimeSync(this);
    }
}

void SVCServer::DestroyTimeSync()
{
    delete m_timeSync;
    m_timeSync = nullptr;
}

void SVCServer::StopTimeSync()
{
    if (m_timeSync != nullptr) {
        m_timeSync->Stop();
    }
}

void SVCServer::HandleDateTime(const GetDateTime_S2C& data)
{
    QZ_LOG_FN("SVCServer::OnGetDateTime", LogLevel::Plain,
              QStringLiteral("GetDateTime_S2C data.nServerTime=%1, data.nUTCZone=%2, data.nReserved=%3")
                  .arg(data.nServerTime)
                  .arg(static_cast<qint32>(data.nUTCZone))
                  .arg(static_cast<qint32>(data.nReserved)));
    if (data.nServerTime == 0 ||
        data.nServerTime > static_cast<quint64>(std::numeric_limits<qint64>::max())) {
        QZ_LOG_FN("SVCServer::OnGetDateTime", LogLevel::Error,
                  QStringLiteral("server time %1 refused, offset kept").arg(data.nServerTime));
        return;
    }
    TimeUtils* time = TimeUtils::GetInstance();
    time->UpdateCRTTimeFromSVC(static_cast<qint64>(data.nServerTime), static_cast<qint32>(data.nUTCZone));
    const QDateTime now = QDateTime::currentDateTime();
    QZ_LOG_FN("SVCServer::OnGetDateTime", LogLevel::Plain,
              QStringLiteral("server date (UTC+8) %1").arg(time->GetBeijingTimeZoneDate()));
    QZ_LOG_FN("SVCServer::OnGetDateTime", LogLevel::Plain,
              QStringLiteral("local time %1").arg(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))));
    QZ_LOG_FN("SVCServer::OnGetDateTime", LogLevel::Plain,
              QStringLiteral("local zone %1").arg(svc::UtcZoneText(now.offsetFromUtc())));
}

void SVCServer::HandleDateTimeInterval(const GetDateTimeInterval_S2C& data)
{
    QZ_LOG_FN("SVCServer::OnGetDateTimeInterval", LogLevel::Plain,
              QStringLiteral("GetDateTimeInterval_S2C data.nTimeCheckInterval=%1, data.nReserved=%2")
                  .arg(data.nTimeCheckInterval)
                  .arg(static_cast<qint32>(data.nReserved)));
    const qint64 intervalMs = svc::MinutesToMs(data.nTimeCheckInterval);
    if (intervalMs <= 0) {
        return;
    }
    CreateTimeSync();
    m_timeSync->Start(intervalMs);
}

void SVCServer::HandleExpireTime(const GetExpireTime_S2C& data)
{
    QZ_LOG_FN("SVCServer::OnGetExpireTime", LogLevel::Plain,
              QStringLiteral("GetExpireTime_S2C nExpireTime=%1, nReserved=%2")
                  .arg(data.nExpireTime)
                  .arg(static_cast<qint32>(data.nReserved)));
    if (data.nExpireTime > static_cast<quint32>(std::numeric_limits<int>::max())) {
        QZ_LOG_FN("SVCServer::OnGetExpireTime", LogLevel::Error,
                  QStringLiteral("expiry time %1 out of range, not stored").arg(data.nExpireTime));
        return;
    }
    ConfigManager::GetInstance()->SetExpireTime(static_cast<int>(data.nExpireTime));
}

int SVCServer::HandleNetTestCfg(const GetNetTestCfg_S2C& data)
{
    const IQZUser* user = GetQZUser();
    if (user == nullptr) {
        return -1;
    }
    svc::WriteNetTestIni(svc::NetTestIniPath(), data, user->GetRelId(), user->GetNickName(),
                         QDateTime::currentSecsSinceEpoch());
    return 0;
}

void SVCServer::HandleUploadLogNow(const UpLoadLogNow_S2C& data)
{
    if (data.kind == 0) {
        svc::StartDiagnosisProgram(AppPaths::ProgramDir());
    }
}

void SVCServer::HandleLbsIpList(const ClassGetLbsIpList_S2C& data)
{
    svc::WriteLbsHttpList(AppPaths::CommonIniPath(), data);
}
