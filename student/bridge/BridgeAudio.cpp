// The bridge's speech grading (the speech engine of the out-of-class engine
// library), the engine's playback of downloads and recordings, and the
// picture-book audio of the bridge's own media player.
#include "avrtstrell/AVRTStrell.h"
#include "bridge/BridgeCommon.h"
#include "config/IniManager.h"
#include "http/DownloadManager.h"
#include "qzcef/QZCefQt.h"
#include "student/AudioComutationBridge.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMediaMetaData>
#include <QPointer>
#include <QUrl>

using bridge::Compact;
using bridge::Info;
using bridge::Log;
using bridge::ParseObject;
using bridge::ReadText;

namespace {

bool IsRemote(const QString& url)
{
    return url.contains(QLatin1String("https")) || url.contains(QLatin1String("http"));
}

bool IsHttpUrl(const QString& url)
{
    return url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://"));
}

QJsonObject DurationAnswer(int duration, int code, const QString& msg)
{
    return {{QStringLiteral("duration"), QString::number(duration)},
            {QStringLiteral("code"), code},
            {QStringLiteral("msg"), msg}};
}

} // namespace

// --- Cache paths ---

QString AudioComutationBridge::CacheFolder()
{
    QString root;
    IniManager::GetCommonConfigPath(root);
    return root + QStringLiteral("/Cache");
}

QString AudioComutationBridge::CachedFile(const QString& path)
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

QString AudioComutationBridge::CacheFileName(const QString& url)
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

QString AudioComutationBridge::DownloadToCache(const QString& url, int type, const QVariant& taskData)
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
        playing_audio_paths_[path] = url;
    }
    return StartCacheDownload(url, path, static_cast<unsigned long>(type), taskData);
}

QString AudioComutationBridge::StartCacheDownload(const QString& url, const QString& path, unsigned long type,
                                                  const QVariant& taskData)
{
    const QString task = QStringLiteral("%1_%2").arg(type).arg(QDateTime::currentSecsSinceEpoch());
    DownloadManager::GetInstance()->DownloadToFile(url, path, -1, type, this, taskData, false);
    return task;
}

void AudioComutationBridge::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                               QVariant var_task_data)
{
    switch (ul_task_id) {
    case REQUEST_ID_DOWNLOAD_MAS_SPEECH_AFC:
        if (!res) {
            Info("OnDownloadResponse", QStringLiteral("REQUEST_ID_DOWNLOAD_MAS_SPEECH_AFC error"));
        } else if (qs_path.isEmpty()) {
            Info("OnDownloadResponse", QStringLiteral("REQUEST_ID_DOWNLOAD_MAS_SPEECH_AFC empty qs_path."));
        } else {
            StartPlayLocalAudio(1, qs_path);
        }
        break;
    case REQUEST_ID_DOWNLOAD_PIC_BOOK_AUDIO:
        OnPicBookAudioDownloaded(res, qs_path, var_task_data);
        break;
    case REQUEST_ID_DOWNLOAD_SONG_AUDIO:
    case REQUEST_ID_DOWNLOAD_SONG_VIDEO:
        OnSongResourceDownloaded(ul_task_id, res, qs_path, var_task_data);
        break;
    default:
        break;
    }
}

// --- The speech engine ---

void AudioComutationBridge::InitAsrEngine()
{
    if (asr_library_ != nullptr && asr_library_->isLoaded()) {
        return;
    }
    delete asr_library_;
    asr_library_ = new QLibrary(AVRTStrellPath());
    asr_library_->load();
    auto create = reinterpret_cast<CreateAsrEngineFn>(asr_library_->resolve("CreateAsrEngine"));
    if (create == nullptr) {
        Info("InitAsrEngine", QStringLiteral("CreateAsrEngine null fail"));
        return;
    }
    asr_engine_ = create(8, 43731066, 0, 0, 10, 2, this);
}

void AudioComutationBridge::ReleaseAsrEngine()
{
    if (asr_library_ == nullptr) {
        return;
    }
    auto destroy = reinterpret_cast<DestroyAsrEngineFn>(asr_library_->resolve("DestroyAsrEngine"));
    if (destroy != nullptr && asr_engine_ != nullptr) {
        destroy(asr_engine_);
    }
    asr_engine_ = nullptr;
    asr_library_->unload();
    delete asr_library_;
    asr_library_ = nullptr;
}

