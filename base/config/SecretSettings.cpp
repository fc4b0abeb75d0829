#include "config/SecretSettings.h"

#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextCodec>

namespace {

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

namespace SecretSettings {

QString Path()
{
    QString base;
    IniManager::GetCommonConfigPath(base);
    return base + QStringLiteral("/config/secret.ini");
}

bool WriteIniKey(const QString& path, const QString& key, const QString& value)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot make the folder of %1").arg(path));
        return false;
    }
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        file.close();
    }
    if (!file.exists() || (file.permissions() != kOwnerOnly && !file.setPermissions(kOwnerOnly))) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot make %1 owner-only").arg(path));
        return false;
    }
    return Tools::WriteIni(path, key, value) == 0;
}

bool Write(const QString& key, const QString& value)
{
    return WriteIniKey(Path(), key, value);
}

QString Read(const QString& key)
{
    QString value;
    Tools::ReadIni(Path(), key, QString(), value);
    if (!value.isEmpty()) {
        return value;
    }
    QString legacy;
    IniManager::GetCommonConfigIniValue(key, QString(), legacy);
    if (legacy.isEmpty()) {
        return QString();
    }
    // The old copy goes only once the new one is on disk.
    if (Write(key, legacy) && Tools::FlushIni(Path()) == 0) {
        QSettings common(AppPaths::CommonIniPath(), QSettings::IniFormat);
        if (QTextCodec* codec = QTextCodec::codecForName("GBK")) {
            common.setIniCodec(codec); // as the settings layer writes it
        }
        common.remove(Tools::NormalizeIniKey(key));
        common.sync();
        QZ_LOG(LogLevel::Info, QStringLiteral("%1 moved from the common config.ini to %2").arg(key, Path()));
    }
    return legacy;
}

void CheckFile()
{
    if (QFileInfo::exists(Path())) {
        QString unused;
        Tools::ReadIni(Path(), QStringLiteral("/CharacterService/Token"), QString(), unused);
    }
}

} // namespace SecretSettings
