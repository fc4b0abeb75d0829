/*
 * Sends the course report and starts file downloads through the shared network and download
 * managers, naming itself as the receiver and turning their replies into its own signals. Each
 * request gets a text key that is returned to the caller and handed along with the request, so
 * that a reply can be matched to what was started. Nothing is remembered here between a request
 * and its reply.
 */
#include "QZWhiteBoardNetTask.h"

#include "config/HostTable.h"
#include "http/DownloadManager.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QDateTime>
#include <QMetaObject>
#include <QUrl>
#include <QUuid>

namespace {
constexpr int kReportTimeoutMs = 10000;
}

QZWhiteBoardNetTask::QZWhiteBoardNetTask(QObject* parent) : QObject(parent) {}

QString QZWhiteBoardNetTask::ReportUrl()
{
    const QString base = HostTable::Read(HostKey::CourseReportHost);
    // An empty base stays empty instead of becoming a bare path; UploadCourseInfo then finds no
    // https scheme and sends nothing.
    if (base.isEmpty()) {
        return QString();
    }
    return base + QStringLiteral("/reporthttp/reportbaseinfo");
}

QString QZWhiteBoardNetTask::UploadCourseInfo(const QString& text)
{
    const QString key = QStringLiteral("%1_%2").arg(kReportTaskId).arg(QDateTime::currentSecsSinceEpoch());
    const QString url = ReportUrl();
    if (QUrl(url).scheme() != QLatin1String("https")) {
        // The report carries the class's ids: never over plain http.
        QZ_LOG(LogLevel::Error,
               QStringLiteral("course report endpoint \"%1\" is not https, not sent").arg(url));
        // Queued, so that the caller has the returned key before the reply with that key is
        // emitted. With this as the context, the call is dropped if the task is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, key] { emit signalNetTaskComplete(kReportTaskId, -1, QByteArray(), key); },
            Qt::QueuedConnection);
        return key;
    }
    const QByteArray body = QByteArray::fromStdString(Tools::Encode(text.toUtf8()));
    NetworkManager::GetInstance()->Post(url, body, kReportTaskId, this, nullptr, kReportTimeoutMs, key);
    return key;
}

QString QZWhiteBoardNetTask::StartDownload(const QString& url, const QString& path)
{
    // The uuid keeps the keys apart even when several downloads start within one second.
    const QString key =
        QStringLiteral("%1_%2").arg(kDownloadTaskId).arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    DownloadManager::GetInstance()->DownloadToFile(url, path, -1, kDownloadTaskId, this, key, false);
    return key;
}

void QZWhiteBoardNetTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                            QVariant var_task_data)
{
    emit signalNetTaskComplete(ul_task_id, res_code, data, var_task_data);
}

void QZWhiteBoardNetTask::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                             QVariant var_task_data)
{
    emit signalDownloadComplete(ul_task_id, res, qs_path, var_task_data);
}

void QZWhiteBoardNetTask::OnDownloadProgress(unsigned long ul_task_id, QString strProgress,
                                             QVariant var_task_data)
{
    emit signalDownloadProgress(ul_task_id, strProgress, var_task_data);
}

void QZWhiteBoardNetTask::OnDownloadStart(unsigned long ul_task_id, QVariant var_task_data)
{
    emit signalDownloadStart(ul_task_id, var_task_data);
}
