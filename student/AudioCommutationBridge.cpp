#include "student/AudioCommutationBridge.h"

#include "bridge/BridgeBookAudio.h"
#include "bridge/BridgeBookData.h"
#include "bridge/BridgeCommon.h"
#include "bridge/BridgeSongs.h"
#include "bridge/BridgeSpeech.h"
#include "bridge/BridgeUploads.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "http/DownloadManager.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "student/MainUIStudentBridge.h"
#include "student/OutClassCefBaseWidget.h"
#include "urls/StudentUrlManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWidget>

namespace {

const QString kAutoLoginPath = QStringLiteral("/User/userAutoLogin");

using bridge::Compact;
using bridge::ParseObject;
using bridge::ReadText;

// A JS string literal of the text: JSON's own escaping, plus the two line
// separators that older script engines do not take inside a literal.
QString JsStringLiteral(const QString& text)
{
    QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    QString literal = array.mid(1, array.size() - 2);
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

} // namespace

AudioCommutationBridge::AudioCommutationBridge()
    : speech_(new BridgeSpeech(*this)), book_audio_(new BridgeBookAudio(*this)),
      songs_(new BridgeSongs(*this, *speech_)), uploads_(new BridgeUploads(*this, *songs_)),
      book_data_(std::make_unique<BridgeBookData>(*this))
{
    QMediaPlayer* player = book_audio_->Player();
    connect(player, &QMediaPlayer::metaDataAvailableChanged, this,
            &AudioCommutationBridge::OnMetaDataAvailableChanged);
    connect(player, &QMediaPlayer::mediaStatusChanged, this, &AudioCommutationBridge::OnMediaStatusChanged);
}

AudioCommutationBridge::~AudioCommutationBridge()
{
    book_data_->WritePictureBookDataFiles();
    speech_->ReleaseAsrEngine();
    cur_page_cef_.clear();
}

bool AudioCommutationBridge::HasAsrEngine() const
{
    return speech_->Engine() != nullptr;
}

bool AudioCommutationBridge::HasKeptRecordResult() const
{
    return speech_->HasKeptRecordResult();
}

QMediaPlayer* AudioCommutationBridge::MediaPlayer() const
{
    return book_audio_->Player();
}

QZCefQt* AudioCommutationBridge::CurrentPage() const
{
    return cur_page_cef_.data();
}

QString AudioCommutationBridge::BuildPageUrl(const QString& url)
{
    // Every page with a bridge has its speech engine before its page loads.
    speech_->InitAsrEngine();
    return RewriteAutoLoginUrl(url);
}

QString AudioCommutationBridge::RewriteAutoLoginUrl(const QString& url)
{
    const QString host = HostTable::Read(HostKey::StudentWebHost);
    if (host.isEmpty()) {
        return url;
    }
    const QString pattern = host + kAutoLoginPath;
    if (!url.contains(pattern)) {
        return url;
    }
    const int at = url.indexOf(QLatin1String("link="));
    const QString link = at < 0 ? url : url.mid(at + 5);
    QString signedUrl;
    StudentUrlManager::GetInstance()->MakeSignUrl("https://" + pattern, {{QStringLiteral("link"), link}},
                                                  signedUrl);
    return signedUrl;
}

int AudioCommutationBridge::ShowNetworkErrorTip()
{
    return OutClassCefBaseWidget::ShowNetworkNotice(kCatalogueContext);
}

void AudioCommutationBridge::HandleJsToCPlusCommonPtotocol(const QString& homeUrl, QWidget* page,
                                                           QZCefQt* cef, const QString& id,
                                                           const QString& parameter)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("HandleJsToCPlusCommonPtotocol id:%1").arg(id));
    cur_page_cef_ = cef;
    if (id == QLatin1String("h5_native_close_answer_page")) {
        if (!homeUrl.isEmpty() && cur_page_cef_) {
            cur_page_cef_->LoadUrl(homeUrl, true);
            MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
        } else if (homeUrl.isEmpty() && page) {
            page->close();
        }
    } else if (id == QLatin1String("h5_native_play_audio")) {
        speech_->PlayAudio(parameter);
    } else if (id == QLatin1String("h5_native_stop_audio")) {
        speech_->StopPlayAudio();
    } else if (id == QLatin1String("h5_native_open_answer_page") ||
               id == QLatin1String("h5_native_open_answer_result_page")) {
        OpenAnswerPage(parameter);
    } else if (id == QLatin1String("h5_native_play_recording")) {
        speech_->PlayRecordAudio(parameter);
    } else if (id == QLatin1String("h5_native_record_audio")) {
        speech_->RecordAnswerAudio(parameter, 1, -1);
    } else if (id == QLatin1String("h5_native_stop_record_audio")) {
        speech_->StopRecordAnswerAudio(parameter);
    }
}

