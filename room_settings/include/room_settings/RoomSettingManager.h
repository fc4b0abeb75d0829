#pragma once

// The facade of the in-room device pages: owns the microphone, speaker and
// camera managers and their pages, and builds the "Equipment checkout"
// dialog that holds them (a dialog of the effect settings host).
//
// Threads: everything runs on the thread that made it (the GUI thread). An
// operation called elsewhere copies its arguments and queues itself there,
// returning at once; once the room is left (CloseDeviceDetectPage) such
// calls are dropped with a log line. Destroy it on its own thread (the
// maker's deleter does).

#include "room/DeviceDetectPage.h"
#include "room_settings/RoomSettingExport.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class CameraManager;
class CameraDeviceWidget;
class IVEDialog;
class MicDeviceWidget;
class MicManager;
class SpeakerDeviceWidget;
class SpeakerManager;
class QWidget;

class QZROOMSETTING_API RoomSettingManager : public QObject, public IRoomSettingManager
{
    Q_OBJECT

public:
    RoomSettingManager();
    ~RoomSettingManager() override;

    void RegisterDevObserver(std::shared_ptr<IDevDetectObserver> observer) override;
    void InitDevInfos(DevInfoInterface::MediaDevType type,
                      const QList<DevInfoInterface::MediaDevInfo>& devices) override;
    void SetSystemDefaultDevInfo(const DevInfoInterface::MediaDevInfo& info) override;
    void SetVolume(const DevInfoInterface::MediaDevType& type, const int& volume) override;
    void SetLevel(const DevInfoInterface::MediaDevType& type, const int& level) override;
    void OnUpdateLocalDevice(const DevInfoInterface::MediaDevType& type, const QString& guid);
    void OnCameraOpenRes(const bool& opened) override;
    // Shows the dialog and returns when it has closed (a nested event loop:
    // queued calls run meanwhile).
    void ShowDeviceDetectPage() override;
    void CloseDeviceDetectPage() override;
    void RaiseDeviceDetectPage() override;
    void SetTornDownHandler(std::function<void()> handler) override;

    // For tests and the room's own checks.
    bool IsExitRoom() const { return is_exit_room_.load(); }
    bool HasDialog() const { return device_detect_main_dlg_ != nullptr; }
    QWidget* DialogWidget() const;
    MicManager* Mic() const { return mic_device_manager_.get(); }
    SpeakerManager* Speaker() const { return speaker_device_manager_.get(); }
    CameraManager* Camera() const { return camera_device_manager_.get(); }
    MicDeviceWidget* MicPage() const;
    SpeakerDeviceWidget* SpeakerPage() const;
    CameraDeviceWidget* CameraPage() const;

signals:
    void SigShowRecordWidget();

private:
    bool IsSameThread() const;
    // True when the call was queued or dropped (not on the owner thread).
    bool Reposted(const char* name, std::function<void()> call);
    bool HaveManagers() const;
    void AttachPages();
    void DetachPages();
    void TearDownDialog();
    void PlaceOverRoom(QWidget* dialog, QWidget* room);

    std::shared_ptr<CameraManager> camera_device_manager_;
    std::shared_ptr<MicManager> mic_device_manager_;
    std::shared_ptr<SpeakerManager> speaker_device_manager_;
    Qt::HANDLE owner_thread_ = nullptr;
    // A window of its own over the room window, not the room window's
    // child: the room window may go while the dialog runs, and would take
    // the dialog and the pages in it along.
    IVEDialog* device_detect_main_dlg_ = nullptr;
    std::atomic<bool> is_exit_room_{false};
    // Made once, owned here (deleted by the destructor); the dialog only
    // holds them while it shows.
    QPointer<CameraDeviceWidget> camera_page_;
    QPointer<MicDeviceWidget> mic_page_;
    QPointer<SpeakerDeviceWidget> speaker_page_;
    bool pages_attached_ = false;
    std::function<void()> torn_down_;
};
