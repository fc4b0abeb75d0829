#pragma once

#include "helpers/DeviceRules.h"
#include "helpers/ProbeOutput.h"
#include "utils/ProgramRun.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <functional>
#include <memory>

class MainFrameServices;
class OmniPerfTester;
class QTimer;
class SilentDetection;

// What a sign-in sets going beside the window: the helper programs (the
// system monitor with its watch timer, the network probe, the CDN probe and
// the upload of its results), the network-probe and GPU-compositing
// switches, the browser's crash report, the feature black list, the device
// score and the access rule it decides, the silent detection, and the
// device check an update result asks for. The sign-in flow starts them
// and reads their results here; the few things they need of the window
// come through Window (WindowJobs fills it).
//
// Threads: GUI thread only. Replies of MainFrameServices that come on a pool
// thread are posted back before anything here is touched.
class StartupProbes : public QObject
{
    Q_OBJECT
public:
    // What the probes ask of the window they serve; every hook may be empty.
    struct Window
    {
        // A class is open.
        std::function<bool()> inClass;
        // The caption bar's beauty entry.
        std::function<void(bool visible)> setBeautyVisible;
        // A teacher's device score met the access rule: what is open to
        // them, for the availability panel.
        std::function<void(const devicerules::Access& access, bool accentSwitch)> showAccess;
        // A message for the system monitor over the local server.
        std::function<void(const QJsonObject& message)> tellMonitor;
    };

    StartupProbes(std::shared_ptr<MainFrameServices> services, Window window, QObject* parent = nullptr);
    // A helper still starting would report to an owner half gone: its run is
    // deleted here, and its program ended from the launcher thread.
    ~StartupProbes() override;

    // --- helper programs and switches ---
    void StartFloatBall();
    void StartNetworkInfoTimer();
    void RequestNetworkProbeSwitch();
    void StartNetPingExe();
    void RequestGpuCompositingSwitch();
    void ReportCefExitCode();
    // Ends the system monitor and the network probe this process started
    // (only those copies, never a same-named program of someone else).
    void StopHelpers();
    // Logs a network-probe record and sends it as event 9035.
    void writeJson(const QJsonObject& record);
    // The message the watch timer hands the system monitor.
    QJsonObject NetworkInfoMessage() const;
    QTimer* WatchTimer() const { return m_watchTimer; }

    // --- CDN list and probe ---
    void GetCoCosCdnList();
    void StartCdnProbe(const QString& candidates);
    void SaveCoCosCdnTestResult(const QString& line);
    ProgramRun* CdnProbeRun() const { return m_cdnProbe; }
    qint64 LastCdnProbeTime() const { return m_lastCdnProbeTime; }

    // --- feature black list, device score, access rule ---
    void GetFeatureBlackListConfig();
    void GetDeviceScore(const QString& deviceId, const QString& cpuName);
    void UpdateAccessRuleByCpuScore();
    bool MeetsMinScore(const QJsonObject& rule) const;
    // A sign-out: no score until the next sign-in asks again.
    void ResetDeviceScore();
    int DeviceScore() const { return m_deviceScore; }
    bool ScoreRequested() const { return m_scoreRequested; }

    // --- update result: the device check an update asks for ---
    void ConnectUpdateResult(bool connectIt);

    // --- silent detection ---
    void FetchSilentDetectionConfig(bool startAfterFetch);
    SilentDetection* Silent() const { return m_silent; }
    OmniPerfTester* PerfTester() const { return m_perfTester; }

public slots:
    void OnUpdateRes(bool isShow);
    void OnShowAbilityWidget();
    void SelectConfigTimeout();
    void OnClassList(QString classList);
    void DataUploadFinish();

private:
    // How the probes follow one helper program; every hook may be empty.
    struct HelperHooks
    {
        std::function<void(ProgramRun*, qint64 pid)> started;
        std::function<void(ProgramRun*, const QByteArray& output)> output;
        // FailedToStart, or Crashed before finished.
        std::function<void(QProcess::ProcessError, const QString& text)> error;
        std::function<void(ProgramRun*, const ProgramRun::Result&)> finished;
    };
    // Starts the helper program at path (absolute) with an argument vector
    // from the launcher thread (utils/ProgramRun.h), kept in the helper
    // registry from its start to its end.
    ProgramRun* StartHelper(const QString& path, const QStringList& arguments,
                            QProcess::ProcessChannelMode channels, const HelperHooks& hooks,
                            const QString& workingDirectory = QString());
    void StopProcess(QPointer<ProgramRun>& run);
    void ReadNetworkProbe(ProgramRun* run, const QByteArray& bytes);
    void NoteNetworkProbeStarted(ProgramRun* run, const QString& program);
    void ReadCdnProbe(ProgramRun* run, const QByteArray& bytes, bool finished);
    void HandleCdnLine(const QByteArray& line);
    void OnBlackListReply(const QString& url, const QString& reply);
    void OnDeviceScoreReply(const QString& reply);
    void InitSilentDetection();
    // Made at the first paint, or at its first use before.
    OmniPerfTester* EnsurePerfTester();

    std::shared_ptr<MainFrameServices> m_services;
    Window m_window;
    QTimer* m_watchTimer = nullptr;
    bool m_updateConnected = false;
    // One system monitor and one network probe per process.
    QPointer<ProgramRun> m_floatBall;
    QPointer<ProgramRun> m_netProbe;
    // Copies asked to end at sign-out: a sign-in right after starts new
    // ones rather than taking these (still ending) for running ones.
    QList<QPointer<ProgramRun>> m_endingHelpers;
    probeoutput::LineBuffer m_netProbeOutput;
    bool m_netProbeStartNoted = false;
    ProgramRun* m_cdnProbe = nullptr;
    probeoutput::LineBuffer m_cdnOutput;
    qint64 m_lastCdnProbeTime = 0;
    int m_deviceScore = 0;
    bool m_scoreRequested = false;
    SilentDetection* m_silent = nullptr;
    OmniPerfTester* m_perfTester = nullptr;
};
