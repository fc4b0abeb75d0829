#pragma once

// The engine adapter's base: downwards the table of operations through which
// the runtime, room and device objects drive the engine (in a fixed slot
// order; the adapter overrides the ones marked pure), upwards the event
// operations the adapter calls when the engine reports something. Each event
// logs, binds its delivery with copies of its arguments and posts it to the
// event worker, where the delivery finds the host's callback object in the
// framework's registry and calls it.
//
// Threads: the operations and events run on the call worker (1); the
// deliveries run on the event worker (2). Only the framework pointer, the
// local user id and the local stream ids are read by both; they are written
// on worker 1 before the events that read them are posted. The data records
// (OnAudioData, OnVideoData) come from the engine's media threads: they wait
// in a bounded queue per kind under its own lock, and one posted drain per
// kind hands them to the host, so a slow host loses the oldest records
// instead of growing worker 2's queue without end.

#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"
#include "runtime/AVRTFCall.h"
#include "runtime/AVRTFrameWork.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace avrt {

using namespace AVRT;
using com::ComPtr;

// A counted wide string owned by whoever holds it; freed unless handed on.
class BstrHolder
{
public:
    BstrHolder() = default;
    explicit BstrHolder(BSTR text) : m_text(text) {}
    BstrHolder(BstrHolder&& other) noexcept : m_text(other.Detach()) {}
    BstrHolder& operator=(BstrHolder&& other) noexcept
    {
        com::SysFreeString(m_text);
        m_text = other.Detach();
        return *this;
    }
    BstrHolder(const BstrHolder&) = delete;
    BstrHolder& operator=(const BstrHolder&) = delete;
    ~BstrHolder() { com::SysFreeString(m_text); }

    BSTR Get() const { return m_text; }
    BSTR Detach()
    {
        BSTR text = m_text;
        m_text = nullptr;
        return text;
    }

private:
    BSTR m_text = nullptr;
};

// The four arrays of a network report: 2 integers, 3 reals, 2 integers, 3
// reals; -1 where a statistic was not asked for.
struct NetworkReport
{
    std::int32_t firstIntegers[2] = {-1, -1};
    double firstReals[3] = {-1.0, -1.0, -1.0};
    std::int32_t secondIntegers[2] = {-1, -1};
    double secondReals[3] = {-1.0, -1.0, -1.0};
};

// Frees a data record made with CoTaskMemAlloc, its data and format; null is fine.
void FreeFrameRecord(AVFrameRecord* record);

// The kinds of data record the host receives through its data callbacks.
enum class DataKind : std::int32_t
{
    Audio = 1,
    Video = 2,
};

// Data records of one kind that wait for the host at most; beyond, the
// oldest is dropped (half a second of 10 ms audio frames).
constexpr std::size_t kMaxPendingDataRecords = 50;

// Why a stream went away; the adapter's own roads give 2.
enum EDelAVStreamReason : std::int32_t
{
    DelAVStreamReasonDefault = 2,
    DelAVStreamReasonNoUnpublish = 3,
};

// Course-video states of the adapter.
enum EAVTVState : std::int32_t
{
    AVTVStateIdle = 0,
    AVTVStateEntered = 1,
    AVTVStatePlaying = 3,
    AVTVStatePaused = 4,
    AVTVStateLeft = 5,
    AVTVStateEnterFailed = 6,
};

// The operations an adapter must supply (pure here), in slot order with the
// slots the base supplies itself between them (see CSDKBase).
// X(name, parameters, argument names)
#define AVRT_SDK_SLOTS_2_TO_5(X)                                                                             \
    X(InitSDK, (), ())                                                                                       \
    X(UnInitSDK, (), ())                                                                                     \
    X(Login,                                                                                                 \
      (std::uint64_t endpointId, std::uint64_t loginId, long loginParam1, long loginParam2,                  \
       long loginParam3, int loginParam4),                                                                   \
      (endpointId, loginId, loginParam1, loginParam2, loginParam3, loginParam4))                             \
    X(Logout, (), ())

