#include "room_ui/CharacterService.h"

#include "config/IniManager.h"
#include "config/SecretSettings.h"

#include <QUrl>
#include <QUrlQuery>

namespace characterservice {

bool ReadSettings(QString& host, QString& appKey, QString& token)
{
    host.clear();
    appKey.clear();
    token.clear();
    IniManager::GetCommonConfigIniValue(QStringLiteral("/CharacterService/Host"), QString(), host);
    if (host.isEmpty()) {
        return false;
    }
    IniManager::GetCommonConfigIniValue(QStringLiteral("/CharacterService/AppKey"), QString(), appKey);
    if (appKey.isEmpty()) {
        return false;
    }
    token = SecretSettings::Read(QStringLiteral("/CharacterService/Token"));
    return !token.isEmpty();
}

QString Address(const QString& host, const QString& appKey, const QString& token, QString& refusal)
{
    refusal.clear();
    if (host.isEmpty() || appKey.isEmpty() || token.isEmpty()) {
        return QString();
    }
    QUrl url(host.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        refusal = QStringLiteral("character service %1 is not https, not asked")
                      .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        return QString();
    }
    url.setPath(QStringLiteral("/service/okg/v1/simulation/character"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("appkey"), QString::fromLatin1(QUrl::toPercentEncoding(appKey)));
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace characterservice
