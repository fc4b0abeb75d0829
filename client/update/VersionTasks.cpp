#include "update/VersionTasks.h"

#include "http/DownloadManager.h"
#include "http/NetworkManager.h"

#include <QDateTime>

QString MakeTaskKey(unsigned long id)
{
    return QStringLiteral("%1_%2").arg(id).arg(QDateTime::currentSecsSinceEpoch());
}

QString QueryVersionTask::Start(const QString& url)
{
    const QString key = MakeTaskKey(kRequestId);
    NetworkManager::GetInstance()->Get(url, kRequestId, this, nullptr, kTimeoutMs, key);
    return key;
}

void QueryVersionTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                         QVariant var_task_data)
{
    emit signalNetTaskComplete(ul_task_id, res_code, data, var_task_data);
}

QString DownloadAudioTask::Start(const QString& url, const QString& filePath, unsigned long taskId)
{
    const QString key = MakeTaskKey(taskId);
    DownloadManager::GetInstance()->DownloadToFile(url, filePath, -1, taskId, this, key, false);
    return key;
}

void DownloadAudioTask::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                           QVariant var_task_data)
{
    emit signalDownloadComplete(ul_task_id, res, qs_path, var_task_data);
}
