#pragma once

#include "AsrEngineManager.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <avrtstrell/AVRTStrell.h>
#include <functional>

// The speech engine object that CreateAsrEngine hands out: builds the
// requests for the manager and hands every report to the caller's callback
// of its kind, on the creating thread.
class AsrEngineOperator : public QObject, public IAsrEngine
{
    Q_OBJECT
    Q_INTERFACES(IAsrEngine)
public:
    AsrEngineOperator(uint8_t sdkType, uint64_t userId, int32_t userRole, uint64_t courseId,
                      int32_t engineOption, int32_t engineType, QObject* parent);
    ~AsrEngineOperator() override;

    void StartSpeechGrading(QString textId, QString text, std::function<void(int, QString)> report) override;
    void StopSpeechGrading(QString unused) override;
    void StartPlayWav(QString file, std::function<void()> ended) override;
    void StopPlayWav() override;
    void StartMergeAVToMp4(const std::string& output, const std::vector<std::string>& audio,
                           const std::vector<int32_t>& slices, const std::vector<std::string>& videos,
                           std::function<void(int, QString)> merged) override;
    void StopMergeAVToMp4() override;

    AsrEngineManager* Manager() const { return m_manager; }

private slots:
    void OnFinishedSpeechGradingSlot(int err, QString message);
    void OnFinishPlayWavSlot();
    void OnFinishMergeVideo(int err, QString message);

private:
    QJsonObject RequestBase() const;

    // Also a child of the caller's parent, which may delete it first.
    QPointer<AsrEngineManager> m_manager;
    uint64_t m_userId = 0;
    int32_t m_userRole = 0;
    uint64_t m_courseId = 0;
    QString m_text;
    QString m_textId;
    std::function<void(int, QString)> m_report;
    std::function<void()> m_playEnded;
    std::function<void(int, QString)> m_merged;
};
