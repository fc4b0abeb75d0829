#include "utils/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

QString AppPaths::UserDataDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::cleanPath(base + "/Tavlo");
}

QString AppPaths::LogsDir() { return UserDataDir() + "/logs"; }

QString AppPaths::RuntimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    return QDir::cleanPath(dir + "/tavlo");
}

bool AppPaths::EnsureDir(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    QDir dir(path);
    return dir.exists() || dir.mkpath(".");
}
