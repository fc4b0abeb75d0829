#include "config/SecretSettings.h"

#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>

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
    // The old copy goes only once the new one is on disk: the wait for that
    // is a worker's, and the removal goes through the same ini writer.
    if (Write(key, legacy)) {
        std::thread([key] {
            if (Tools::FlushIni(Path()) != 0) {
                QZ_LOG(LogLevel::Warning,
                       QStringLiteral("%1 not on disk in %2: the old copy stays").arg(key, Path()));
                return;
            }
            Tools::RemoveIni(AppPaths::CommonIniPath(), key);
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("%1 moved from the common config.ini to %2").arg(key, Path()));
        }).detach();
    }
    return legacy;
}

void CheckFile()
{
    // A link counts even when it leads nowhere: the read says why.
    const QFileInfo file(Path());
    if (file.exists() || file.isSymLink()) {
        QString unused;
        Tools::ReadIni(Path(), QStringLiteral("/CharacterService/Token"), QString(), unused);
    }
}

} // namespace SecretSettings
