#pragma once

#include "student/QZStudentExport.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class IAsrEngine;
class QLibrary;
class QZCefQt;
class QWidget;

// The native end of the student pages' calls. A page widget owns one, asks
// it for the URL to load and hands it the page calls it does not handle
// itself: plain calls (an id and a JSON text) and calls that wait for an
// answer under a callback id. Every reply goes to the browser of the page
// that called last; once that browser is gone, replies are dropped with a
// log line.
//
// Replies are JSON built as objects; a dispatched message reaches the page
// as an escaped string literal, so no text of ours or of a server can end
// the script's string.
//
// Local files named by a page (audio to play or measure, files to upload,
// recordings to merge) are used only inside the product's Cache folder;
// any other path counts as a missing file.
//
// Threads: the GUI thread only; an upload's transfer runs on a worker of
// its own and is answered back on the GUI thread.
class QZSTUDENT_API AudioComutationBridge : public QObject
{
    Q_OBJECT
public:
    AudioComutationBridge();
    ~AudioComutationBridge() override;

    // The URL the page widget loads: a URL pointing at the auto-login
    // address becomes the signed auto-login URL of its "link" (the whole URL
    // when it holds no "link="); any other URL is kept.
    QString BuildPageUrl(const QString& url);
    // The same rewrite for the pages without a bridge.
    static QString RewriteAutoLoginUrl(const QString& url);
    // The network-error box; its result (2 asks the page to close).
    static int ShowNetworkErrorTip();

    void HandleJsToCPlusCommonPtotocol(const QString& homeUrl, QWidget* page, QZCefQt* cef, const QString& id,
                                       const QString& parameter);
    void HandleJsCallbackToCPlusCommonPtotocol(const QString& homeUrl, QWidget* page, QZCefQt* cef,
                                               const QString& id, const QString& parameter, int callbackId);

    // The three reply channels, to the page that called last; false when it
    // is gone.
    bool AnswerPage(int callbackId, const QJsonObject& answer, const QString& operation);
    bool NotifyPage(const QString& type, const QJsonObject& notice, const QString& operation);
    bool DispatchToPage(const QString& responseId, const QJsonObject& data, const QString& operation);

    // The script that hands a dispatched message to the page.
    static QString DispatchScript(const QString& responseId, const QJsonObject& data);
    // {"code": code, "msg": msg}
    static QJsonObject CodeAnswer(int code, const QString& msg);

    QZCefQt* CurrentPage() const;

    // The picture-book data: arrays by key, kept in memory, each also saved
    // at once (an atomic replace) to "<key>.txt" of this folder, and all
    // again when the bridge goes.
    static QString PictureBookFolder();

    // Cache and its folders of the per-user product folder.
    static QString CacheFolder();
    // The path with "/" separators when it names an existing file inside
    // Cache (links resolved), else empty.
    static QString CachedFile(const QString& path);
    // The file name a download of url gets: its last "/" or "\\" part, or
    // "asr.mp3" when that is empty, "." or "..".
    static QString CacheFileName(const QString& url);
    // "<prefix><path>" and the value after "=" of "path?name=value";
    // false (both empty) for any other form.
    static bool SplitResourceUrl(const QString& resource, const QString& prefix, QString& base,
                                 QString& value);

    bool HasAsrEngine() const { return asr_engine_ != nullptr; }
    // A grading result waits for the page's "stopRecord".
    bool HasKeptRecordResult() const { return !pending_record_result_.isEmpty(); }
    QMediaPlayer* MediaPlayer() const { return media_player_; }

    // Download types and request ids of the bridge.
    enum : unsigned long
    {
        REQUEST_ID_OSS_TEMP_TOKEN = 510,
        REQUEST_ID_CHILDREN_SONGS_INFO = 511,
        REQUEST_ID_DOWNLOAD_MAS_SPEECH_AFC = 610,
        REQUEST_ID_DOWNLOAD_SONG_VIDEO = 611,
        REQUEST_ID_DOWNLOAD_SONG_AUDIO = 612,
        REQUEST_ID_DOWNLOAD_PIC_BOOK_AUDIO = 613,
    };
    // How often one song resource is fetched after a missing file or a
    // wrong MD5 before the page hears of the failure.
    static constexpr int kMaxResourceFetches = 3;

public slots:
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);
    void OnPlayAudioFinished(QString path, int type);
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnMetaDataAvailableChanged(bool available);
    void OnMediaStatusChanged(QMediaPlayer::MediaStatus status);

