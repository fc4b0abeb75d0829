#pragma once

// The classic dialog's two HTTP reports: the verdict of a detection, with
// the user and the machine's facts, to the device-setting report address
// (the student client's own address in a study centre), and a band-width
// measurement to the band-width report address. Nothing is sent before a
// sign-in; the answers are not read.
//
// Threads: GUI thread.

#include <QObject>

class DeviceSettingSendLogTask;

class DeviceSettingReports : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSettingReports(QObject* parent);

    // Statuses by kind as the dialog keeps them (1 works, -1 no result).
    void SendDetectionResult(int cameraStatus, int speakerStatus, int micStatus, int gpuStatus);
    // kbps is both the upload and the download figure.
    void SendBandWidth(int kbps, uint upload_lost_rate, uint down_lost_rate, uint upload_rtt, uint down_rtt);

private:
    DeviceSettingSendLogTask* Task();

    DeviceSettingSendLogTask* m_task = nullptr;
};
