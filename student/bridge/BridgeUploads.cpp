#include "bridge/BridgeUploads.h"

#include "bridge/BridgeCommon.h"
#include "bridge/BridgeSongs.h"
#include "http/CALiYunTool.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "student/AudioCommutationBridge.h"
#include "svc/SVCManager.h"
#include "urls/StudentUrlManager.h"

#include <QDateTime>
#include <QThread>
#include <memory>

using bridge::ParseObject;
using bridge::ReadText;

BridgeUploads::BridgeUploads(AudioCommutationBridge& bridge, BridgeSongs& songs)
    : QObject(&bridge), m_bridge(bridge), m_songs(songs)
{
}

void BridgeUploads::UploadFileToALiYun(const QString& parameter, int type, int callbackId)
{
    const QString op = QStringLiteral("UploadFileToALiYun");
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("UploadFileToALiYun json error"));
        return;
    }
    PendingUpload upload;
    if (type == 1) {
        if (!ReadText(params, QStringLiteral("questionId"), upload.id)) {
            QZ_LOG(LogLevel::Info, QStringLiteral("UploadFileToALiYun json questionId error"));
            return;
        }
        QString given;
        if (!ReadText(params, QStringLiteral("localFilePath"), given)) {
            QZ_LOG(LogLevel::Info, QStringLiteral("UploadFileToALiYun json tag error"));
            return;
        }
        upload.path = AudioCommutationBridge::CachedFile(given);
        if (upload.path.isEmpty()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("no such file in the cache: %1").arg(given));
            m_bridge.AnswerPage(callbackId,
                                {{QStringLiteral("code"), 1},
                                 {QStringLiteral("msg"), QStringLiteral("local file no exist")},
                                 {QStringLiteral("tag"), upload.id},
                                 {QStringLiteral("localFilePath"), given}},
                                op);
            return;
        }
    } else {
        if (!ReadText(params, QStringLiteral("bookId"), upload.id)) {
            QZ_LOG(LogLevel::Info, QStringLiteral("UploadFileToALiYun json id error"));
            return;
        }
        const QString expected = m_songs.MergedVideo(upload.id.toLongLong());
        upload.path = AudioCommutationBridge::CachedFile(expected);
        if (upload.path.isEmpty()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("no merged video of book %1").arg(upload.id));
            m_bridge.DispatchToPage(QStringLiteral("uploadVideoResults"),
                                    {{QStringLiteral("bookId"), upload.id},
                                     {QStringLiteral("localFilePath"), expected},
                                     {QStringLiteral("code"), 1},
                                     {QStringLiteral("msg"), QStringLiteral("local file no exist.")}},
                                    op);
            return;
        }
    }
    pending_uploads_[callbackId] = upload;
    const QMap<QString, QString> request{
        {QStringLiteral("business_type"), QStringLiteral("teacher_app")},
        {QStringLiteral("teacher_id"), QString::number(SVCManager::GetInstance()->GetCurrentUserID())},
        {QStringLiteral("client_type"), QStringLiteral("ios")},
        {QStringLiteral("appkey"), QStringLiteral("zivoda_rad")},
        {QStringLiteral("timestamp"), QString::number(QDateTime::currentSecsSinceEpoch())}};
    QString url;
    const QString address =
        bridge::HostAddress(HostKey::GatewayHost, QStringLiteral("/user/image/get_temp_token"));
    if (!address.isEmpty()) {
        StudentUrlManager::GetInstance()->MakeSignUrl(address, request, url);
    }
    if (url.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no credentials address"));
        AnswerUpload(callbackId, upload, false, QString());
        return;
    }
    NetworkManager::GetInstance()->Post(url, QByteArray(), AudioCommutationBridge::REQUEST_ID_OSS_TEMP_TOKEN,
                                        &m_bridge, nullptr, 10000, QVariant(callbackId));
}

