#include "utils/FolderHelper.h"

#include "log/LogManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/utsname.h>

bool FolderHelper::MakeDirExist(const char* path, bool isFile)
{
    if (path == nullptr || *path == '\0') {
        return false;
    }
    return MakeDirExist(QString::fromLocal8Bit(path), isFile);
}

bool FolderHelper::MakeDirExist(const QString& path, bool isFile)
{
    if (path.isEmpty()) {
        return false;
    }
    QString folder = QDir::fromNativeSeparators(path);
    if (isFile) {
        const int slash = folder.lastIndexOf('/');
        if (slash < 0) {
            return true; // a bare file name lives in the current folder
        }
        folder = folder.left(slash);
        if (folder.isEmpty()) {
            return true; // the root
        }
    }
    QFileInfo info(folder);
    if (info.isDir()) {
        return true;
    }
    return QDir().mkpath(folder);
}

bool FolderHelper::MakeDir(const QString& folder)
{
    return MakeDirExist(folder, false);
}

bool FolderHelper::CopyDir(const QString& source, const QString& target, bool overwrite)
{
    QDir from(source);
    if (!from.exists()) {
        return false;
    }
    if (!QDir().mkpath(target)) {
        return false;
    }
    bool ok = true;
    const QFileInfoList entries =
        from.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QString destination = QDir(target).filePath(entry.fileName());
        if (entry.isDir() && !entry.isSymLink()) {
            ok = CopyDir(entry.filePath(), destination, overwrite) && ok;
            continue;
        }
        if (QFileInfo::exists(destination)) {
            if (!overwrite) {
                continue;
            }
            QFile::remove(destination);
        }
        if (!QFile::copy(entry.filePath(), destination)) {
            QZ_LOG(LogLevel::Error, QStringLiteral("copy %1 failed").arg(entry.filePath()));
            ok = false;
        }
    }
    return ok;
}

bool FolderHelper::GetSystemVersion(SYSTEMVERSION* version)
{
    if (version == nullptr) {
        return false;
    }
    struct utsname name
    {
    };
    if (uname(&name) != 0) {
        return false;
    }
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"))
                                              .match(QString::fromLatin1(name.release));
    if (!match.hasMatch()) {
        return false;
    }
    version->dwMajorVersion = match.captured(1).toUInt();
    version->dwMinorVersion = match.captured(2).toUInt();
    version->dwBuildNumber = match.captured(3).toUInt();
    version->dwReserved = 0;
    return true;
}

bool FolderHelper::_IsWindows7OrGreater()
{
    return true;
}
