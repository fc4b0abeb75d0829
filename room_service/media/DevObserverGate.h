/*
 * Forwards device page calls to the real observer through the same interface, so the page needs no
 * knowledge of the room's lifetime. Each override hands a small lambda to Pass(), which runs it
 * under a shared lock if the target is still set. Close() takes the same lock exclusively to clear
 * the target, so forwarded calls may overlap one another but never the closing.
 */
#pragma once

// What the device page holds of its observer. The page lives on the
// interface thread and may outlive the room's media (a close it queued
// runs after the room ended): once closed, its calls reach nothing, and
// Close() waits for a call still running.

#include "room/DeviceDetectPage.h"

#include <shared_mutex>

namespace room_media {

class DevObserverGate final : public IDevDetectObserver
{
public:
    // The target is not owned: it must stay alive until Close() has returned. A null target makes
    // a gate that is closed from the start.
    explicit DevObserverGate(IDevDetectObserver* target) : m_target(target) {}

    // Must not be called from within a forwarded call: that thread already holds the lock shared
    // and could never get it exclusively. A second Close() changes nothing.
    void Close()
    {
        std::unique_lock<std::shared_mutex> guard(m_lock);
        m_target = nullptr;
    }

    void OnChangeMediaDev(const DevInfoInterface::MediaDevInfo& info) override
    {
        // Capturing by reference is enough, since Pass() runs the lambda before it returns and
        // keeps no copy.
        Pass([&](IDevDetectObserver* o) { o->OnChangeMediaDev(info); });
    }
    void OnMicSystemVolume(const int& volume) override
    {
        Pass([&](IDevDetectObserver* o) { o->OnMicSystemVolume(volume); });
    }
    void OnAutoModifyMicSystem(const bool& on) override
    {
        Pass([&](IDevDetectObserver* o) { o->OnAutoModifyMicSystem(on); });
    }
    void OnSpeakerSystemVolume(const int& volume) override
    {
        Pass([&](IDevDetectObserver* o) { o->OnSpeakerSystemVolume(volume); });
    }
    void StartPlayoutTestSpeaker(const char* path) override
    {
        Pass([&](IDevDetectObserver* o) { o->StartPlayoutTestSpeaker(path); });
    }
    void StartTestCameraPreview(const quint64& cameraId, const quint64& userId,
                                const quint64& window) override
    {
        Pass([&](IDevDetectObserver* o) { o->StartTestCameraPreview(cameraId, userId, window); });
    }
    void ChangeCameraForTestPreview(const DevInfoInterface::MediaDevInfo& info, const quint64& userId,
                                    const quint64& window) override
    {
        Pass([&](IDevDetectObserver* o) { o->ChangeCameraForTestPreview(info, userId, window); });
    }
    void StopTestCameraPreview(const int& unused) override
    {
        Pass([&](IDevDetectObserver* o) { o->StopTestCameraPreview(unused); });
    }
    void OnCameraHorMirror(const quint64& userId, const bool& mirror) override
    {
        Pass([&](IDevDetectObserver* o) { o->OnCameraHorMirror(userId, mirror); });
    }
    void OnCameraVerMirror(const quint64& userId, const bool& mirror) override
    {
        Pass([&](IDevDetectObserver* o) { o->OnCameraVerMirror(userId, mirror); });
    }
    void OnUpdateLocalMediaDev(const DevInfoInterface::MediaDevType& type) override
    {
        Pass([&](IDevDetectObserver* o) { o->OnUpdateLocalMediaDev(type); });
    }
    void OnRefreshLocalCameraList() override
    {
        Pass([&](IDevDetectObserver* o) { o->OnRefreshLocalCameraList(); });
    }
    void OnRestoreLocalVideo(const quint64& cameraId) override
    {
        Pass([&](IDevDetectObserver* o) { o->OnRestoreLocalVideo(cameraId); });
    }
    void OnKrispDeviceSelected() override
    {
        Pass([&](IDevDetectObserver* o) { o->OnKrispDeviceSelected(); });
    }

private:
    template <typename Call> void Pass(Call call)
    {
        // Held through the call, not just the null check; otherwise Close() could return between
        // the two and the target be destroyed while in use.
        std::shared_lock<std::shared_mutex> guard(m_lock);
        if (m_target != nullptr) {
            call(m_target);
        }
    }

    std::shared_mutex m_lock;
    // Guarded by m_lock; after construction it only ever changes to null.
    IDevDetectObserver* m_target;
};

} // namespace room_media