QString AudioComutationBridge::NextRecordId()
{
    ++record_counter_;
    return QString::number(QDateTime::currentMSecsSinceEpoch()) + QChar(record_counter_ & 0xFF);
}

void AudioComutationBridge::RecordAnswerAudio(const QString& parameter, int mode, int callbackId)
{
    const QString op = QStringLiteral("RecordAnswerAudio");
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        Info(op, QStringLiteral("RecordAnswerAudio json error"));
        return;
    }
    QString id;
    if (mode == 1) {
        if (!ReadText(params, QStringLiteral("id"), id)) {
            Info(op, QStringLiteral("RecordAnswerAudio json id error"));
            return;
        }
    } else {
        id = NextRecordId();
    }
    QString text;
    if (!ReadText(params, QStringLiteral("text"), text)) {
        Info(op, QStringLiteral("RecordAnswerAudio json text error"));
        return;
    }
    if (asr_engine_ == nullptr) {
        return;
    }
    // The engine builds its request with a JSON writer: the text goes as
    // the page gave it.
    if (mode == 2) {
        current_record_ = {-1, id};
        pending_record_result_.clear();
        AnswerPage(callbackId, CodeAnswer(0, QStringLiteral("success")), op);
    }
    QPointer<AudioComutationBridge> self(this);
    asr_engine_->StartSpeechGrading(id, text, [self](int code, QString result) {
        if (self) {
            self->OnFinishedSpeechGrading(code, result);
        }
    });
}

void AudioComutationBridge::StopRecordAnswerAudio(const QString& parameter)
{
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        Info("StopRecordAnswerAudio", QStringLiteral("StopRecordAnswerAudio json error"));
        return;
    }
    if (asr_engine_ != nullptr) {
        asr_engine_->StopSpeechGrading(QString());
    }
}

void AudioComutationBridge::StopRecordResults(const QString& parameter, int callbackId)
{
    Q_UNUSED(parameter)
    const QString op = QStringLiteral("StopRecordResults");
    QJsonObject answer;
    QString kept;
    if (pending_record_result_.isEmpty()) {
        if (current_record_.id.isEmpty()) {
            answer = CodeAnswer(1, QStringLiteral("current no record file!"));
        } else {
            current_record_.callback_id = callbackId;
            if (asr_engine_ != nullptr) {
                asr_engine_->StopSpeechGrading(QString());
            }
            return;
        }
    } else {
        kept = pending_record_result_;
        pending_record_result_.clear();
    }
    if (!cur_page_cef_) {
        Info(op, QStringLiteral("StopRecordResults cur_page_cef_  error"));
        return;
    }
    if (!kept.isEmpty()) {
        cur_page_cef_->CallJs(callbackId, kept);
    } else {
        AnswerPage(callbackId, answer, op);
    }
}

void AudioComutationBridge::OnFinishedSpeechGrading(int code, const QString& result)
{
    Q_UNUSED(code)
    const QString op = QStringLiteral("OnFinishedSpeechGrading");
    Log(op, QStringLiteral("OnFinishedSpeechGrading [%1]").arg(result));
    QJsonObject report;
    if (result.isEmpty() || !ParseObject(result, report) ||
        report.value(QStringLiteral("cbtype")).toString() != QLatin1String("speechresult")) {
        return;
    }
    QString wavFile;
    ReadText(report, QStringLiteral("wavfile"), wavFile);
    const QJsonObject outer = report.value(QStringLiteral("result")).toObject();
    int overall = 0;
    bridge::ReadInt(outer, QStringLiteral("overall"), overall);
    const QJsonObject inner = outer.value(QStringLiteral("result")).toObject();
    QString refText;
    ReadText(inner, QStringLiteral("refText"), refText);
    int innerCode = 0;
    bridge::ReadInt(inner, QStringLiteral("code"), innerCode);
    QString textId;
    ReadText(report.value(QStringLiteral("info")).toObject(), QStringLiteral("text_id"), textId);

    QJsonObject answer{
        {QStringLiteral("id"), textId},
        {QStringLiteral("score"),
         QJsonObject{{QStringLiteral("overall"), overall}, {QStringLiteral("refText"), refText}}},
        {QStringLiteral("result"), innerCode != 0 ? QStringLiteral("true") : QStringLiteral("false")}};
    if (!cur_page_cef_) {
        Info(op, QStringLiteral("OnFinishedSpeechGrading nullptr web_page_ when CallJs"));
        return;
    }
    if (!current_record_.id.isEmpty() && textId == current_record_.id) {
        const QString path = CacheFolder() + QStringLiteral("/asr/") + wavFile;
        answer.insert(QStringLiteral("url"), path);
        answer.insert(QStringLiteral("code"), 0);
        const QString text = Compact(answer);
        Log(op, QStringLiteral("OnFinishedSpeechGrading CallJswith callback[%1]").arg(text));
        if (current_record_.callback_id == -1) {
            pending_record_result_ = Compact({{QStringLiteral("code"), 0},
                                              {QStringLiteral("msg"), QStringLiteral("success")},
                                              {QStringLiteral("score"), QString::number(overall)},
                                              {QStringLiteral("url"), path}});
        } else {
            cur_page_cef_->CallJs(current_record_.callback_id, text);
        }
        return;
    }
    record_results_[textId] = {wavFile, overall};
    const QString text = Compact(answer);
    Log(op, QStringLiteral("OnFinishedSpeechGrading CallJs[%1]").arg(text));
    cur_page_cef_->CallJs(QStringLiteral("native_h5_record_result"), text);
}

