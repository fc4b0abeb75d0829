#include "utils/FileDigest.h"

#include "utils/Tools.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

namespace filedigest {

void Md5Later(const QString& path, QObject* context, std::function<void(QString)> done)
{
    auto* watcher = new QFutureWatcher<QString>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([path]() { return Tools::GetFileMd5Value(path); }));
}

} // namespace filedigest
