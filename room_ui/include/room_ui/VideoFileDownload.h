#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>

class QZPNetTask;

// One courseware video of the course's list.
struct VideoFileInfo
{
    QString name;
    QString url;
    QString md5;
};

// Fetches the course's courseware video list when the one-to-one room opens
// and downloads, one after the other, every video the player's download
// folder lacks, so the video sync finds what it plays. A download goes to
// "<md5>.mp4.part", and becomes "<md5>.mp4" only when its content's MD5 is
// its name; only https addresses and MD5 names are taken from the list.
//
// Threads: GUI thread; replies arrive queued on it, and the MD5 of a
// finished download is read on a pool thread.
class QZUIROOM_API ModelVideoFileDownload : public RoomModelDelegate
{
    Q_OBJECT
public:
    static constexpr unsigned long kListTask = 601;
    static constexpr unsigned long kDownloadTask = 602;

    explicit ModelVideoFileDownload(const RoomContext* context);
    ~ModelVideoFileDownload() override;

    void InitModel() override;

    QList<VideoFileInfo> PendingFiles() const { return pending_files; }
    QString DownloadFolder() const { return download_folder; }
    // The file being downloaded now ("" when none).
    QString CurrentDownload() const { return m_downloading; }

public slots:
    void slotQueryQZPFileInfoListFinished(unsigned long taskId, int resultCode, QByteArray reply,
                                          QVariant data);
    void slotDownloadFileFinished(unsigned long taskId, bool success, QString path, QVariant data);
    void GetFileUrl(const QString& md5, QString& url);

signals:
    // Every list entry is present or given up (tests and logs).
    void downloadsFinished();

private:
    void CreateQZPDonloadDir();
    void DownloadFile();
    void FinishDownload(const VideoFileInfo& done, const QString& part, bool verified);

    QPointer<QZPNetTask> net_task;
    QString download_folder;
    QList<VideoFileInfo> pending_files;
    QMap<QString, QString> file_urls;
    QString m_downloading;
    // A finished download's MD5 is being read.
    bool m_verifying = false;
};

class QZUIROOM_API ViewVideoFileDownload : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewVideoFileDownload(const RoomContext* context) : RoomViewDelegate(context) {}
};
