#pragma once

// The in-room device detection page as the media manager sees it: the
// records it fills, the observer it implements for the page, and the page's
// operations. The page library registers a maker; without one no page is
// made and every page call is skipped.
//
// Threads: the page moves every call to its own thread; the observer's
// operations may be called from the page's thread.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace DevInfoInterface {

// Numbering of the page and the device files: not the runtime's.
enum MediaDevType : int
{
    MDT_Mic = 1,
    MDT_Speaker = 2,
    MDT_Camera = 3,
};

class MediaDevInfo
{
public:
    virtual ~MediaDevInfo() = default;

    quint64 devid = 0;  // DEVICEID
    quint64 devhid = 0; // the engine's device id
    QString onlyid;     // the engine's id text
    QString name;
    MediaDevType type = MDT_Mic;
    int isDefault = 0; // left 0 by the media manager
};

} // namespace DevInfoInterface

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

// The page's manager (the settings library's RoomSettingManager).
class IRoomSettingManager
{
public:
    virtual ~IRoomSettingManager() = default;
    // A plain pointer: the observer outlives the page.
    virtual void RegisterDevObserver(IDevDetectObserver* observer) = 0;
    virtual void ShowDeviceDetectPage() = 0;
    virtual void CloseDeviceDetectPage() = 0;
    virtual void RaiseDeviceDetectPage() = 0;
    virtual void InitDevInfos(DevInfoInterface::MediaDevType type,
                              const QList<DevInfoInterface::MediaDevInfo>& devices) = 0;
    virtual void SetSystemDefaultDevInfo(const DevInfoInterface::MediaDevInfo& info) = 0;
    virtual void SetVolume(const DevInfoInterface::MediaDevType& type, const int& volume) = 0;
    virtual void SetLevel(const DevInfoInterface::MediaDevType& type, const int& level) = 0;
    virtual void OnCameraOpenRes(const bool& opened) = 0;
};

using RoomSettingMaker = std::function<std::shared_ptr<IRoomSettingManager>()>;

// The page library's maker; an empty one removes it.
void SetRoomSettingMaker(RoomSettingMaker maker);
std::shared_ptr<IRoomSettingManager> MakeRoomSettingManager();
