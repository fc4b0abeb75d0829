#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

QString AppPaths::AppDataDir()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString AppPaths::UserDataDir()
{
    return QDir::cleanPath(AppDataDir() + "/Tavlo");
}

QString AppPaths::LogsDir()
{
    return UserDataDir() + "/logs";
}

namespace {

// A folder of this user's alone: made owner-only, and refused when someone
// else made it or opened it up, or it is a link (a socket or lock there
// could be taken or listened for by another user).
bool OwnerOnlyFolder(const QString& folder)
{
    const QByteArray local = QFile::encodeName(folder);
    if (::mkdir(local.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st
    {
    };
    return ::lstat(local.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0077) == 0;
}

} // namespace

QString AppPaths::RuntimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        // No usable session folder: one of this user's own in the temporary
        // folder, else in the user's data folder (never one that all users
        // share, where another could take the single-instance socket).
        dir =
            QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/tavlo-run-") + QString::number(::geteuid());
        if (!OwnerOnlyFolder(dir)) {
            dir = UserDataDir() + QStringLiteral("/run");
            QDir().mkpath(UserDataDir());
            if (!OwnerOnlyFolder(dir)) {
                // Nowhere of this user's alone: a path that cannot be made,
                // so every socket and lock fails with its path in the error.
                return QStringLiteral("/nonexistent/tavlo-runtime");
            }
        }
    }
    return QDir::cleanPath(dir + "/tavlo");
}

namespace {

bool FitsSocketAddress(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    return !local.isEmpty() && local.size() < static_cast<int>(sizeof(sockaddr_un::sun_path));
}

// This user's folder for sockets whose own folder is too deep.
QString ShortSocketFolder()
{
    QString temp = QDir::tempPath();
    if (QFile::encodeName(temp).size() > 48) {
        temp = QStringLiteral("/tmp");
    }
    const QString folder = QDir::cleanPath(temp) + QStringLiteral("/tavlo-") + QString::number(::geteuid());
    return OwnerOnlyFolder(folder) ? folder : QString();
}

} // namespace

QString AppPaths::SocketPath(const QString& folder, const QString& name)
{
    const QString own = QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/') + name;
    if (FitsSocketAddress(own)) {
        return own;
    }
    const QString shortFolder = ShortSocketFolder();
    if (shortFolder.isEmpty()) {
        // Nowhere safe to put it: the over-long path fails at its bind, and
        // the caller's error names it.
        return own;
    }
    const QByteArray key = QFile::encodeName(own);
    return shortFolder + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24)) +
           QStringLiteral(".sock");
}

QString AppPaths::RuntimeSocket(const QString& name)
{
    return SocketPath(RuntimeDir(), name);
}

bool AppPaths::EnsureDir(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString data = UserDataDir();
    const bool inData = clean == data || clean.startsWith(data + QLatin1Char('/'));
    QStringList made;
    for (QString p = clean; inData && !QFileInfo::exists(p); p = QFileInfo(p).path()) {
        made << p;
        if (p == data) {
            break;
        }
    }
    QDir dir(clean);
    if (!dir.exists() && !dir.mkpath(".")) {
        return false;
    }
    // The user's data folder (logs, settings) and the folders made in it
    // are the user's alone; an older, open data folder is closed.
    if (inData) {
        made << data;
        for (const QString& p : made) {
            const QByteArray local = QFile::encodeName(p);
            struct stat st
            {
            };
            if (::lstat(local.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                (st.st_mode & 0077) != 0) {
                ::chmod(local.constData(), st.st_mode & 0700);
            }
        }
    }
    return true;
}

void AppPaths::KeepToUser(const QString& file)
{
    const QString clean = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QString data = UserDataDir();
    if (!clean.startsWith(data + QLatin1Char('/'))) {
        return;
    }
    const auto close = [](const QString& path, mode_t keep) {
        struct stat st
        {
        };
        const QByteArray local = QFile::encodeName(path);
        if (::lstat(local.constData(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) &&
            st.st_uid == ::geteuid() && (st.st_mode & 0077) != 0) {
            ::chmod(local.constData(), st.st_mode & keep);
        }
    };
    for (QString p = QFileInfo(clean).path(); p.startsWith(data); p = QFileInfo(p).path()) {
        close(p, 0700);
        if (p == data) {
            break;
        }
    }
    close(clean, 0600);
}

QString AppPaths::CommonDataDir()
{
    const QString fromEnv = qEnvironmentVariable(kCommonDataEnv);
    if (!fromEnv.isEmpty()) {
        return QDir::cleanPath(fromEnv);
    }
    // Only a folder the installer made counts; creating it would need root.
    const QFileInfo system(QString::fromLatin1(kSystemCommonDataDir));
    if (system.isDir() && system.isWritable()) {
        return system.absoluteFilePath();
    }
    return UserDataDir() + "/common";
}

QString AppPaths::ConfigDir()
{
    return UserDataDir() + "/config";
}

QString AppPaths::ProgramDir()
{
    static std::mutex lock;
    static QString kept;
    std::lock_guard<std::mutex> guard(lock);
    if (kept.isEmpty()) {
        QString dir;
        if (QCoreApplication::instance() != nullptr) {
            dir = QCoreApplication::applicationDirPath();
        }
        if (dir.isEmpty()) {
            dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
        }
        kept = QDir::cleanPath(dir);
    }
    return kept;
}

QString AppPaths::OldProductDir()
{
    return AppDataDir() + "/orvane/config";
}

QString AppPaths::PlayerDir()
{
    return AppDataDir() + "/QZPlayer";
}

QString AppPaths::TestModeIniPath()
{
    return UserDataDir() + "/TestMode.ini";
}

QString AppPaths::UserIniPath()
{
    return UserDataDir() + "/config.ini";
}

QString AppPaths::SettingsIniPath()
{
    return ConfigDir() + "/config.ini";
}

QString AppPaths::B2SIniPath()
{
    return ConfigDir() + "/b2s.ini";
}

QString AppPaths::H5IniPath()
{
    return ConfigDir() + "/h5.ini";
}

QString AppPaths::CommonIniPath()
{
    return CommonDataDir() + "/config.ini";
}

QString AppPaths::InstalledCommonIniPath()
{
    const QString fromEnv = qEnvironmentVariable(kCommonDataEnv);
    if (!fromEnv.isEmpty()) {
        return QDir::cleanPath(fromEnv) + "/config.ini";
    }
    const QFileInfo system(QString::fromLatin1(kSystemCommonDataDir) + "/config.ini");
    if (system.isFile() && system.isReadable()) {
        return system.absoluteFilePath();
    }
    return UserDataDir() + "/common/config.ini";
}

QString AppPaths::PackConfigIniPath()
{
    return ProgramDir() + "/packconfig.ini";
}

QString AppPaths::OldProductIniPath()
{
    return OldProductDir() + "/config.ini";
}
