#pragma once

// The children-song videos: "downloadVideo" asks the back-end for a unit's
// song, fetches its background audio and mute video into the cache (each
// checked against its MD5, fetched again a bounded number of times), and
// "syntheticVideo" merges them with the student's recordings in the speech
// engine; each step's result is dispatched to the page.
//
// Threads: GUI thread; MD5s are read on a worker and answered back here.

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class AudioCommutationBridge;
class BridgeSpeech;

class BridgeSongs : public QObject
{
    Q_OBJECT
public:
    BridgeSongs(AudioCommutationBridge& bridge, BridgeSpeech& speech);

    void DownLoadVideo(const QString& parameter, int callbackId);
    void ChidrenSongsInfoResponse(const QByteArray& reply, const QVariant& taskData);
    // The song's information did not come (code: the request's result).
    void ChidrenSongsInfoFailed(const QVariant& taskData);
    void OnSongResourceDownloaded(unsigned long type, bool res, const QString& path,
                                  const QVariant& taskData);
    void SyntheticVideo(const QString& parameter, int callbackId);
    // The merged video of a book; empty before a merge.
    QString MergedVideo(qint64 bookId) const;

private:
    struct MergeVideoInfo
    {
        QStringList audio_files;
        QList<int> time_slices;
        QStringList video_files;
        QString output_path;
    };

    // result 0 when the resource arrived with its MD5, 3 not arrived, 4 other content.
    void FinishSongResource(unsigned long type, int result, const QString& path, const QVariant& taskData);
    void OnFinishedMergeVideo(int code, const QString& result);

    AudioCommutationBridge& m_bridge;
    BridgeSpeech& m_speech;
    QMap<qint64, MergeVideoInfo> merge_video_map_;
    // Fetches of each song resource URL so far.
    QHash<QString, int> resource_fetches_;
};
