#pragma once

#include "student/QZStudentExport.h"

#include <QJsonObject>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class BridgeBookAudio;
class BridgeBookData;
class BridgeSongs;
class BridgeSpeech;
class BridgeUploads;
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
// The bridge keeps the dispatch, the reply target and the shared cache
// paths; speech grading, the picture-book audio, uploads, children songs
// and the picture-book data are classes of their own (student/bridge/).
//
// Threads: the GUI thread only; an upload's transfer runs on a worker of
// its own and is answered back on the GUI thread.
class QZSTUDENT_API AudioCommutationBridge : public QObject
{
    Q_OBJECT
public:
    AudioCommutationBridge();
    ~AudioCommutationBridge() override;

    // The URL the page widget loads: a URL pointing at the auto-login
    // address becomes the signed auto-login URL of its "link" (the whole URL
    // when it holds no "link="); any other URL is kept.
    QString BuildPageUrl(const QString& url);
    // The same rewrite for the pages without a bridge.
    static QString RewriteAutoLoginUrl(const QString& url);
    // The network-error box; its result (2 asks the page to close).
    static int ShowNetworkErrorTip();
    // The catalogues keep the bridge's texts under the class's earlier
    // spelling; translators' files are not renamed with the class.
    static constexpr const char* kCatalogueContext = "AudioComutationBridge";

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

    bool HasAsrEngine() const;
    // A grading result waits for the page's "stopRecord".
    bool HasKeptRecordResult() const;
    QMediaPlayer* MediaPlayer() const;

    // Fetches url into the cache folder of its kind (a file there of the
    // same name goes first); the answer comes to OnDownloadResponse.
    QString DownloadToCache(const QString& url, int type, const QVariant& taskData);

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
    void OpenAnswerPage(const QString& parameter);
    QString StartCacheDownload(const QString& url, const QString& path, unsigned long type,
                               const QVariant& taskData);

    QPointer<QZCefQt> cur_page_cef_;
    // The five jobs behind the dispatchers; the first four are child objects.
    BridgeSpeech* speech_ = nullptr;
    BridgeBookAudio* book_audio_ = nullptr;
    BridgeSongs* songs_ = nullptr;
    BridgeUploads* uploads_ = nullptr;
    std::unique_ptr<BridgeBookData> book_data_;
};
