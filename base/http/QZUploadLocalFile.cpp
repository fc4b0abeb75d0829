#include "http/QZUploadLocalFile.h"

#include "http/CloudUploadManager.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "http/UploadUrls.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "thread/ThreadAffinity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

// Outlives the uploader: pending replies and queued uploads reach it only
// while it exists, and its destructor waits for one that is being delivered.
struct QZUploadLocalFile::Guard
{
    std::recursive_mutex lock;
    QZUploadLocalFile* self = nullptr;

    static std::function<void(bool, QString, QString)> Callback(const std::shared_ptr<Guard>& guard)
    {
        return [guard](bool res, QString url, QString extInfo) {
            std::lock_guard<std::recursive_mutex> g(guard->lock);
            if (guard->self) {
                guard->self->UploadResCallback(res, url, extInfo);
            }
        };
    }
};

QZUploadLocalFile::QZUploadLocalFile(QObject* parent) : QZUploadLocalFile(OssKeyUrlSource(), parent) {}

QZUploadLocalFile::QZUploadLocalFile(OssKeyUrlSource source, QObject* parent)
    : QObject(parent), m_urlSource(std::move(source)), m_guard(std::make_shared<Guard>())
{
    m_guard->self = this;
}

QZUploadLocalFile::~QZUploadLocalFile()
{
    std::lock_guard<std::recursive_mutex> g(m_guard->lock);
    m_guard->self = nullptr;
}

void QZUploadLocalFile::GetOssKeyUrl(QString& url) const
{
    url.clear();
    if (m_urlSource) {
        m_urlSource(url);
        return;
    }
    url = UploadUrls::OssKeyUrl();
}

bool QZUploadLocalFile::IsSameThread() const
{
    return QThread::currentThread() == thread();
}

void QZUploadLocalFile::StartUploadThread()
{
    RunOnObjectThread(this, [] { CloudUploadManager::GetInstance()->StartUploadCloudThread(); });
}

void QZUploadLocalFile::StopUploadThread()
{
    RunOnObjectThread(this, [] { CloudUploadManager::GetInstance()->StopUploadCloudThread(); });
}

void QZUploadLocalFile::UploadLocalFile(const QString file_path, const QString object_key,
                                        const QString ext_info)
{
    if (!IsSameThread()) {
        RunOnObjectThread(this, [this, file_path, object_key, ext_info] {
            UploadLocalFile(file_path, object_key, ext_info);
        });
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        QZ_LOG(LogLevel::Plain, QStringLiteral("file_path:%1").arg(file_path));
        if (file_path.isEmpty() || object_key.isEmpty()) {
            return;
        }
        m_filePath = file_path;
        m_extInfo = ext_info;
        m_objectKey = object_key;
    }

    QString url;
    GetOssKeyUrl(url);
    const QString logUrl = RequestLogRedactor::Redact(url);
    const std::shared_ptr<Guard> guard = m_guard;

    // Each request keeps its own file, key and extra info, so a second call
    // before this reply arrives does not take them over.
    auto onSuccess = [guard, logUrl, file_path, object_key, ext_info](const QString& reply) {
        const char* fn = "QZUploadLocalFile::OnOssKeyReply";
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("oss_url[%1] success").arg(logUrl));
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("oss_url[%1] data error").arg(reply));
        if (reply.isEmpty()) {
            return;
        }
        const QJsonDocument doc = jsontext::Parse(reply.toUtf8());
        if (!doc.isObject()) {
            QZ_LOG_FN(fn, LogLevel::Info, QStringLiteral("Invalid JSON object"));
            return;
        }
        const QJsonObject res = doc.object().value(QStringLiteral("res")).toObject();
        UploadInfo info;
        info.file_path = file_path;
        info.ext_info = ext_info;
        info.acc_config.object_key = object_key;
        info.acc_config.access_key_id = res.value(QStringLiteral("access_key_id")).toString();
        info.acc_config.access_key_secret = res.value(QStringLiteral("access_key_secret")).toString();
        info.acc_config.endpoint = res.value(QStringLiteral("endpoint")).toString();
        info.acc_config.bucket_name = res.value(QStringLiteral("bucket_name")).toString();
        info.acc_config.security_token = res.value(QStringLiteral("security_token")).toString();
        info.callback = Guard::Callback(guard);
        if (info.acc_config.access_key_id.isEmpty()) {
            return;
        }
        std::lock_guard<std::recursive_mutex> g(guard->lock);
        if (guard->self) {
            CloudUploadManager::GetInstance()->UploadFileToCloud(info);
        }
    };
    auto onFailure = [guard, logUrl](const QString& error) {
        const char* fn = "QZUploadLocalFile::OnOssKeyError";
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("oss_url[%1] error").arg(logUrl));
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("error:%1").arg(error));
        std::lock_guard<std::recursive_mutex> g(guard->lock);
        if (guard->self) {
            emit guard->self->emitUploadRes(false, QString(), QString());
        }
    };
    NetworkManager::GetInstance()->GetFor(this, url, onSuccess, onFailure, kOssKeyTimeoutMs);
}

void QZUploadLocalFile::UploadLocalFile2(const QString file_path, const AccConfigInfo settings,
                                         const QString ext_info)
{
    if (!IsSameThread()) {
        RunOnObjectThread(
            this, [this, file_path, settings, ext_info] { UploadLocalFile2(file_path, settings, ext_info); });
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        QZ_LOG(LogLevel::Plain, QStringLiteral("file_path:%1").arg(file_path));
        if (file_path.isEmpty() || settings.object_key.isEmpty()) {
            return;
        }
        m_filePath = file_path;
        m_extInfo = ext_info;
    }
    UploadInfo info;
    info.file_path = file_path;
    info.ext_info = ext_info;
    info.acc_config = settings;
    info.callback = Guard::Callback(m_guard);
    if (settings.access_key_id.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("AccessKeyId is empty"));
        emit emitUploadRes(false, QString(), ext_info);
        return;
    }
    CloudUploadManager::GetInstance()->UploadFileToCloud(info);
}

void QZUploadLocalFile::UploadResCallback(bool res, QString url, QString ext_info)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("res:%1,url:%2, ext_info:%3").arg(res ? 1 : 0).arg(url, ext_info));
    emit emitUploadRes(res, url, ext_info);
}
