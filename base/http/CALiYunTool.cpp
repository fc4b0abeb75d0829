#include "http/CALiYunTool.h"

#include "http/OssClient.h"

#include <QFileInfo>

namespace {

bool Upload(const AccConfigInfo& settings, const QString& key, const QString& localFilePath,
            OssClient::Limits limits, QString& result)
{
    OssClient client(settings, limits);
    const OssClient::Outcome outcome = client.PutObject(settings.bucket_name, key, localFilePath);
    if (outcome.ok) {
        result = QStringLiteral("https://%1.%2/%3").arg(settings.bucket_name, settings.endpoint, key);
        return true;
    }
    result = QStringLiteral("oss PutObject fail,code:%1,message:%2,requestId:%3")
                 .arg(outcome.code, outcome.message, outcome.requestId);
    return false;
}

} // namespace

CALiYunTool* CALiYunTool::GetInstance()
{
    static CALiYunTool instance;
    return &instance;
}

QString CALiYunTool::MediaObjectKey(const QString& localFilePath, const QString& folder, const QDate& date)
{
    // Callers may hand a Windows-style path.
    QString name = localFilePath;
    name.replace('\\', '/');
    return QStringLiteral("pc_win/childrenSongs/%1/%2/%3")
        .arg(date.toString(QStringLiteral("yyyy-MM-dd")), folder, QFileInfo(name).fileName());
}

bool CALiYunTool::UploadLocalFile(AccConfigInfo& settings, QString localFilePath, QString& result)
{
    OssClient::Limits limits;
    limits.connectTimeoutMs = 10000;
    limits.requestTimeoutMs = 120000;
    return Upload(settings, settings.object_key, localFilePath, limits, result);
}

bool CALiYunTool::UploadMediaFile(AccConfigInfo& settings, QString localFilePath, QString folder,
                                  QString& result)
{
    OssClient::Limits limits;
    limits.connectTimeoutMs = 5000;
    limits.requestTimeoutMs = 10000;
    return Upload(settings, MediaObjectKey(localFilePath, folder, QDate::currentDate()), localFilePath,
                  limits, result);
}
