#pragma once

// The process-wide object behind the new device setting dialog: its
// devices (DeviceEngineManager: the out-of-class media engine while the
// dialog is open, the saved and the chosen device of each kind, written to
// the device files on Sure), loaded with the dialog's capture way and AI
// noise switch, and the dialog's device reports.
//
// Threads: the GUI thread only; the engine calls back on the thread that
// initialised it.

#include "avrtstrell/AVRTStrell.h"
#include "config/ConfigManager.h"
#include "device_setting/new/DeviceEngineLibrary.h"
#include "device_setting/new/DeviceEngineManager.h"
#include "room/DeviceDetectPage.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Hands the level and device-change callbacks to the manager's devices;
// the rest are not used by the dialog.
class DeviceMediaEngineCallback : public DeviceEngineCallback
{
protected:
    DeviceEngineManager* Receiver() const override;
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

    // The engine and the device choices; the pages reach them here.
    DeviceEngineManager& Devices() { return m_devices; }

    // --- engine ---
    // Loads the engine for one opening: with the saved capture way and the
    // AI noise switch.
    void LoadStrellSdk();
    void ReleaseEngine();
    void doInitSDK(int type);
    void doUnInitSDK();
    int SetCameraFlipMode(int mode);

    // Reports the held device of a kind (event 9032).
    void ReportHeldDevice(const int& action, const int& kind);
    // Every device report is also handed here (tests watch them).
    void SetReportListener(std::function<void(int, int, QString)> listener)
    {
        m_reportListener = std::move(listener);
    }

    // --- persistent switches ---
    void SetAiNoiseEnable(bool on);
    bool IsAiNoiseEnabled() const;

    QString GetDeviceSetFingerprint() const;

private:
    friend class ProcessInstance<NewDeviceSettingManager>;
    NewDeviceSettingManager();

    DeviceEngineManager m_devices;
    std::function<void(int, int, QString)> m_reportListener;
};
