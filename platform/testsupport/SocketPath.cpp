/*
 * Finds socket paths that fit a Unix socket address and lets other users reach a socket.
 * SocketPath keeps the wanted path when it is short enough and otherwise moves it into a short
 * folder of this process. RuntimeForOtherUsers builds on that, redirecting XDG_RUNTIME_DIR for its
 * lifetime.
 */
#include "testsupport/SocketPath.h"

#include "testsupport/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <sys/stat.h>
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
        // A base of 48 bytes grows by 21 for the folder's name and by 18 for the slash, hash and
        // dash that SocketPath adds, 87 in all, which leaves 12 of the 99 for the socket's name.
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
    // Hashing the whole wanted path keeps equal names from different folders apart, while the same
    // path gives the same answer throughout the process.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(own), QCryptographicHash::Sha256).toHex();
    const QString moved =
        shortFolder + QLatin1Char('/') + QString::fromLatin1(hash.left(16)) + QLatin1Char('-') + name;
    // A name too long even for the short folder gets the wanted path back, so the result is not
    // sure to fit.
    return FitsSocketAddress(moved) ? moved : own;
}

QString BusAddress(const QString& socketPath)
{
    QByteArray value;
    for (const char c : QFile::encodeName(socketPath)) {
        // As unsigned, a byte above 127 keeps its two-digit hex form. A blank is escaped as well:
        // "/tmp/a b" becomes "unix:path=/tmp/a%20b".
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

RuntimeForOtherUsers::RuntimeForOtherUsers(const QString& name)
    : m_before(qgetenv("XDG_RUNTIME_DIR")), m_hadBefore(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
{
    const QString home = TempHome();
    // The product's runtime folder is XDG_RUNTIME_DIR/tavlo.
    const QString wanted = testsupport::SocketPath(home, QStringLiteral("others-runtime/tavlo/") + name);
    // Two steps up from the socket, past the tavlo folder. If SocketPath moved it, the runtime
    // folder lies in the short folder, which then becomes m_top.
    const QString runtime = QFileInfo(QFileInfo(wanted).absolutePath()).absolutePath();
    m_top = wanted.startsWith(home + QLatin1Char('/')) ? home : QFileInfo(runtime).absolutePath();
    // On failure m_socket stays empty and the environment unchanged, and OpenToOthers then does
    // nothing.
    if (!QDir().mkpath(runtime) || ::chmod(QFile::encodeName(runtime).constData(), 0700) != 0) {
        return;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    m_socket = wanted;
}

RuntimeForOtherUsers::~RuntimeForOtherUsers()
{
    if (m_hadBefore) {
        qputenv("XDG_RUNTIME_DIR", m_before);
    } else {
        qunsetenv("XDG_RUNTIME_DIR");
    }
}

// To be called once the socket exists, as connecting needs write permission on the socket itself
// and passage through each folder up to m_top. Folders above that keep their modes.
void RuntimeForOtherUsers::OpenToOthers() const
{
    if (m_socket.isEmpty()) {
        return;
    }
    ::chmod(QFile::encodeName(m_socket).constData(), 0777);
    for (QString dir = QFileInfo(m_socket).absolutePath(); dir.startsWith(m_top);
         dir = QFileInfo(dir).absolutePath()) {
        ::chmod(QFile::encodeName(dir).constData(), 0755);
        if (dir == m_top) {
            break;
        }
    }
}

} // namespace testsupport
