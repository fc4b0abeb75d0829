#include "common/SetupSettings.h"

#include "common/AppPaths.h"
#include "common/BuildInfo.h"
#include "common/PackageKey.h"
#include "common/SetupIni.h"

#include <QUrl>

namespace setup {
namespace {

QString Value(const QString& file, const char* section, const char* key, const char* fallback)
{
    const QString v = ReadIniText(file, QString::fromLatin1(section), QString::fromLatin1(key)).trimmed();
    return v.isEmpty() ? QString::fromUtf8(fallback) : v;
}

QString Encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

SetupSettings SetupSettings::Load()
{
    const QString file = AppPaths::TestModeIniPath();
    // [Setup] of the common config.ini, else of the test-mode file, else the build's.
    const auto setup = [&file](const char* key, const char* fallback) {
        const QString common = Value(AppPaths::CommonIniPath(), "Setup", key, "");
        return common.isEmpty() ? Value(file, "Setup", key, fallback) : common;
    };
    SetupSettings s;
    // StatusHost first: MainHostName also moves the report program's web
    // host, which a stand-in's status port must not.
    s.mainHost = setup("StatusHost", "");
    if (s.mainHost.isEmpty()) {
        s.mainHost = Value(file, "TestMode", "MainHostName", TAVLO_SETUP_MAIN_HOST);
    }
    s.mqUrl = setup("MqUrl", TAVLO_SETUP_MQ_URL);
    s.mqAccessKey = setup("MqAccessKey", TAVLO_SETUP_MQ_ACCESS_KEY);
    s.mqSecretKey = setup("MqSecretKey", TAVLO_SETUP_MQ_SECRET_KEY);
    s.errorUrl = setup("ErrorUrl", TAVLO_SETUP_ERROR_URL);
    s.caBundle = setup("CaBundle", "");
    s.packageKeyFile = Value(AppPaths::CommonIniPath(), "UPDATE", "PackageKeyFile", "");
    if (s.packageKeyFile.isEmpty()) {
        s.packageKeyFile = Value(file, "Setup", "PackageKeyFile", "");
    }
    return s;
}

QByteArray SetupSettings::BuiltInPackageKey()
{
    return QByteArray(kBuiltInPackageKeyPem);
}

QString SetupSettings::InstallStatusUrl(const QString& status) const
{
    return QStringLiteral("http://%1/Qz/NewQzStat/install?version=%2&buildversion=%3&status=%4")
        .arg(mainHost, Encoded(QString::fromLatin1(kBuildDate)), Encoded(QString::fromLatin1(kBuildVersion)),
             Encoded(status));
}

QString SetupSettings::UninstallStatusUrl() const
{
    return QStringLiteral("http://%1/Qz/NewQzStat/uninstall?version=%2&buildversion=%3")
        .arg(mainHost, Encoded(QString::fromLatin1(kBuildDate)), Encoded(QString::fromLatin1(kBuildVersion)));
}

} // namespace setup
