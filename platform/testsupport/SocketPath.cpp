#include "testsupport/SocketPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <sys/un.h>

namespace testsupport {

namespace {

// A folder of this process's own, made once and gone at its end: under the
// temporary folder while that is short, else under /tmp, where the product
// puts its own.
QString ShortFolder()
{
    static std::once_flag made;
    static std::unique_ptr<QTemporaryDir> folder;
    std::call_once(made, [] {
        QString base = QDir::cleanPath(QDir::tempPath());
        if (QFile::encodeName(base).size() > 48) {
            base = QStringLiteral("/tmp");
        }
        folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tavlo-sockets-XXXXXX"));
    });
    return folder->isValid() ? folder->path() : QString();
}

} // namespace

bool FitsSocketAddress(const QString& path)
{
    // libdbus's own bound on a socket's path, below the address's.
    constexpr int kLongestBytes = 99;
    static_assert(kLongestBytes < int(sizeof(sockaddr_un::sun_path)));
    const QByteArray local = QFile::encodeName(path);
    return !local.isEmpty() && local.size() <= kLongestBytes;
}

QString SocketPath(const QString& folder, const QString& name)
{
    const QString own = QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/') + name;
    if (FitsSocketAddress(own)) {
        return own;
    }
    const QString shortFolder = ShortFolder();
    if (shortFolder.isEmpty()) {
        return own;
    }
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(own), QCryptographicHash::Sha256).toHex();
    const QString moved =
        shortFolder + QLatin1Char('/') + QString::fromLatin1(hash.left(16)) + QLatin1Char('-') + name;
    return FitsSocketAddress(moved) ? moved : own;
}

QString BusAddress(const QString& socketPath)
{
    QByteArray value;
    for (const char c : QFile::encodeName(socketPath)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            byte == '-' || byte == '_' || byte == '/' || byte == '.' || byte == '\\' || byte == '*') {
            value += c;
        } else {
            value += '%' + QByteArray::number(byte, 16).rightJustified(2, '0');
        }
    }
    return QStringLiteral("unix:path=") + QString::fromLatin1(value);
}

} // namespace testsupport
