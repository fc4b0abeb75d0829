/*
 * Fetches the course's list of videos and downloads them one after another into a local folder,
 * keeping a file only if its MD5 matches the listed one. InitModel asks for the list, the reply
 * fills the queue and the table of addresses, and DownloadFile takes the head of the queue. Each
 * finished download is checked and passed to FinishDownload, which starts the next, so the chain
 * runs until the queue is empty. m_downloading names the partial file of the current download, and
 * m_verifying holds the chain while a checksum is being read.
 */
#include "room_ui/VideoFileDownload.h"

#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/QZPMedia.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomNetTasks.h"
#include "urls/QZUrlManager.h"
#include "utils/FileDigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

ModelVideoFileDownload::ModelVideoFileDownload(const RoomContext* context) : RoomModelDelegate(context) {}

ModelVideoFileDownload::~ModelVideoFileDownload() = default;

void ModelVideoFileDownload::CreateQZPDonloadDir()
{
    download_folder = QZPDownloadFolder();
    QDir().mkpath(download_folder);
}

void ModelVideoFileDownload::InitModel()
{
    CreateQZPDonloadDir();
    QString url;
    QZUrlManager::GetInstance()->GetQueryQZPVideoFileInfoActionUrl(url);
    if (url.isEmpty()) {
        return;
    }
    // Both signals are connected before the query goes out, so an early reply finds its slot. If
    // there was no address above, neither the query nor the bridge's question is connected.
    net_task = new QZPNetTask(this);
    connect(net_task, &QZPNetTask::signalNetTaskComplete, this,
            &ModelVideoFileDownload::slotQueryQZPFileInfoListFinished);
    connect(net_task, &QZPNetTask::signalDownloadComplete, this,
            &ModelVideoFileDownload::slotDownloadFileFinished);
    net_task->QueryFileInfo(quint64(GetCourse() ? GetCourse()->GetCourseId() : 0), url);
    // Asked synchronously by other components.
    connect(RoomBridge::GetInstance(), &RoomBridge::signalGetQZPFileUrl, this,
            &ModelVideoFileDownload::GetFileUrl, Qt::DirectConnection);
}

// The answer is written through the caller's reference, so the connection has to be direct: the
// caller reads url as soon as its emit returns. An MD5 that is not in the list gives an empty
// text.
void ModelVideoFileDownload::GetFileUrl(const QString& md5, QString& url)
{
    url = file_urls.value(md5);
}

void ModelVideoFileDownload::slotQueryQZPFileInfoListFinished(unsigned long taskId, int resultCode,
                                                              QByteArray reply, QVariant)
{
    if (taskId != kListTask || resultCode != 0) {
        return;
    }
    const QJsonDocument doc = jsontext::Parse(reply);
    const QJsonObject object = doc.object();
    const QJsonValue result = object.value(QStringLiteral("result"));
    // The result has to be the number 0; a missing result or the text "0" is refused as well.
    if (!doc.isObject() || !result.isDouble() || result.toInt() != 0) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("courseware video list refused: %1").arg(QString::fromUtf8(reply.left(256))));
        return;
    }
    const QJsonValue files = object.value(QStringLiteral("files"));
    if (!files.isArray()) {
        return;
    }
    pending_files.clear();
    file_urls.clear();
    for (const QJsonValue& entry : files.toArray()) {
        const QJsonObject file = entry.toObject();
        VideoFileInfo info;
        info.name = file.value(QStringLiteral("name")).toString();
        info.md5 = file.value(QStringLiteral("origin_md5")).toString();
        info.url = file.value(QStringLiteral("origin_url")).toString();
        if (info.md5.isEmpty() || info.url.isEmpty()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("qzp_file empty md5 or url :%1, md5:%2, url:%3")
                                        .arg(info.name, info.md5, info.url));
            continue;
        }
        // The name becomes a file name and the address is fetched: only an
        // MD5 and an https address are taken.
        const QUrl address(info.url);
        if (!IsQZPVideoMd5(info.md5) || !address.isValid() || address.scheme() != QLatin1String("https") ||
            address.host().isEmpty()) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("qzp_file refused :%1, md5:%2, url:%3")
                                          .arg(info.name, info.md5.left(64), info.url.left(256)));
            continue;
        }
        // An MD5 listed twice is queued twice, but once the first copy is in place DownloadFile
        // passes over the second. The table keeps the later address.
        pending_files.append(info);
        file_urls.insert(info.md5, info.url);
    }
    DownloadFile();
}

void ModelVideoFileDownload::DownloadFile()
{
    // The next download starts once the last one is checked.
    if (!net_task || m_verifying) {
        return;
    }
    while (!pending_files.isEmpty()) {
        const VideoFileInfo& first = pending_files.first();
        const QString path = QStringLiteral("%1/%2.mp4").arg(download_folder, first.md5);
        // FinishDownload gives a file its .mp4 name only after the check, so a file under that
        // name needs no second download. Unchecked content carries the .part ending.
        if (QFileInfo::exists(path)) {
            pending_files.removeFirst();
            continue;
        }
        m_downloading = path + QStringLiteral(".part");
        // A part file left by an interrupted run must not mix with the new content.
        QFile::remove(m_downloading);
        net_task->DownloadFile(first.url, m_downloading, int(kDownloadTask));
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("begin download qzp file: file_name(%1), md5(%2)").arg(first.name, first.md5));
        return;
    }
    // Reached when nothing is left to fetch, also for an empty list or after failures; the signal
    // does not mean that each video arrived.
    m_downloading.clear();
    emit downloadsFinished();
}

void ModelVideoFileDownload::slotDownloadFileFinished(unsigned long taskId, bool success, QString, QVariant)
{
    if (taskId != kDownloadTask || pending_files.isEmpty() || m_verifying) {
        return;
    }
    // The entry leaves the queue before its result is known, so a failed video is not tried again
    // and cannot hold up the rest. The copies outlive the members, which the callback below relies
    // on.
    const VideoFileInfo done = pending_files.takeFirst();
    const QString part = m_downloading;
    m_downloading.clear();
    if (!success || !QFileInfo::exists(part)) {
        FinishDownload(done, part, false);
        return;
    }
    // A video is hundreds of megabytes: its MD5 is read off the GUI thread.
    m_verifying = true;
    filedigest::Md5Later(part, this, [this, done, part](const QString& md5) {
        m_verifying = false;
        // Hex digits may come in either case. An empty checksum cannot match, since entries with
        // an empty MD5 were never queued.
        FinishDownload(done, part, md5.compare(done.md5, Qt::CaseInsensitive) == 0);
    });
}

void ModelVideoFileDownload::FinishDownload(const VideoFileInfo& done, const QString& part, bool verified)
{
    const QString path = QStringLiteral("%1/%2.mp4").arg(download_folder, done.md5);
    if (verified) {
        // QFile::rename does not overwrite, so an existing file of that name has to go first.
        QFile::remove(path);
        if (QFile::rename(part, path)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("qzp file downloaded: %1").arg(done.md5));
        }
    } else {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("qzp file download failed or wrong content: %1").arg(done.md5));
    }
    // After a successful rename there is nothing left under this name; otherwise this clears the
    // rejected or unmovable part.
    QFile::remove(part);
    DownloadFile();
}
