#pragma once

// The process-wide object behind the device check: its devices
// (DeviceEngineManager: the out-of-class media engine while a check runs,
// the saved and the chosen devices), the engine's test room and its fixed
// order of stops, the check's own engine callbacks as signals for the check
// pages, the camera's capture line, the flags and numbers the back end
// sets, the check's back-end requests and its report, and the check's usage
// events.
//
// Threads: the GUI thread, except the reply handlers of the back-end
// requests, which run on the HTTP client's pool and hand their results to
// the GUI thread; the flags and the bandwidth they write are atomic.

#include "avrtstrell/AVRTStrell.h"
#include "config/ConfigManager.h"
#include "device_check/DeviceCheckData.h"
#include "device_setting/new/DeviceEngineLibrary.h"
#include "device_setting/new/DeviceEngineManager.h"
#include "room/DeviceDetectPage.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWidget;

using DevInfoInterface::AudioDevInfo;
using DevInfoInterface::MediaDevInfo;
using DevInfoInterface::VideoDevInfo;
using MediaDeviceEntry = EngineDevice;

// Routes the check's engine callbacks to the manager, the levels and
// device changes to its devices; no state of its own.
class MergeDeviceMediaEngineCallback : public DeviceEngineCallback
{
public:
    void OnLogin(unsigned int res) override;
    void OnAvInputData(unsigned char* data, int width, int height, int stride) override;
    void OnVideoOnStreamPublished(uint64_t eid, uint64_t sid) override;
    void OnEnterRoomSetEnableEcho() override;
    void OnSpeedMonitor(SpeedMonitorInfo info) override;

protected:
    DeviceEngineManager* Receiver() const override;
};

class MergeDeviceSettingManager : public QObject
{
    Q_OBJECT
public:
    // Null once destroyed at process exit.
    static MergeDeviceSettingManager* GetInstance();
    ~MergeDeviceSettingManager() override;

    // The engine and the device choices; the pages reach them here.
    DeviceEngineManager& Devices() { return m_devices; }

    // --- engine ---
    void LoadStrellSdk(const QString& unused = QString());
    void UnLoadStrellSdk();
    int EnterSession(const std::string& name, const std::vector<std::pair<std::string, std::string>>& params);
    void SetLoopback(bool on);
    void RecordSpeedMonitor(const SpeedMonitorInfo& info);

    // Writes the chosen device of a kind (EMediaDevType); with the camera
    // the capture way chosen on the camera page.
    void SaveCurrentDevice(EMediaDevType type);

    // --- camera capture line ---
    void SetCaptureWay(int line) { m_captureWay = line; }
    // The chosen line, else the saved one.
    int GetCaptureWay() const;

    // --- check events (event 9036) ---
    void InsertCheckEvent(const int& code, const QString& text);
    // Compact JSON of fields plus "online".
    static QString EventText(QJsonObject fields = {});
    // Every check event is also handed here (tests watch them).
    void SetCheckEventListener(std::function<void(int, QString)> listener)
    {
        m_eventListener = std::move(listener);
    }

    // --- state the pages and requests share ---
    void SetCurrentStep(int step) { m_currentStep = step; }
    int GetCurrentStep() const { return m_currentStep; }
    bool IsLoopbackRequired() const { return m_loopbackRequired; }
    void SetLoopbackRequired(bool on) { m_loopbackRequired = on; }
    int GetRequiredBandwidth() const { return m_requiredBandwidth; }
    bool IsShowAbilityAfterCheck() const { return m_showAbility; }
    bool IsReportSucceeded() const { return m_reportSucceeded; }
    void ClearReportSucceeded() { m_reportSucceeded = false; }

    // --- back-end requests (DeviceCheckRequests.cpp) ---
    void RequestIsShowMergeDeviceCheck();
    void RequestIsLoopDetection(bool needCheck);
    void RequestDeviceCheckRequirements();
    void ShowDeviceCheckDialog();
    void CloseMainWindow();
    // What ShowDeviceCheckDialog runs: the wizard, modal, destroyed after.
    // Until it is set the request is logged and refused.
    void SetWizardRunner(std::function<void(QWidget* parent)> runner) { m_wizardRunner = std::move(runner); }
    bool IsWizardOpen() const { return m_wizardOpen; }

    // --- report and upload (DeviceCheckReport.cpp) ---
    void ReportDeviceCheck();
    void RequestUploadDeviceInfo();
    void SendLoopbackQualityEvent();
    // The report's address as sent (tokens in), for tests and the log.
    QString BuildReportUrl();
    QByteArray BuildUploadForm() const;
    static QString BlankTokens(const QString& url);

    // --- machine measurements (MachineFacts.cpp) ---
    QString GetHardwareId() const;
    quint64 GetDiskFreeSpaceMB() const;

    // Base addresses (URL-table keys DeviceCheckService and TeacherDataGateway
    // unless set).
    QString DeviceCheckServiceBase() const;
    QString TeacherGatewayBase() const;
    void SetServiceBases(const QString& deviceCheck, const QString& teacherGateway)
    {
        m_checkBase = deviceCheck;
        m_gatewayBase = teacherGateway;
    }

signals:
    void SigHasVideoData();
    void SigVideoStreamPublished(qlonglong eid, qlonglong sid);
    void ShowAbilityWidget();
    void UpdateResPage(QMap<QString, int> detail, int state);
    void ReportDeviceCheckFailed();

private:
    friend class MergeDeviceMediaEngineCallback;
    friend class ProcessInstance<MergeDeviceSettingManager>;
    MergeDeviceSettingManager();
    void OnEngineLogin(unsigned int res);
    void OnEngineSpeedMonitor(const SpeedMonitorInfo& info);
    void LoopbackContinuation(bool needCheck, bool success);
    void ReplaceRequirements(const QString& reply);

    DeviceEngineManager m_devices;
    int m_captureWay = -1;
    int m_currentStep = 0;
    std::atomic<bool> m_loopbackRequired{false};
    std::atomic<bool> m_showAbility{false};
    std::atomic<bool> m_reportSucceeded{false};
    std::atomic<int> m_requiredBandwidth{5};
    std::function<void(int, QString)> m_eventListener;
    std::function<void(QWidget*)> m_wizardRunner;
    bool m_wizardOpen = false;
    QString m_checkBase;
    QString m_gatewayBase;
};