void BridgeUploads::OssTemporaryAuthorizeResponse(const QByteArray& reply, const QVariant& taskData)
{
    const QString op = QStringLiteral("OssTemporaryAuthorizeResponse");
    const int callbackId = taskData.toInt();
    const PendingUpload upload = pending_uploads_.value(callbackId);
    QJsonObject root;
    if (!ParseObject(QString::fromUtf8(reply), root)) {
        // The reply may hold credentials: its size only.
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("Get OSS temportary authorize ReadJson json = <%1 bytes>").arg(reply.size()));
        AnswerUpload(callbackId, upload, false, QString());
        return;
    }
    int code = 0;
    bridge::ReadInt(root, QStringLiteral("code"), code);
    const bool success = root.value(QStringLiteral("success")).toBool();
    if (code != 10000 || !success) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("Get OSS temportary authorize ReadJson error code = %1,success= %2")
                   .arg(code)
                   .arg(success ? 1 : 0));
    }
    AccConfigInfo settings;
    if (root.contains(QStringLiteral("res"))) {
        const QJsonValue res = root.value(QStringLiteral("res"));
        if (res.isObject()) {
            const QJsonObject r = res.toObject();
            settings.access_key_id = r.value(QStringLiteral("access_key_id")).toString();
            settings.access_key_secret = r.value(QStringLiteral("access_key_secret")).toString();
            settings.endpoint = r.value(QStringLiteral("endpoint")).toString();
            settings.bucket_name = r.value(QStringLiteral("bucket_name")).toString();
            settings.security_token = r.value(QStringLiteral("security_token")).toString();
        } else {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("Get OSS temportary authorize ReadJson res is not object "));
        }
    }
    if (settings.access_key_id.isEmpty() || settings.bucket_name.isEmpty() || upload.path.isEmpty()) {
        AnswerUpload(callbackId, upload, false, QStringLiteral("no credentials or file"));
        return;
    }
    // The transfer blocks for its whole length: a worker of its own, the
    // answer back on this thread.
    struct Outcome
    {
        bool ok = false;
        QString url;
    };
    auto outcome = std::make_shared<Outcome>();
    const QString folder = QString::number(SVCManager::GetInstance()->GetCurrentUserID());
    QThread* worker = QThread::create([outcome, settings, upload, folder]() mutable {
        outcome->ok =
            CALiYunTool::GetInstance()->UploadMediaFile(settings, upload.path, folder, outcome->url);
    });
    connect(worker, &QThread::finished, this, [this, outcome, callbackId, upload]() {
        AnswerUpload(callbackId, upload, outcome->ok, outcome->url);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void BridgeUploads::AnswerUpload(int callbackId, const PendingUpload& upload, bool ok, const QString& url)
{
    const QString op = QStringLiteral("OssTemporaryAuthorizeResponse");
    if (!ok) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("UploadMediaFile failed ret value : %1 ").arg(url));
    }
    QJsonObject result{{QStringLiteral("code"), ok ? 0 : 1},
                       {QStringLiteral("msg"), ok ? QStringLiteral("success") : QStringLiteral("failed")},
                       {QStringLiteral("url"), ok ? url : QString()}};
    if (upload.path.contains(QLatin1String(".mp4"))) {
        result.insert(QStringLiteral("bookId"), upload.id);
        if (!m_bridge.CurrentPage()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("uploadVideoCallback nullptr cur_page_cef_ when CallJs"));
            return;
        }
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("upload video to oss CallJs[%1]").arg(bridge::Compact(result)));
        m_bridge.DispatchToPage(QStringLiteral("uploadVideoResults"), result, op);
        return;
    }
    result.insert(QStringLiteral("questionId"), upload.id);
    if (!m_bridge.CurrentPage()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("uploadFileCallback nullptr web_page_ when CallJs"));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("upload file to oss CallJs[%1]").arg(bridge::Compact(result)));
    m_bridge.AnswerPage(callbackId, result, op);
}

void BridgeUploads::OssTemporaryAuthorizeFailed(const QVariant& taskData)
{
    const int callbackId = taskData.toInt();
    AnswerUpload(callbackId, pending_uploads_.value(callbackId), false, QString());
}
