#pragma once

// Uploads a student's graded recording (a file of the product's Cache/asr
// folder) to object storage: temporary credentials from the back end, then
// the process-wide upload queue; the grading result comes back marked as an
// upload result ("cbtype" "speechupload") with the object's address in
// "remoteUrl" (empty when the upload failed) through emitUploadRes.
//
// Each request carries its own recording name and result text to its
// credentials reply and upload, so two gradings in a row upload two files.
// The queue is process-wide and other users share it: the uploader starts
// it but never stops it (a stop drops everyone's waiting items).
//
// Threads: requests on the interface thread. The credentials reply runs on
// the uploader's thread, the upload's callback on the queue's worker; both
// reach the uploader only through a guard that its destructor closes (and
// waits on while one is being delivered), so nothing arrives after its end.
// emitUploadRes is emitted on those threads: connect receivers queued or
// automatic.

#include "http/CloudUploadManager.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class IQZUser;
class QDate;

class QZUploadScoreFile : public QObject
{
    Q_OBJECT
public:
    // Fills the credentials-request address; the URL table's when not set.
    using OssKeyUrlSource = std::function<void(QString& url)>;

    static constexpr int kOssKeyTimeoutMs = 30000;

    explicit QZUploadScoreFile(IQZUser* user, OssKeyUrlSource source = OssKeyUrlSource());
    ~QZUploadScoreFile() override;

    // A final grading result: wavFile names the recording in Cache/asr,
    // result is the grading result text handed back with the address.
    void UploadScoringFile(QString wavFile, QString result);
    void UploadResCallback(bool success, QString remoteUrl, QString extInfo);
    void StartCloudThread();
    // Closes the guard: replies and uploads still on their way are dropped.
    // The shared queue keeps running.
    void StopCloudThread();

    // "pc_win/classrecord/<yyyy-MM-dd>/<relId or UnKnown>/<wav>".
    static QString ObjectName(const IQZUser* user, const QDate& date, const QString& wavFile);
    // The recordings folder, with a trailing separator.
    static QString RecordingsFolder();

signals:
    void emitUploadRes(QJsonObject obj);

private:
    struct Guard;
    void ReportUpload(const QString& result, const QString& remoteUrl);

    QString strWavFile;
    QString strScoreText;
    IQZUser* pUser = nullptr;
    std::mutex mtxRequest;
    OssKeyUrlSource m_urlSource;
    std::shared_ptr<Guard> m_guard;
};