#define AVRT_SDK_SLOTS_7_TO_48(X)                                                                            \
    X(DestroyRoom, (std::uint64_t roomId), (roomId))                                                         \
    X(EnterRoom, (std::uint64_t roomId), (roomId))                                                           \
    X(LeaveRoom, (std::uint64_t roomId), (roomId))                                                           \
    X(StartVideo, (std::uint64_t cameraId), (cameraId))                                                      \
    X(StopVideo, (), ())                                                                                     \
    X(StartAudio, (std::uint64_t micId, std::uint64_t speakerId, int publish), (micId, speakerId, publish))  \
    X(StopAudio, (), ())                                                                                     \
    X(PublishVideo, (int publish), (publish))                                                                \
    X(SubscribeVideo, (int enable), (enable))                                                                \
    X(PublishAudio, (int publish), (publish))                                                                \
    X(SubscribeAudio, (int enable), (enable))                                                                \
    X(GetAudioRTT, (std::int32_t * out), (out))                                                              \
    X(GetPeerAudioP2PRTT, (std::int32_t * out), (out))                                                       \
    X(GetPeerAudioLossRate, (double* out), (out))                                                            \
    X(GetAudioLossUp, (double* out), (out))                                                                  \
    X(GetAudioLossDown, (double* out), (out))                                                                \
    X(GetVideoRTT, (std::int32_t * out), (out))                                                              \
    X(GetPeerVideoP2PRTT, (std::int32_t * out), (out))                                                       \
    X(GetPeerVideoLossRate, (double* out), (out))                                                            \
    X(GetVideoLossUp, (double* out), (out))                                                                  \
    X(GetVideoLossDown, (double* out), (out))                                                                \
    X(SetVolume, (EAVDeviceType type, ULONG volume), (type, volume))                                         \
    X(GetVolume, (EAVDeviceType type, ULONG * volume), (type, volume))                                       \
    X(SetSystemSpeakerVolume, (ULONG volume), (volume))                                                      \
    X(GetSystemSpeakerVolume, (ULONG * volume), (volume))                                                    \
    X(SetMute, (EAVDeviceType type, int mute, int closeDevice), (type, mute, closeDevice))                   \
    X(SetEnhanceLevel, (ULONG level), (level))                                                               \
    X(StartMicrophoneWizard, (std::uint64_t micId, std::uint64_t speakerId), (micId, speakerId))             \
    X(StopMicrophoneWizard, (), ())                                                                          \
    X(StartSpeakerWizard, (std::uint64_t speakerId, const char16_t* waveFile), (speakerId, waveFile))        \
    X(StopSpeakerWizard, (), ())                                                                             \
    X(StartCameraPreview, (std::uint64_t cameraId, AVWindow window), (cameraId, window))                     \
    X(StartTestCameraPreview, (std::uint64_t cameraId, AVWindow window), (cameraId, window))                 \
    X(StopCameraPreview, (), ())                                                                             \
    X(StopTestCameraPreview, (), ())                                                                         \
    X(StartRecord, (EAVRoomRecordMode mode, const char16_t* path), (mode, path))                             \
    X(StopRecord, (), ())                                                                                    \
    X(SetVideoPreviewWnd, (std::uint64_t userId, AVWindow window), (userId, window))                         \
    X(GetVideoPreviewWnd, (std::uint64_t userId, AVWindow * window), (userId, window))                       \
    X(UpdateDeviceCache, (EAVDeviceType type, bool update), (type, update))                                  \
    X(StartAudioVisualData, (), ())                                                                          \
    X(StopAudioVisualData, (), ())

#define AVRT_SDK_SLOTS_55_TO_69(X)                                                                           \
    X(EnableMirrorMode, (bool enable), (enable))                                                             \
    X(OnCameraHorMirror, (const std::uint64_t& userId, const bool& mirror), (userId, mirror))                \
    X(OnCameraVerMirror, (const std::uint64_t& userId, const bool& mirror), (userId, mirror))                \
    X(ChangeMicDevice, (std::uint64_t micId), (micId))                                                       \
    X(ChangeSpeakerDevice, (std::uint64_t speakerId), (speakerId))                                           \
    X(ChangeCameraDevice, (std::uint64_t cameraId), (cameraId))                                              \
    X(OnRefreshLocalCameraList, (), ())                                                                      \
    X(OnRestoreLocalVideo, (std::uint64_t cameraId), (cameraId))                                             \
    X(StartNetworkMonitor, (ULONG items, ULONG elapseMs), (items, elapseMs))                                 \
    X(StopNetworkMonitor, (), ())                                                                            \
    X(KaraokeSetup, (int value, const char16_t* source), (value, source))                                    \
    X(KaraokeReset, (), ())                                                                                  \
    X(SetConfig, (const char16_t* key, const char16_t* value), (key, value))                                 \
    X(GetValue, (const char16_t* key, char16_t* buffer, ULONG capacity), (key, buffer, capacity))            \
    X(SendMsg, (int type, BSTR first, BSTR second), (type, first, second))

