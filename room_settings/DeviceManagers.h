#pragma once

// The device managers behind the pages: each keeps the device list of its
// kind, the system default device and the user's choice, drives its page
// while one is attached, tells the room about every change through the
// observer, saves and loads the choice in its device file ("mic.json",
// "speaker.json", "camera.json") and writes an event-71 record for every
// device decision.
//
// Threads: all on the facade's thread (the GUI thread); signal connections
// are direct.

#include "room/DeviceDetectPage.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class BehindCameraWidget;
class DeviceParentWidget;
class QTranslator;

class MediaDeviceManager : public QObject
{
    Q_OBJECT

public:
    // The marker the default device's name carries.
    static const char* const kDefaultMarker;
    // The camera manager's preview key.
    static constexpr quint64 kPreviewKey = 110;

    MediaDeviceManager();
    ~MediaDeviceManager() override;

    void SetPageWidget(DeviceParentWidget* page) { device_widget_ = page; }
    DeviceParentWidget* PageWidget() const { return device_widget_; }
    void SetDevObserver(std::shared_ptr<IDevDetectObserver> observer)
    {
        dev_detect_obser_ = std::move(observer);
    }

    void InitDevInfos(QList<DevInfoInterface::MediaDevInfo> devices);
    virtual void SetDefaultDevInfo(DevInfoInterface::MediaDevInfo info);
    virtual void OnCameraOpenRes(const bool& ok);
    virtual void OnRestoreLocalVideo();
    virtual void AttachPageSignals();
    virtual void DetachPageSignals();
    // A page attached again after a dialog was torn down: shows the list
    // and the choice it missed meanwhile.
    virtual void RefreshPage();

    void SetVolume(const int& volume);
    void SetLevel(const int& level);
    // The bar count a level of 0 to 100 lights (0 to 9).
    static int BarsForLevel(int level);
    void ReportDevice(const int& action, const DevInfoInterface::MediaDevInfo& info);
    // The event-71 text ReportDevice sends for a kind.
    QString ReportText(int action, DevInfoInterface::MediaDevType type) const;

    void OnLoadDevInfo(const DevInfoInterface::MediaDevInfo& info);
    // The last event-71 texts this manager built (at most 64), sent or not
    // (without a signed-in user and a current course nothing is sent).
    const QStringList& Reports() const { return reports_; }

    const QList<DevInfoInterface::MediaDevInfo>& DevInfos() const { return dev_infos_; }
    const DevInfoInterface::MediaDevInfo& DefaultInfo() const { return defaultsystem_media_dev_info_; }
    const DevInfoInterface::AudioDevInfo& AudioSaveInfo() const { return audio_save_info_; }
    const DevInfoInterface::VideoDevInfo& CameraSaveInfo() const { return camera_save_info_; }

public slots:
    virtual void OnUpdateLocalDevice(QString guid);
    void slotsChanageDev(QString name);
    virtual void slotsClickTabCamera();
    virtual void slotsSaveConfig();
    virtual void slotsLoadLocalConfig();

protected:
    virtual void AttachKindSignals();
    virtual void ReInitDevice(QList<DevInfoInterface::MediaDevInfo> devices);

    DeviceParentWidget* device_widget_ = nullptr;
    QList<DevInfoInterface::MediaDevInfo> dev_infos_;
    std::shared_ptr<IDevDetectObserver> dev_detect_obser_;
    DevInfoInterface::MediaDevInfo defaultsystem_media_dev_info_;
    DevInfoInterface::AudioDevInfo audio_save_info_;
    DevInfoInterface::VideoDevInfo camera_save_info_;
    QTranslator* translator_ = nullptr;
    QJsonObject save_json_;
    QString local_path_;
    QMap<QString, QString> local_map_;
    // The marked default entry this manager put in front of dev_infos_.
    bool marked_in_front_ = false;
    QStringList reports_;
    QList<QMetaObject::Connection> page_connections_;
    QList<QMetaObject::Connection> kind_connections_;
};

class MicManager : public MediaDeviceManager
{
    Q_OBJECT

public:
    MicManager();

    void AttachPageSignals() override;
    void DetachPageSignals() override;

public slots:
    void OnUpdateLocalDevice(QString guid) override;
    void slotsSaveConfig() override;
    void slotsLoadLocalConfig() override;
    void slotsMicVolume(int volume);
    void slotsAutoAdjustVolume(bool on);

protected:
    void AttachKindSignals() override;
};

class SpeakerManager : public MediaDeviceManager
{
    Q_OBJECT

public:
    SpeakerManager();

    void AttachPageSignals() override;
    void DetachPageSignals() override;

public slots:
    void slotsSaveConfig() override;
    void slotsLoadLocalConfig() override;
    void slotsSpeakerVolume(int volume);
    void slotsPlayTestSpeaker();

protected:
    void AttachKindSignals() override;
};

class CameraManager : public MediaDeviceManager
{
    Q_OBJECT

public:
    CameraManager();
    ~CameraManager() override;

    void SetDefaultDevInfo(DevInfoInterface::MediaDevInfo info) override;
    void OnCameraOpenRes(const bool& ok) override;
    void OnRestoreLocalVideo() override;
    void AttachPageSignals() override;
    void DetachPageSignals() override;
    void RefreshPage() override;
    virtual void OnLoadDevInfo(const DevInfoInterface::MediaDevInfo& info);
    void OnChangeCameraDevice(const DevInfoInterface::MediaDevInfo& info);
    void StartCameraPreview(const bool& start);

    // The hidden preview window's render target (0 before the first attach).
    quint64 PreviewTarget() const { return behind_camera_hwnd_; }
    BehindCameraWidget* BehindWidget() const { return behind_camera_widget_; }

public slots:
    void slotsClickTabCamera() override;
    void slotsSaveConfig() override;
    void slotsLoadLocalConfig() override;

private slots:
    void slotsChanageDev(QString name);

protected:
    void AttachKindSignals() override;
    void ReInitDevice(QList<DevInfoInterface::MediaDevInfo> devices) override;

private:
    void OnLRMirror(bool on);
    void OnTBMirror(bool on);

    BehindCameraWidget* behind_camera_widget_ = nullptr;
    quint64 behind_camera_hwnd_ = 0;
};
