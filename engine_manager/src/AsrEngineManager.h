#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <cstdint>
#include <korbo/AsrEngine.h>
#include <memory>
#include <string>
#include <vector>

struct AsrRequestInfo
{
    uint64_t bookId = 0;
    QString text;
    int32_t mode = 3;
    int64_t timeout = 0;
    QString info;
    uint64_t userId = 0;
    uint64_t courseId = 0;
    int32_t engineKind = 4;
    QString wavFile;
    QString otherInfo;
};

// Between the speech engine object and the outside speech engine: the
// current grading request, recording, playback, merging, and the engine's
// state turned into JSON reports. The engine's events arrive on its own
// thread; they are copied and posted to this object's thread before they
// touch anything here.
class AsrEngineManager : public QObject
{
    Q_OBJECT
public:
    AsrEngineManager(uint8_t sdkType, uint64_t userId, uint64_t courseId, int32_t engineOption,
                     int32_t engineType, bool flag, QObject* parent);
    ~AsrEngineManager() override;

    bool StartSpeechGrading(const QString& request);
    bool StopSpeechGrading(const QString& request);
    bool StartPlayWav(const QString& file);
    bool StopPlayWav();
    void StartMergeAVToMp4(const std::string& output, const std::vector<std::string>& audio,
                           const std::vector<int32_t>& slices, const std::vector<std::string>& videos);
    void StopMergeAVToMp4();

    static int32_t MapEngineKind(int32_t type);
    static int32_t MapMode(int32_t mode);
    // The record folder: the per-user product folder and "Cache/asr".
    static QString RecordFolder();

signals:
    void FinishedSpeechGradingSignal(int err, QString message);
    void FinishPlayWavSignal();
    void FinishedVideoMerge(int err, QString message);

private:
    struct StateEvent
    {
        std::string userId;
        std::string classId;
        int32_t oldState = 0;
        int32_t newState = 0;
    };
    struct ResultEvent
    {
        int32_t type = 0;
        int32_t code = 0;
        int32_t overall = 0;
        std::string result;
    };
    struct MergeEvent
    {
        int32_t code = 0;
        std::string outputPath;
    };

    // On the engine's thread: copy and post.
    void onEngineResult(QZ::Media::AsrEngineResultEvent* event);
    void onEngineFilePlayEnded(QZ::Media::AsrEngineFilePlayEndedEvent* event);
    void onEngineSoundIntensity(QZ::Media::AsrEngineSoundIntensityEvent* event);
    void onEngineState(QZ::Media::AsrEngineStateEvent* event);
    void onEngineMergeEnd(QZ::Media::AsrEngineMergeAvToMp4Event* event);
    // On this object's thread.
    void onAsrEngineResultEvent(const ResultEvent& event);
    void onAsrEngineFilePlayEndedEvent();
    void onAsrEngineStateEvent(const StateEvent& event);
    void onASREngineMergeAVToMp4EndEvent(const MergeEvent& event);

    void InitializeSDK(uint64_t userId, uint64_t courseId, int32_t engineOption, int32_t engineType,
                       bool flag);
    void UnInitializeSDK();
    AsrRequestInfo Parse(const QString& request) const;
    bool IsIdentityChanged(const QString& request) const;
    bool Init(const QString& request);
    bool Stop(const QString& request);
    bool _Start();
    bool InitByPlayWav();
    void ResetRequest();
    void NotifyStateChanged(const StateEvent* event, int code, const QString& message);
    QString CourseText() const;

    AsrRequestInfo m_request;
    std::vector<std::unique_ptr<QZ::Media::AsrObserver>> m_observers;
    int32_t m_state = 0;
    int32_t m_previousState = 0;
    int32_t m_pending = 0;
    QString m_playPath;
    uint8_t m_sdkType = 0;
    uint64_t m_userId = 0;
    uint64_t m_courseId = 0;
    int32_t m_engineType = 0;
    bool m_playing = false;
    bool m_recording = false;
};
