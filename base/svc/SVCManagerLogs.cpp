// Event logs, the device-information record and the strategy-engine
// condition of the façade.
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "svc/SVCManager.h"
#include "svc/SvcEventLog.h"
#include "utils/KVDict.h"
#include "utils/TimeUtils.h"
#include "utils/Tools.h"

void SVCManager::InsertLog(int event, int action, quint64 operatorUid, quint64 targetUid, quint64 courseId,
                           int courseStyle, int module, int status, QString reserved,
                           std::function<void(QJsonObject&)> addFields)
{
    svc::EventLogFields fields;
    fields.event = event;
    fields.action = action;
    fields.operatorId = operatorUid;
    fields.targetId = targetUid;
    fields.courseId = courseId;
    fields.courseStyle = courseStyle;
    fields.module = module;
    fields.status = status;
    fields.reserved = std::move(reserved);

    svc::EventLogFacts facts;
    facts.deviceId = RealLogModel::GetInstance()->GetNewDeviceOnlyId();
    facts.timeSeconds = TimeUtils::GetInstance()->GetCurrentCRTSecond();
    facts.fromEnv = GetFromEnv();
    facts.abroad = ConfigManager::GetInstance()->IsAbroad();
    if (const IQZUser* user = GetQZUser()) {
        facts.hasUser = true;
        facts.userName = user->GetNickName();
    }

    svc::EventLog log = svc::BuildEventLog(fields, facts);
    if (addFields) {
        addFields(log.object);
    }
    SendSLSTextLog(0, svc::EventLogText(log));
}

void SVCManager::SendSLSTextLog(int logType, const QString& text)
{
    svc::SendUserTextLog(GetStatisMgr(), logType, text);
}

void SVCManager::ReportDeviceInfo()
{
    QString folder;
    IniManager::GetCommonConfigPath(folder);
    const QString path = folder + QStringLiteral("/config/dxdiag2.xml");
    if (!Tools::IsExist(path)) {
        return;
    }
    QString text;
    Tools::ReadFile(path, text);
    KVDict record;
    record.Append("dxdiag", text);
    RealLogModel::GetInstance()->SendRTLog("device", "device.dxinfo", record, false);
}

QString SVCManager::MakeVrnCondition(const IQZUser* user) const
{
    const ConfigManager* config = ConfigManager::GetInstance();
    svc::ConditionFacts facts;
    facts.buildVersion = config->GetBuildVersion();
    facts.lang = config->GetLang();
    config->GetOSInfo(facts.osInfo);
    return svc::MakeConditionText(user, facts);
}
