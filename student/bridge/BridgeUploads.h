#pragma once

// The uploads to object storage: "uploadFile" (a recorded answer, answered
// by its callback) and "uploadVideo" (a book's merged song video, answered
// by a dispatched "uploadVideoResults"). Temporary credentials come from
// the gateway service first; the transfer runs on a worker of its own.
//
// Threads: GUI thread; the transfer on its worker, answered back here.

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class AudioCommutationBridge;
class BridgeSongs;

class BridgeUploads : public QObject
{
    Q_OBJECT
public:
    BridgeUploads(AudioCommutationBridge& bridge, BridgeSongs& songs);

    // type 1 a file, 2 a merged video.
    void UploadFileToALiYun(const QString& parameter, int type, int callbackId);
    void OssTemporaryAuthorizeResponse(const QByteArray& reply, const QVariant& taskData);
    // The credentials did not come: the page hears of the failure.
    void OssTemporaryAuthorizeFailed(const QVariant& taskData);

private:
    struct PendingUpload
    {
        QString id;
        QString path;
    };

    void AnswerUpload(int callbackId, const PendingUpload& upload, bool ok, const QString& url);

    AudioCommutationBridge& m_bridge;
    BridgeSongs& m_songs;
    QMap<int, PendingUpload> pending_uploads_;
};
