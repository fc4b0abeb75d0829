#pragma once

#include "room/CaptureTypes.h"
#include "rtmp/MediaRecords.h"
#include "rtmp/RtmpExport.h"

#include <functional>
#include <memory>
#include <utility>

class IAudioResampler;
class IAudioSource;
class IAudioMixer;
class IAudioGenerator;
class IAudioEncoder;
class IVideoGenerator;
class IVideoEncoder;
class IRTMPMediaOutput;

using AudioFrameCallback = std::function<void(std::shared_ptr<SAudioFrame>)>;
using VideoFrameCallback = std::function<void(std::shared_ptr<SVideoFrame>)>;
using EncodePacketCallback = std::function<void(std::shared_ptr<SEncodePacket>)>;

class RTMP_API IRtmpPushEngineObserver
{
public:
    // Each change of the push's state, on the engine's threads (the start's,
    // the monitor's or an encoder's); it must not call back into the engine.
    virtual void onPushStateChanged(EPushState) {}

protected:
    virtual ~IRtmpPushEngineObserver() = default;
};

// Released only through the shared pointer its factory made.
class RTMP_API IRtmpPushEngine
{
public:
    virtual int32_t init() = 0;
    virtual void setAudioGenerator(std::shared_ptr<IAudioGenerator> generator) = 0;
    virtual void setVideoGenerator(std::shared_ptr<IVideoGenerator> generator) = 0;
    virtual std::shared_ptr<IVideoGenerator> getVideoGenerator() = 0;
    virtual void setCaptureSystemAudio(bool capture) = 0;
    virtual void setAudioEncoder(std::shared_ptr<IAudioEncoder> encoder) = 0;
    virtual void setVideoEncoder(std::shared_ptr<IVideoEncoder> encoder) = 0;
    virtual std::shared_ptr<IAudioEncoder> getAudioEncoder() = 0;
    virtual std::shared_ptr<IVideoEncoder> getVideoEncoder() = 0;
    virtual void addMediaOutput(std::shared_ptr<IRTMPMediaOutput> output) = 0;
    virtual bool removeMediaOutput(std::shared_ptr<IRTMPMediaOutput> output) = 0;
    // 0 started; 1 no parameters; 2 video generator, 3 audio generator, 4
    // audio encoder, 5 video encoder, 7 outputs missing, 8 cancelled. A
    // failed start leaves nothing running.
    virtual int32_t start(std::shared_ptr<SMEStartParam> param) = 0;
    virtual bool stop() = 0;
    // From any thread, without waiting: a connect, header or write under
    // way gives up at once, no output is rebuilt, and start() returns 8,
    // until the next stop() has ended.
    virtual void cancel() {}
    virtual std::shared_ptr<SLiveStreamInfo> getLiveStreamInfo() = 0;
    // A start whose outputs cannot connect yet returns 0 and is connecting:
    // the monitor retries it as it rebuilds a lost push.
    virtual EPushState getPushState() { return PushStopped; }

    // The observer is told of every state change; it may be null.
    static std::shared_ptr<IRtmpPushEngine> create(IRtmpPushEngineObserver* observer);
};

// The factory by an unmangled name, for a program that opens the library
// when it first pushes instead of linking it: *out is what create makes.
extern "C" RTMP_API void CreateRtmpPushEngine(IRtmpPushEngineObserver* observer,
                                              std::shared_ptr<IRtmpPushEngine>* out);
using CreateRtmpPushEngineFn = void (*)(IRtmpPushEngineObserver*, std::shared_ptr<IRtmpPushEngine>*);

class RTMP_API IAudioSource
{
public:
    virtual ~IAudioSource() = default;
    virtual void setFrameCallback(AudioFrameCallback callback) = 0;
    virtual void setAudioResample(std::shared_ptr<IAudioResampler> resampler) = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;

    // FromDesktop: what the default output device plays; FromSDK: the
    // room's audio from the data bridge. Empty for any other type.
    static std::shared_ptr<IAudioSource> create(EAudioSourceType type);
};

class RTMP_API IAudioResampler
{
public:
    virtual bool init(std::shared_ptr<SAudioResampleInfo> src, std::shared_ptr<SAudioResampleInfo> dst) = 0;
    // The frame in the target format; empty when there is nothing to hand on.
    virtual std::shared_ptr<SAudioFrame> resample(std::shared_ptr<SAudioFrame> frame) = 0;
    virtual std::shared_ptr<SAudioResampleInfo> getSrcResampleInfo() = 0;
    virtual std::shared_ptr<SAudioResampleInfo> getDstResampleInfo() = 0;

