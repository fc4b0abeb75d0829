#pragma once

// The boards' small network task: posts the course information report and
// starts file downloads, re-emitting the HTTP client's and the downloader's
// replies (which arrive on the task's thread) as its own signals.
//
// Threads: lives on the GUI thread; replies come back queued to it.

#include <QObject>
#include <QString>
#include <QVariant>

class QZWhiteBoardNetTask : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned long kReportTaskId = 101;
    static constexpr unsigned long kDownloadTaskId = 102;

    explicit QZWhiteBoardNetTask(QObject* parent = nullptr);

    // Posts Base64 of the text to the report endpoint; the request's key.
    // An endpoint that is not https is refused: the reply then comes back at
    // once as an empty body.
    QString UploadCourseInfo(const QString& text);
    // Starts a download to path; the task key "102_<uuid>".
    QString StartDownload(const QString& url, const QString& path);

    // The report endpoint: the course report host's base URL and the path.
    static QString ReportUrl();

signals:
    void signalNetTaskComplete(unsigned long net_task_id, int res_code, QByteArray data,
                               QVariant var_task_data);
    void signalDownloadComplete(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);
    void signalDownloadProgress(unsigned long ul_task_id, QString strProgress, QVariant var_task_data);
    void signalDownloadStart(unsigned long ul_task_id, QVariant var_task_data);

protected slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);
    void OnDownloadProgress(unsigned long ul_task_id, QString strProgress, QVariant var_task_data);
    void OnDownloadStart(unsigned long ul_task_id, QVariant var_task_data);
};
