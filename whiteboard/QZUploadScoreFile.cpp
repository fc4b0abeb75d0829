#include "QZUploadScoreFile.h"

#include "config/IniManager.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "urls/QZUrlManager.h"
#include "utils/FileNames.h"

#include "json/JsonHelper.h"
#include <QDate>
#include <QJsonDocument>

// Outlives the uploader: replies and upload results reach it only while it
// exists; its end waits for one that is being delivered.
struct QZUploadScoreFile::Guard
{
    std::recursive_mutex lock;
    QZUploadScoreFile* self = nullptr;
};

QZUploadScoreFile::QZUploadScoreFile(IQZUser* user, OssKeyUrlSource source)
    : pUser(user), m_urlSource(std::move(source)), m_guard(std::make_shared<Guard>())
{
    m_guard->self = this;
}

QZUploadScoreFile::~QZUploadScoreFile()
{
    StopCloudThread();
}

void QZUploadScoreFile::StartCloudThread()
{
    CloudUploadManager::GetInstance()->StartUploadCloudThread();
}

void QZUploadScoreFile::StopCloudThread()
{
    std::lock_guard<std::recursive_mutex> g(m_guard->lock);
    m_guard->self = nullptr;
}

QString QZUploadScoreFile::ObjectName(const IQZUser* user, const QDate& date, const QString& wavFile)
{
    const QString who = user != nullptr ? QString::number(user->GetRelId()) : QStringLiteral("UnKnown");
    return QStringLiteral("pc_win/classrecord/%1/%2/%3")
        .arg(date.toString(QStringLiteral("yyyy-MM-dd")), who, wavFile);
}

QString QZUploadScoreFile::RecordingsFolder()
{
    QString root;
    IniManager::GetCommonConfigPath(root);
    return root + QStringLiteral("/Cache/asr/");
}

void QZUploadScoreFile::UploadScoringFile(QString wavFile, QString result)
{
    const char* fn = "QZUploadScoreFile::UploadScoringFile";
    {
        std::lock_guard<std::mutex> g(mtxRequest);
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("file_name:%1").arg(wavFile));
        if (wavFile.isEmpty()) {
            return;
        }
    }
    // The name comes from the grading engine's result: only a file of the
    // recordings folder may leave the machine.
    if (!IsPlainFileName(wavFile)) {
        QZ_LOG_FN(fn, LogLevel::Error, QStringLiteral("wavfile is not a plain file name, not uploaded"));
        // After the grading result itself, as a real upload's would be.
        QMetaObject::invokeMethod(
            this, [this, result] { ReportUpload(result, QString()); }, Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard<std::mutex> g(mtxRequest);
        strWavFile = wavFile;
        strScoreText = result;
    }

    QString url;
    if (m_urlSource) {
        m_urlSource(url);
    } else {
        QZUrlManager::GetInstance()->GetOssKeyUrl(url);
    }
    const QString logUrl = RequestLogRedactor::Redact(url);
    const std::shared_ptr<Guard> guard = m_guard;
    IQZUser* const user = pUser;

    auto onSuccess = [guard, logUrl, user, wavFile, result](const QString& reply) {
        const char* fn = "QZUploadScoreFile::OnOssKeyReply";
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
        info.file_path = RecordingsFolder() + wavFile;
        info.ext_info = result;
        info.acc_config.access_key_id = res.value(QStringLiteral("access_key_id")).toString();
        info.acc_config.access_key_secret = res.value(QStringLiteral("access_key_secret")).toString();
        info.acc_config.endpoint = res.value(QStringLiteral("endpoint")).toString();
        info.acc_config.bucket_name = res.value(QStringLiteral("bucket_name")).toString();
        info.acc_config.security_token = res.value(QStringLiteral("security_token")).toString();
        if (info.acc_config.access_key_id.isEmpty()) {
            return;
        }
        std::lock_guard<std::recursive_mutex> g(guard->lock);
        if (guard->self == nullptr) {
            return;
        }
        // The user is read only while the uploader (and so its board) lives.
        info.acc_config.object_key = ObjectName(user, QDate::currentDate(), wavFile);
        info.callback = [guard](bool success, QString remoteUrl, QString extInfo) {
            std::lock_guard<std::recursive_mutex> g2(guard->lock);
            if (guard->self != nullptr) {
                guard->self->UploadResCallback(success, remoteUrl, extInfo);
            }
        };
        CloudUploadManager::GetInstance()->UploadFileToCloud(info);
    };
    auto onFailure = [logUrl](const QString& error) {
        const char* fn = "QZUploadScoreFile::OnOssKeyReply";
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("oss_url[%1] error").arg(logUrl));
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("error:%1").arg(error));
    };
    NetworkManager::GetInstance()->GetFor(this, url, onSuccess, onFailure, kOssKeyTimeoutMs);
}

void QZUploadScoreFile::UploadResCallback(bool success, QString remoteUrl, QString extInfo)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("res:%1,url:%2, ext_info:%3").arg(success ? 1 : 0).arg(remoteUrl, extInfo));
    // A failed upload gives the queue's failure text, which is no address.
    ReportUpload(extInfo, success ? remoteUrl : QString());
}

void QZUploadScoreFile::ReportUpload(const QString& result, const QString& remoteUrl)
{
    QJsonObject object;
    if (!JsonHelper::ParseJson(result.toUtf8(), object)) {
        return;
    }
    JsonHelper::SetValue(object, QStringLiteral("cbtype"), QStringLiteral("speechupload"), true);
    JsonHelper::SetValue(object, QStringLiteral("remoteUrl"), remoteUrl, true);
    emit emitUploadRes(object);
}
