/*
 * Plays picture-book audio and measures its duration for the page, both on one QMediaPlayer. A
 * cached file is loaded straight away; a remote address first goes through DownloadToCache and
 * returns in OnPicBookAudioDownloaded. Requests wait in two tables under the page's URL, and
 * media_key_ says which URL the player's media belongs to, so that the player's signals find the
 * right callback. An entry in the playback table also marks the player as taken until the audio
 * ends, fails or is stopped.
 */
#include "bridge/BridgeBookAudio.h"

#include "bridge/BridgeCommon.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "student/AudioCommutationBridge.h"
#include "thread_marks/MediaPipeline.h"

#include <QMediaMetaData>
#include <QUrl>

using bridge::ParseObject;
using bridge::ReadText;
using thread_checker::InThePipeline;

namespace {

// Matches anywhere in the text, unlike IsHttpUrl, which looks at the start. The callers ask both,
// so a text that merely contains "http" further on is answered as failed and never reaches the
// downloader.
bool IsRemote(const QString& url)
{
    return url.contains(QLatin1String("https")) || url.contains(QLatin1String("http"));
}

bool IsHttpUrl(const QString& url)
{
    return url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://"));
}

// The duration travels as a string and the code as a number: 5300 ms gives
// "duration":"5300","code":0.
QJsonObject DurationAnswer(int duration, int code, const QString& msg)
{
    return {{QStringLiteral("duration"), QString::number(duration)},
            {QStringLiteral("code"), code},
            {QStringLiteral("msg"), msg}};
}

} // namespace

BridgeBookAudio::BridgeBookAudio(AudioCommutationBridge& bridge)
    : QObject(&bridge), m_bridge(bridge), media_player_(new QMediaPlayer(this))
{
    // Not every media backend gives the duration as metadata.
    connect(media_player_, &QMediaPlayer::durationChanged, this, &BridgeBookAudio::OnDurationLearned);
    // QMediaPlayer::error is both a getter and a signal in Qt 5, so the overload has to be picked
    // by its argument.
    connect(media_player_, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            [this](QMediaPlayer::Error) { OnMediaFailed(); });
}

// The player goes with its pipeline's frame, not as a child; what it says
// as it stops reaches nobody (the bridge above is going too).
BridgeBookAudio::~BridgeBookAudio()
{
    media_player_->disconnect();
    InThePipeline([&] { delete media_player_; });
}

// With play false the media is only loaded, which is enough for the player to report its duration.
void BridgeBookAudio::LoadPlayerMedia(const QString& url, const QString& localPath, bool play)
{
    // Set ahead of setMedia, because signals raised while loading are matched to their request
    // through this key.
    media_key_ = url;
    InThePipeline([&] {
        media_player_->setMedia(QUrl::fromLocalFile(localPath));
        if (play) {
            media_player_->play();
        }
    });
}

// A parameter that does not parse or has no url is dropped without an answer. Otherwise the
// callback is answered at once on refusal, or later from OnMediaStatusChanged or OnMediaFailed.
void BridgeBookAudio::PlayPicBookAudio(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("PlayPicBookAudio");
    QZ_LOG(LogLevel::Plain, QStringLiteral("play audio json content:%1").arg(parameter));
    QJsonObject params;
    QString url;
    if (!ParseObject(parameter, params) || !ReadText(params, QStringLiteral("url"), url)) {
        return;
    }
    // Any entry means a playback is running or still downloading. The new request is refused; the
    // current one is left alone.
    if (!pic_book_callbacks_.isEmpty()) {
        m_bridge.AnswerPage(
            callbackId,
            AudioCommutationBridge::CodeAnswer(1, QStringLiteral("please stop current play audio.")), op);
        return;
    }
    QString key = url;
    QString local;
    if (IsRemote(url)) {
        if (!IsHttpUrl(url)) {
            QZ_LOG(LogLevel::Info, QStringLiteral("not an http(s) address: %1").arg(url));
            m_bridge.AnswerPage(callbackId, AudioCommutationBridge::CodeAnswer(1, QStringLiteral("failed")),
                                op);
            return;
        }
    } else {
        // A cached path is keyed with forward slashes: "a\b.mp3" waits as "a/b.mp3", and that form
        // is also the url in the final answer.
        key.replace(QLatin1Char('\\'), QLatin1Char('/'));
        local = AudioCommutationBridge::CachedFile(key);
        if (local.isEmpty()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("no such file in the cache: %1").arg(key));
            m_bridge.AnswerPage(callbackId, AudioCommutationBridge::CodeAnswer(1, QStringLiteral("failed")),
                                op);
            return;
        }
    }
    pic_book_callbacks_[key] = callbackId;
    // The entry lets the duration be noted while playing: -1 means nobody waits for it, 0 that it
    // is not known yet. An existing entry is kept, with its callback and value.
    if (!audio_durations_.contains(key)) {
        audio_durations_[key] = {-1, 0};
    }
    if (local.isEmpty()) {
        // Fetched with the product's downloader (its CA settings), then
        // played from the cache.
        InThePipeline([&] { media_player_->stop(); });
        // These two fields name the one download still wanted. A later request overwrites them,
        // and the earlier result is then ignored on arrival.
        media_download_key_ = key;
        media_download_play_ = true;
        m_bridge.DownloadToCache(url, AudioCommutationBridge::REQUEST_ID_DOWNLOAD_PIC_BOOK_AUDIO,
                                 QVariantMap{{QStringLiteral("url"), key}, {QStringLiteral("play"), true}});
    } else {
        LoadPlayerMedia(key, local, true);
    }
}