void AudioComutationBridge::PlayRecordAudio(const QString& parameter)
{
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        Info("PlayRecordAudio", QStringLiteral("PlayRecordAudio json error"));
        return;
    }
    QString id;
    if (!ReadText(params, QStringLiteral("id"), id)) {
        Info("PlayRecordAudio", QStringLiteral("PlayRecordAudio json id error"));
        return;
    }
    const auto found = record_results_.constFind(id);
    if (found == record_results_.constEnd()) {
        return;
    }
    const QString file = found->wav_file;
    playing_audio_paths_[file] = id;
    StartPlayLocalAudio(2, file);
}

void AudioComutationBridge::StartPlayLocalAudio(int type, const QString& path)
{
    if (asr_engine_ == nullptr) {
        Info("StartPlayLocalAudio", QStringLiteral("StartPlayLocalAudio invalid asr_engine_"));
        return;
    }
    QPointer<AudioComutationBridge> self(this);
    asr_engine_->StartPlayWav(path, [self, path, type]() {
        if (self) {
            self->OnPlayAudioFinished(path, type);
        }
    });
    qDebug() << "StartPlay path:" << path;
}

void AudioComutationBridge::OpenAnswerPage(const QString& parameter)
{
    QJsonObject params;
    QString url;
    if (ParseObject(parameter, params)) {
        ReadText(params, QStringLiteral("url"), url);
    }
    if (url.isEmpty() || !cur_page_cef_) {
        Log("OpenAnswerPage", QStringLiteral("OpenAnswerPage Failed url:%1").arg(url));
        return;
    }
    cur_page_cef_->LoadUrl(url, true);
}

// --- Engine playback of downloaded audio ---

void AudioComutationBridge::PlayAudio(const QString& parameter)
{
    Log("PlayAudio", QStringLiteral("h5_native_play_audio json content:%1").arg(parameter));
    QJsonObject params;
    QString url;
    if (ParseObject(parameter, params) && ReadText(params, QStringLiteral("url"), url)) {
        DownloadToCache(url, REQUEST_ID_DOWNLOAD_MAS_SPEECH_AFC, QVariant());
    }
}

void AudioComutationBridge::StopPlayAudio()
{
    if (asr_engine_ == nullptr) {
        return;
    }
    playing_audio_paths_.clear();
    asr_engine_->StopPlayWav();
    qDebug() << "StopPlayAudio";
}

void AudioComutationBridge::OnPlayAudioFinished(QString path, int type)
{
    const QString op = QStringLiteral("OnPlayAudioFinished");
    const auto found = playing_audio_paths_.constFind(path);
    if (found == playing_audio_paths_.constEnd()) {
        Info(op, QStringLiteral("OnPlayAudioFinished empty"));
        return;
    }
    Log(op, QStringLiteral("OnPlayAudioFinished path:%1 play finished").arg(path));
    const QJsonObject notice{{QStringLiteral("type"), type},
                             {type == 1 ? QStringLiteral("url") : QStringLiteral("id"), found.value()},
                             {QStringLiteral("code"), 0}};
    if (cur_page_cef_) {
        cur_page_cef_->CallJs(QStringLiteral("native_h5_isStop_audio"), Compact(notice));
    } else {
        Info(op, QStringLiteral("OnPlayAudioFinished nullptr cur_page_cef_"));
    }
    playing_audio_paths_.remove(path);
}

