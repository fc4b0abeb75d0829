#pragma once

// The process-wide object behind the device check: it owns the out-of-class
// media engine while a check runs (loaded from the AVRTStrell library,
// logged into a private test room, taken down in a fixed order), turns the
// engine's callbacks into signals for the check pages, keeps the saved and
// the chosen devices, the camera's capture line, the flags and numbers the
// back end sets, sends the check's back-end requests and its report, and
// writes the check's usage events.
//
// Threads: the GUI thread, except the reply handlers of the back-end
// requests, which run on the HTTP client's pool and hand their results to
// the GUI thread; the flags and the bandwidth they write are atomic.

#include "avrtstrell/AVRTStrell.h"
#include "config/ConfigManager.h"
#include "device_check/DeviceCheckData.h"
#include "device_setting/new/DeviceEngineLibrary.h"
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

// Routes every engine callback to the manager; no state of its own.
class MergeDeviceMediaEngineCallback : public IMediaEngineCallback
{
public:
    ~MergeDeviceMediaEngineCallback() override = default;
    void OnLogin(unsigned int res) override;
    void OnLogout(unsigned int) override {}
    void OnRoomIDChanged(QString) override {}
    void OnAudioPublishedStatus(bool) override {}
    void OnVideoPublishedStatus(bool) override {}
    void OnAvInputData(unsigned char* data, int width, int height, int stride) override;
    void OnAudioData(uint64_t, uint64_t, QSharedPointer<AV_Data>) override {}
    void OnVideoData(uint64_t, uint64_t, QSharedPointer<AV_Data>) override {}
    void OnAudioStreamSubscribed(uint64_t, uint64_t, bool) override {}
    void OnVideoStreamSubscribed(uint64_t, uint64_t, bool) override {}
    void OnAudioOnStreamPublished(uint64_t, uint64_t) override {}
    void OnVideoOnStreamPublished(uint64_t eid, uint64_t sid) override;
    void OnRuntimeReconnecting() override {}
    void OnEnterRoom(uint64_t, unsigned int) override {}
    void OnAudioLeavel(int iType, int iLeavel, int iRang) override;
    void OnDeviceChanged(int status, const wchar_t* name) override;
    void OnEnterRoomSetEnableEcho() override;
    void OnSpeedMonitor(SpeedMonitorInfo info) override;
};

class MergeDeviceSettingManager : public QObject
{
    Q_OBJECT
public:
    // Null once destroyed at process exit.
    static MergeDeviceSettingManager* GetInstance();
    ~MergeDeviceSettingManager() override;

    // --- engine ---
    void LoadStrellSdk(const QString& unused = QString());
    void UnLoadStrellSdk();
    IMediaEngine* GetMediaEngine() const { return m_engine; }
    void GetCameraDevices(std::vector<MediaDeviceEntry>* list);
    void GetPlayoutDevices(std::vector<MediaDeviceEntry>* list);
    void GetRecordDevices(std::vector<MediaDeviceEntry>* list);
    int SetCameraDevice(int index);
    int SetRecordDevice(int index);
    int SetPlayoutDevice(int index);
    int EnterSession(const std::string& name, const std::vector<std::pair<std::string, std::string>>& params);
    void SetLoopback(bool on);
    void RecordSpeedMonitor(const SpeedMonitorInfo& info);
    // The engine library's path (AVRTStrellPath() unless set).
    void SetEngineLibraryPath(const QString& path) { m_engineLibrary.SetPath(path); }
    // True while something else of this process holds the media engine (a
    // class): the manager then loads nothing, as the engine allows one user.
    void SetEngineBusyCheck(std::function<bool()> busy) { m_engineLibrary.SetBusyCheck(std::move(busy)); }

    // --- device choices ---
    void ReadLocalDeviceInfo();
    AudioDevInfo GetSavedMicrophone() const { return m_savedMic; }
    AudioDevInfo GetSavedSpeaker() const { return m_savedSpeaker; }
    VideoDevInfo GetSavedCamera() const { return m_savedCamera; }
    void SetCurrentMicrophone(const AudioDevInfo& info) { m_currentMic = info; }
    void SetCurrentSpeaker(const AudioDevInfo& info) { m_currentSpeaker = info; }
    void SetCurrentCamera(const VideoDevInfo& info) { m_currentCamera = info; }
    AudioDevInfo GetCurrentMicrophone() const { return m_currentMic; }
    AudioDevInfo GetCurrentSpeaker() const { return m_currentSpeaker; }
    VideoDevInfo GetCurrentCamera() const { return m_currentCamera; }
    void SaveCurrentDevice(EMediaDevType type);

    // --- camera capture line ---
    void SetCaptureWay(int line) { m_captureWay = line; }
    int GetCaptureWay() const;
    void ReadCaptureWay(int& line) const;
    void SaveCaptureWay(int line) const;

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
    void SigAudioLeavel(int iType, int iLeavel, int iRang);
    void SigHasVideoData();
    void SigUpdateDevice(int iType);
    void SigVideoStreamPublished(qlonglong eid, qlonglong sid);
    void ShowAblityWidget();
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

    DeviceEngineLibrary m_engineLibrary;
    IMediaEngine* m_engine = nullptr;
    AudioDevInfo m_savedMic;
    AudioDevInfo m_savedSpeaker;
    VideoDevInfo m_savedCamera;
    AudioDevInfo m_currentMic;
    AudioDevInfo m_currentSpeaker;
    VideoDevInfo m_currentCamera;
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
