#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

// Carries one request's reply, or one download's start, progress and
// result, from a pool thread to the receiver's thread. Made without a
// parent in the submitting thread and handed to the receiver's thread; the
// pool thread calls the slots directly, and each re-emitted signal reaches
// a receiver on another thread queued. It deletes itself (deferred, in the
// receiver's thread, after the response's queued call) after the network
// or download response: a submitting thread without an event loop (a
// worker's) would never have run that deletion.
class NetworkDownloadBridge : public QObject
{
    Q_OBJECT
public:
    explicit NetworkDownloadBridge(QObject* receiver);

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
