#pragma once

// The media managers of the demo classes and the lecture class. In both
// demo classes the local camera is never published and no remote video is
// subscribed. The one-to-one demo also turns the first teacher frame into a
// picture, uploads it to object storage and hands its address to the data
// provider. The lecture class behaves as the base manager.
//
// Threads: the demo's video job only calls the plain job's operations,
// which re-post to the media thread. The teacher frame arrives on the local video input's
// thread; the upload result on the manager's own thread.

#include "MediaManager1V1.h"

#include <QImage>
#include <functional>
#include <shared_mutex>

class QZUploadLocalFile;

// The demo rooms' pictures: nothing is published or subscribed; each start
// of the camera also starts the audio as the demo fixed it, then runs the
// room's own step (none: nullptr).
class DemoVideo final : public MediaVideo
{
public:
    // audio: the job whose microphone each camera start starts.
    DemoVideo(const MediaVideoParts& parts, IRoomMediaAudio& audio, std::function<void()> started);

    void PublishVideo(bool publish) override;
    void SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe) override;
    void StartVideo(bool publish) override;

private:
    IRoomMediaAudio& m_audio;
    std::function<void()> m_started;
};

class MediaManager1V1Demo : public MediaManager1V1
{
public:
    MediaManager1V1Demo(const IQZUser* user, const IQZCourse* course, QObject* parent = nullptr);
    ~MediaManager1V1Demo() override;

    // The upload's result: the address becomes the demo record's screenshot.
    void slotsUploadRes(const bool& res, const QString& url, const QString& extInfo);
    void OnTeacherVideoFrame(unsigned char* data, int sizeBytes, int width, int height);

    // A planar I420 frame as 8-bit RGBA, BT.601 studio range; a null image
    // for a frame shorter than its size needs.
    static QImage I420ToRgba(const unsigned char* data, int sizeBytes, int width, int height);
    // The bytes of one I420 frame (chroma planes rounded up); 0 for no size.
    static qint64 I420FrameBytes(int width, int height);

private:
    struct FrameGuard
    {
        std::shared_mutex lock;
        MediaManager1V1Demo* self = nullptr;
    };
    // The teacher's frames reach the guard's manager from now on (owner is
    // that manager, which a frame never reaches once the guard lets it go).
    static void ListenToTeacherFrames(const std::weak_ptr<FrameGuard>& weak, const void* owner);
    QZUploadLocalFile* m_uploader = nullptr;
    std::shared_ptr<FrameGuard> m_frameGuard;
};

class MediaManager1VMvDemo : public MediaManager
{
public:
    MediaManager1VMvDemo(const IQZUser* user, const IQZCourse* course, QObject* parent = nullptr);
    // Stops the switch and media steps while this part of the object still
    // stands: a step still running calls its overrides (the base's
    // destructor would be too late).
    ~MediaManager1VMvDemo() override { MediaManager1VMvDemo::UninitQZRoom(); }
};

class MediaManager1VMLC : public MediaManager
{
public:
    using MediaManager::MediaManager;
    // Stops the switch and media steps while this part of the object still
    // stands: a step still running calls its overrides (the base's
    // destructor would be too late).
    ~MediaManager1VMLC() override { MediaManager1VMLC::UninitQZRoom(); }
};