void AudioCommutationBridge::HandleJsCallbackToCPlusCommonPtotocol(const QString& homeUrl, QWidget* page,
                                                                   QZCefQt* cef, const QString& id,
                                                                   const QString& parameter, int callbackId)
{
    Q_UNUSED(homeUrl)
    QZ_LOG(
        LogLevel::Plain,
        QStringLiteral("HandleJsCallbackToCPlusCommonPtotocol id:%1, callbackId:%2").arg(id).arg(callbackId));
    cur_page_cef_ = cef;
    if (id == QLatin1String("playAudio")) {
        book_audio_->PlayPicBookAudio(parameter, callbackId);
    } else if (id == QLatin1String("getDurationOfAudioFile")) {
        book_audio_->GetDurationOfAudioFile(parameter, callbackId);
    } else if (id == QLatin1String("h5_native_open_answer_page")) {
        book_audio_->StopPicBookAudio(-1);
        OpenAnswerPage(parameter);
    } else if (id == QLatin1String("uploadFile")) {
        uploads_->UploadFileToALiYun(parameter, 1, callbackId);
    } else if (id == QLatin1String("uploadVideo")) {
        uploads_->UploadFileToALiYun(parameter, 2, callbackId);
    } else if (id == QLatin1String("getNativeData")) {
        book_data_->GetPictureBookDataFromLocal(parameter, callbackId);
    } else if (id == QLatin1String("startRecord")) {
        speech_->RecordAnswerAudio(parameter, 2, callbackId);
    } else if (id == QLatin1String("stopRecord")) {
        speech_->StopRecordResults(parameter, callbackId);
    } else if (id == QLatin1String("syntheticVideo")) {
        songs_->SyntheticVideo(parameter, callbackId);
    } else if (id == QLatin1String("closeCurrentPage")) {
        if (page) {
            page->close();
        }
    } else if (id == QLatin1String("setNativeData")) {
        book_data_->SavePictureBookDataToLocal(parameter, callbackId);
    } else if (id == QLatin1String("downloadVideo")) {
        songs_->DownLoadVideo(parameter, callbackId);
    } else if (id == QLatin1String("stopAudio")) {
        book_audio_->StopPicBookAudio(callbackId);
    }
}

QString AudioCommutationBridge::PictureBookFolder()
{
    QString root;
    IniManager::GetCommonConfigPath(root);
    return root + "/Cache/unitbook";
}

bool AudioCommutationBridge::AnswerPage(int callbackId, const QJsonObject& answer, const QString& operation)
{
    if (!cur_page_cef_) {
        QZ_LOG_FN(QStringLiteral("AudioCommutationBridge::") + operation, LogLevel::Info,
                  QStringLiteral("cur_page_cef_ is null, answer dropped"));
        return false;
    }
    cur_page_cef_->CallJs(callbackId, Compact(answer));
    return true;
}

bool AudioCommutationBridge::NotifyPage(const QString& type, const QJsonObject& notice,
                                        const QString& operation)
{
    if (!cur_page_cef_) {
        QZ_LOG_FN(QStringLiteral("AudioCommutationBridge::") + operation, LogLevel::Info,
                  QStringLiteral("cur_page_cef_ is null, %1 dropped").arg(type));
        return false;
    }
    cur_page_cef_->CallJs(type, Compact(notice));
    return true;
}

bool AudioCommutationBridge::DispatchToPage(const QString& responseId, const QJsonObject& data,
                                            const QString& operation)
{
    if (!cur_page_cef_) {
        QZ_LOG_FN(QStringLiteral("AudioCommutationBridge::") + operation, LogLevel::Info,
                  QStringLiteral("cur_page_cef_ is null, %1 dropped").arg(responseId));
        return false;
    }
    cur_page_cef_->CallJs(DispatchScript(responseId, data));
    return true;
}

QString AudioCommutationBridge::DispatchScript(const QString& responseId, const QJsonObject& data)
{
    const QJsonObject message{{QStringLiteral("responseId"), responseId},
                              {QStringLiteral("responseData"), data}};
    return "window._dispatchMessageFromNative(" + JsStringLiteral(Compact(message)) + ")";
}

QJsonObject AudioCommutationBridge::CodeAnswer(int code, const QString& msg)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}};
}

void AudioCommutationBridge::OpenAnswerPage(const QString& parameter)
{
    QJsonObject params;
    QString url;
    if (ParseObject(parameter, params)) {
        ReadText(params, QStringLiteral("url"), url);
    }
    if (url.isEmpty() || !cur_page_cef_) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OpenAnswerPage Failed url:%1").arg(url));
        return;
    }
    cur_page_cef_->LoadUrl(url, true);
}

