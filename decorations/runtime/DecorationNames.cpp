/*
 * Gives two checks on decoration packages: whether a string is fit to be a plain name, and whether
 * a folder holds a package. The first looks at characters, the second at the disk.
 */
#include "decorations/DecorationManager.h"

#include <QDir>
#include <QFileInfo>

namespace decorations {

bool IsPlainName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1String(".."))) {
        return false;
    }
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           u == '.' || u == '_' || u == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

bool IsPackageFolder(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        return false;
    }
    // One match is enough. cleanPath drops a trailing slash, so "/p/hat/" is tested as
    // "/p/hat.zip".
    return QFileInfo(dir.filePath(QStringLiteral("data.json"))).isFile() ||
           QFileInfo(dir.filePath(QStringLiteral("content"))).isDir() ||
           QFileInfo(QDir::cleanPath(folder) + QStringLiteral(".zip")).isFile();
}

} // namespace decorations
