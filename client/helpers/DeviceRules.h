#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

class IQZUser;

// The rules that decide which in-class features this computer may use,
// and the gateway addresses the main window asks for them: the feature
// black list reply, the device-score query, the access-rule comparison,
// the CDN probe's 24-hour guard.
//
// Threads: pure functions; any thread.
namespace devicerules {

// "closeBeauty" and "aiDenoise" of a black-list reply's res.data (0 when
// missing) as the data provider's three flags.
struct BlackList
{
    bool beautyBlackListed = false;
    bool aiNoiseUiVisible = false;
    bool aiDenoiseBlackListed = false;
};
// False when the reply is not a JSON object.
bool ParseBlackList(const QString& reply, BlackList* out);

// What the comparison of the access rule with a device score allows.
struct Access
{
    bool denoise = false;
    bool beauty = false;
    bool krisp = false;
    bool sticker = false;
    bool virtualBackground = false;
    bool All() const { return denoise && beauty && krisp && sticker && virtualBackground; }
};
enum class Compare
{
    RuleEmpty = 1,
    ScoreInvalid,
    Disabled,
    Compared,
};
// Beauty also needs more than 7 GiB of memory (totalMemoryBytes < 0:
// unknown, so not enough).
Compare CompareAccessRule(const QJsonObject& rule, int score, qint64 totalMemoryBytes, Access* out);
// True when score is at least the rule object's "min_score" (0 when missing).
bool MeetsMinScore(const QJsonObject& rule, int score);
constexpr qint64 kBeautyMemoryBytes = 7516192768LL;

// MemTotal of a /proc/meminfo text in bytes; -1 when it is not there.
qint64 TotalMemoryBytes(const QByteArray& meminfo);
// The same for this machine.
qint64 MachineTotalMemoryBytes();

// A query from (key, value) pairs: "?k1=v1&k2=v2", each value
// percent-encoded (UTF-8; letters, digits and "-._~" stay).
QString Query(const QList<QPair<QString, QString>>& pairs);

// The query values of the gateway requests for a user, in the order the
// back-end expects; role as the request wants it written.
QList<QPair<QString, QString>> CdnQueryPairs(const IQZUser& user, qint64 nowSeconds,
                                             const QString& appVersion);
QList<QPair<QString, QString>> DeviceScoreQueryPairs(const IQZUser& user, const QString& deviceId,
                                                     const QString& cpuName, qint64 nowSeconds,
                                                     const QString& appVersion);
QList<QPair<QString, QString>> SwitchConfigQueryPairs(const IQZUser& user, qint64 nowSeconds,
                                                      const QString& appVersion);

// The stored time of the last accepted CDN probe ("/User/lastCdnProbeTime");
// 0 for a text that is not a number.
qint64 ReadStoredSeconds(const QString& text);
constexpr qint64 kCdnPauseSeconds = 86400;
// Whether the CDN probe waits: the last accepted probe is less than 24
// hours back, or ahead of now by up to 24 hours (a clock set back); a time
// further ahead cannot be right and counts as none.
bool CdnProbeSkipped(qint64 lastSeconds, qint64 nowSeconds);

} // namespace devicerules
