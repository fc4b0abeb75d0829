#pragma once

// The process-wide object behind the new device setting dialog: it owns the
// out-of-class media engine while the dialog is open (loaded from the
// AVRTStrell library, logged in as the signed-in user, destroyed through the
// library before the library goes), turns the engine's level and device
// callbacks into signals, keeps the saved and the chosen device of each kind
// and writes the chosen ones to the device files on Sure.
//
// Threads: the GUI thread only; the engine calls back on the thread that
// initialised it.

#include "avrtstrell/AVRTStrell.h"
#include "config/ConfigManager.h"
#include "device_setting/new/DeviceEngineLibrary.h"
#include "room/DeviceDetectPage.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Hands the level and device-change callbacks to the manager; the rest are
// not used by the dialog.
class DeviceMediaEngineCallback : public IMediaEngineCallback
{
public:
    ~DeviceMediaEngineCallback() override = default;
    void OnLogin(unsigned int) override {}
    void OnLogout(unsigned int) override {}
    void OnRoomIDChanged(QString) override {}
    void OnAudioPublishedStatus(bool) override {}
    void OnVideoPublishedStatus(bool) override {}
    void OnAvInputData(unsigned char*, int, int, int) override {}
    void OnAudioData(uint64_t, uint64_t, QSharedPointer<AV_Data>) override {}
    void OnVideoData(uint64_t, uint64_t, QSharedPointer<AV_Data>) override {}
    void OnAudioStreamSubscribed(uint64_t, uint64_t, bool) override {}
    void OnVideoStreamSubscribed(uint64_t, uint64_t, bool) override {}
    void OnAudioOnStreamPublished(uint64_t, uint64_t) override {}
    void OnVideoOnStreamPublished(uint64_t, uint64_t) override {}
    void OnRuntimeReconnecting() override {}
    void OnEnterRoom(uint64_t, unsigned int) override {}
    void OnAudioLeavel(int iType, int iLeavel, int iRang) override;
    void OnDeviceChanged(int kind, const wchar_t* device) override;
    void OnEnterRoomSetEnableEcho() override {}
    void OnSpeedMonitor(SpeedMonitorInfo) override {}
};

class NewDeviceSettingManager : public QObject
{
    Q_OBJECT
public:
    using AudioDevInfo = DevInfoInterface::AudioDevInfo;
    using VideoDevInfo = DevInfoInterface::VideoDevInfo;

    // Null once destroyed at process exit.
    static NewDeviceSettingManager* GetInstance();
    ~NewDeviceSettingManager() override;

    // --- engine ---
    void LoadStrellSdk();
    void ReleaseEngine();
    IMediaEngine* GetEngine() const { return m_engine; }
    bool IsLibraryLoaded() const;
    // The engine library's path (AVRTStrellPath() unless set).
    void SetEngineLibraryPath(const QString& path) { m_engineLibrary.SetPath(path); }
    // True while a class of this process holds the media engine: the engine
    // serves one user, so the dialog then loads nothing.
    void SetEngineBusyCheck(std::function<bool()> busy) { m_engineLibrary.SetBusyCheck(std::move(busy)); }

    void doInitSDK(int type);
    void doUnInitSDK();
    int SetCameraFlipMode(int mode);
    void GetCameraDevices(std::vector<EngineDevice>* list);
    void GetSpeakerDevices(std::vector<EngineDevice>* list);
    void GetMicDevices(std::vector<EngineDevice>* list);
    int SetCameraDevice(int index);
    int SetMicDevice(int index);
    int SetSpeakerDevice(int index);

    // --- device records ---
    void LoadSavedDevices();
    AudioDevInfo GetSavedMic() const { return m_loadedMic; }
    AudioDevInfo GetSavedSpeaker() const { return m_loadedSpeaker; }
    VideoDevInfo GetSavedCamera() const { return m_loadedCamera; }
    void SetHeldMic(const AudioDevInfo& info) { m_heldMic = info; }
    void SetHeldSpeaker(const AudioDevInfo& info) { m_heldSpeaker = info; }
    void SetHeldCamera(const VideoDevInfo& info) { m_heldCamera = info; }
    AudioDevInfo GetHeldMic() const { return m_heldMic; }
    AudioDevInfo GetHeldSpeaker() const { return m_heldSpeaker; }
    VideoDevInfo GetHeldCamera() const { return m_heldCamera; }
    void SaveHeldDevice(int kind);
    void ReportHeldDevice(const int& action, const int& kind);
    // The compact JSON of a held record as the device file and the report
    // carry it (without "action"); empty for an unknown kind.
    QString HeldDeviceText(int kind) const;
    // Every device report is also handed here (tests watch them).
    void SetReportListener(std::function<void(int, int, QString)> listener)
    {
        m_reportListener = std::move(listener);
    }

    // --- persistent switches ---
    void SaveCaptureWay(const int& way) const;
    void ReadCaptureWay(int& way) const;
    void SetAiNoiseEnable(bool on);
    bool IsAiNoiseEnabled() const;

    QString GetDeviceSetFingerprint() const;

signals:
    void SigAudioLeavel(int iType, int iLeavel, int iRang);
    void SigUpdateDevice(int iType);

private:
    friend class ProcessInstance<NewDeviceSettingManager>;
    NewDeviceSettingManager();

    DeviceEngineLibrary m_engineLibrary;
    IMediaEngine* m_engine = nullptr;
    AudioDevInfo m_loadedMic;
    AudioDevInfo m_loadedSpeaker;
    VideoDevInfo m_loadedCamera;
    AudioDevInfo m_heldMic;
    AudioDevInfo m_heldSpeaker;
    VideoDevInfo m_heldCamera;
    std::function<void(int, int, QString)> m_reportListener;
};
