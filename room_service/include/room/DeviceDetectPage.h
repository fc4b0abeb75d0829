#pragma once

// The in-room device detection page as the media manager and the settings
// library both see it: the device records that cross between them, the
// observer the media manager implements for the page, and the page's
// operations. One declaration for both sides, so the records' layout and the
// observer's operation order match.
//
// The settings library (QZRoomSetting) registers a maker at start-up;
// without one no page is made and every page call is skipped.
//
// Threads: the page moves every call to its own thread (the GUI thread) and
// calls the observer only there; the media manager's observer moves each
// call on to the media thread.

#include "room/QZRoomExport.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace DevInfoInterface {

// Numbering of the page and the device files ("mic.json", "speaker.json",
// "camera.json"): not the runtime's.
enum MediaDevType : int
{
    MDT_None = 0,
    MDT_Mic = 1,
    MDT_Speaker = 2,
    MDT_Camera = 3,
};

// One listed device. Lists cross as values of this base record, so the
// derived records' fields never cross; the pages test a record for its
// derived type before they read them.
class MediaDevInfo
{
public:
    virtual ~MediaDevInfo() = default;

    quint64 devid = 0;  // DEVICEID (room/DeviceIds.h); 0: no device
    quint64 devhid = 0; // the engine's device id (camera index base + index)
    QString onlyid;     // the engine's id text ("onlyid" in the device files)
    QString name;       // shown in the lists; the default one carries "(default)"
    MediaDevType type = MDT_None;
    int isDefault = 0; // the system's default device of its kind
};

// A microphone or speaker choice as the settings library keeps it.
class AudioDevInfo : public MediaDevInfo
{
public:
    int autoUpdateVolume = 0; // 1: the microphone volume follows automatically
};

// A camera choice with its mirrors (1 when on).
class VideoDevInfo : public MediaDevInfo
{
public:
    int horMirror = 0;
    int verMirror = 0;
};

} // namespace DevInfoInterface

Q_DECLARE_METATYPE(DevInfoInterface::MediaDevInfo)

class IDevDetectObserver
{
public:
    virtual ~IDevDetectObserver() = default;
    virtual void OnChangeMediaDev(const DevInfoInterface::MediaDevInfo& info) = 0;
    virtual void OnMicSystemVolume(const int& volume) = 0;
    virtual void OnAutoModifyMicSystem(const bool& on) = 0;
    virtual void OnSpeakerSystemVolume(const int& volume) = 0;
    virtual void StartPlayoutTestSpeaker(const char* path) = 0;
    virtual void StartTestCameraPreview(const quint64& cameraId, const quint64& userId,
                                        const quint64& window) = 0;
    virtual void ChangeCameraForTestPreview(const DevInfoInterface::MediaDevInfo& info, const quint64& userId,
                                            const quint64& window) = 0;
    virtual void StopTestCameraPreview(const int& unused) = 0;
    virtual void OnCameraHorMirror(const quint64& userId, const bool& mirror) = 0;
    virtual void OnCameraVerMirror(const quint64& userId, const bool& mirror) = 0;
    virtual void OnUpdateLocalMediaDev(const DevInfoInterface::MediaDevType& type) = 0;
    virtual void OnRefreshLocalCameraList() = 0;
    virtual void OnRestoreLocalVideo(const quint64& cameraId) = 0;
    virtual void OnKrispDeviceSelected() = 0;
};

// The page's manager (the settings library's RoomSettingManager). Every
// operation may be called from any thread; it returns at once.
class IRoomSettingManager
{
public:
    virtual ~IRoomSettingManager() = default;
    // The page keeps the observer as long as it lives; an observer that
    // ends first hands over a gate it closes (a close the page queued may
    // run after the room's media ended).
    virtual void RegisterDevObserver(std::shared_ptr<IDevDetectObserver> observer) = 0;
    virtual void ShowDeviceDetectPage() = 0;
    virtual void CloseDeviceDetectPage() = 0;
    virtual void RaiseDeviceDetectPage() = 0;
    virtual void InitDevInfos(DevInfoInterface::MediaDevType type,
                              const QList<DevInfoInterface::MediaDevInfo>& devices) = 0;
    virtual void SetSystemDefaultDevInfo(const DevInfoInterface::MediaDevInfo& info) = 0;
    virtual void SetVolume(const DevInfoInterface::MediaDevType& type, const int& volume) = 0;
    virtual void SetLevel(const DevInfoInterface::MediaDevType& type, const int& level) = 0;
    virtual void OnCameraOpenRes(const bool& opened) = 0;
    // Called on the page's thread each time a dialog has been torn down
    // (the room brings its recording widget back).
    virtual void SetTornDownHandler(std::function<void()> handler) = 0;
};

using RoomSettingMaker = std::function<std::shared_ptr<IRoomSettingManager>()>;

// The page library's maker; an empty one removes it.
QZROOM_API void SetRoomSettingMaker(RoomSettingMaker maker);
// Null without a maker (or when the maker refuses: off the GUI thread).
QZROOM_API std::shared_ptr<IRoomSettingManager> MakeRoomSettingManager();
