#include "config/IniManager.h"

#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void WriteOldProductEntry(const QString& section, const QString& key, const QString& value)
{
    QString path;
    IniManager::GetInstance()->GetOldProductSubConfigIniPath(path);
    if (!QFileInfo::exists(path)) {
        return;
    }
    Tools::WriteIni(path, section + "/" + key, value);
}

} // namespace

IniManager* IniManager::GetInstance()
{
    static IniManager instance;
    return &instance;
}

void IniManager::GetTestmodeIniPath(QString& out) const
{
    out = AppPaths::TestModeIniPath();
}

void IniManager::GetConfigIniPath(QString& out) const
{
    out = AppPaths::UserIniPath();
}

void IniManager::GetSubConfigIniPath(QString& out) const
{
    out = AppPaths::SettingsIniPath();
}

void IniManager::GetOldProductSubConfigIniPath(QString& out) const
{
    out = AppPaths::OldProductIniPath();
    if (!Tools::CreateDir(AppPaths::OldProductDir())) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot create %1").arg(AppPaths::OldProductDir()));
        return;
    }
    if (!QFileInfo::exists(out)) {
        QFile file(out);
        if (file.open(QIODevice::ReadWrite | QIODevice::Text)) {
            file.close();
        }
    }
}

void IniManager::GetCommonConfigIniPath(QString& out) const
{
    out = AppPaths::CommonIniPath();
}

void IniManager::GetB2SConfigIniPath(QString& out) const
{
    out = AppPaths::B2SIniPath();
}

void IniManager::GetH5ConfigIniPath(QString& out) const
{
    out = AppPaths::H5IniPath();
}

bool IniManager::GetPackConfigIniPath(QString& out) const
{
    out = AppPaths::PackConfigIniPath();
    return true;
}

void IniManager::GetTestmodeIniValue(const QString& key, const QString& defaultValue, QString& out)
{
    Tools::ReadIni(AppPaths::TestModeIniPath(), key, defaultValue, out);
}

void IniManager::SetTestmodeIniValue(const QString& key, const QString& value)
{
    Tools::WriteIni(AppPaths::TestModeIniPath(), key, value);
}

void IniManager::GetConfigIniValue(const QString& key, const QString& defaultValue, QString& out)
{
    Tools::ReadIni(AppPaths::UserIniPath(), key, defaultValue, out);
}

void IniManager::SetConfigIniValue(const QString& key, const QString& value)
{
    Tools::WriteIni(AppPaths::UserIniPath(), key, value);
}

void IniManager::SetConfigIniValues(const QList<QPair<QString, QString>>& values)
{
    Tools::WriteIniValues(AppPaths::UserIniPath(), values);
}

QStringList IniManager::GetConfigIniValues(const QStringList& keys, const QString& defaultValue)
{
    return Tools::ReadIniValues(AppPaths::UserIniPath(), keys, defaultValue);
}

void IniManager::GetSubConfigIniValue(const QString& key, const QString& defaultValue, QString& out)
{
    Tools::ReadIni(AppPaths::SettingsIniPath(), key, defaultValue, out);
}

void IniManager::SetSubConfigIniValue(const QString& key, const QString& value)
{
    Tools::WriteIni(AppPaths::SettingsIniPath(), key, value);
}

void IniManager::GetCommonConfigIniValue(const QString& key, const QString& defaultValue, QString& out)
{
    Tools::ReadIni(AppPaths::CommonIniPath(), key, defaultValue, out);
}

void IniManager::SetCommonConfigIniValue(const QString& key, const QString& value)
{
    Tools::WriteIni(AppPaths::CommonIniPath(), key, value);
}

void IniManager::GetB2SConfigIniValue(const QString& key, const QString& defaultValue, QString& out)
{
    Tools::ReadIni(AppPaths::B2SIniPath(), key, defaultValue, out);
}

void IniManager::SetB2SConfigIniValue(const QString& key, const QString& value)
{
    Tools::WriteIni(AppPaths::B2SIniPath(), key, value);
}

void IniManager::GetH5ConfigIniValue(const QString& key, const QString& defaultValue, QString& out)
{
    Tools::ReadIni(AppPaths::H5IniPath(), key, defaultValue, out);
}

void IniManager::SetH5ConfigIniValue(const QString& key, const QString& value)
{
    Tools::WriteIni(AppPaths::H5IniPath(), key, value);
}

