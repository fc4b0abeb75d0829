#pragma once

// The capture job of a classroom's media side: the whiteboard stream sender
// (frames reach the room only in state 1, which the room's capture stage
// gives through the host object), screen sharing with its frame buffer, the
// courseware recording's frames with their snapshots, and the second
// engine's screen shots.
//
// Threads: every runtime call is made on the media thread; a frame handed
// over elsewhere waits for it (or a cut) and is read only during the call.
// The sharing buffer lives on the media thread.

#include "MediaJobParts.h"
#include "RoomFaces.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace room_media {

class MediaCapture final : public IRoomMediaCaptureJob
{
public:
    // The engine and the media thread it acts through, and the course,
    // whose image folder keeps the played-back pictures.
    MediaCapture(const MediaEngineParts& engine, MediaThreadParts& thread,
                 const BorrowedRecord<IQZCourse>& course);

    void OpenWBStreamSender(ESnapshotReason reason) override;
    void CloseWBStreamSender() override;
    EWBSenderState GetSenderState() override;
    void SendWBStream(IRingBuffer* frame, int size, int width, int height) override;
    void StartScreenShot(QZWindowHandle window, std::string path, int left, int top, int right,
                         int bottom) override;
    void StopScreenShot() override;
    void UpdateScreenShotRegion(ScreenShotRegion region) override;
    void StartScreenSharing(int& first, int& width, int& height) override;
    void StopScreenSharing() override;
    void DeliverScreenSharingFrame(const quint8* data, int size, int width, int height) override
    {
        OnCameraDeliverFrame(data, size, width, height);
    }
    void DeliverCaptureFrame(int format, const quint8* data, int size, int width, int height) override
    {
        OnRecordPlayBackData(format, data, size, width, height);
    }
    void CutFrameWaits() override;
    void OpenScreenCapture() override;
    void CloseScreenCapture() override;

    void ChangeSenderState(int state, const QString& reason);
    void SetWBCaptureEnabled(bool enable, int reason);
    // Takes its own reference to buffer for as long as it needs it.
    void OnWBCapture(IRingBuffer* buffer, int size, int width, int height);
    // The room's capture stage: 1 (capturing) lets whiteboard frames through.
    void OnSnapletStageChanged(int stage);
    void OnCameraDeliverFrame(const quint8* data, int size, int width, int height);
    void OnRecordPlayBackData(int format, const quint8* data, int size, int width, int height);
    quint32 GetCaptureFrameCount() const { return m_captureFrameCount.load(); }
    // Bytes of the sharing buffer allocated by StartScreenSharing; 0 without one.
    size_t ScreenFrameBufferBytes() const;

private:
    // Keeps a few played-back frames as JPEG pictures in the course's image folder.
    void SavePlayBackSnapshot(const quint8* data, int size, int width, int height, quint32 counter);

    const MediaEngineParts& m_engine;
    MediaThreadParts& m_thread;
    const BorrowedRecord<IQZCourse>& m_course;
    std::atomic<int> m_wbSenderState{0};
    std::atomic<quint32> m_captureFrameCount{0};
    std::vector<quint8> m_screenFrameBuffer;
    std::atomic<size_t> m_screenFrameBytes{0};
    // The frame deliveries waiting for the media thread, and the cuts that
    // end them (shared with the queued deliveries).
    struct FrameWaits
    {
        std::mutex lock;
        std::condition_variable changed;
        quint64 cuts = 0;
    };
    const std::shared_ptr<FrameWaits> m_frameWaits = std::make_shared<FrameWaits>();
    // TestMode.ini "/RecordCourse/save_tmp_img" = 1: a snapshot every 240 frames.
    bool m_saveCaptureImages = false;
};

} // namespace room_media

using room_media::MediaCapture;