#define AVRT_SDK_SLOTS_96_TO_103(X)                                                                          \
    X(SetQZPlayerStatus, (int status), (status))                                                             \
    X(SetEnableAiDeNoise, (int enable), (enable))                                                            \
    X(SetEnableAiKrisp, (int enable), (enable))                                                              \
    X(EnableVideoDataCallBack, (bool enable), (enable))                                                      \
    X(EnablePcmDataCallBack, (bool enable, bool flag), (enable, flag))                                       \
    X(ChangeAudioCallbackMode, (bool mixOutput), (mixOutput))                                                \
    X(_ChangeVideoFeature, (std::uint64_t streamId, EAVRoomVideoFeature feature), (streamId, feature))       \
    X(_ChangeAudioFeature, (std::uint64_t streamId, EAVRoomAudioFeature feature), (streamId, feature))

#define AVRT_SDK_SLOTS_106_TO_108(X)                                                                         \
    X(SetCaptureSource, (int kind, std::string text, int left, int top, int right, int bottom),              \
      (kind, text, left, top, right, bottom))                                                                \
    X(ClearCaptureSource, (), ())                                                                            \
    X(SetCaptureRegion, (const AVRect* region), (region))

#define AVRT_SDK_DECLARE_PURE(name, params, args) virtual HRESULT name params = 0;

class CSDKBase
{
public:
    CSDKBase();
    CSDKBase(const CSDKBase&) = delete;
    CSDKBase& operator=(const CSDKBase&) = delete;
    virtual ~CSDKBase();

    // ---------------------------------------------------------------- slots
    virtual HRESULT AttachFramework(IAVRTFrameWork* framework, IUnknown* runtimeCallback);
    virtual HRESULT DetachFramework();
    AVRT_SDK_SLOTS_2_TO_5(AVRT_SDK_DECLARE_PURE)
    virtual HRESULT CreateRoom(std::uint64_t roomId, IAVRoomCallback* callback,
                               IAVRoomQZTVCallback* tvCallback) = 0;
    AVRT_SDK_SLOTS_7_TO_48(AVRT_SDK_DECLARE_PURE)
    virtual HRESULT SetVideoDataCallback(IAVVideoDataCallback* callback);
    virtual HRESULT SetAudioDataCallback(IAVAudioDataCallback* callback, bool flag);
    // value: the feature's value in a pointer-sized word.
    virtual HRESULT SetVideoFeature(std::uint64_t streamId, EAVRoomVideoFeature feature, void* value);
    virtual HRESULT SetAudioFeature(std::uint64_t streamId, EAVRoomAudioFeature feature, void* value);
    // out: a 32-bit integer.
    virtual HRESULT GetVideoFeature(std::uint64_t streamId, EAVRoomVideoFeature feature, void* out);
    virtual HRESULT GetAudioFeature(std::uint64_t streamId, EAVRoomAudioFeature feature, void* out);
    AVRT_SDK_SLOTS_55_TO_69(AVRT_SDK_DECLARE_PURE)
    virtual HRESULT BeginSpeechGrading(const char16_t* content);
    virtual HRESULT EndSpeechGrading(const char16_t* content);
    virtual HRESULT StarPlayAudioFile(const char16_t* path);
    virtual HRESULT StopPlayAudioFile();
    virtual HRESULT StarPlayAudioUrl(const char16_t* address);
    virtual HRESULT StopPlayAudioUrl();
    virtual HRESULT GetVersion(char16_t* buffer, int capacity);
    virtual HRESULT OpenCapture();
    virtual HRESULT CloseCapture();
    // The room's posted call holds a reference on frames until it has run.
    virtual HRESULT DeliverFrame(IRingBuffer* frames, int sizeBytes, int width, int height);
    virtual HRESULT DeliverRawFrame(int format, const std::uint8_t* data, int sizeBytes, int width,
                                    int height);
    virtual HRESULT SwitchRoomMode(EAVRoomMode mode, int first, int second, int third);
    virtual HRESULT GetRTTStatics(std::int32_t* audio, unsigned audioCount, std::int32_t* video,
                                  unsigned videoCount);
    virtual HRESULT SubscribeAudioStream(std::uint64_t userId, int subscribe);
    virtual HRESULT ResetEncodeResolution(int first, int second);
    virtual HRESULT ChangeRender(const char16_t* stream, AVWindow window);
    virtual HRESULT QZTVPlay(std::string& video);
    virtual HRESULT QZTVPause(std::string& video);
    virtual HRESULT QZTVResume(std::string& video);
    virtual HRESULT QZTVStop(std::string& video);
    virtual HRESULT QZTVSubscribeStream(std::string stream, AVWindow window);
    virtual HRESULT StartScreenSharing(const int& first, const int& width, const int& height);
    virtual HRESULT StopScreenSharing();
    virtual HRESULT SendScreenFrame(const std::uint8_t* data, int sizeBytes, int width, int height);
    virtual HRESULT SetTriaClassBitrate(int& cameraBitrate, int& cameraFrameRate, int& captureBitrate);
    virtual std::string GetClientInfo(const std::string& key) = 0;
    AVRT_SDK_SLOTS_96_TO_103(AVRT_SDK_DECLARE_PURE)
    virtual std::uint64_t GetAudioStreamID(std::uint64_t endpointId);
    virtual std::uint64_t GetVideoStreamID(std::uint64_t endpointId);
    AVRT_SDK_SLOTS_106_TO_108(AVRT_SDK_DECLARE_PURE)

