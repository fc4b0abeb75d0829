#include "svc/SvcEventLog.h"

#include "imora/StatisMgr.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <limits>

namespace svc {
namespace {

// One value as the toolkit's compact writer puts it.
QByteArray CompactValue(const QJsonValue& value)
{
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace

EventLog BuildEventLog(const EventLogFields& fields, const EventLogFacts& facts)
{
    EventLog log;
    QJsonObject& o = log.object;
    auto exact = [&log](const QString& key, quint64 value) {
        log.object.insert(key, static_cast<double>(value));
        log.exact.insert(key, value);
    };
    o.insert(QStringLiteral("topic"), QStringLiteral("jp.000003"));
    o.insert(QStringLiteral("terminal"), QStringLiteral("win32"));
    exact(QStringLiteral("courseId"), fields.courseId);
    o.insert(QStringLiteral("courseStyle"), fields.courseStyle);
    o.insert(QStringLiteral("event"), fields.event);
    o.insert(QStringLiteral("action"), fields.action);
    o.insert(QStringLiteral("reserved"), fields.reserved);
    o.insert(QStringLiteral("new_device_id"), facts.deviceId);
    exact(QStringLiteral("operatorUid"), UidOf(fields.operatorId));
    o.insert(QStringLiteral("operatorRole"), RoleOf(fields.operatorId));
    exact(QStringLiteral("targetUid"), UidOf(fields.targetId));
    o.insert(QStringLiteral("targetRole"), RoleOf(fields.targetId));
    o.insert(QStringLiteral("module"), fields.module);
    o.insert(QStringLiteral("status"), fields.status);
    // Seconds since 1970 are never negative here; a negative clock is
    // written as it is rather than wrapped.
    if (facts.timeSeconds >= 0) {
        exact(QStringLiteral("time"), static_cast<quint64>(facts.timeSeconds));
    } else {
        o.insert(QStringLiteral("time"), static_cast<double>(facts.timeSeconds));
    }
    o.insert(QStringLiteral("fromEnv"), facts.fromEnv);
    o.insert(QStringLiteral("version"), QStringLiteral(TAVLO_PRODUCT_VERSION));
    o.insert(QStringLiteral("isAborad"), facts.abroad ? 1 : 0);
    if (facts.hasUser) {
        o.insert(QStringLiteral("user_name"), facts.userName);
    }
    return log;
}

QString EventLogText(const EventLog& log)
{
    QByteArray text("{");
    bool first = true;
    for (auto it = log.object.constBegin(); it != log.object.constEnd(); ++it) {
        if (!first) {
            text += ',';
        }
        first = false;
        text += CompactValue(it.key());
        text += ':';
        const auto exact = log.exact.constFind(it.key());
        if (exact != log.exact.constEnd() && it.value() == QJsonValue(static_cast<double>(exact.value()))) {
            text += QByteArray::number(exact.value());
        } else {
            text += CompactValue(it.value());
        }
    }
    text += '}';
    return QString::fromUtf8(text);
}

QString MakeConditionText(const IQZUser* user, const ConditionFacts& facts)
{
    if (user == nullptr) {
        return QString();
    }
    QJsonObject o;
    o.insert(QStringLiteral("getUserId"), QString::number(user->GetRelId()));
    o.insert(QStringLiteral("getUserOccup"), user->GetUserOccup());
    o.insert(QStringLiteral("getTeacherGroup"), user->GetTeaGroup());
    o.insert(QStringLiteral("is_buy"), user->IsBuy() ? QStringLiteral("1") : QStringLiteral("0"));
    o.insert(QStringLiteral("getUserType"), user->GetType());
    o.insert(QStringLiteral("getQzVersion"), facts.buildVersion);
    o.insert(QStringLiteral("lang"), facts.lang);
    o.insert(QStringLiteral("getFrom"), QStringLiteral("pc"));
    o.insert(QStringLiteral("getUserOs"), facts.osInfo);
    o.insert(QStringLiteral("ssoToken"), user->GetSsoToken());
    o.insert(QStringLiteral("token"), user->GetChatToken());
    return QString::fromLocal8Bit(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

bool SendUserTextLog(IStatisMgr* statis, int logType, const QString& text)
{
    if (logType < std::numeric_limits<qint16>::min() || logType > std::numeric_limits<qint16>::max()) {
        QZ_LOG_FN("SVCManager::SendSLSTextLog", LogLevel::Error,
                  QStringLiteral("log type %1 out of range, not sent").arg(logType));
        return false;
    }
    if (statis == nullptr) {
        return false;
    }
    UserTextLog_C2S record;
    record.logType = static_cast<int16_t>(logType);
    record.text = text.toStdWString();
    statis->UserTextLog(&record);
    return true;
}

} // namespace svc
