#include "http/DownloadManager.h"

#include "http/CurlDownload.h"
#include "http/NetworkDownloadBridge.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "thread/ThreadAffinity.h"

#include <QCoreApplication>
#include <QRunnable>
#include <memory>

namespace {

// One download; deleted by the pool after it has run.
class DownloadRunnable : public QRunnable
{
public:
    void run() override
    {
        // Filled in on the caller's thread; the pool's queue orders that out
        // of a thread checker's sight, so the start takes the hand-over lock.
        thread_affinity::HandOverSeen();
        // Everything the download shares goes with it before the result is
        // posted: the pool deletes the runnable after that, unordered with
        // the receiver's thread.
        const std::shared_ptr<NetworkDownloadBridge> to = std::move(bridge);
        QString target = std::move(path);
        bool ok = false;
        {
            const QString from = std::move(url);
            CurlDownload download;
            download.BindStopGeneration(stopGeneration);
            if (to) {
                to->DownloadStart(taskId);
                // Direct: the bridge belongs to no thread; it hands each step
                // to the receiver's thread itself.
                NetworkDownloadBridge* const bridge = to.get();
                QObject::connect(
                    &download, &CurlDownload::signDownloadProgress, bridge,
                    [bridge](unsigned long id, const QString& progress, const QVariant&) {
                        bridge->DownloadProgress(id, progress);
                    },
                    Qt::DirectConnection);
            }
            ok = download.downloadToFile(taskId, from, target, timeoutMs, QVariant(), resume, nullptr);
        }
        if (to) {
            to->DownloadResponse(taskId, ok, std::move(target));
        }
    }

    bool resume = false;
    QString url;
    QString path;
    int timeoutMs = 5000;
    std::shared_ptr<NetworkDownloadBridge> bridge;
    unsigned long taskId = 0;
    quint64 stopGeneration = 0;
};

} // namespace

DownloadManager::DownloadManager()
{
    CurlDownload::initGlobalCurl();
}

DownloadManager* DownloadManager::GetInstance()
{
    static DownloadManager instance;
    // Downloads outliving the application would run against destroyed
    // statics: drop the queued ones and stop the running ones.
    static const bool drainAtQuit = [] {
        if (QCoreApplication::instance()) {
            qAddPostRoutine([] {
                instance.clear();
                CurlDownload::StopAll();
                instance.waitForDone();
            });
        }
        return true;
    }();
    Q_UNUSED(drainAtQuit);
    return &instance;
}

bool DownloadManager::CheckUrlString(const QString& url)
{
    if (url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://"))) {
        return true;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("url is not avlid, url=%1").arg(url));
    return false;
}

void DownloadManager::DownloadToFile(QString url, QString path, int timeoutMs, unsigned long taskId,
                                     QObject* receiver, QVariant userData, bool resume)
{
    if (!CheckUrlString(url)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("qs_path=%1").arg(path));
        return;
    }
    auto* r = new DownloadRunnable;
    if (receiver) {
        r->bridge = NetworkDownloadBridge::Make(receiver, userData);
        // Start and progress slots are optional: a receiver without them
        // would only earn a warning per download.
        const QMetaObject* meta = receiver->metaObject();
        static const QMetaMethod started =
            QMetaMethod::fromSignal(&NetworkDownloadBridge::signalDownloadStart);
        static const QMetaMethod done =
            QMetaMethod::fromSignal(&NetworkDownloadBridge::signalDownloadResponse);
        static const QMetaMethod progress =
            QMetaMethod::fromSignal(&NetworkDownloadBridge::signDownloadProgress);
        const char* const startSlot = "OnDownloadStart(ulong,QVariant)";
        const char* const progressSlot = "OnDownloadProgress(ulong,QString,QVariant)";
        if (meta->indexOfSlot(startSlot) >= 0) {
            r->bridge->ConnectToSlot(started, receiver, startSlot);
        }
        r->bridge->ConnectToSlot(done, receiver, "OnDownloadResponse(ulong,bool,QString,QVariant)");
        if (meta->indexOfSlot(progressSlot) >= 0) {
            r->bridge->ConnectToSlot(progress, receiver, progressSlot);
        }
    }
    r->resume = resume;
    r->url = url;
    r->path = path;
    r->timeoutMs = timeoutMs;
    r->taskId = taskId;
    r->stopGeneration = CurlDownload::CurrentStopGeneration();
    [[maybe_unused]] thread_affinity::HandOver handOver;
    start(r, 0);
}

void DownloadManager::Stop()
{
    CurlDownload::StopAll();
}