    static std::shared_ptr<IAudioResampler> create();

protected:
    virtual ~IAudioResampler() = default;
};

class RTMP_API IAudioMixer
{
public:
    virtual ~IAudioMixer() = default;
    virtual void addAudioSource(std::shared_ptr<IAudioSource> source) = 0;
    virtual void removeAudioSource(std::shared_ptr<IAudioSource> source) = 0;
    virtual void mixAudio(std::shared_ptr<SAudioFrame> frame) = 0;
    virtual void setTargetResampleInfo(std::shared_ptr<SAudioResampleInfo> info) = 0;

    static std::shared_ptr<IAudioMixer> create();
};

class RTMP_API IAudioGenerator
{
public:
    virtual ~IAudioGenerator() = default;
    virtual void setFrameCallback(AudioFrameCallback callback) = 0;
    virtual void setAudioDstResampleInfo(std::shared_ptr<SAudioResampleInfo> info) = 0;
    virtual void setAudioMixer(std::shared_ptr<IAudioMixer> mixer) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;

    static std::shared_ptr<IAudioGenerator> create();
};

// Released only through the shared pointer its factory made.
class RTMP_API IAudioEncoder
{
public:
    virtual int32_t init(std::shared_ptr<SAudioEncodeParam> param) = 0;
    virtual std::shared_ptr<SAudioEncodeParam> getAudioEncodeParam() = 0;
    virtual void encode(std::shared_ptr<SAudioFrame> frame) = 0;
    virtual void setEncodeCallback(EncodePacketCallback callback) = 0;
    virtual std::shared_ptr<SEncodeContext> getEncodeContext() = 0;
    virtual void setRunning(bool running) = 0;
    virtual std::shared_ptr<SAudioEncodeParam> getEncodeParam() = 0;
    virtual int64_t getExtraValue() = 0;
    virtual void keepWeakReference(std::shared_ptr<void> object) = 0;
    virtual bool queryOption(int32_t key, int32_t value) = 0;

    static std::shared_ptr<IAudioEncoder> create();
};

class RTMP_API IVideoGenerator
{
public:
    virtual void setFpsAndResolution(int32_t fps, int32_t width, int32_t height) = 0;
    virtual int32_t getFps() = 0;
    virtual void setVideoSource(ICaptureExtendVideoSource* source) = 0;
    virtual void resetVideoSource() = 0;
    virtual void setFrameCallback(VideoFrameCallback callback) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual ~IVideoGenerator() = default;
};

class RTMP_API IVideoEncoder
{
public:
    virtual ~IVideoEncoder() = default;
    virtual int32_t init(std::shared_ptr<SVideoEncodeParam> param) = 0;
    virtual void encode(std::shared_ptr<SVideoFrame> frame) = 0;
    virtual void setEncodeCallback(EncodePacketCallback callback) = 0;
    virtual std::shared_ptr<SVideoEncodeParam> getEncodeParam() = 0;
    virtual std::shared_ptr<SEncodeContext> getEncodeContext() = 0;
    virtual void requestKeyFrame() = 0;
    virtual void setEnableEncode(bool enable) = 0;

    static std::shared_ptr<IVideoEncoder> create();
};

class RTMP_API IRTMPMediaOutput
{
public:
    virtual ~IRTMPMediaOutput() = default;
    virtual void setMediaEngine(std::weak_ptr<IRtmpPushEngine> engine) = 0;
    virtual void receiveAudioPacket(std::shared_ptr<SEncodePacket> packet) = 0;
    virtual void receiveVideoPacket(std::shared_ptr<SEncodePacket> packet) = 0;
    virtual int32_t init(std::shared_ptr<SRtmpOutputParam> param) = 0;
    virtual std::shared_ptr<void> getOutputParam() = 0;
    virtual int32_t startOutput() = 0;
    virtual bool stopOutput() = 0;
    virtual void setDisconnectCallback(std::function<void(EOutputDisconnectError)> callback) = 0;
    virtual void setReconnectStatusCallback(std::function<void(EOutputReconnectStatus)> callback) = 0;
    virtual bool resetOutputsAndReconnect() = 0;
    virtual std::pair<int64_t, int64_t> getStreamBytes() = 0;
    // From any thread, without waiting: a connect, header or write under
    // way gives up at once; packets are dropped and init and reconnects
    // refused until stopOutput() (which still writes the trailer).
    virtual void abort() {}

    static std::shared_ptr<IRTMPMediaOutput> create();
};
