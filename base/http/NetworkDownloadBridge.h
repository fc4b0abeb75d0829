#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

// Carries one request's reply, or one download's start, progress and
// result, from a pool thread to the receiver's thread: the pool thread calls
// the slots directly, and each re-emitted signal reaches a receiver on
// another thread queued. The request that carries it owns it and deletes it
// with itself, after its run or when the pool drops it unrun. It belongs to
// no thread, so that deletion needs no event loop: a deferred one was lost
// whenever the thread it waited in ended first (a worker without a loop, a
// receiver's thread stopped during the request).
class NetworkDownloadBridge : public QObject
{
    Q_OBJECT
public:
    NetworkDownloadBridge();

signals:
    void signalNetworkResponse(unsigned long, int, QByteArray, QVariant);
    void signalDownloadResponse(unsigned long, bool, QString, QVariant);
    void signDownloadProgress(unsigned long, QString, QVariant);
    void signalDownloadStart(unsigned long, QVariant);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);
    void OnDownloadStart(unsigned long ul_task_id, QVariant var_task_data);
    void OnDownloadProgress(unsigned long ul_task_id, QString qs_progress, QVariant var_task_data);
};
