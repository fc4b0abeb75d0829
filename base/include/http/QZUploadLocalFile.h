#pragma once

#include "common/QZExport.h"
#include "http/CALiYunTool.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

// Uploads one local file to object storage and reports through
// emitUploadRes(res, url or failure text, ext_info).
//  - UploadLocalFile asks the back end for temporary credentials first (the
//    URL comes from the URL table, QZUrlManager::GetOssKeyUrl, unless a
//    source of its own was given; an empty URL, as before sign-in, requests
//    and reports nothing);
//  - UploadLocalFile2 is given the credentials.
// Either way the upload runs on the cloud upload queue, which must have been
// started (StartUploadThread). Each call is a request of its own: a second
// call before the first one's credentials arrive does not replace it.
//
// Threads: the object stays on the thread that made it, which runs an
// event loop; the public operations called on another thread re-post
// themselves there. emitUploadRes is emitted on the upload queue's worker
// (or the object's own thread for a failed credentials request): connect
// receivers on other threads queued. After destruction nothing of a
// pending request reaches the object.
class QZ_API QZUploadLocalFile : public QObject
{
    Q_OBJECT
public:
    // Fills the credentials-request URL; leaves it empty when no user is
    // signed in.
    using OssKeyUrlSource = std::function<void(QString& url)>;

    explicit QZUploadLocalFile(QObject* parent = nullptr);
    // With a source of its own instead of the URL table.
    QZUploadLocalFile(OssKeyUrlSource source, QObject* parent);
    ~QZUploadLocalFile() override;

    void StartUploadThread();
    void StopUploadThread();
    void UploadLocalFile(const QString file_path, const QString object_key, const QString ext_info);
    void UploadLocalFile2(const QString file_path, const AccConfigInfo settings, const QString ext_info);
    void UploadResCallback(bool res, QString url, QString ext_info);

    // Time limit of the credentials request.
    static constexpr int kOssKeyTimeoutMs = 30000;

signals:
    void emitUploadRes(const bool res, const QString url, const QString ext_info);

private:
    struct Guard;
    bool IsSameThread() const;
    void GetOssKeyUrl(QString& url) const;

    QString m_filePath;
    QString m_extInfo;
    QString m_objectKey;
    std::mutex m_lock;
    OssKeyUrlSource m_urlSource;
    std::shared_ptr<Guard> m_guard;
};