    // ---------------------------------------------------------------- events
    // Each returns 1 when its delivery was posted to the event worker, else 0.
    int OnRuntimeStarted(std::uint32_t err);
    int OnRuntimeStoped(std::uint32_t err);
    int OnRuntimeReconnecting();
    int OnSdkErrorCode(std::uint32_t type, std::uint32_t code);
    int OnEnterRoom(std::uint64_t roomId, std::uint32_t err);
    int OnLeaveRoom(std::uint64_t roomId, std::uint32_t err);
    // The list's reference passes to the delivery (released in every case).
    int OnDeviceUpdated(EAVDeviceType type, IObjectArray* devices);
    int OnDeviceChanged(EAVDeviceType type, int index);
    // Both strings pass to the delivery (freed in every case).
    int OnSessionMessage(int type, BSTR sender, BSTR content);
    int OnSpeedMonitor(const AVSpeedMonitorSample& sample);
    int OnRoomIDChanged(BSTR roomId);
    int OnLocalVideoState(bool ok);
    int OnLocalAudioState(bool ok);
    int OnDeviceOpenStatus(EAVDeviceType type, bool success);
    int OnDeviceCloseStatus(EAVDeviceType type, bool success);
    int OnCurDefaultDevice(const char16_t* mic, const char16_t* speaker);
    int PostDefaultDeviceChanged(int kind, const char16_t* deviceId);
    // Posted to the call worker: refreshes the caches the kind names, then
    // reports the kind with NotifyDeviceListChanged.
    int RefreshDeviceList(int kind, const char16_t* deviceId);
    int NotifyDeviceListChanged(int kind, const char16_t* deviceId);
    int OnVolumeChanged(EAVDeviceType type, std::uint32_t volume);
    int OnSnapletStateChanged(EScreenCaptureState state);
    int OnAudioWizard(bool input, int level, int active);
    int ReportNetworkStatistics();
    int NotifySpeechGradingResult(int code, std::string text);
    int NotifyPlayAudioFileResult(int code, std::string text);
    int ChangeQZTVState_Notify(std::int32_t state, std::uint32_t cause);
    // Streams of members: the deliveries keep the room's endpoint map.
    int OnAddVideoStream(std::uint64_t endpointId, std::uint64_t streamId);
    int OnAddAudioStream(std::uint64_t endpointId, std::uint64_t streamId);
    int OnDelVideoStream(std::uint64_t endpointId, std::uint64_t streamId, EDelAVStreamReason reason);
    int OnDelAudioStream(std::uint64_t endpointId, std::uint64_t streamId, EDelAVStreamReason reason);
    int OnSubscribeVideoStream(std::uint64_t endpointId, std::uint64_t streamId, bool cancel);
    int OnSubscribeAudioStream(std::uint64_t endpointId, std::uint64_t streamId, bool cancel);
    int OnStopPublishVideoStream();
    int OnStopSubscribeVideoStream(std::uint64_t endpointId, std::uint64_t streamId);
    int OnAudioLevel(bool local, int level, std::uint64_t endpointId);
    // A record from CoTaskMemAlloc (data and format too); queued, it belongs
    // to the delivery (or is freed when it is dropped as the oldest), else
    // (0) it stays with the caller. Any thread.
    int OnVideoData(std::uint64_t endpointId, std::uint64_t streamId, AVFrameRecord* record);
    // The course-video player's stream appeared (added) or went away.
    int OnQZTVStream(std::int32_t mediaType, const std::string& playerId, bool added);
    int OnQZTVTimePlayed(std::int32_t timePlayed);
    int OnAudioData(std::uint64_t endpointId, std::uint64_t streamId, AVFrameRecord* record);

