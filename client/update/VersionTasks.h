#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

// One request each of the shared HTTP client and downloader, its reply
// handed on as a signal of the task's own. A start returns the task key
// "<id>_<seconds since 1970>".
//
// Threads: the tasks live on the GUI thread; the replies arrive queued on it.

// The update check's version query (request id 607, 10 s).
class QueryVersionTask : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned long kRequestId = 607;
    static constexpr int kTimeoutMs = 10000;

    explicit QueryVersionTask(QObject* parent) : QObject(parent) {}
    QString Start(const QString& url);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

signals:
    void signalNetTaskComplete(unsigned long net_task_id, int res_code, QByteArray data,
                               QVariant var_task_data);
};

// One audio file for the speech-grading page.
class DownloadAudioTask : public QObject
{
    Q_OBJECT
public:
    explicit DownloadAudioTask(QObject* parent) : QObject(parent) {}
    QString Start(const QString& url, const QString& filePath, unsigned long taskId);

public slots:
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);

signals:
    void signalDownloadComplete(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);
};

// "<id>_<seconds since 1970>".
QString MakeTaskKey(unsigned long id);
