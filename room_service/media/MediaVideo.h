#pragma once

// The video job of a classroom's media side: the own camera, its
// publishing and encoder, the members' preview windows, the subscriptions
// to their pictures (those made while no engine could take them wait in a
// pending list until the next switch), the engine's stream reports of who
// sends a picture, and the local video input's beauty, backgrounds and
// decorations (through the host's input object).
//
// Threads: each operation re-posts itself to the media thread; the
// windows, subscriptions and stream records are read on any thread under
// their locks (the switch thread, the runtime's event thread).

#include "RoomFaces.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>

class IQZCourse;
class IQZUser;

namespace room_media {

class MediaDevices;
class MediaEngineParts;
class MediaHostParts;
class MediaThreadParts;

// What the video job is lent: the engine, the media thread and the host
// object it acts through, the own uid, and the devices job whose camera and
// detection page it follows.
struct MediaVideoParts
{
    const MediaEngineParts& engine;
    MediaThreadParts& thread;
    MediaHostParts& host;
    quint64 ownUid = 0;
    const MediaDevices& devices;
};

// Not final: the demo rooms publish and subscribe nothing.
class MediaVideo : public IRoomMediaVideo
{
public:
    explicit MediaVideo(const MediaVideoParts& parts);

    void SetPreviewWnd(USERID uid, QZWindowHandle hWnd) override;
    QZWindowHandle GetPreviewWnd(USERID uid) override;
    void StartVideo(bool publish) override;
    void StopVideo() override;
    void PublishVideo(bool publish) override;
    void SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe) override;
    void ResetEncodeResolution(USERID uid, QZWindowHandle hWnd, int width, int height) override;
    bool IsVideoPublished() override { return m_videoPublished.load(); }
    bool IsVideoStreamStarted(USERID uid) override;
    void EnableMirrorMode(bool mirror) override;
    void EnableFaceBeauty(bool enable) override;
    void updateVirtualBackground(const QString& imagePath) override;
    void updateBeautyValue(int type, float value) override;
    void updateThirdVirtualBackground(bool enable, const QString& imagePath) override;
    bool RDC_ResetDecorations(const char* text) override;
    bool RDC_ClearAll() override;
    bool RegisterReInitDecoration(std::function<void()> callback) override;

    bool doStartVideo();
    bool doStopVideo();
    bool StopVideoPrivate();
    // -1 before the first start or stop, 0 started, 1 stopped.
    int GetVideoState() const { return m_videoState.load(); }
    static bool ShouldAutoStartVideo(const IQZCourse* course, const IQZUser* user);
    // The subscriptions made while no engine could take them, made now.
    bool SubscribePending();

    // The preview windows, a copy.
    std::map<quint64, QZWindowHandle> PreviewWindows();
    // The other members whose picture is asked for, with their windows.
    std::map<quint64, QZWindowHandle> WantedPictures(quint64 ownUid);
    // In this AV room and sending no video stream.
    bool InRoomWithoutVideo(quint64 uid);
    // 100 until the first stream report of the own camera's window, then 0
    // (started) or 1 (stopped).
    int CameraStreamState() const { return m_cameraStreamState.load(); }

    // The engine's reports.
    void SetVideoPublished(bool published) { m_videoPublished.store(published); }
    // A member's stream started or stopped.
    void RecordStream(quint64 endpointId, int streamType, bool started);
    // The own camera's stream, once its window is bound: state 0 started, 1 stopped.
    void NoteCameraStream(quint64 endpointId, int streamType, int state);
    void OnEndpointEnterRoom(quint64 id);
    void OnEndpointLeaveRoom(quint64 id);
    // The AV room was left: no member sends or is in it.
    void ClearStreams();

private:
    const MediaEngineParts& m_engine;
    MediaThreadParts& m_thread;
    MediaHostParts& m_host;
    const quint64 m_ownUid;
    const MediaDevices& m_devices;
    std::mutex m_previewLock;
    std::map<quint64, QZWindowHandle> m_previewWindows;
    std::set<quint64> m_subscribedVideo; // under m_previewLock
    std::atomic<int> m_cameraStreamState{100};
    std::atomic<bool> m_videoPublished{false};
    // Subscriptions made while no engine could take them.
    std::mutex m_pendingLock;
    std::map<quint64, QZWindowHandle> m_pendingSubscriptions;
    // Members whose video stream the engine reported started and not yet
    // stopped, for windows bound after the start (runtime thread writes,
    // any thread reads).
    std::mutex m_videoStreamsLock;
    std::set<quint64> m_videoStreams;
    // The other members the engine reported in this AV room (same lock).
    std::set<quint64> m_roomEndpoints;
    std::atomic<bool> m_publishVideoWanted{false};
    std::atomic<int> m_videoState{-1};
};

} // namespace room_media

using room_media::MediaVideo;
using room_media::MediaVideoParts;