    // ---------------------------------------------------------------- state
    IAVRTFrameWork* Framework() const { return m_pAVRTFramework.load(); }
    std::uint64_t LocalUserId() const { return m_ullLocalUserID; }
    void SetLocalUserId(std::uint64_t id) { m_ullLocalUserID = id; }
    std::uint64_t LocalVideoStreamId() const { return m_ullLocalVideoStreamID; }
    std::uint64_t LocalAudioStreamId() const { return m_ullLocalAudioStreamID; }
    std::uint32_t NetworkMonitorMask() const { return m_dwNetworkMonitorMask; }
    void SetNetworkMonitor(std::uint32_t mask, std::uint32_t elapseMs)
    {
        m_dwNetworkMonitorMask = mask;
        m_dwNetworkMonitorElapse = elapseMs;
    }
    std::int32_t QZTVState() const { return m_nQZTVState; }
    // Records of the kind dropped because the host had not taken them yet.
    std::uint64_t DroppedDataRecords(DataKind kind);
    std::uint32_t WorkThreadId() const { return m_dwWorkThreadID; }
    // Whether the adapter's engine event window exists.
    bool EngineReady() const { return m_engineReady; }
    std::uint32_t CallbackThreadId() const { return m_dwCallbackThreadID; }

protected:
    // ---------------------------------------------------------------- deliveries
    HRESULT _OnRuntimeStarted(std::uint32_t err);
    HRESULT _OnRuntimeStoped(std::uint32_t err);
    HRESULT _OnRuntimeReconnecting();
    HRESULT _OnSdkErrorCode(std::uint32_t type, std::uint32_t code);
    HRESULT _OnEnterRoom(std::uint64_t roomId, std::uint32_t err);
    HRESULT _OnLeaveRoom(std::uint64_t roomId, std::uint32_t err);
    HRESULT _OnDeviceUpdated(EAVDeviceType type, ComPtr<IObjectArray>& devices);
    HRESULT _OnDeviceChanged(EAVDeviceType type, int index);
    HRESULT _OnSessionMessage(int type, BstrHolder& sender, BstrHolder& content);
    HRESULT _OnSpeedMonitor(AVSpeedMonitorSample& sample);
    HRESULT _OnRoomIDChanged(BstrHolder& roomId);
    HRESULT _OnLocalVideoState(bool ok);
    HRESULT _OnLocalAudioState(bool ok);
    HRESULT _OnDeviceOpenStatus(EAVDeviceType type, bool success);
    HRESULT _OnDeviceCloseStatus(EAVDeviceType type, bool success);
    HRESULT _OnCurDefaultDevice(std::u16string& mic, std::u16string& speaker);
    HRESULT _OnDefaultDeviceChanged(int kind, std::u16string& deviceId);
    HRESULT _RefreshDeviceList(int kind, std::u16string& deviceId);
    HRESULT _NotifyDeviceListChanged(int kind, std::u16string& deviceId);
    HRESULT _OnVolumeChanged(EAVDeviceType type, std::uint32_t volume);
    HRESULT _OnScreenCaptureStateChanged(EScreenCaptureState state);
    HRESULT _OnAudioWizard(bool input, int level, int active);
    HRESULT _OnNetworkStatistics(std::uint32_t mask, std::unique_ptr<NetworkReport>& report);
    HRESULT _NotifySpeechGradingResult(int code, std::string& text);
    HRESULT _NotifyPlayAudioFileResult(int code, std::string& text);
    HRESULT _ChangeQZTVState_Notify(std::int32_t previous, std::int32_t current, std::uint32_t cause);
    HRESULT _OnAddVideoStream(std::uint64_t endpointId, std::uint64_t streamId);
    HRESULT _OnAddAudioStream(std::uint64_t endpointId, std::uint64_t streamId);
    HRESULT _OnDelVideoStream(std::uint64_t endpointId, std::uint64_t streamId, EDelAVStreamReason reason);
    HRESULT _OnDelAudioStream(std::uint64_t endpointId, std::uint64_t streamId, EDelAVStreamReason reason);
    HRESULT _OnSubscribeVideoStream(std::uint64_t endpointId, std::uint64_t streamId, bool cancel);
    HRESULT _OnSubscribeAudioStream(std::uint64_t endpointId, std::uint64_t streamId, bool cancel);
    HRESULT _OnStopPublishVideoStream();
    HRESULT _OnStopSubscribeVideoStream(std::uint64_t endpointId, std::uint64_t streamId);
    HRESULT _OnAudioLevel(bool local, int level, std::uint64_t endpointId);
    HRESULT _OnVideoData(std::uint64_t endpointId, std::uint64_t streamId, AVFrameRecord* record);
    HRESULT _OnQZTVStream(std::int32_t mediaType, std::string& playerId, bool added);
    HRESULT _OnQZTVTimePlayed(std::int32_t timePlayed);
    HRESULT _OnAudioData(std::uint64_t endpointId, std::uint64_t streamId, AVFrameRecord* record);
    // Hands the records waiting at its start to the host, then posts itself
    // again behind the other deliveries when more came meanwhile.
    HRESULT _DrainData(DataKind kind);
    // The common part of the stream deliveries.
    HRESULT AddStream(std::uint64_t endpointId, std::uint64_t streamId, EAVStreamType kind,
                      std::uint64_t local);
    HRESULT DelStream(std::uint64_t endpointId, std::uint64_t streamId, EAVStreamType kind, bool publishFirst,
                      bool reportUnpublish);
    HRESULT SubscribeStream(std::uint64_t endpointId, std::uint64_t streamId, EAVStreamType kind,
                            bool cancel);

