/*
 * Writes and removes a systemd user unit and the link that enables it. Install makes the folders,
 * saves the unit and then points the wants link at it. Remove takes away the link, then the unit,
 * and judges success by what is left on disk.
 */
#include "service/SystemdUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace systemd_unit {
namespace {

QString UserUnitDir()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) {
        config = QDir::homePath() + "/.config";
    }
    return config + "/systemd/user";
}

QString WantsLink(const QString& name)
{
    return UserUnitDir() + "/default.target.wants/" + name + ".service";
}

// systemd's quoting for one word of ExecStart.
QString Quoted(const QString& word)
{
    QString out = word;
    // Backslashes go first, or the ones added before quotes would be doubled as well. Percent and
    // dollar signs are doubled because systemd expands them in ExecStart: a$b%c becomes "a$$b%%c".
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('%', "%%").replace('$', "$$");
    return '"' + out + '"';
}

} // namespace

QString UnitPath(const QString& name)
{
    return UserUnitDir() + '/' + name + ".service";
}

QString UnitText(const QString& description, const QString& program)
{
    QString singleLine = description;
    singleLine.replace('\n', ' ');
    // The two-argument arg fills both places in one pass, so a %2 inside the description is not
    // taken for the program's place.
    return QStringLiteral(
               "[Unit]\nDescription=%1\n\n[Service]\nType=simple\nExecStart=%2\nRestart=on-failure\n"
               "\n[Install]\nWantedBy=default.target\n")
        .arg(singleLine, Quoted(program));
}

bool Install(const QString& name, const QString& description, const QString& program, QString* error)
{
    const QString path = UnitPath(name);
    if (!QDir().mkpath(UserUnitDir() + "/default.target.wants")) {
        *error = QStringLiteral("cannot make %1").arg(UserUnitDir());
        return false;
    }
    // The unit is replaced only at commit, so a failed write leaves an existing one as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(UnitText(description, program).toUtf8()) < 0 ||
        !file.commit()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    const QString link = WantsLink(name);
    // QFile::link does not overwrite, so the link of an earlier install has to go first.
    QFile::remove(link);
    if (!QFile::link(path, link)) {
        *error = QStringLiteral("cannot link %1").arg(link);
        return false;
    }
    return true;
}

bool Remove(const QString& name, QString* error)
{
    const QString link = WantsLink(name);
    const QString path = UnitPath(name);
    // exists follows links and is false for one whose target has gone; isSymLink catches that
    // case.
    if (QFileInfo(link).isSymLink() || QFileInfo::exists(link)) {
        QFile::remove(link);
    }
    if (QFileInfo::exists(path)) {
        QFile::remove(path);
    }
    if (QFileInfo(link).isSymLink() || QFileInfo::exists(path)) {
        *error = QStringLiteral("cannot remove %1").arg(path);
        return false;
    }
    return true;
}

} // namespace systemd_unit