// --- Picture-book audio through the media player ---

void AudioComutationBridge::LoadPlayerMedia(const QString& url, const QString& localPath, bool play)
{
    media_key_ = url;
    media_player_->setMedia(QUrl::fromLocalFile(localPath));
    if (play) {
        media_player_->play();
    }
}

void AudioComutationBridge::PlayPicBookAudio(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("PlayPicBookAudio");
    Log(op, QStringLiteral("play audio json content:%1").arg(parameter));
    QJsonObject params;
    QString url;
    if (!ParseObject(parameter, params) || !ReadText(params, QStringLiteral("url"), url)) {
        return;
    }
    if (!pic_book_callbacks_.isEmpty()) {
        AnswerPage(callbackId, CodeAnswer(1, QStringLiteral("please stop current play audio.")), op);
        return;
    }
    QString key = url;
    QString local;
    if (IsRemote(url)) {
        if (!IsHttpUrl(url)) {
            Info(op, QStringLiteral("not an http(s) address: %1").arg(url));
            AnswerPage(callbackId, CodeAnswer(1, QStringLiteral("failed")), op);
            return;
        }
    } else {
        key.replace(QLatin1Char('\\'), QLatin1Char('/'));
        local = CachedFile(key);
        if (local.isEmpty()) {
            Info(op, QStringLiteral("no such file in the cache: %1").arg(key));
            AnswerPage(callbackId, CodeAnswer(1, QStringLiteral("failed")), op);
            return;
        }
    }
    pic_book_callbacks_[key] = callbackId;
    if (!audio_durations_.contains(key)) {
        audio_durations_[key] = {-1, 0};
    }
    if (local.isEmpty()) {
        // Fetched with the product's downloader (its CA settings), then
        // played from the cache.
        media_player_->stop();
        media_download_key_ = key;
        media_download_play_ = true;
        DownloadToCache(url, REQUEST_ID_DOWNLOAD_PIC_BOOK_AUDIO,
                        QVariantMap{{QStringLiteral("url"), key}, {QStringLiteral("play"), true}});
    } else {
        LoadPlayerMedia(key, local, true);
    }
}

void AudioComutationBridge::StopPicBookAudio(int callbackId)
{
    media_player_->stop();
    pic_book_callbacks_.clear();
    if (media_download_play_) {
        media_download_key_.clear();
    }
    if (callbackId < 0) {
        return;
    }
    if (!cur_page_cef_) {
        Info("StopPicBookAudio", QStringLiteral("StopPicBookAudio cur_page_cef_ is null"));
        return;
    }
    AnswerPage(callbackId, CodeAnswer(0, QStringLiteral("success")), QStringLiteral("StopPicBookAudio"));
}

void AudioComutationBridge::GetDurationOfAudioFile(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("GetDurationOfAudioFile");
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        Info(op, QStringLiteral("GetDurationOfAudioFile json error"));
        return;
    }
    QString url;
    if (!ReadText(params, QStringLiteral("url"), url)) {
        Info(op, QStringLiteral("GetDurationOfAudioFile json id error"));
        return;
    }
    const auto known = audio_durations_.constFind(url);
    if (known != audio_durations_.constEnd()) {
        AnswerPage(callbackId, DurationAnswer(known->duration, 0, QStringLiteral("success")), op);
        return;
    }
    audio_durations_.clear();
    if (IsRemote(url)) {
        if (!IsHttpUrl(url)) {
            Info(op, QStringLiteral("not an http(s) address: %1").arg(url));
            AnswerPage(callbackId, DurationAnswer(0, 1, QStringLiteral("failed")), op);
            return;
        }
        audio_durations_[url] = {callbackId, 0};
        media_download_key_ = url;
        media_download_play_ = false;
        DownloadToCache(url, REQUEST_ID_DOWNLOAD_PIC_BOOK_AUDIO,
                        QVariantMap{{QStringLiteral("url"), url}, {QStringLiteral("play"), false}});
        return;
    }
    const QString local = CachedFile(url);
    if (local.isEmpty()) {
        Info(op, QStringLiteral("no such file in the cache: %1").arg(url));
        AnswerPage(callbackId, DurationAnswer(0, 1, QStringLiteral("failed")), op);
        return;
    }
    audio_durations_[url] = {callbackId, 0};
    LoadPlayerMedia(url, local, false);
}

