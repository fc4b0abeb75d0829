/*
 * Turns a failed write or a damaged settings file into one stderr line and one message for the
 * user, at most once per kind until the flags are cleared. The reporting calls build a full-path
 * text for the log and a shortened one for the screen, then hand both to a common step that claims
 * the kind's flag, prints, and queues the screen text to the application object's thread. Screen
 * texts that come before a notifier is set wait in a list, which setting one empties.
 */
#include "log/DiskTrouble.h"

#include "redact/LogLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/statvfs.h>
#include <vector>

namespace disktrouble {

namespace {

// Indexed by int(Kind), so the values of Kind must stay within 0 to 2.
std::atomic<bool> g_said[3] = {{false}, {false}, {false}};
// Guards g_notifier and g_pending together; the flags above are atomics and need no lock.
std::mutex g_lock;
std::function<void(Kind, const QString&)> g_notifier;

bool DiskFull(const QString& path, int error)
{
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
        return true;
    }
    struct statvfs space = {};
    // The folder is asked, since the file itself may not exist. No free inodes counts as full too,
    // and a failed statvfs counts as not full.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::statvfs(folder.constData(), &space) == 0 && (space.f_bavail == 0 || space.f_favail == 0);
}

} // namespace

namespace {

QString Why(const QString& path, int error)
{
    // A full disk wins over the error given: error 0 with no free blocks still reads "the disk is
    // full", while EACCES with room gives the system's own words.
    return DiskFull(path, error) ? QStringLiteral("the disk is full")
           : error != 0          ? QString::fromLocal8Bit(std::strerror(error))
                                 : QStringLiteral("the disk may be full or the folder not writable");
}

} // namespace

QString Text(Kind kind, const QString& path, int error)
{
    const QString why = Why(path, error);
    if (kind == Kind::Log) {
        return QStringLiteral("The log cannot be written (%1): %2. The program goes on, but its log lines "
                              "are lost until there is room.")
            .arg(why, path);
    }
    // Both values go in through one arg call, so a "%2" inside the path is not taken for a
    // placeholder.
    return QStringLiteral("A setting could not be saved (%1): %2. The change is not kept.").arg(why, path);
}

QString FolderWords(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString home = QDir::homePath();
    // The added slash keeps a sibling out: with home /home/ann, /home/anna/x stays whole and
    // /home/ann/x becomes ~/x.
    if (!home.isEmpty() && home != QLatin1String("/") && folder.startsWith(home + QLatin1Char('/'))) {
        return QStringLiteral("~") + folder.mid(home.size());
    }
    return folder == home ? QStringLiteral("~") : folder;
}

QString ScreenText(Kind kind, const QString& path, int error)
{
    const QString why = Why(path, error);
    if (kind == Kind::Log) {
        return QStringLiteral("The program's log cannot be written: %1. The program goes on, but its log "
                              "is lost until there is room on the disk (folder %2).")
            .arg(why, FolderWords(path));
    }
    return QStringLiteral("A setting could not be saved: %1. The change is not kept (folder %2).")
        .arg(why, FolderWords(path));
}

QString ResetText(const QString& aside, bool partly)
{
    return (partly
                ? QStringLiteral("Some of your settings could not be read and were reset; the damaged file "
                                 "is kept as %1")
                : QStringLiteral("Your settings could not be read and were reset; the damaged file is kept "
                                 "as %1"))
        .arg(FolderWords(aside) + QLatin1Char('/') + QFileInfo(aside).fileName());
}

namespace {

// Reports said before there was a notifier, shown once there is one (a
// settings file read early in the start). A type of this file's own: the
// list's code stays out of the library's exports.
struct Pending
{
    Kind kind;
    QString text;
};
std::vector<Pending> g_pending;

void Say(Kind kind, const QString& screen, const QString& line)
{
    // The exchange lets one of several threads reporting the same kind through.
    if (g_said[int(kind)].exchange(true)) {
        return;
    }
    logline::Print(logline::Stream::Err, "QZClient: %s\n", line.toLocal8Bit().constData());
    std::function<void(Kind, const QString&)> notifier;
    {
        // Test and append share one hold of the lock, so SetNotifier cannot take the list in
        // between and leave this report waiting.
        std::lock_guard<std::mutex> hold(g_lock);
        notifier = g_notifier;
        if (!notifier) {
            g_pending.push_back(Pending{kind, screen});
            return;
        }
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr) {
        QMetaObject::invokeMethod(
            app, [notifier, kind, screen]() { notifier(kind, screen); }, Qt::QueuedConnection);
    }
}

} // namespace

void Report(Kind kind, const QString& path, int error)
{
    Say(kind, ScreenText(kind, path, error), Text(kind, path, error));
}

void ReportReset(const QString& aside, bool partly)
{
    const QString text = ResetText(aside, partly);
    Say(Kind::Reset, text, text);
}

void SetNotifier(std::function<void(Kind kind, const QString& text)> notifier)
{
    std::vector<Pending> pending;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_notifier = notifier;
        if (notifier) {
            // Clearing the notifier leaves the waiting reports for the next one. They are queued
            // after the lock is released.
            pending.swap(g_pending);
        }
    }
    QCoreApplication* app = QCoreApplication::instance();
    for (const auto& one : pending) {
        if (app != nullptr) {
            QMetaObject::invokeMethod(
                app, [notifier, one]() { notifier(one.kind, one.text); }, Qt::QueuedConnection);
        }
    }
}

// Lets each kind be said again; the notifier and the waiting reports stay as they are.
void Reset()
{
    for (auto& said : g_said) {
        said.store(false);
    }
}

} // namespace disktrouble
