#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QtGlobal>

class IQZUser;
class IStatisMgr;

// The pieces of the façade's event logs, strategy-engine condition and
// statistics text logs that need no façade state, so they can be checked
// on their own.
namespace svc {

// One classroom or client event as the caller gives it.
struct EventLogFields
{
    int event = 0;
    int action = 0;
    quint64 operatorId = 0; // role in the top byte, user id below
    quint64 targetId = 0;
    quint64 courseId = 0;
    int courseStyle = 0;
    int module = 0;
    int status = 0;
    QString reserved;
};

// What the event log takes from the process rather than from the caller.
struct EventLogFacts
{
    QString deviceId;
    qint64 timeSeconds = 0; // server-corrected
    QString fromEnv;
    bool abroad = false;
    bool hasUser = false;
    QString userName; // written only with hasUser
};

// The event log object plus the exact values of its 64-bit members: the
// toolkit keeps JSON numbers as doubles, which cannot hold every id.
struct EventLog
{
    QJsonObject object;
    QMap<QString, quint64> exact;
};

constexpr quint64 kUidMask = 0x00FFFFFFFFFFFFFFULL;
inline quint64 UidOf(quint64 id)
{
    return id & kUidMask;
}
inline int RoleOf(quint64 id)
{
    return static_cast<int>(id >> 56);
}

EventLog BuildEventLog(const EventLogFields& fields, const EventLogFacts& facts);

// Compact JSON with the keys in sorted order. A 64-bit member keeps its
// exact digits unless the object's value was changed after it was built.
QString EventLogText(const EventLog& log);

struct ConditionFacts
{
    QString buildVersion;
    QString lang;
    QString osInfo;
};

// The strategy-engine condition as indented JSON; empty without a user.
QString MakeConditionText(const IQZUser* user, const ConditionFacts& facts);

// A log type outside the wire's signed 16 bits is refused rather than cut
// down to another type. False when refused or when there is no manager.
bool SendUserTextLog(IStatisMgr* statis, int logType, const QString& text);

} // namespace svc
