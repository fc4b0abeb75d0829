#include "utils/DiskQueue.h"

#include "log/LogManager.h"

#include <QCoreApplication>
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

} // namespace

void Replace(const QString& path, const QByteArray& bytes, QObject* context, Done done)
{
    QPointer<QObject> guard(context);
    const bool answer = context != nullptr && done;
    Writer()->start([path, bytes, guard, answer, done]() {
        QSaveFile file(path);
        const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        const QString error = ok ? QString() : file.errorString();
        if (!ok) {
            QZ_LOG_FN("diskqueue::Replace", LogLevel::Warning,
                      QStringLiteral("cannot write %1: %2").arg(path, error));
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

bool Drain(int timeoutMs)
{
    return Writer()->waitForDone(timeoutMs);
}

} // namespace diskqueue
