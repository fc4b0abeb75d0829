#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

class IAsrEngine;
class QLibrary;
class QZCefQt;

// The teacher's answer page for spoken exercises: a browser with a web
// page, lent the speech engine of the out-of-class engine library to
// record and grade readings, play them back and play remote audio.
//
// Threads: GUI thread; the engine's reports and the download's response
// arrive on it.
class MainFrameSpeechGrading : public QWidget
{
    Q_OBJECT
public:
    static constexpr unsigned long REQUEST_ID_DOWNLOAD_ASR_RES = 606;
    static constexpr int kDebounceMs = 1000;

    MainFrameSpeechGrading(const QString& url, QWidget* parent = nullptr);
    ~MainFrameSpeechGrading() override;

    void InitAsrEngine();
    void ReleaseAsrEngine();
    void ReloadPage(bool ignoreCache);

    bool is_loading_ = false;

    QZCefQt* Browser() const { return cef_; }
    IAsrEngine* Engine() const { return asr_engine_; }
    QMap<QString, QString> RecordResults() const { return record_results_; }
    QMap<QString, QString> PlayingAudio() const { return playing_audio_paths_; }
    // Where a remote audio file is kept: directly in folder, named by the
    // URL's last segment ("asr.mp3" when that is empty, "." or "..").
    static QString AudioFilePath(const QString& folder, const QString& url);

signals:
    void QuitMainFrameSpeechGradingWidget();
    void UrlLoadComplete(int flag);
    void emitSetOutclassSpeechgrading(bool is_open);
    // A notice sent to the web page (type, JSON text).
    void PageNoticeSent(QString type, QString json);

public slots:
    void OnJSCallCPlusPlusSlot(QString url, QString id, QString content);
    void OnLoadEndSlot(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnLoadErrorSlot(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Telemetry(int action, const QString& reserved);
    void SendNotice(const QString& type, const QString& json);
    void PlayAudio(const QString& content);
    void StartPlayRomoteFile(const QString& url);
    void StartPlayLocalAudio(int kind, const QString& path);
    void StopPlayAudio();
    void RecordAnswerAudio(const QString& content);
    void StopRecord(const QString& content);
    void PlayRecord(const QString& content);
    void OpenAnswerPage(const QString& content);
    void OnFinishedSpeechGradingCallback(int code, const QString& result);
    void OnPlayWavFinishedCallback(int kind, const QString& path);

    QZCefQt* cef_ = nullptr;
    IAsrEngine* asr_engine_ = nullptr;
    QLibrary* asr_library_ = nullptr;
    QString url_;
    QMap<QString, QString> playing_audio_paths_;
    QMap<QString, QString> record_results_;
    QString last_call_id_;
    qint64 last_call_time_ = 0;
};
