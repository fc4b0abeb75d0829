#include "common/ManifestRemoval.h"

#include "common/InstallLayout.h"
#include "common/SetupLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

QByteArray Local(const QString& path)
{
    return QFile::encodeName(path);
}

bool LstatIs(const QString& path, mode_t type)
{
    struct stat st
    {
    };
    return ::lstat(Local(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

bool Inside(const QString& path, const QString& top)
{
    return QDir::cleanPath(path).startsWith(top + '/');
}

// No part of path below top may be a link: removing through one would
// leave the install folder.
bool NoLinkBelow(const QString& path, const QString& top)
{
    QString p = QDir::cleanPath(path);
    while (p.size() > top.size()) {
        if (LstatIs(p, S_IFLNK)) {
            return false;
        }
        p = QFileInfo(p).path();
    }
    return true;
}

} // namespace

namespace {

// Removes what the manifest in top names, except keep; false when
// something named could not be removed or the manifest cannot be read
// (*readable false: nothing removed).
bool RemoveNamed(const QString& top, const QString& manifestPath, const QSet<QString>& keep, bool* readable)
{
    QJsonObject manifest;
    *readable = ReadManifest(top, &manifest);
    if (!*readable) {
        return false;
    }
    bool ok = true;
    for (const QJsonValue& v : manifest.value("files").toArray()) {
        const QString path = QDir::cleanPath(v.toString());
        if (!Inside(path, top) || path == manifestPath || keep.contains(path)) {
            continue;
        }
        if (!NoLinkBelow(QFileInfo(path).path(), top)) {
            SetupLog("kept %s: a link on its way", Local(path).constData());
            continue;
        }
        struct stat st
        {
        };
        if (::lstat(Local(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode) &&
            ::unlink(Local(path).constData()) != 0) {
            ok = false;
        }
    }
    QStringList folders;
    for (const QJsonValue& v : manifest.value("folders").toArray()) {
        const QString path = QDir::cleanPath(v.toString());
        if (Inside(path, top) && !keep.contains(path)) {
            folders << path;
        }
    }
    // Deepest first; a folder that still holds something not ours stays.
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : folders) {
        if (LstatIs(folder, S_IFDIR) && NoLinkBelow(folder, top)) {
            ::rmdir(Local(folder).constData());
        }
    }
    return ok;
}

} // namespace

bool RemoveInstallByManifest(const QString& installFolder)
{
    const QString top = NoSlash(QDir::cleanPath(installFolder));
    const QString manifestPath = top + '/' + kManifestName;
    if (!LstatIs(manifestPath, S_IFREG)) {
        return true;
    }
    bool readable = false;
    const bool ok = RemoveNamed(top, manifestPath, {}, &readable);
    if (!readable) {
        return false;
    }
    ::unlink(Local(manifestPath).constData());
    ::rmdir(Local(top).constData());
    return ok;
}

bool RemoveStaleByManifest(const QString& installFolder, const QSet<QString>& keep)
{
    const QString top = NoSlash(QDir::cleanPath(installFolder));
    const QString manifestPath = top + '/' + kManifestName;
    if (!LstatIs(manifestPath, S_IFREG)) {
        return true;
    }
    bool readable = false;
    return RemoveNamed(top, manifestPath, keep, &readable);
}

} // namespace setup
