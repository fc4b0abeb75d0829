#pragma once

// What one device check run finds out about the machine: the processor and
// network figures, the user's answers, the levels seen on the audio steps,
// the engine's loopback samples, the requirements the back end sent and the
// per-item statuses of the last report.
//
// Threads: the GUI thread, except the requirements and the detail status
// map, which the back-end reply handlers write from the HTTP pool: those two
// go through the lock.

#include "avrtstrell/IMediaEngine.h"
#include "speed_sample/SpeedFields.h"

#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>
#include <mutex>

// The performance step's processor figures; the other fields stay empty.
struct CpuPerfRecord
{
    QString text1, text2, text3, text4, text5;
    int number1 = 0;
    QString model;
    int memSize = 0;
    int score = 0;
    QString text6;
    int number2 = 0;
    int number3 = 0;
};

struct NetTestResult
{
    double latency = 0;
    double packetLoss = 0;
    double uploadSpeed = 0;
    double downloadSpeed = 0;
};

using RequirementList = QVector<QPair<QString, QString>>;

class MergeDeviceSettingDataContent : public QObject
{
    Q_OBJECT
public:
    static MergeDeviceSettingDataContent* GetInstance();

    void Reset();
    void SetMicAvailable(bool on) { m_micAvailable = on; }
    void SetCameraAvailable(bool on) { m_cameraAvailable = on; }
    void SetSpeakerAvailable(bool on) { m_speakerAvailable = on; }
    void SetGpuAvailable(bool on) { m_gpuAvailable = on; }
    void SetCpuRecord(const CpuPerfRecord& record) { m_cpuRecord = record; }
    void SetNetResult(const NetTestResult& result);
    void AccumulateSpeedMonitor(const SpeedMonitorInfo& sample);
    SpeedMonitorInfo GetSpeedMonitorSums() const { return m_sums; }
    void AppendSpeedMonitor(const SpeedMonitorInfo& sample) { m_samples.append(sample); }
    void addSpeakerLevel(int level) { m_speakerLevels.append(level); }
    void addMicrophoneLevel(int level) { m_micLevels.append(level); }
    void SetCpuUsage(double percent) { m_cpuUsage = percent; }
    void SetMemoryUsage(double percent) { m_memoryUsage = percent; }
    void SetResultItem(const QString& name, int status);
    void SetRequirements(const RequirementList& list);
    RequirementList GetRequirements() const;
    QMap<QString, int> GetDetailStatus() const;

    QString GetOSText() const;
    QString GetCpuName() const { return m_cpuName; }
    static int GetTotalMemoryMB();
    static QString QueryCpuName();
    // The processor name lookup; tests count its calls.
    static void SetCpuNameQuery(QString (*query)());

    // Read directly by the wizard's pages and the report.
    CpuPerfRecord m_cpuRecord;
    NetTestResult m_netResult;
    double m_cpuUsage = 0;
    double m_memoryUsage = 0;
    double m_downloadSpeed = 0;
    double m_uploadSpeed = 0;
    int m_latency = 0;
    double m_packetLoss = 0;
    bool m_micAvailable = false;
    bool m_cameraAvailable = false;
    bool m_speakerAvailable = false;
    bool m_gpuAvailable = false;
    QList<int> m_speakerLevels;
    QList<int> m_micLevels;
    QVector<SpeedMonitorInfo> m_samples;
    int m_audioSampleCount = 0;
    int m_videoSampleCount = 0;

private:
    MergeDeviceSettingDataContent() = default;

    SpeedMonitorInfo m_sums;
    QString m_cpuName;
    mutable std::mutex m_lock;
    RequirementList m_requirements;
    QMap<QString, int> m_detail;
};
