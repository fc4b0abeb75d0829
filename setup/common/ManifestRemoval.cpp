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

QString NoSlash(QString p)
{
    while (p.size() > 1 && p.endsWith('/')) {
        p.chop(1);
    }
    return p;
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

bool RemoveInstallByManifest(const QString& installFolder)
{
    const QString top = NoSlash(QDir::cleanPath(installFolder));
    const QString manifestPath = top + '/' + kManifestName;
    if (!LstatIs(manifestPath, S_IFREG)) {
        return true;
    }
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QJsonObject manifest = QJsonDocument::fromJson(file.read(16 * 1024 * 1024)).object();
    file.close();
    bool ok = true;
    for (const QJsonValue& v : manifest.value("files").toArray()) {
        const QString path = v.toString();
        if (!Inside(path, top) || path == manifestPath) {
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
        if (Inside(v.toString(), top)) {
            folders << QDir::cleanPath(v.toString());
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
    ::unlink(Local(manifestPath).constData());
    ::rmdir(Local(top).constData());
    return ok;
}

} // namespace setup
