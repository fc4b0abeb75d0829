#pragma once

#include "ScriptControl.h"
#include "config/IniManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Adapter folders made of copies of the scripted runtime (or of a library
// without the export), named as the loader looks for them.
class AdapterFolder
{
public:
    enum class Kind : int
    {
        Scripted = 1,
        NoExport,
    };

    explicit AdapterFolder(std::initializer_list<const char*> files, Kind kind = Kind::Scripted)
    {
        const QString source = kind == Kind::Scripted ? QStringLiteral(SCRIPTED_RUNTIME_PATH)
                                                      : QStringLiteral(NOEXPORT_ADAPTER_PATH);
        for (const char* file : files) {
            QFile::copy(source, Path(file));
        }
    }
    QString Folder() const { return m_dir.path(); }
    QString Path(const char* file) const { return QDir(m_dir.path()).filePath(QLatin1String(file)); }
    // The common configuration's updated-adapter folder.
    void UseAsUpdated() const
    {
        IniManager::SetCommonConfigIniValue(QStringLiteral("UPDATE/sdkpath"), Folder());
    }

private:
    QTemporaryDir m_dir;
};

inline QString DefaultAdapterFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Strell8/");
}
