#pragma once

// The process-wide mailbox for the classroom's raw media: consumers outside
// the AV room (the RTMP push engine, the one-to-one demo) register a
// callback, producers inside the room library notify, and the bridge calls
// the callback synchronously on the producer's thread. The base class does
// nothing; instance() hands out the one working bridge.
//
// Threads: every operation may be called from any thread. A callback is
// never running or started once the set call that replaced or cleared it
// has returned, so a consumer may free what its callback uses right after
// clearing it. A callback must not set or clear callbacks itself.

#include "room/QZRoomExport.h"

#include <functional>
#include <memory>

class QZROOM_API IAVDataBridge
{
public:
    using VideoCallback = std::function<void(unsigned char*, int, int)>;
    // data, its size in bytes, width, height: the consumer checks the size.
    using FrameCallback = std::function<void(unsigned char*, int, int, int)>;
    using AudioCallback = std::function<void(unsigned char*, int, int, int, int)>;

    static std::shared_ptr<IAVDataBridge> instance();

    virtual void setVideoDataCallback(VideoCallback callback);
    virtual void setAudioDataCallback(AudioCallback callback);
    // data, width, height as the producer passes them.
    virtual void notifyVideoDataArrived(unsigned char* data, int width, int height);
    // The teacher's I420 frame with its size in bytes.
    virtual void notifyTeacherVideoDataArrived(unsigned char* data, int sizeBytes, int width, int height);
    // The room's captured audio: data, size, channels, sample rate, bytes a sample.
    virtual void notifyAudioDataArrived(unsigned char* data, int sizeBytes, int channels, int sampleRate,
                                        int bytesPerSample);
    virtual void setTeacherVideoDataCallback(FrameCallback callback);

protected:
    ~IAVDataBridge() = default;
};