void IniManager::GetPackConfigIniValue(const QString& key, const QString& defaultValue, QString& out)
{
    const QString path = AppPaths::PackConfigIniPath();
    if (!QFileInfo::exists(path)) {
        return;
    }
    Tools::ReadIni(path, key, defaultValue, out);
}

int IniManager::GetSubConfigIniIntValue(const QString& key, int defaultValue)
{
    QString text;
    GetSubConfigIniValue(key, QString::number(defaultValue), text);
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("%1 is not a number: \"%2\", reading 0").arg(key, text));
        return 0;
    }
    return value;
}

void IniManager::SetQZPConfigIniValue(const QString& section, const QString& key, const QString& value)
{
    WriteOldProductEntry(section, key, value);
}

void IniManager::SetOldorvaneConfigIniValue(const QString& section, const QString& key, const QString& value)
{
    WriteOldProductEntry(section, key, value);
}

void IniManager::GetAppDataPath(QString& out)
{
    out = AppPaths::AppDataDir();
}

void IniManager::GetCommonConfigPath(QString& out)
{
    out = AppPaths::UserDataDir();
}

void IniManager::GetQZPCommonPath(QString& out)
{
    out = AppPaths::PlayerDir();
}

void IniManager::GetQZPDownloadFilePath(QString& out)
{
    out = AppPaths::PlayerDir() + "/DownloadFile";
}

bool IniManager::GetCurExeDir(QString& out)
{
    const QString current = QDir::currentPath();
    if (current.isEmpty() || !QFileInfo(current).isDir()) {
        return false;
    }
    out = current;
    return true;
}

void IniManager::GetImageSaveFolder(quint64 userId, QString& out)
{
    out = AppPaths::UserDataDir() + "/users/" + QString::number(userId) + "/Image";
    Tools::CreateDir(out);
}

void IniManager::GetSaveAiTrainingVideoDir(QString& inOut)
{
    inOut = AppPaths::UserDataDir() + "/ai_training_video/" + inOut;
    Tools::CreateDir(inOut);
}

QString IniManager::GetVideoDecorateSaveFolder()
{
    return AppPaths::UserDataDir() + "/VideoBeautify/";
}

QString IniManager::GetSTRUNA2SavePath()
{
    return AppPaths::UserDataDir() + "/Struna2.0/";
}

QString IniManager::GetProcessFolderPath()
{
    return AppPaths::ProgramDir();
}

QString IniManager::GetImageResFolderPath()
{
    return AppPaths::ProgramDir() + "/image";
}

QString IniManager::GetlogFolderPath()
{
    return AppPaths::LogsDir();
}

void IniManager::GetRollBackHtmlResPath(QString& out)
{
    out = AppPaths::UserDataDir() + "/ver_back/res_zip";
    Tools::CreateDir(out);
}

void IniManager::GetRollBackInstallPackPath(QString& out)
{
    out = AppPaths::UserDataDir() + "/ver_back/rollback_install_pack";
    Tools::CreateDir(out);
}

void IniManager::GetSaveCourseImageDir(QString& inOut)
{
    inOut = AppPaths::UserDataDir() + "/save_course_image/" + QDate::currentDate().toString("yyyyMMdd") +
            "/" + inOut;
    Tools::CreateDir(inOut);
}

void IniManager::ClearSaveCourseImages()
{
    const QString root = AppPaths::UserDataDir() + "/save_course_image/";
    const QDate today = QDate::currentDate();
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (!entry.isDir() || entry.isSymLink()) {
            continue;
        }
        const QDate named = QDate::fromString(entry.fileName(), "yyyyMMdd");
        if (!named.isValid()) {
            continue;
        }
        if (named.daysTo(today) > 15) {
            DeleteFolder(entry.absoluteFilePath());
        }
    }
}

bool IniManager::DeleteFolder(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (!dir.exists() || entries.isEmpty()) {
        return false;
    }
    for (const QFileInfo& entry : entries) {
        // A link is removed as itself, never followed.
        if (QFile::remove(entry.absoluteFilePath())) {
            continue;
        }
        if (!QDir(entry.absoluteFilePath()).removeRecursively()) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("cannot remove %1").arg(entry.absoluteFilePath()));
        }
    }
    return true;
}