    // Posts a bound delivery to the event worker; 0 (and the call is gone)
    // when there is no framework or the post is refused.
    int PostToEventWorker(FCall* call);
    // Binds delivery with the arguments and posts it; 0 without a framework.
    template <class... P, class... A> int PostEvent(HRESULT (CSDKBase::*delivery)(P...), A&&... args);
    // The object registered under kind for the calling worker, as I.
    template <class I> ComPtr<I> FindObject(std::uint32_t kind)
    {
        ComPtr<I> found;
        if (IAVRTFrameWork* framework = m_pAVRTFramework.load()) {
            I* raw = nullptr;
            if (framework->QueryObject(kind, com::IidOf<I>(), reinterpret_cast<void**>(&raw)) != 0) {
                found = ComPtr<I>::Adopt(raw);
            }
        }
        return found;
    }
    // Calls call(sink) with the object under kind as I, when there is one;
    // E_FAIL without a framework.
    template <class I, class F> HRESULT Deliver(std::uint32_t kind, F&& call)
    {
        if (m_pAVRTFramework == nullptr) {
            return com::E_FAIL;
        }
        if (ComPtr<I> sink = FindObject<I>(kind)) {
            call(sink.Get());
        }
        return com::S_OK;
    }
    // The same with the room callback object (kind 5) asked for I.
    template <class I, class F> HRESULT DeliverToRoom(F&& call)
    {
        if (m_pAVRTFramework == nullptr) {
            return com::E_FAIL;
        }
        if (ComPtr<I> sink = FindRoomCallback<I>()) {
            call(sink.Get());
        }
        return com::S_OK;
    }
    // The room callback object (kind 5) as I.
    template <class I> ComPtr<I> FindRoomCallback()
    {
        ComPtr<I> found;
        ComPtr<IAVRoomCallback> room = FindObject<IAVRoomCallback>(kObjRoomCallback);
        if (room) {
            room.As(found);
        }
        return found;
    }

