#pragma once

#include "room_ui/RoomCaptionFrame.h"

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// The caption bar of a demo class with recording: a record clock with an
// "End Recording" button that keeps the recording between its minimum and
// maximum time, and a close button that asks whether to submit or give up
// the recording. The outcome goes out on the room bridge.
//
// Threads: GUI thread.
class QZUIROOM_API RoomCaptionFrameDemoJob : public RoomCaptionFrame
{
    Q_OBJECT
public:
    RoomCaptionFrameDemoJob(int width, RoomDialogBase* dialog, bool withTopWidget, QWidget* parent);
    ~RoomCaptionFrameDemoJob() override;

    void OnStartRecord() override;
    void SetRecordMaxTime(int seconds) override { m_maxTimeSeconds = seconds; }
    void SetRecordMinTime(int seconds) override { m_minTimeSeconds = seconds; }
    void ResetRecordButton() override;

    // Test seam: the clock in milliseconds since the epoch.
    void SetClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    QLabel* TimeLabel() const { return m_timeLabel; }
    QPushButton* EndButton() const { return m_endButton; }
    bool IsRecording() const;

public slots:
    void OnCloseRoom() override;
    void onCloseMsgDialog();
    void onExitClassroom();
    void onStopRecord();
    void onUpdateRecordTime();
    void onAutoStopRecordCountdownFinished() {}

private:
    qint64 Now() const;
    void Stopped();

    QPushButton* m_endButton = nullptr;
    QLabel* m_timeLabel = nullptr;
    QTimer* m_recordTimer = nullptr;
    qint64 m_startTimeMs = 0;
    int m_maxTimeSeconds = 600;
    int m_minTimeSeconds = 60;
    bool m_timeUpShown = false;
    std::function<qint64()> m_nowMs;
};