private:
    struct RecordResult
    {
        QString wav_file;
        int score = 0;
    };
    struct CurrentRecord
    {
        int callback_id = 0;
        QString id;
    };
    struct AudioDuration
    {
        int callback_id = -1;
        int duration = 0;
    };
    struct MergeVideoInfo
    {
        QStringList audio_files;
        QList<int> time_slices;
        QStringList video_files;
        QString output_path;
    };
    struct PendingUpload
    {
        QString id;
        QString path;
    };

    // Speech grading and engine playback.
    void InitAsrEngine();
    void ReleaseAsrEngine();
    void RecordAnswerAudio(const QString& parameter, int mode, int callbackId);
    void StopRecordAnswerAudio(const QString& parameter);
    void StopRecordResults(const QString& parameter, int callbackId);
    void OnFinishedSpeechGrading(int code, const QString& result);
    void PlayRecordAudio(const QString& parameter);
    void StartPlayLocalAudio(int type, const QString& path);
    void OpenAnswerPage(const QString& parameter);
    QString NextRecordId();

    // Audio.
    void PlayAudio(const QString& parameter);
    void StopPlayAudio();
    void PlayPicBookAudio(const QString& parameter, int callbackId);
    void StopPicBookAudio(int callbackId);
    void GetDurationOfAudioFile(const QString& parameter, int callbackId);
    // Loads the local file as the player's media, known to the page as url.
    void LoadPlayerMedia(const QString& url, const QString& localPath, bool play);
    void OnPicBookAudioDownloaded(bool res, const QString& path, const QVariant& taskData);
    void OnDurationLearned(qint64 duration);
    void OnMediaFailed();

    // Uploads.
    void UploadFileToALiYun(const QString& parameter, int type, int callbackId);
    void OssTemporaryAuthorizeResponse(const QByteArray& reply, const QVariant& taskData);
    void AnswerUpload(int callbackId, const PendingUpload& upload, bool ok, const QString& url);

    // Children songs.
    void DownLoadVideo(const QString& parameter, int callbackId);
    void ChidrenSongsInfoResponse(const QByteArray& reply, const QVariant& taskData);
    void OnSongResourceDownloaded(unsigned long type, bool res, const QString& path,
                                  const QVariant& taskData);
    // result 0 when the resource arrived with its MD5, 3 not arrived, 4 other content.
    void FinishSongResource(unsigned long type, int result, const QString& path, const QVariant& taskData);
    void SyntheticVideo(const QString& parameter, int callbackId);
    void OnFinishedMergeVideo(int code, const QString& result);

    QString DownloadToCache(const QString& url, int type, const QVariant& taskData);
    QString StartCacheDownload(const QString& url, const QString& path, unsigned long type,
                               const QVariant& taskData);

    void SavePictureBookDataToLocal(const QString& parameter, int callbackId);
    void GetPictureBookDataFromLocal(const QString& parameter, int callbackId);
    void LoadPictureBookFileNames();
    void WritePictureBookDataFiles();
    // False for a key that would leave the folder, or a failed write.
    bool WritePictureBookFile(const QString& key, const QString& value);

    IAsrEngine* asr_engine_ = nullptr;
    QLibrary* asr_library_ = nullptr;
    QMap<QString, QString> playing_audio_paths_;
    QMap<QString, RecordResult> record_results_;
    QPointer<QZCefQt> cur_page_cef_;
    QMap<QString, QString> picture_book_data_;
    QMap<int, PendingUpload> pending_uploads_;
    CurrentRecord current_record_;
    QString pending_record_result_;
    QMap<qint64, MergeVideoInfo> merge_video_map_;
    QMediaPlayer* media_player_ = nullptr;
    QHash<QString, int> pic_book_callbacks_;
    QHash<QString, AudioDuration> audio_durations_;
    int record_counter_ = 0;
    QStringList cached_book_files_;
    // The page's URL of the player's media, and the URL a download for the
    // player is fetching (empty: none).
    QString media_key_;
    QString media_download_key_;
    bool media_download_play_ = false;
    // Fetches of each song resource URL so far.
    QHash<QString, int> resource_fetches_;
};