// --- Cache paths and downloads ---

QString AudioCommutationBridge::CacheFolder()
{
    QString root;
    IniManager::GetCommonConfigPath(root);
    return root + QStringLiteral("/Cache");
}

QString AudioCommutationBridge::CachedFile(const QString& path)
{
    QString given = path;
    given.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (given.isEmpty()) {
        return {};
    }
    const QFileInfo file(given);
    const QString cache = QFileInfo(CacheFolder()).canonicalFilePath();
    const QString real = file.canonicalFilePath();
    if (cache.isEmpty() || real.isEmpty() || !file.isFile() || !real.startsWith(cache + QLatin1Char('/'))) {
        return {};
    }
    return real;
}

QString AudioCommutationBridge::CacheFileName(const QString& url)
{
    QString name;
    const int slash = url.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        name = url.mid(slash + 1);
        name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        name = QStringLiteral("asr.mp3");
    }
    return name;
}

bool AudioCommutationBridge::SplitResourceUrl(const QString& resource, const QString& prefix, QString& base,
                                              QString& value)
{
    base.clear();
    value.clear();
    const QStringList parts = resource.split(QLatin1Char('?'));
    if (parts.size() != 2) {
        return false;
    }
    const QStringList pair = parts.at(1).split(QLatin1Char('='));
    if (pair.size() != 2) {
        return false;
    }
    base = prefix + parts.at(0);
    value = pair.at(1);
    return true;
}

QString AudioCommutationBridge::DownloadToCache(const QString& url, int type, const QVariant& taskData)
{
    const bool song = type == REQUEST_ID_DOWNLOAD_SONG_VIDEO || type == REQUEST_ID_DOWNLOAD_SONG_AUDIO;
    const QString folder =
        CacheFolder() + (song ? QStringLiteral("/ChildrenSongs") : QStringLiteral("/temp"));
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + CacheFileName(url);
    if (QFile::exists(path)) {
        QFile::remove(path);
    }
    if (type == REQUEST_ID_DOWNLOAD_MAS_SPEECH_AFC) {
        speech_->KeepPlayingPath(path, url);
    }
    return StartCacheDownload(url, path, static_cast<unsigned long>(type), taskData);
}

QString AudioCommutationBridge::StartCacheDownload(const QString& url, const QString& path,
                                                   unsigned long type, const QVariant& taskData)
{
    const QString task = QStringLiteral("%1_%2").arg(type).arg(QDateTime::currentSecsSinceEpoch());
    DownloadManager::GetInstance()->DownloadToFile(url, path, -1, type, this, taskData, false);
    return task;
}

// --- Replies of the downloader, the network and the speech engine ---

void AudioCommutationBridge::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                                QVariant var_task_data)
{
    switch (ul_task_id) {
    case REQUEST_ID_DOWNLOAD_MAS_SPEECH_AFC:
        speech_->OnAudioDownloaded(res, qs_path);
        break;
    case REQUEST_ID_DOWNLOAD_PIC_BOOK_AUDIO:
        book_audio_->OnPicBookAudioDownloaded(res, qs_path, var_task_data);
        break;
    case REQUEST_ID_DOWNLOAD_SONG_AUDIO:
    case REQUEST_ID_DOWNLOAD_SONG_VIDEO:
        songs_->OnSongResourceDownloaded(ul_task_id, res, qs_path, var_task_data);
        break;
    default:
        break;
    }
}

void AudioCommutationBridge::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                               QVariant var_task_data)
{
    if (res_code != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Get OSS temportary authorize res_code = %1").arg(res_code));
        // The page hears of the failure instead of waiting for ever.
        if (ul_task_id == REQUEST_ID_OSS_TEMP_TOKEN) {
            uploads_->OssTemporaryAuthorizeFailed(var_task_data);
        } else if (ul_task_id == REQUEST_ID_CHILDREN_SONGS_INFO) {
            songs_->ChidrenSongsInfoFailed(var_task_data);
        }
        return;
    }
    if (ul_task_id == REQUEST_ID_OSS_TEMP_TOKEN) {
        uploads_->OssTemporaryAuthorizeResponse(data, var_task_data);
    } else if (ul_task_id == REQUEST_ID_CHILDREN_SONGS_INFO) {
        songs_->ChidrenSongsInfoResponse(data, var_task_data);
    }
}

void AudioCommutationBridge::OnPlayAudioFinished(QString path, int type)
{
    speech_->OnPlayAudioFinished(path, type);
}

void AudioCommutationBridge::OnMetaDataAvailableChanged(bool available)
{
    book_audio_->OnMetaDataAvailableChanged(available);
}

void AudioCommutationBridge::OnMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    book_audio_->OnMediaStatusChanged(status);
}