// The stopped playback's own callback is discarded unanswered; only the stop request gets an
// answer.
void BridgeBookAudio::StopPicBookAudio(int callbackId)
{
    InThePipeline([&] { media_player_->stop(); });
    pic_book_callbacks_.clear();
    // Gives up a download meant for playback, since no arriving key matches an empty one. A
    // download for measuring stays wanted.
    if (media_download_play_) {
        media_download_key_.clear();
    }
    if (callbackId < 0) {
        return;
    }
    if (!m_bridge.CurrentPage()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("StopPicBookAudio cur_page_cef_ is null"));
        return;
    }
    m_bridge.AnswerPage(callbackId, AudioCommutationBridge::CodeAnswer(0, QStringLiteral("success")),
                        QStringLiteral("StopPicBookAudio"));
}

void BridgeBookAudio::GetDurationOfAudioFile(const QString& parameter, int callbackId)
{
    const QString op = QStringLiteral("GetDurationOfAudioFile");
    QJsonObject params;
    if (!ParseObject(parameter, params)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("GetDurationOfAudioFile json error"));
        return;
    }
    QString url;
    if (!ReadText(params, QStringLiteral("url"), url)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("GetDurationOfAudioFile json id error"));
        return;
    }
    const auto known = audio_durations_.constFind(url);
    if (known != audio_durations_.constEnd()) {
        m_bridge.AnswerPage(callbackId, DurationAnswer(known->duration, 0, QStringLiteral("success")), op);
        return;
    }
    // Forgets the other URLs, so a duration reported late for one of them finds no entry and is
    // not answered.
    audio_durations_.clear();
    if (IsRemote(url)) {
        if (!IsHttpUrl(url)) {
            QZ_LOG(LogLevel::Info, QStringLiteral("not an http(s) address: %1").arg(url));
            m_bridge.AnswerPage(callbackId, DurationAnswer(0, 1, QStringLiteral("failed")), op);
            return;
        }
        // Duration 0 marks the measurement as open; OnMediaFailed relies on it to tell whom to
        // answer.
        audio_durations_[url] = {callbackId, 0};
        media_download_key_ = url;
        media_download_play_ = false;
        m_bridge.DownloadToCache(url, AudioCommutationBridge::REQUEST_ID_DOWNLOAD_PIC_BOOK_AUDIO,
                                 QVariantMap{{QStringLiteral("url"), url}, {QStringLiteral("play"), false}});
        return;
    }
    const QString local = AudioCommutationBridge::CachedFile(url);
    if (local.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no such file in the cache: %1").arg(url));
        m_bridge.AnswerPage(callbackId, DurationAnswer(0, 1, QStringLiteral("failed")), op);
        return;
    }
    audio_durations_[url] = {callbackId, 0};
    LoadPlayerMedia(url, local, false);
}

