#pragma once

// Settings files of the configuration tests, all inside the test's own
// temporary HOME (the machine-wide folder too).

#include "common/AppPaths.h"
#include "config/HostTable.h"
#include "config/IniManager.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>

namespace fixtures {

// Points the machine-wide folder into the temporary HOME and clears every
// settings file, so each test starts from missing files.
inline void ResetSettingsFiles()
{
    const QString common = QDir::homePath() + "/common-data";
    qputenv(AppPaths::kCommonDataEnv, common.toLocal8Bit());
    for (const QString& path :
         {AppPaths::TestModeIniPath(), AppPaths::UserIniPath(), AppPaths::SettingsIniPath(),
          AppPaths::B2SIniPath(), AppPaths::H5IniPath(), AppPaths::CommonIniPath()}) {
        QFile::remove(path);
    }
    QDir(AppPaths::ConfigDir()).removeRecursively();
}

// Writes "Section/Key" = value straight into an ini file, as a tester would.
inline void WriteIni(const QString& path, const QString& key, const QString& value)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

// Every host of the table in the machine-wide file, each its own name in
// lower case under ".test" ("https://" before it for a base URL).
inline QString FixtureHost(const HostRow& row)
{
    const QString host = QString::fromLatin1(row.name).toLower() + QStringLiteral(".test");
    return row.form == HostForm::BaseUrl ? QStringLiteral("https://") + host : host;
}

inline void WriteEveryHost()
{
    for (const HostRow& row : HostTable::Rows()) {
        IniManager::SetCommonConfigIniValue(HostTable::SettingPath(row.key), FixtureHost(row));
    }
}

inline void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(data);
    }
}

} // namespace fixtures
