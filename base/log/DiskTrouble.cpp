#include "log/DiskTrouble.h"

#include "redact/LogLine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/statvfs.h>

namespace disktrouble {

namespace {

std::atomic<bool> g_said[2] = {{false}, {false}};
std::mutex g_lock;
std::function<void(Kind, const QString&)> g_notifier;

bool DiskFull(const QString& path, int error)
{
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
        return true;
    }
    struct statvfs space = {};
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::statvfs(folder.constData(), &space) == 0 && (space.f_bavail == 0 || space.f_favail == 0);
}

} // namespace

QString Text(Kind kind, const QString& path, int error)
{
    const QString why = DiskFull(path, error) ? QStringLiteral("the disk is full")
                        : error != 0          ? QString::fromLocal8Bit(std::strerror(error))
                                     : QStringLiteral("the disk may be full or the folder not writable");
    if (kind == Kind::Log) {
        return QStringLiteral("The log cannot be written (%1): %2. The program goes on, but its log lines "
                              "are lost until there is room.")
            .arg(why, path);
    }
    return QStringLiteral("A setting could not be saved (%1): %2. The change is not kept.").arg(why, path);
}

void Report(Kind kind, const QString& path, int error)
{
    if (g_said[int(kind)].exchange(true)) {
        return;
    }
    const QString text = Text(kind, path, error);
    logline::Print(logline::Stream::Err, "QZClient: %s\n", text.toLocal8Bit().constData());
    std::function<void(Kind, const QString&)> notifier;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        notifier = g_notifier;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (notifier && app != nullptr) {
        QMetaObject::invokeMethod(
            app, [notifier, kind, text]() { notifier(kind, text); }, Qt::QueuedConnection);
    }
}

void SetNotifier(std::function<void(Kind kind, const QString& text)> notifier)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_notifier = std::move(notifier);
}

void Reset()
{
    for (auto& said : g_said) {
        said.store(false);
    }
}

} // namespace disktrouble
