#include "utils/DiskQueue.h"

#include "log/LogManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>
#include <mutex>

namespace diskqueue {
namespace {

QThreadPool* Writer()
{
    static QThreadPool* const pool = [] {
        auto* writer = new QThreadPool();
        // One thread: replacements of one file land in their order.
        writer->setMaxThreadCount(1);
        // What is queued reaches the disk before the program ends.
        qAddPostRoutine([] { Writer()->waitForDone(10000); });
        return writer;
    }();
    return pool;
}

// What each path will hold once the queue has reached it: the last
// operation queued for it, until the writer has done that one.
struct Pending
{
    quint64 seq = 0;
    bool removed = false;
    QByteArray bytes;
};
std::mutex g_pendingLock;
// Emptied at exit under its lock: the writer's last erase is on the
// writer's thread, ordered before the exit only by Qt's wait for the pool
// (and not at all when that wait gave up).
struct PendingTable
{
    QHash<QString, Pending> byPath;
    PendingTable() = default;
    PendingTable(const PendingTable&) = delete;
    PendingTable& operator=(const PendingTable&) = delete;
    ~PendingTable()
    {
        std::lock_guard<std::mutex> lock(g_pendingLock);
        byPath.clear();
    }
};
PendingTable g_pendingTable;
QHash<QString, Pending>& g_pending = g_pendingTable.byPath;
quint64 g_seq = 0;

QString Key(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// Runs work on the writer; its answer goes to done on context's thread.
void Queue(const QString& path, bool removed, const QByteArray& bytes, QObject* context, Done done,
           std::function<bool(QString* error)> work)
{
    const QString key = Key(path);
    quint64 seq = 0;
    {
        std::lock_guard<std::mutex> lock(g_pendingLock);
        seq = ++g_seq;
        g_pending.insert(key, Pending{seq, removed, bytes});
    }
    QPointer<QObject> guard(context);
    const bool answer = context != nullptr && done;
    Writer()->start([guard, answer, done, work, key, seq]() {
        QString error;
        const bool ok = work(&error);
        {
            // Done (or failed: the disk's own is what there is then).
            std::lock_guard<std::mutex> lock(g_pendingLock);
            const auto it = g_pending.constFind(key);
            if (it != g_pending.cend() && it->seq == seq) {
                g_pending.erase(it);
            }
        }
        if (answer && guard) {
            QMetaObject::invokeMethod(guard.data(), [guard, done, ok, error]() {
                if (guard) {
                    done(ok, error);
                }
            });
        }
    });
}

// Writer thread.
bool Write(const QString& path, const QByteArray& bytes, bool ownerOnly, QString* error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly) &&
              (!ownerOnly || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Flushed first: a failure while closing would not stop commit() from
    // putting a short file in place of the old one.
    ok = ok && file.write(bytes) == bytes.size() && file.flush() && file.size() == bytes.size();
    if (ok && file.commit()) {
        return true;
    }
    *error = file.errorString();
    file.cancelWriting();
    QZ_LOG_FN("diskqueue::Replace", LogLevel::Warning,
              QStringLiteral("cannot write %1: %2").arg(path, *error));
    return false;
}

} // namespace

void Replace(const QString& path, const QByteArray& bytes, QObject* context, Done done)
{
    Queue(path, false, bytes, context, std::move(done),
          [path, bytes](QString* error) { return Write(path, bytes, false, error); });
}

void ReplaceSecret(const QString& path, const QByteArray& bytes, QObject* context, Done done)
{
    Queue(path, false, bytes, context, std::move(done),
          [path, bytes](QString* error) { return Write(path, bytes, true, error); });
}

void Remove(const QString& path, QObject* context, Done done)
{
    Queue(path, true, QByteArray(), context, std::move(done), [path](QString* error) {
        QFile file(path);
        if (!file.exists() || file.remove()) {
            return true;
        }
        *error = file.errorString();
        QZ_LOG_FN("diskqueue::Remove", LogLevel::Warning,
                  QStringLiteral("cannot remove %1: %2").arg(path, *error));
        return false;
    });
}

bool Drain(int timeoutMs)
{
    return Writer()->waitForDone(timeoutMs);
}

bool Read(const QString& path, QByteArray* bytes)
{
    {
        std::lock_guard<std::mutex> lock(g_pendingLock);
        const auto it = g_pending.constFind(Key(path));
        if (it != g_pending.cend()) {
            if (it->removed) {
                return false;
            }
            *bytes = it->bytes;
            return true;
        }
    }
    // Nothing queued for it: the disk's file. A write queued after this
    // look is newer than the read anyway.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    *bytes = file.readAll();
    return true;
}

} // namespace diskqueue
