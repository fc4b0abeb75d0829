#pragma once

// The picture-book audio of the bridge's own media player: "playAudio" of
// a remote address (fetched into the cache first) or of a cached file,
// answered when it has played to its end; "stopAudio"; and
// "getDurationOfAudioFile", answered once the player knows the duration.
// One playback at a time; a failed one is answered as failed.
//
// Threads: GUI thread.

#include <QHash>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QVariant>

class AudioCommutationBridge;

class BridgeBookAudio : public QObject
{
    Q_OBJECT
public:
    explicit BridgeBookAudio(AudioCommutationBridge& bridge);
    ~BridgeBookAudio() override;

    QMediaPlayer* Player() const { return media_player_; }

    void PlayPicBookAudio(const QString& parameter, int callbackId);
    // callbackId < 0: nothing is answered.
    void StopPicBookAudio(int callbackId);
    void GetDurationOfAudioFile(const QString& parameter, int callbackId);
    void OnPicBookAudioDownloaded(bool res, const QString& path, const QVariant& taskData);
    void OnMetaDataAvailableChanged(bool available);
    void OnMediaStatusChanged(QMediaPlayer::MediaStatus status);

private:
    struct AudioDuration
    {
        int callback_id = -1;
        int duration = 0;
    };

    // Loads the local file as the player's media, known to the page as url.
    void LoadPlayerMedia(const QString& url, const QString& localPath, bool play);
    void OnDurationLearned(qint64 duration);
    void OnMediaFailed();

    AudioCommutationBridge& m_bridge;
    QMediaPlayer* media_player_ = nullptr;
    QHash<QString, int> pic_book_callbacks_;
    QHash<QString, AudioDuration> audio_durations_;
    // The page's URL of the player's media, and the URL a download for the
    // player is fetching (empty: none).
    QString media_key_;
    QString media_download_key_;
    bool media_download_play_ = false;
};
