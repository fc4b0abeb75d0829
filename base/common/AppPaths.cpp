#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

QString AppPaths::AppDataDir()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString AppPaths::UserDataDir()
{
    return QDir::cleanPath(AppDataDir() + "/Tavlo");
}

QString AppPaths::LogsDir()
{
    return UserDataDir() + "/logs";
}

QString AppPaths::RuntimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    return QDir::cleanPath(dir + "/tavlo");
}

bool AppPaths::EnsureDir(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    QDir dir(path);
    return dir.exists() || dir.mkpath(".");
}

QString AppPaths::CommonDataDir()
{
    const QString fromEnv = qEnvironmentVariable(kCommonDataEnv);
    if (!fromEnv.isEmpty()) {
        return QDir::cleanPath(fromEnv);
    }
    // Only a folder the installer made counts; creating it would need root.
    const QFileInfo system(QString::fromLatin1(kSystemCommonDataDir));
    if (system.isDir() && system.isWritable()) {
        return system.absoluteFilePath();
    }
    return UserDataDir() + "/common";
}

QString AppPaths::ConfigDir()
{
    return UserDataDir() + "/config";
}

QString AppPaths::ProgramDir()
{
    static std::mutex lock;
    static QString kept;
    std::lock_guard<std::mutex> guard(lock);
    if (kept.isEmpty()) {
        QString dir;
        if (QCoreApplication::instance() != nullptr) {
            dir = QCoreApplication::applicationDirPath();
        }
        if (dir.isEmpty()) {
            dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
        }
        kept = QDir::cleanPath(dir);
    }
    return kept;
}

QString AppPaths::OldProductDir()
{
    return AppDataDir() + "/orvane/config";
}

QString AppPaths::PlayerDir()
{
    return AppDataDir() + "/QZPlayer";
}

QString AppPaths::TestModeIniPath()
{
    return UserDataDir() + "/TestMode.ini";
}

QString AppPaths::UserIniPath()
{
    return UserDataDir() + "/config.ini";
}

QString AppPaths::SettingsIniPath()
{
    return ConfigDir() + "/config.ini";
}

QString AppPaths::B2SIniPath()
{
    return ConfigDir() + "/b2s.ini";
}

QString AppPaths::H5IniPath()
{
    return ConfigDir() + "/h5.ini";
}

QString AppPaths::CommonIniPath()
{
    return CommonDataDir() + "/config.ini";
}

QString AppPaths::InstalledCommonIniPath()
{
    const QString fromEnv = qEnvironmentVariable(kCommonDataEnv);
    if (!fromEnv.isEmpty()) {
        return QDir::cleanPath(fromEnv) + "/config.ini";
    }
    const QFileInfo system(QString::fromLatin1(kSystemCommonDataDir) + "/config.ini");
    if (system.isFile() && system.isReadable()) {
        return system.absoluteFilePath();
    }
    return UserDataDir() + "/common/config.ini";
}

QString AppPaths::PackConfigIniPath()
{
    return ProgramDir() + "/packconfig.ini";
}

QString AppPaths::OldProductIniPath()
{
    return OldProductDir() + "/config.ini";
}
