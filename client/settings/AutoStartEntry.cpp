/*
 * Switches starting at login on and off through one desktop entry file, and tells whether it is in
 * force. Write and Remove hand the file change to the disk queue and wrap the caller's callback to
 * log success first. IsOn reads the file directly, so just after a queued change it can still give
 * the earlier answer. Every look into an entry's text goes through ValueOf.
 */
#include "settings/AutoStartEntry.h"

#include "common/AppPaths.h"
#include "log/LogManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace autostart {

namespace {

const char kEntryName[] = "Tavloqz";

} // namespace

QString LauncherName()
{
    return QStringLiteral("QZClient");
}

QString LauncherPath()
{
    // Installed, the program runs from <install>/<version>/bin and the
    // install's launcher starts the current version; in a build tree there
    // is no launcher and the program starts itself.
    const QString installed = QDir::cleanPath(AppPaths::ProgramDir() + QStringLiteral("/../../QZLaunch"));
    // isFile() also rejects a folder of that name and a link whose target is gone, so the fallback
    // is used for those too.
    if (QFileInfo(installed).isFile()) {
        return installed;
    }
    return AppPaths::ProgramDir() + QLatin1Char('/') + LauncherName();
}

QString EntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + QLatin1String(kEntryName) + QStringLiteral(".desktop");
}

QString ValueOf(const QString& entryText, const QString& key)
{
    bool inMainGroup = false;
    const QStringList lines = entryText.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each group header decides anew, so an Exec line in a group such as [Desktop Action
            // New] is not taken for the entry's own.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // The line is split at its first equals sign: "Exec=/opt/run --mode=a" gives "/opt/run
        // --mode=a". The first match wins, and a commented "#Exec" is a different key.
        if (inMainGroup && equals > 0 && line.left(equals).trimmed() == key) {
            return line.mid(equals + 1).trimmed();
        }
    }
    return QString();
}

QString ExecOf(const QString& entryText)
{
    return ValueOf(entryText, QStringLiteral("Exec"));
}

bool DisabledIn(const QString& entryText)
{
    // Both comparisons are exact, so "True" does not disable the entry. An absent key reads as
    // empty and leaves it enabled.
    return ValueOf(entryText, QStringLiteral("Hidden")) == QLatin1String("true") ||
           ValueOf(entryText, QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false");
}

bool IsOn()
{
    QFile file(EntryPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Reads at most 64 KiB, which bounds the work on an odd file; keys beyond that are not seen.
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    const QString exec = ExecOf(text);
    // Either name counts, because LauncherPath yields one or the other depending on where the
    // program runs.
    return (exec.contains(LauncherName()) || exec.contains(QLatin1String("QZLaunch"))) && !DisabledIn(text);
}

bool Write(const QString& launcherPath, QObject* context, diskqueue::Done done)
{
    const QString path = EntryPath();
    if (launcherPath.isEmpty() || launcherPath.contains(QLatin1Char('\n')) ||
        launcherPath.contains(QLatin1Char('\r'))) {
        // A line break would end the Exec line and start a line of its own.
        QZ_LOG(LogLevel::Warning, QStringLiteral("launcher path unfit for an autostart entry"));
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("cannot make the folder of %1").arg(path));
        return false;
    }
    // Both values go in through one arg() call, which substitutes in a single pass; a "%1" inside
    // the path stays as it is.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(QLatin1String(kEntryName), QuoteExec(launcherPath));
    // The path and callback are captured by value because this may run after Write has returned.
    // The true below therefore means queued, not written.
    diskqueue::Replace(path, text.toUtf8(), context, [launcherPath, done](bool ok, const QString& error) {
        if (ok) {
            QZ_LOG(LogLevel::Info, QStringLiteral("autostart entry written: %1").arg(launcherPath));
        }
        if (done) {
            done(ok, error);
        }
    });
    return true;
}

void Remove(QObject* context, diskqueue::Done done)
{
    diskqueue::Remove(EntryPath(), context, [done](bool ok, const QString& error) {
        if (ok) {
            QZ_LOG(LogLevel::Info, QStringLiteral("autostart entry removed"));
        }
        if (done) {
            done(ok, error);
        }
    });
}

} // namespace autostart
