#include "strategy/StrunaSettings.h"

#include "config/IniManager.h"

namespace {

QString ReadHost(const char* key, const char* defaultValue)
{
    QString value;
    IniManager::GetConfigIniValue(QString::fromLatin1(key), QString::fromLatin1(defaultValue), value);
    value = value.trimmed();
    while (value.endsWith(QLatin1Char('/'))) {
        value.chop(1);
    }
    return value;
}

} // namespace

QString StrunaSettings::StaticBaseUrl()
{
    return ReadHost(kStaticHostKey, "https://oss.tavlo.com") + QStringLiteral("/qz/struna2/static/");
}

QString StrunaSettings::NotifyBaseUrl()
{
    return ReadHost(kNotifyHostKey, "https://push.tavlo.com");
}

QString StrunaSettings::SyncBaseUrl()
{
    return ReadHost(kSyncHostKey, "https://push.tavlo.com");
}