void AudioComutationBridge::OnPicBookAudioDownloaded(bool res, const QString& path, const QVariant& taskData)
{
    const QString op = QStringLiteral("OnPicBookAudioDownloaded");
    const QVariantMap data = taskData.toMap();
    const QString key = data.value(QStringLiteral("url")).toString();
    const bool play = data.value(QStringLiteral("play")).toBool();
    if (key.isEmpty() || key != media_download_key_ || play != media_download_play_) {
        Info(op, QStringLiteral("download no longer wanted: %1").arg(key));
        return;
    }
    media_download_key_.clear();
    if (res && !path.isEmpty()) {
        LoadPlayerMedia(key, path, play);
        return;
    }
    Info(op, QStringLiteral("download failed: %1").arg(key));
    media_key_ = key;
    OnMediaFailed();
}

void AudioComutationBridge::OnMetaDataAvailableChanged(bool available)
{
    if (!available) {
        return;
    }
    OnDurationLearned(media_player_->metaData(QMediaMetaData::Duration).toLongLong());
}

void AudioComutationBridge::OnDurationLearned(qint64 duration)
{
    if (duration <= 0) {
        return;
    }
    const auto entry = audio_durations_.find(media_key_);
    if (entry == audio_durations_.end()) {
        return;
    }
    if (!cur_page_cef_) {
        Info("OnMetaDataAvailableChanged",
             QStringLiteral("GetDurationOfAudioFileResult nullptr cur_page_cef_"));
        return;
    }
    // Metadata and the player's own duration both report it: answer once
    // per value.
    if (entry->duration == static_cast<int>(duration)) {
        return;
    }
    entry->duration = static_cast<int>(duration);
    if (entry->callback_id != -1) {
        AnswerPage(entry->callback_id, DurationAnswer(entry->duration, 0, QStringLiteral("success")),
                   QStringLiteral("OnMetaDataAvailableChanged"));
    }
}

void AudioComutationBridge::OnMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::InvalidMedia) {
        OnMediaFailed();
        return;
    }
    if (status != QMediaPlayer::EndOfMedia) {
        return;
    }
    const auto found = pic_book_callbacks_.constFind(media_key_);
    if (found == pic_book_callbacks_.constEnd()) {
        return;
    }
    const int callbackId = found.value();
    pic_book_callbacks_.remove(media_key_);
    if (!cur_page_cef_) {
        Info("OnMediaStatusChanged", QStringLiteral("PlayAudioResultSlot nullptr cur_page_cef_"));
        return;
    }
    AnswerPage(callbackId,
               {{QStringLiteral("url"), media_key_},
                {QStringLiteral("code"), 0},
                {QStringLiteral("msg"), QStringLiteral("success")}},
               QStringLiteral("OnMediaStatusChanged"));
}

void AudioComutationBridge::OnMediaFailed()
{
    const QString op = QStringLiteral("OnMediaFailed");
    Info(op, QStringLiteral("media failed: %1 %2").arg(media_key_, media_player_->errorString()));
    // A failed playback frees the slot; a failed measurement is answered.
    const auto playing = pic_book_callbacks_.constFind(media_key_);
    if (playing != pic_book_callbacks_.constEnd()) {
        const int callbackId = playing.value();
        pic_book_callbacks_.remove(media_key_);
        AnswerPage(callbackId, CodeAnswer(1, QStringLiteral("failed")), op);
    }
    const auto measured = audio_durations_.find(media_key_);
    if (measured != audio_durations_.end() && measured->duration == 0) {
        const int callbackId = measured->callback_id;
        audio_durations_.erase(measured);
        if (callbackId != -1) {
            AnswerPage(callbackId, DurationAnswer(0, 1, QStringLiteral("failed")), op);
        }
    }
}