// taskData is the map given to DownloadToCache, so the result carries its own url and purpose.
void BridgeBookAudio::OnPicBookAudioDownloaded(bool res, const QString& path, const QVariant& taskData)
{
    const QString op = QStringLiteral("OnPicBookAudioDownloaded");
    const QVariantMap data = taskData.toMap();
    const QString key = data.value(QStringLiteral("url")).toString();
    const bool play = data.value(QStringLiteral("play")).toBool();
    // The purpose counts as well as the url: if a URL is first measured and then played while
    // still downloading, the measuring download arrives with play false against a wanted true and
    // is dropped.
    if (key.isEmpty() || key != media_download_key_ || play != media_download_play_) {
        QZ_LOG(LogLevel::Info, QStringLiteral("download no longer wanted: %1").arg(key));
        return;
    }
    media_download_key_.clear();
    if (res && !path.isEmpty()) {
        LoadPlayerMedia(key, path, play);
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("download failed: %1").arg(key));
    // The failed URL never reached the player, so the key is set by hand for OnMediaFailed to find
    // its entries.
    media_key_ = key;
    OnMediaFailed();
}

void BridgeBookAudio::OnMetaDataAvailableChanged(bool available)
{
    if (!available) {
        return;
    }
    qint64 duration = 0;
    // Missing metadata converts to 0, which OnDurationLearned ignores.
    InThePipeline([&] { duration = media_player_->metaData(QMediaMetaData::Duration).toLongLong(); });
    OnDurationLearned(duration);
}

void BridgeBookAudio::OnDurationLearned(qint64 duration)
{
    // Zero is kept for "not known yet" and must not be stored as a result.
    if (duration <= 0) {
        return;
    }
    const auto entry = audio_durations_.find(media_key_);
    if (entry == audio_durations_.end()) {
        return;
    }
    // Leaves before storing, so the entry stays open and a later report can still be answered.
    if (!m_bridge.CurrentPage()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("GetDurationOfAudioFileResult nullptr cur_page_cef_"));
        return;
    }
    // Metadata and the player's own duration both report it: answer once
    // per value.
    if (entry->duration == static_cast<int>(duration)) {
        return;
    }
    // If 5300 comes from both sources, the second is silent; a corrected 5320 is stored and
    // answered again under the same callback id.
    entry->duration = static_cast<int>(duration);
    if (entry->callback_id != -1) {
        m_bridge.AnswerPage(entry->callback_id, DurationAnswer(entry->duration, 0, QStringLiteral("success")),
                            QStringLiteral("OnMetaDataAvailableChanged"));
    }
}

void BridgeBookAudio::OnMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::InvalidMedia) {
        OnMediaFailed();
        return;
    }
    if (status != QMediaPlayer::EndOfMedia) {
        return;
    }
    // Nothing is found when the playback was stopped or the media was loaded only for measuring.
    const auto found = pic_book_callbacks_.constFind(media_key_);
    if (found == pic_book_callbacks_.constEnd()) {
        return;
    }
    const int callbackId = found.value();
    // Removed before the page is checked, so the next playback is possible even when there is no
    // page to answer.
    pic_book_callbacks_.remove(media_key_);
    if (!m_bridge.CurrentPage()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("PlayAudioResultSlot nullptr cur_page_cef_"));
        return;
    }
    m_bridge.AnswerPage(callbackId,
                        {{QStringLiteral("url"), media_key_},
                         {QStringLiteral("code"), 0},
                         {QStringLiteral("msg"), QStringLiteral("success")}},
                        QStringLiteral("OnMediaStatusChanged"));
}

// One failure may arrive both as an error and as InvalidMedia. Entries are taken out as they are
// handled, so the second call finds nothing to answer.
void BridgeBookAudio::OnMediaFailed()
{
    const QString op = QStringLiteral("OnMediaFailed");
    QZ_LOG(LogLevel::Info,
           QStringLiteral("media failed: %1 %2").arg(media_key_, media_player_->errorString()));
    // A failed playback frees the slot; a failed measurement is answered.
    const auto playing = pic_book_callbacks_.constFind(media_key_);
    if (playing != pic_book_callbacks_.constEnd()) {
        const int callbackId = playing.value();
        pic_book_callbacks_.remove(media_key_);
        m_bridge.AnswerPage(callbackId, AudioCommutationBridge::CodeAnswer(1, QStringLiteral("failed")), op);
    }
    const auto measured = audio_durations_.find(media_key_);
    // A duration already learned survives a later playback failure. An open entry is erased, even
    // one with callback -1, so that the next question about this URL loads it afresh.
    if (measured != audio_durations_.end() && measured->duration == 0) {
        const int callbackId = measured->callback_id;
        audio_durations_.erase(measured);
        if (callbackId != -1) {
            m_bridge.AnswerPage(callbackId, DurationAnswer(0, 1, QStringLiteral("failed")), op);
        }
    }
}
