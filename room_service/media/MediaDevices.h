#pragma once

// The devices job of a classroom's media side: the cameras, microphones and
// speakers the engine reports, the ones the AV room uses, the devices the
// user saved, the engine's device reports and the room's device detection
// page, whose observer it is.
//
// Threads: the lists are read and the devices chosen on the media thread
// (callers elsewhere re-post or wait at most the list wait; the interface
// thread gets the stored list and never waits); the stored lists may be
// read on any thread under their lock. The engine's device reports arrive
// on the runtime's event thread and their timers run on the media
// manager's own thread.

#include "MediaJobParts.h"
#include "RoomFaces.h"
#include "room/DeviceDetectPage.h"

#include <QSharedPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace room_media {

class DevObserverGate;
class MediaAudio;

class MediaDevices final : public IRoomMediaDevices, public IDevDetectObserver
{
public:
    // The engine and the media thread it acts through, the course's facts,
    // the manager's object for the device reports' timers (so that they end
    // with it), the audio job whose volumes and enhancement follow the
    // devices, and the camera's state as the video job has it (-1, 0
    // started, 1 stopped).
    MediaDevices(const MediaEngineParts& engine, MediaThreadParts& thread, const MediaCourseFacts& facts,
                 QObject& owner, MediaAudio& audio, std::function<int()> videoState);
    ~MediaDevices() override;

    void GetVideoDeviceList(QZDeviceList* list) override;
    void SetVideoDevice(DEVICEID devid) override;
    DEVICEID GetVideoDevice() override;
    void GetAudioDeviceList(EDeviceDirect dir, QZDeviceList* list) override;
    void SetAudioDevice(EDeviceDirect dir, DEVICEID devid) override;
    DEVICEID GetAudioDevice(EDeviceDirect dir) override;
    // The camera last chosen, with or without an engine now.
    DEVICEID CameraInUse() const { return m_videoDevice.load(); }
    void RaiseDeviceDetectPage() override;
    void CloseRoomDeviceDetect() override;

    // Lookups in a list.
    static bool FindDevice(const QZDeviceList& list, DEVICEID id, QSharedPointer<IQZDevice>* out);
    static bool FindDefaultDevice(const QZDeviceList& list, QSharedPointer<IQZDevice>* out, bool second);
    static bool GetDefaultDevice(const QZDeviceList& list, QSharedPointer<IQZDevice>* out);
    DEVICEID DeviceIdFromEngineIndex(int type, int index);
    // A copy of a stored device list, by the engine's device type.
    QZDeviceList StoredList(int engineKind);
    void ClearDeviceLists();
    // At entry: the saved devices (else the lists' defaults), the saved
    // enhancement and the starting volumes.
    bool InitDevice();

    // The engine's device reports.
    void OnDefaultDeviceChanged(int type, const QString& id);
    void OnDeviceStatusChanged(int status, const QString& id);
    void OnDeviceVolumeReport(int type, int volume);

    // The bound of a list read made off the media thread, shortened by tests.
    void SetDeviceListWaitMs(int ms) { m_deviceListWaitMs = ms; }
    // The page, made at the room's start when it applies; tests hand one in.
    void SetRoomSettingManager(std::shared_ptr<IRoomSettingManager> page);
    // The page's calls reach nothing from here on; the media manager calls
    // it first at its end, while every job it may reach still lives.
    void EndPageCalls();
    std::shared_ptr<IRoomSettingManager> RoomSetting() const;
    // Whether the room has a device page: the classic room's student or
    // teacher, on every engine but Agora.
    bool PageApplies() const;
    // TestMode.ini "/TestMode/NoRoomDeviceDetect" = 1: the page is not shown
    // by itself after an engine switch (the end-to-end fixtures set it).
    static bool RoomDeviceDetectSkipped();

    // The device detection page's observer.
    void OnChangeMediaDev(const DevInfoInterface::MediaDevInfo& info) override;
    void OnMicSystemVolume(const int& volume) override;
    void OnAutoModifyMicSystem(const bool& on) override;
    void OnSpeakerSystemVolume(const int& volume) override;
    void StartPlayoutTestSpeaker(const char* path) override;
    void StartTestCameraPreview(const quint64& cameraId, const quint64& userId,
                                const quint64& window) override;
    void ChangeCameraForTestPreview(const DevInfoInterface::MediaDevInfo& info, const quint64& userId,
                                    const quint64& window) override;
    void StopTestCameraPreview(const int& unused) override;
    void OnCameraHorMirror(const quint64& userId, const bool& mirror) override;
    void OnCameraVerMirror(const quint64& userId, const bool& mirror) override;
    void OnUpdateLocalMediaDev(const DevInfoInterface::MediaDevType& type) override;
    void OnRefreshLocalCameraList() override;
    void OnRestoreLocalVideo(const quint64& cameraId) override;
    void OnKrispDeviceSelected() override;

private:
    // True once *out holds a list the engine gave.
    bool ReadVideoDeviceList(QZDeviceList* out);
    bool ReadAudioDeviceList(EDeviceDirect dir, QZDeviceList* out);
    // A list for the caller: read here on the media thread, awaited by
    // other threads, and the stored one (engineKind's) for the interface
    // thread, which waits on no busy media thread.
    void GiveList(const char* name, const QString& timeoutText, int engineKind,
                  std::function<bool(QZDeviceList*)> read, QZDeviceList* out);
    void ApplyDefaultDevice(int kind, const QZDeviceList& list);
    bool InAVRoomWithEngine() const;
    void DefaultDeviceStep(int type, const char* form, bool clearPending);

    const MediaEngineParts& m_engine;
    MediaThreadParts& m_thread;
    const MediaCourseFacts m_facts;
    QObject& m_owner;
    MediaAudio& m_audio;
    const std::function<int()> m_videoState;
    std::atomic<quint64> m_videoDevice{0};
    std::atomic<quint64> m_micDevice{0};
    std::atomic<quint64> m_speakerDevice{0};
    // The stored lists change on the media thread; m_listLock lets the
    // runtime's event thread read them too.
    mutable std::mutex m_listLock;
    QZDeviceList m_cameraList;
    QZDeviceList m_micList;
    QZDeviceList m_speakerList;
    int m_deviceListWaitMs = 22000;
    mutable std::mutex m_pageLock;
    std::shared_ptr<IRoomSettingManager> m_roomSetting;
    // What the page holds of this observer.
    std::shared_ptr<DevObserverGate> m_pageGate;
    std::mutex m_defaultDeviceLock;
    DevInfoInterface::MediaDevInfo m_defaultDeviceInfo1;
    DevInfoInterface::MediaDevInfo m_defaultDeviceInfo2;
    std::atomic<bool> m_deviceChangePending{false};
    std::mutex m_deviceLock;
};

} // namespace room_media

using room_media::MediaDevices;
