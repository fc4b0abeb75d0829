#pragma once

#include "rtmp/MediaInterfaces.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class MemoryPool;
struct SwsContext;

// Made by the push engine itself (no factory): the push's picture, one I420
// frame of the push size per tick, from the room video or a capture source.
class VideoGeneratorImpl : public IVideoGenerator
{
public:
    VideoGeneratorImpl();
    ~VideoGeneratorImpl() override;

    void setFpsAndResolution(int32_t fps, int32_t width, int32_t height) override;
    int32_t getFps() override { return m_fps; }
    void setVideoSource(ICaptureExtendVideoSource* source) override;
    void resetVideoSource() override { setVideoSource(nullptr); }
    void setFrameCallback(VideoFrameCallback callback) override { m_frame_callback = std::move(callback); }
    bool start() override;
    void stop() override;

    // What the data bridge calls with one contiguous I420 image.
    void onRoomVideoData(unsigned char* data, int width, int height);

    // Room frames waiting for a tick; older ones go when more arrive.
    static constexpr size_t kQueueLimit = 3;

private:
    void generatorLoop();
    std::shared_ptr<SVideoFrame> createVideoFrame(int width, int height);
    std::shared_ptr<SVideoFrame> convertFrameToFixYuv(const std::shared_ptr<SVideoFrame>& frame);
    std::shared_ptr<SVideoFrame> convertFrameToFixSize(const std::shared_ptr<SVideoFrame>& frame,
                                                       bool keepAspect);
    void mixVideoFrame(const std::shared_ptr<SVideoFrame>& dst, const std::shared_ptr<SVideoFrame>& src);

    int32_t m_fps = 15;
    int32_t m_width = 640;
    int32_t m_height = 480;
    VideoFrameCallback m_frame_callback;
    std::atomic<bool> m_stopped{true};
    std::thread m_generator_thread;
    std::mutex m_wake_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<SVideoFrame>> m_frame_queue;
    std::mutex m_queue_mutex;
    int32_t m_room_width = 0;
    int32_t m_room_height = 0;
    std::shared_ptr<MemoryPool> m_room_pool;
    std::shared_ptr<MemoryPool> m_out_pool;
    std::shared_ptr<SVideoFrame> m_last_frame;
    SwsContext* m_yuv_scaler = nullptr;
    int m_yuv_in_w = 0;
    int m_yuv_in_h = 0;
    SwsContext* m_size_scaler = nullptr;
    int m_size_in_w = 0;
    int m_size_in_h = 0;
    bool m_size_fit = false;
    std::shared_ptr<SVideoFrame> m_fit_frame;
    // Held for a whole capture tick, so a replaced source is out of use
    // once setVideoSource returns.
    std::mutex m_source_mutex;
    ICaptureExtendVideoSource* m_extend_video_source = nullptr;
};
