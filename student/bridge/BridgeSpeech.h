#pragma once

// The bridge's speech grading and the engine's playback: the speech engine
// of AVRTStrell, loaded by name for the bridge's life; recordings graded
// for the older plain calls (the result as a notice) and for "startRecord"
// and "stopRecord" (the result kept until asked); downloaded audio and
// recorded answers played through the engine, the page told when they end.
//
// Threads: GUI thread; the engine's callbacks come back on it.

#include <QMap>
#include <QObject>
#include <QString>

class AudioCommutationBridge;
class IAsrEngine;
class QLibrary;

class BridgeSpeech : public QObject
{
    Q_OBJECT
public:
    explicit BridgeSpeech(AudioCommutationBridge& bridge);

    void InitAsrEngine();
    void ReleaseAsrEngine();
    IAsrEngine* Engine() const { return asr_engine_; }
    bool HasKeptRecordResult() const { return !pending_record_result_.isEmpty(); }

    // mode 1: the page's record id, result by notice; mode 2: an id of
    // ours, answered at once, result kept for "stopRecord".
    void RecordAnswerAudio(const QString& parameter, int mode, int callbackId);
    void StopRecordAnswerAudio(const QString& parameter);
    void StopRecordResults(const QString& parameter, int callbackId);
    void PlayRecordAudio(const QString& parameter);

    void PlayAudio(const QString& parameter);
    void StopPlayAudio();
    // A download for PlayAudio is under way to path.
    void KeepPlayingPath(const QString& path, const QString& url) { playing_audio_paths_[path] = url; }
    void OnAudioDownloaded(bool res, const QString& path);
    void OnPlayAudioFinished(const QString& path, int type);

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

    void OnFinishedSpeechGrading(int code, const QString& result);
    void StartPlayLocalAudio(int type, const QString& path);
    QString NextRecordId();

    AudioCommutationBridge& m_bridge;
    IAsrEngine* asr_engine_ = nullptr;
    QLibrary* asr_library_ = nullptr;
    QMap<QString, QString> playing_audio_paths_;
    QMap<QString, RecordResult> record_results_;
    CurrentRecord current_record_;
    QString pending_record_result_;
    int record_counter_ = 0;
};
