/*
 * Finds an install's manifest and reads the common ini path out of it, without writing anything.
 * ReadManifest checks the file's kind and size before its content, and hands out the JSON object
 * when the path written inside matches the folder it lies in. ManifestCommonIni works on that
 * object alone, and NoSlash gives paths one spelling so they compare as text.
 */
#include "common/InstallManifest.h"

#include "jsontext/JsonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <sys/stat.h>

namespace setup {

QString NoSlash(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith('/')) {
        p.chop(1);
    }
    return p;
}

bool ReadManifest(const QString& installFolder, QJsonObject* manifest, QString* why)
{
    const QString folder = NoSlash(QDir::cleanPath(installFolder));
    const QString path = folder + '/' + kManifestName;
    // A refusal also empties *manifest, so a caller that reuses an object never goes on with the
    // install read before.
    auto refuse = [&](const QString& text) {
        if (why) {
            *why = text;
        }
        *manifest = QJsonObject();
        return false;
    };
    struct stat st
    {
    };
    // lstat looks at the link itself, so a link to a regular file fails the S_ISREG test below.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return refuse(QStringLiteral("no install manifest %1").arg(path));
    }
    if (!S_ISREG(st.st_mode)) {
        return refuse(QStringLiteral("%1 is not a plain file").arg(path));
    }
    if (st.st_size > kManifestMaxBytes) {
        return refuse(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kManifestMaxBytes));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refuse(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    // Asks for one byte over the limit: a file that grew since lstat then shows as too large, not
    // as a silently cut text.
    const QByteArray bytes = file.read(kManifestMaxBytes + 1);
    if (bytes.size() > kManifestMaxBytes) {
        return refuse(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kManifestMaxBytes));
    }
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return refuse(QStringLiteral("%1 is not a manifest: %2").arg(path, error.errorString()));
    }
    const QString named = NoSlash(QDir::cleanPath(document.object().value("installPath").toString()));
    // The canonical paths are compared when the texts differ, for a folder reached through a link.
    if (named != folder && QFileInfo(named).canonicalFilePath() != QFileInfo(folder).canonicalFilePath()) {
        return refuse(QStringLiteral("%1 belongs to the install in %2").arg(path, named));
    }
    *manifest = document.object();
    return true;
}

QString ManifestCommonIni(const QJsonObject& manifest)
{
    for (const QJsonValue& v : manifest.value("ini").toArray()) {
        const QJsonObject row = v.toObject();
        const QString file = QDir::cleanPath(row.value("file").toString());
        if (QFileInfo(file).fileName() == QLatin1String("config.ini") &&
            row.value("section").toString() == QLatin1String("UPDATE") && QDir::isAbsolutePath(file)) {
            return file;
        }
    }
    return QString();
}

} // namespace setup
