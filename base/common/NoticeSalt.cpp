#include "common/NoticeSalt.h"

#include "common/AppPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLength = 16;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QString Errno(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

void SetError(QString* error, const QString& text)
{
    if (error != nullptr) {
        *error = text;
    }
}

// Writes the salt to a private file beside path; the file's name, or empty.
QString WriteBeside(const QString& path, const QString& salt, bool sync, QString* error)
{
    QByteArray pattern = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        SetError(error, Errno(QStringLiteral("cannot make a file beside"), path));
        return QString();
    }
    const QByteArray line = salt.toLatin1() + '\n';
    const bool written = ::fchmod(fd, 0600) == 0 &&
                         ::write(fd, line.constData(), line.size()) == line.size() &&
                         (!sync || ::fsync(fd) == 0);
    if (!written) {
        SetError(error, Errno(QStringLiteral("cannot write"), QFile::decodeName(pattern)));
    }
    ::close(fd);
    if (!written) {
        ::unlink(pattern.constData());
        return QString();
    }
    return QFile::decodeName(pattern);
}

} // namespace

QString NoticeSalt::Path()
{
    return AppPaths::ConfigDir() + QStringLiteral("/notice_sign.salt");
}

QString NoticeSalt::Make()
{
    QString salt;
    salt.reserve(kLength);
    for (int i = 0; i < kLength; ++i) {
        salt += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))]);
    }
    return salt;
}

bool NoticeSalt::IsSalt(const QString& text)
{
    if (text.size() != kLength) {
        return false;
    }
    for (const QChar c : text) {
        if (c.unicode() > 0x7f || !c.isLetterOrNumber()) {
            return false;
        }
    }
    return true;
}

QString NoticeSalt::Read(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetError(error, Errno(QStringLiteral("cannot open"), path));
        return QString();
    }
    struct stat info
    {
    };
    char bytes[64] = {};
    ssize_t got = -1;
    QString reason;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = QStringLiteral("%1 is not a regular file").arg(path);
    } else if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        reason = QStringLiteral("%1 is not this user's owner-only file").arg(path);
    } else if ((got = ::read(fd, bytes, sizeof(bytes) - 1)) < 0) {
        reason = Errno(QStringLiteral("cannot read"), path);
    }
    ::close(fd);
    const QString salt = got > 0 ? QString::fromLatin1(bytes, int(got)).trimmed() : QString();
    if (reason.isEmpty() && !IsSalt(salt)) {
        reason = QStringLiteral("%1 holds no salt").arg(path);
    }
    SetError(error, reason);
    return reason.isEmpty() ? salt : QString();
}

QString NoticeSalt::ReadOrMake(const QString& path, QString* error, Keep keep)
{
    QString why;
    const QString kept = Read(path, &why);
    if (!kept.isEmpty()) {
        return kept;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder) ||
            !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            SetError(error, QStringLiteral("cannot make the folder %1").arg(folder));
            return QString();
        }
    }
    const QString temp = WriteBeside(path, Make(), keep == Keep::AcrossRestarts, error);
    if (temp.isEmpty()) {
        return QString();
    }
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(path);
    struct stat info
    {
    };
    // A missing file is linked in, so a salt another process put there
    // meanwhile is kept; anything unusable in its place is replaced.
    const bool missing = ::lstat(to.constData(), &info) != 0 && errno == ENOENT;
    const bool placed = missing ? ::link(from.constData(), to.constData()) == 0 || errno == EEXIST
                                : ::rename(from.constData(), to.constData()) == 0;
    const QString failure = placed ? QString() : Errno(QStringLiteral("cannot put the salt in"), path);
    ::unlink(from.constData());
    if (!placed) {
        SetError(error, failure);
        return QString();
    }
    return Read(path, error);
}
