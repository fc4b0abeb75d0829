#include "common/SetupIni.h"

#include "common/AppPaths.h"
#include "common/IniCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cstdio>

namespace setup {
namespace {

void OpenIni(QSettings& settings)
{
    inicodec::Open(settings);
}

// A file in the user's data folder stays the user's alone, whoever wrote
// it first (AppPaths::KeepToUser).
bool Sync(QSettings& settings)
{
    AppPaths::KeepToUser(settings.fileName());
    inicodec::StartFile();
    settings.sync();
    AppPaths::KeepToUser(settings.fileName());
    return settings.status() == QSettings::NoError;
}

QString Path(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

QString ReadIniText(const QString& file, const QString& section, const QString& key,
                    const QString& defaultValue)
{
    QSettings settings(file, QSettings::IniFormat);
    OpenIni(settings);
    const QVariant value = settings.value(Path(section, key), defaultValue);
    // An unquoted value with commas comes back as a list; the text is wanted.
    if (value.type() == QVariant::StringList) {
        return value.toStringList().join(QLatin1Char(','));
    }
    return value.toString();
}

bool WriteIniText(const QString& file, const QString& section, const QString& key, const QString& value)
{
    // Made before the write, so that what it makes inside is closed to
    // others from the start.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings settings(file, QSettings::IniFormat);
    OpenIni(settings);
    settings.setValue(Path(section, key), value);
    return Sync(settings);
}

bool RemoveIniKey(const QString& file, const QString& section, const QString& key)
{
    QSettings settings(file, QSettings::IniFormat);
    OpenIni(settings);
    settings.remove(Path(section, key));
    return Sync(settings);
}

bool RemoveIniSection(const QString& file, const QString& section)
{
    QSettings settings(file, QSettings::IniFormat);
    OpenIni(settings);
    settings.remove(section);
    return Sync(settings);
}

bool ReplaceIniText(const QString& file, const QString& section, const QString& key, const QString& value)
{
    const QString copy = file + QStringLiteral(".choice");
    QFile::remove(copy);
    if (QFile::exists(file) && !QFile::copy(file, copy)) {
        return false;
    }
    // rename(2) replaces the file in one step (QFile::rename does not replace).
    if (!WriteIniText(copy, section, key, value) ||
        ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(copy);
        return false;
    }
    return true;
}

bool IniHasKey(const QString& file, const QString& section, const QString& key)
{
    QSettings settings(file, QSettings::IniFormat);
    OpenIni(settings);
    return settings.contains(Path(section, key));
}

} // namespace setup