    // Detached by the owner while the workers may still deliver queued events.
    std::atomic<IAVRTFrameWork*> m_pAVRTFramework{nullptr};
    ComPtr<IUnknown> m_spRuntimeCallback;
    ComPtr<IUnknown> m_spRoomCallback;
    // Set by the caller's thread while the engine's events are read on the worker.
    std::atomic<std::uint64_t> m_ullLocalUserID{0};
    std::uint64_t m_ullRoomID = 0;
    // Set as the room is entered, on the engine's message thread, and read
    // by the queued events on the worker.
    std::atomic<std::uint64_t> m_ullLocalVideoStreamID{0};
    std::atomic<std::uint64_t> m_ullLocalAudioStreamID{0};
    // The data callbacks' switches: set on the worker as a callback is set
    // or taken away, read by the engine's media threads at each frame.
    std::atomic<std::int32_t> m_bVideoDataCallback{0};
    std::atomic<std::int32_t> m_bAudioDataCallback{0};
    std::int32_t m_bAudioVisualData = 0;
    std::int32_t m_videoFeatures[4] = {0x014000F0, 10, 5000, 160000};
    std::int32_t m_audioFeatures[6] = {1, 1, 1, 0, 0, 5000};
    std::int32_t m_adapterWord = 1;
    std::uint32_t m_dwNetworkMonitorMask = 0;
    std::uint32_t m_dwNetworkMonitorElapse = 3000;
    std::int32_t m_bLocalVideoOk = 0;
    std::int32_t m_bLocalAudioOk = 0;
    std::int32_t m_bPrevLocalVideoOk = 0;
    std::int32_t m_bPrevLocalAudioOk = 0;
    std::int32_t m_bForceVideoCheck = 1;
    std::int32_t m_bForceAudioCheck = 1;
    std::int32_t m_bEnableEcho = 0;
    std::int32_t m_bModeSwitching = 0;
    std::int32_t m_bAutoTest = 0;
    std::int32_t m_bLocalPreview = 0;
    std::int32_t m_bTestPreviewRunning = 0;
    std::uint32_t m_dwCallbackThreadID = 0;
    std::uint32_t m_dwWorkThreadID = 0;
    std::int32_t m_nQZTVState = 0;
    std::int32_t m_nPrevQZTVState = 0;
    // Set and cleared on the caller's and the worker's threads, read by the
    // message target on the worker.
    std::atomic<bool> m_engineReady{false};

private:
    struct PendingData
    {
        std::uint64_t endpointId = 0;
        std::uint64_t streamId = 0;
        AVFrameRecord* record = nullptr;
    };
    struct DataQueue
    {
        std::mutex lock;
        std::deque<PendingData> records; // oldest first
        bool drainPosted = false;
        std::uint64_t dropped = 0;
    };
    DataQueue& QueueOf(DataKind kind) { return m_dataQueues[kind == DataKind::Audio ? 0 : 1]; }
    int QueueData(DataKind kind, std::uint64_t endpointId, std::uint64_t streamId, AVFrameRecord* record);
    // Frees what waits (the drain can no longer be posted); keep stays with the caller.
    void DiscardQueued(DataKind kind, AVFrameRecord* keep);

    DataQueue m_dataQueues[2];
};

template <class... P, class... A> int CSDKBase::PostEvent(HRESULT (CSDKBase::*delivery)(P...), A&&... args)
{
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, delivery, std::forward<A>(args)...));
}

#undef AVRT_SDK_DECLARE_PURE

} // namespace avrt
