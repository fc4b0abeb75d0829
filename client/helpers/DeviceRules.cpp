/*
 * Turns gateway replies, a device score and the machine's memory into plain decisions, and builds
 * the query lists of the gateway requests. Nothing here keeps state: the caller passes in the
 * user, the time and the score, and gets back a result or a filled out parameter. A memory size of
 * -1 from TotalMemoryBytes means unknown, and CompareAccessRule counts it as too little. Query
 * turns a pair list into the tail of an address, and ReadStoredSeconds gives 0 where
 * CdnProbeSkipped expects "no earlier probe".
 */
#include "helpers/DeviceRules.h"

#include "jsontext/JsonText.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

#include <QFile>
#include <QJsonDocument>
#include <QUrl>

namespace devicerules {

// When this returns false, out keeps whatever it held before.
bool ParseBlackList(const QString& reply, BlackList* out)
{
    const QJsonDocument document = jsontext::Parse(reply.toUtf8());
    if (!document.isObject()) {
        return false;
    }
    // A missing level gives an empty object, so a reply of {} still returns true with both values
    // 0: beauty not black-listed, the noise setting hidden, AI denoise black-listed.
    const QJsonObject data =
        document.object().value(QStringLiteral("res")).toObject().value(QStringLiteral("data")).toObject();
    const int closeBeauty = data.value(QStringLiteral("closeBeauty")).toInt(0);
    const int aiDenoise = data.value(QStringLiteral("aiDenoise")).toInt(0);
    // Each flag tests one exact value: an aiDenoise of 2 neither shows the setting nor black-lists
    // the feature.
    out->beautyBlackListed = closeBeauty == 1;
    out->aiNoiseUiVisible = aiDenoise == 1;
    out->aiDenoiseBlackListed = aiDenoise == 0;
    return true;
}

bool MeetsMinScore(const QJsonObject& rule, int score)
{
    return score >= rule.value(QStringLiteral("min_score")).toInt(0);
}

// The reset of out comes before the checks, so each early return leaves every feature denied,
// whatever the caller passed in.
Compare CompareAccessRule(const QJsonObject& rule, int score, qint64 totalMemoryBytes, Access* out)
{
    *out = Access();
    if (rule.isEmpty()) {
        return Compare::RuleEmpty;
    }
    if (score <= 0) {
        return Compare::ScoreInvalid;
    }
    // Must be the JSON number 1; true or the text "1" counts as disabled.
    const QJsonValue enable = rule.value(QStringLiteral("enable"));
    if (!enable.isDouble() || enable.toInt(0) != 1) {
        return Compare::Disabled;
    }
    // A feature the rule does not name gives an empty object and so a minimum of 0, which the
    // score, positive by now, meets.
    auto meets = [&](const char* key) {
        return MeetsMinScore(rule.value(QLatin1String(key)).toObject(), score);
    };
    out->denoise = meets("denoise");
    // Strictly more: exactly 7516192768 bytes is refused.
    out->beauty = meets("beauty") && totalMemoryBytes > kBeautyMemoryBytes;
    out->krisp = meets("krisp");
    out->sticker = meets("sticker");
    out->virtualBackground = meets("vb");
    return Compare::Compared;
}

qint64 TotalMemoryBytes(const QByteArray& meminfo)
{
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith("MemTotal:")) {
            continue;
        }
        // "MemTotal:  8000000 kB" loses its 9-character label and extra blanks, and the first
        // field, 8000000, times 1024 gives 8192000000.
        const QList<QByteArray> fields = line.mid(9).simplified().split(' ');
        bool ok = false;
        const qint64 kib = fields.value(0).toLongLong(&ok);
        if (!ok || kib < 0) {
            return -1;
        }
        return kib * 1024;
    }
    return -1;
}

qint64 MachineTotalMemoryBytes()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return TotalMemoryBytes(file.readAll());
}

// Pairs keep their order and keys go in unescaped, so keys must be plain. ("a", "x y") and ("b",
// "1") give "?a=x%20y&b=1"; an empty list gives an empty text.
QString Query(const QList<QPair<QString, QString>>& pairs)
{
    QString query;
    for (const auto& pair : pairs) {
        query += query.isEmpty() ? QLatin1Char('?') : QLatin1Char('&');
        query += pair.first + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(pair.second));
    }
    return query;
}

namespace {

QString Num(qint64 value)
{
    return QString::number(value);
}

} // namespace

// Role goes out as a word here, and any role but teacher becomes "student"; the other two lists
// send its number.
QList<QPair<QString, QString>> CdnQueryPairs(const IQZUser& user, qint64 nowSeconds,
                                             const QString& appVersion)
{
    const QString relId = QString::number(user.GetRelId());
    return {{"appkey", "qz"},
            {"timestamp", Num(nowSeconds)},
            {"relId", relId},
            {"type", user.GetType()},
            {"role",
             user.GetRoleStyle() == roles::kTeacher ? QStringLiteral("teacher") : QStringLiteral("student")},
            {"token", user.GetChatToken()},
            {"ssoToken", user.GetSsoToken()},
            {"teacher_id", relId},
            {"appVersion", appVersion}};
}

QList<QPair<QString, QString>> DeviceScoreQueryPairs(const IQZUser& user, const QString& deviceId,
                                                     const QString& cpuName, qint64 nowSeconds,
                                                     const QString& appVersion)
{
    const QString relId = QString::number(user.GetRelId());
    return {{"device_id", deviceId},        {"appkey", "qz"},
            {"timestamp", Num(nowSeconds)}, {"relId", relId},
            {"type", user.GetType()},       {"role", Num(user.GetRoleStyle())},
            {"token", user.GetChatToken()}, {"ssoToken", user.GetSsoToken()},
            {"teacher_id", relId},          {"appVersion", appVersion},
            {"cpu_name", cpuName}};
}

QList<QPair<QString, QString>> SwitchConfigQueryPairs(const IQZUser& user, qint64 nowSeconds,
                                                      const QString& appVersion)
{
    const QString relId = QString::number(user.GetRelId());
    return {{"teacher_id", relId},          {"appkey", "qz"},
            {"timestamp", Num(nowSeconds)}, {"relId", relId},
            {"type", user.GetType()},       {"role", Num(user.GetRoleStyle())},
            {"token", user.GetChatToken()}, {"ssoToken", user.GetSsoToken()},
            {"appVersion", appVersion}};
}

// A negative number comes back as it is, so callers must treat values of 0 and below alike as "no
// time".
qint64 ReadStoredSeconds(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

bool CdnProbeSkipped(qint64 lastSeconds, qint64 nowSeconds)
{
    // With now at 1000000, a stored 1090000 is 90000 ahead and counts as none, while 1050000
    // passes on and still makes the probe wait.
    if (lastSeconds <= 0 || lastSeconds - nowSeconds > kCdnPauseSeconds) {
        return false;
    }
    // Exactly 86400 seconds back no longer waits.
    return nowSeconds - lastSeconds < kCdnPauseSeconds;
}

} // namespace devicerules
