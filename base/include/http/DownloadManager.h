#pragma once

#include "common/QZExport.h"
#include "http/NetworkDownloadManagerBase.h"

#include <QObject>
#include <QString>
#include <QVariant>

// The process-wide downloader: fetches a URL into a file on a thread of its
// own pool. A non-null receiver gets, in its own thread, the slots
// "OnDownloadStart(unsigned long, QVariant)",
// "OnDownloadProgress(unsigned long, QString, QVariant)" and
// "OnDownloadResponse(unsigned long, bool, QString, QVariant)" in that
// order (when it lives in the submitting thread, which needs an event
// loop). A URL that is not http(s) is logged and dropped: no slot is called.
//
// Threads: any thread may submit.
class QZ_API DownloadManager : public NetworkDownloadManagerBase
{
public:
    static DownloadManager* GetInstance();

    void DownloadToFile(QString url, QString path, int timeoutMs, unsigned long taskId, QObject* receiver,
                        QVariant userData, bool resume);
    // For shutting down: ends the running downloads and those already
    // submitted; each reports false and removes its working file.
    void Stop();

private:
    DownloadManager();
    bool CheckUrlString(const QString& url);
};
