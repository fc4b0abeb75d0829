#include "utils/DiskQueue.h"

#include "log/LogManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>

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

// Runs work on the writer; its answer goes to done on context's thread.
void Queue(QObject* context, Done done, std::function<bool(QString* error)> work)
{
    QPointer<QObject> guard(context);
    const bool answer = context != nullptr && done;
    Writer()->start([guard, answer, done, work]() {
        QString error;
        const bool ok = work(&error);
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
    Queue(context, std::move(done),
          [path, bytes](QString* error) { return Write(path, bytes, false, error); });
}

void ReplaceSecret(const QString& path, const QByteArray& bytes, QObject* context, Done done)
{
    Queue(context, std::move(done),
          [path, bytes](QString* error) { return Write(path, bytes, true, error); });
}

void Remove(const QString& path, QObject* context, Done done)
{
    Queue(context, std::move(done), [path](QString* error) {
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

} // namespace diskqueue
