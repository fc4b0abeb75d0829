#include "room/IAVDataBridge.h"

#include <mutex>
#include <shared_mutex>

namespace {

// One callback slot: notifies share the lock while they call, a set takes it
// alone, so a cleared callback is neither running nor started afterwards.
template <class F> class CallbackSlot
{
public:
    void Set(F callback)
    {
        F old;
        {
            std::unique_lock<std::shared_mutex> guard(m_lock);
            old.swap(m_callback);
            m_callback = std::move(callback);
        }
        // The old function (and what it captured) goes outside the lock.
    }
    template <class... Args> void Notify(Args... args)
    {
        std::shared_lock<std::shared_mutex> guard(m_lock);
        if (m_callback) {
            m_callback(args...);
        }
    }

private:
    std::shared_mutex m_lock;
    F m_callback;
};

class AVDataBridgeImpl final : public IAVDataBridge
{
public:
    void setVideoDataCallback(VideoCallback callback) override { m_video.Set(std::move(callback)); }
    void setAudioDataCallback(AudioCallback callback) override { m_audio.Set(std::move(callback)); }
    void setTeacherVideoDataCallback(FrameCallback callback) override
    {
        m_teacherVideo.Set(std::move(callback));
    }
    void notifyVideoDataArrived(unsigned char* data, int width, int height) override
    {
        m_video.Notify(data, width, height);
    }
    void notifyTeacherVideoDataArrived(unsigned char* data, int sizeBytes, int width, int height) override
    {
        m_teacherVideo.Notify(data, sizeBytes, width, height);
    }
    void notifyAudioDataArrived(unsigned char* data, int sizeBytes, int channels, int sampleRate,
                                int bytesPerSample) override
    {
        m_audio.Notify(data, sizeBytes, channels, sampleRate, bytesPerSample);
    }

private:
    CallbackSlot<VideoCallback> m_video;
    CallbackSlot<AudioCallback> m_audio;
    CallbackSlot<FrameCallback> m_teacherVideo;
};

} // namespace

std::shared_ptr<IAVDataBridge> IAVDataBridge::instance()
{
    static const std::shared_ptr<IAVDataBridge> bridge = std::make_shared<AVDataBridgeImpl>();
    return bridge;
}

void IAVDataBridge::setVideoDataCallback(VideoCallback) {}
void IAVDataBridge::setAudioDataCallback(AudioCallback) {}
void IAVDataBridge::notifyVideoDataArrived(unsigned char*, int, int) {}
void IAVDataBridge::notifyTeacherVideoDataArrived(unsigned char*, int, int, int) {}
void IAVDataBridge::notifyAudioDataArrived(unsigned char*, int, int, int, int) {}
void IAVDataBridge::setTeacherVideoDataCallback(FrameCallback) {}
