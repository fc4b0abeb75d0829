#pragma once

// The room object: made by the runtime's CreateAVRoom, which hands it its
// id, the framework, the device manager, the adapter and the local endpoint
// before anyone else sees it. Its engine calls run on the call worker while
// the caller waits; its events reach the sinks advised at its five points
// through its two callback proxies, on the event worker.
//
// Threads: the setters before the room is handed out; the rest from any
// thread (the mode and flags are changed without a lock, as the host calls
// one room from its media thread).

#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"
#include "runtime/AVRoomCallbackProxy.h"

#include <string>

namespace avrt {

using namespace AVRT;

class CSDKBase;
class FCall;
class IAVRTFrameWork;

class CAVRoomObject : public com::ObjectRoot,
                      public com::ConnectionPointContainerImpl,
                      public IRoomContainer,
                      public IAVRoom,
                      public IAVRoomVideoCtrl,
                      public IAVRoomKaraokeCtrl,
                      public IAVRoomAudioCtrl,
                      public IAVRoomVideoCtrlEx,
                      public IAVRoomAudioCtrlEx,
                      public IAVRoomTest,
                      public IAVRoomRecord,
                      public IAVRoomAudioVisualData,
                      public IAVDataControl,
                      public IAVRoomNetwork,
                      public IAVRoomConfig,
                      public IAVRoomScreenCapture,
                      public IAVRoomTestEx,
                      public IAVRoomAutoTest,
                      public IAVRoomVideoEncodeCtrl,
                      public IAVRoomQZTV,
                      public IAVRoomSpeechGrading,
                      public IAVScreenSharing
{
public:
    using Interfaces =
        com::InterfaceMap<IAVRoom, IAVRoomVideoCtrl, IAVRoomKaraokeCtrl, IAVRoomAudioCtrl, IAVRoomVideoCtrlEx,
                          IAVRoomAudioCtrlEx, IAVRoomTest, IAVRoomRecord, IAVRoomAudioVisualData,
                          IAVDataControl, IAVRoomNetwork, IAVRoomConfig, IAVRoomScreenCapture, IAVRoomTestEx,
                          IAVRoomAutoTest, IAVRoomVideoEncodeCtrl, com::IConnectionPointContainer,
                          IAVRoomQZTV, IAVRoomSpeechGrading, IAVScreenSharing>;

    CAVRoomObject();
    HRESULT FinalConstruct();
    void FinalRelease();

    void SetRoomId(std::uint64_t roomId) { m_roomId = roomId; }
    void SetFramework(IAVRTFrameWork* framework) { m_pFramework = framework; }
    void SetDeviceMgr(IAVDeviceMgr* deviceMgr) { m_deviceMgr = deviceMgr; }
    void SetSDK(CSDKBase* adapter) { m_pSDK = adapter; }
    void SetEndpoint(IAVEndpoint* endpoint) { m_endpoint = endpoint; }
    IAVEndpoint* Endpoint() const { return m_endpoint.Get(); }
    IObjectMap* EndpointMap() const { return m_endpointMap.Get(); }
    IAVRoomCallback* RoomCallback() const { return m_roomCallback.Get(); }
    IAVRoomQZTVCallback* QZTVCallback() const { return m_tvCallback.Get(); }
    EAVRoomMode RoomMode() const { return m_roomMode; }
    void SetTestRoom(bool testRoom) { m_testRoom = testRoom ? 1 : 0; }
    bool IsTestRoom() const { return m_testRoom != 0; }
    // The flags the next mode switch hands to the adapter.
    std::int32_t AudioPublishFlag() const { return m_audioPublish; }
    std::int32_t VideoPreviewFlag() const { return m_videoPreview; }
    std::int32_t VideoPublishFlag() const { return m_videoPublish; }
    const std::u16string& RecordPath() const { return m_recordPath; }

    IUnknown* TryReference() override;

    // IAVRoom
    std::uint64_t GetRoomID() override;
    HRESULT InitRoom(IUnknown* extraInfo) override;
    HRESULT UninitRoom() override;
    HRESULT EnterRoom() override;
    HRESULT LeaveRoom() override;
    HRESULT GetRoomExtraInfo(IUnknown** out) override;
    HRESULT SwitchRoomMode(EAVRoomMode mode) override;
    std::string GetClientInfo(const std::string& key) override;
    HRESULT SetTriaClassBitrate(std::int32_t& cameraBitrate, std::int32_t& cameraFrameRate,
                                std::int32_t& captureBitrate) override;

    // IAVRoomAutoTest
    HRESULT SendMsg(std::int32_t type, BSTR first, BSTR second) override;

    // IAVRoomVideoCtrl
    HRESULT SetVideoCaptureDevice(std::uint64_t cameraId) override;
    HRESULT GetVideoCaptureDevice(IAVDevice** out) override;
    HRESULT SetVideoPreviewWnd(std::uint64_t userId, AVWindow window) override;
    AVWindow GetVideoPreviewWnd(std::uint64_t userId) override;
    HRESULT StartVideo() override;
    HRESULT StopVideo() override;
    HRESULT PublishVideo(std::int32_t publish) override;
    HRESULT SubscribeVideo(std::int32_t enable) override;
    HRESULT SetVideoFeature(EAVRoomVideoFeature feature, std::intptr_t value) override;
    HRESULT GetVideoFeature(EAVRoomVideoFeature feature, std::intptr_t* value) override;
    HRESULT EnableMirrorMode(bool enable) override;
    HRESULT OnCameraHorMirror(const std::uint64_t& userId, const bool& mirror) override;
    HRESULT OnCameraVerMirror(const std::uint64_t& userId, const bool& mirror) override;
    HRESULT ChangeCameraDevice(std::uint64_t cameraId) override;
    HRESULT OnRefreshLocalCameraList() override;
    HRESULT OnRestoreLocalVideo(std::uint64_t cameraId) override;

    // IAVRoomVideoCtrlEx
    HRESULT ReservedVideoEx1(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT ReservedVideoEx2(std::int32_t, std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT SetVideoStreamPreviewWnd(std::uint64_t userId, std::uint64_t unused, AVWindow window) override;
    HRESULT ReservedVideoEx3(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::S_OK;
    }
    HRESULT ReservedVideoEx4(std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT ReservedVideoEx5(std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT ReservedVideoEx6(std::int32_t, std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT SubscribeVideoStream(std::uint64_t userId, std::int32_t subscribe) override;
    HRESULT ReservedVideoEx8(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT ReservedVideoEx9(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::E_NOTIMPL;
    }

    // IAVRoomKaraokeCtrl
    HRESULT KaraokeSetup(std::int32_t value, const char16_t* source) override;
    HRESULT KaraokeReset() override;

    // IAVRoomAudioCtrl
    HRESULT SetAudioDevice(EAVDeviceType type, std::uint64_t deviceId) override;
    HRESULT GetAudioDevice(EAVDeviceType type, IAVDevice** out) override;
    HRESULT SetAudioFeature(EAVRoomAudioFeature feature, std::intptr_t value) override;
    HRESULT GetAudioFeature(EAVRoomAudioFeature feature, std::intptr_t* value) override;
    HRESULT StartAudio(std::int32_t publish) override;
    HRESULT StopAudio() override;
    HRESULT PublishAudio(std::int32_t publish) override;
    HRESULT SubscribeAudio(std::int32_t enable) override;
    HRESULT ChangeMicDevice(std::uint64_t micId) override;
    HRESULT ChangeSpeakerDevice(std::uint64_t speakerId) override;
    HRESULT SetSystemSpeakerVolume(std::uint32_t volume) override;
    HRESULT GetSystemSpeakerVolume(std::uint32_t* volume) override;
    HRESULT GetVolume(EAVDeviceType type, std::uint32_t* volume) override;
    HRESULT SetQZPlayerStatus(std::int32_t status) override;
    HRESULT SetEnableAiDeNoise(std::int32_t enable) override;
    HRESULT SetEnableAiKrisp(std::int32_t enable) override;

    // IAVRoomAudioCtrlEx
    HRESULT ReservedAudioEx1(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::S_OK;
    }
    HRESULT ReservedAudioEx2(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::S_OK;
    }
    HRESULT ReservedAudioEx3(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::S_OK;
    }
    HRESULT ReservedAudioEx4(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::S_OK;
    }
    HRESULT ReservedAudioEx5(std::int32_t, std::int32_t) override { return com::S_OK; }
    HRESULT ReservedAudioEx6(std::int32_t, std::int32_t) override { return com::S_OK; }
    HRESULT ReservedAudioEx7(std::int32_t, std::int32_t, std::int32_t) override { return com::S_OK; }
    HRESULT SubscribeAudioStream(std::uint64_t userId, std::int32_t subscribe) override;

    // IAVRoomTest
    HRESULT StartMicrophoneWizard(std::uint64_t micId, std::uint64_t speakerId) override;
    HRESULT StopMicrophoneWizard() override;
    HRESULT SetMicEnhanceLevel(ULONG level) override;
    HRESULT StartSpeakerWizard(std::uint64_t speakerId, const char16_t* waveFile) override;
    HRESULT StopSpeakerWizard() override;
    HRESULT StartCameraPreview(std::uint64_t cameraId, AVWindow window) override;
    HRESULT StartTestCameraPreview(std::uint64_t cameraId, AVWindow window) override;
    HRESULT StopCameraPreview() override;
    HRESULT StopTestCameraPreview() override;

    // IAVRoomTestEx
    HRESULT StartAudioWizard(std::uint64_t micId, std::uint64_t speakerId) override;
    HRESULT StopAudioWizard() override;
    HRESULT StartVideoWizard(std::uint64_t cameraId, AVWindow window) override;
    HRESULT StopVideoWizard() override;
    HRESULT GetRTTStatics(std::int32_t* first, std::uint32_t firstCount, std::int32_t* second,
                          std::uint32_t secondCount) override;

    // IAVRoomRecord
    HRESULT SetRecordMode(EAVRoomRecordMode mode) override;
    HRESULT SetRecordParam(std::int32_t kind, const char16_t* value) override;
    HRESULT StartRecord() override;
    HRESULT StopRecord() override;

    // IAVRoomAudioVisualData
    HRESULT StartAudioVisualData(IAVRoomAudioVisualDataCallback* callback) override;
    HRESULT StopAudioVisualData() override;

    // IAVDataControl
    HRESULT StartVideoDataCallback(IAVVideoDataCallback* callback) override;
    HRESULT StopVideoDataCallback() override;
    HRESULT StartAudioDataCallback(IAVAudioDataCallback* callback, bool direct) override;
    HRESULT StopAudioDataCallback(bool direct) override;
    HRESULT AddCaptureStream(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t) override;
    HRESULT DelCaptureStream(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t) override;

    // IAVRoomNetwork
    HRESULT StartNetworkMonitor(ULONG items, ULONG elapseMs, IAVRoomNetworkCallback* callback) override;
    HRESULT StopNetworkMonitor() override;

    // IAVRoomConfig
    HRESULT SetValue(const char16_t* key, const char16_t* value) override;
    HRESULT GetValue(const char16_t* key, char16_t* buffer, ULONG size) override;

    // IAVRoomScreenCapture
    HRESULT OpenCapture() override;
    HRESULT CloseCapture() override;
    HRESULT DeliverFrame(IRingBuffer* buffer, std::int32_t sizeBytes, std::int32_t width,
                         std::int32_t height) override;
    HRESULT DeliverRawFrame(std::int32_t format, const std::uint8_t* data, std::int32_t sizeBytes,
                            std::int32_t width, std::int32_t height) override;
    HRESULT StartScreenShot(AVWindow window, std::string text, std::int32_t left, std::int32_t top,
                            std::int32_t right, std::int32_t bottom) override;
    HRESULT StopScreenShot() override;
    HRESULT UpdateScreenShotRegion(const std::int32_t* region) override;

    // IAVScreenSharing
    HRESULT StartScreenSharing(std::int32_t& first, std::int32_t& width, std::int32_t& height) override;
    HRESULT StopScreenSharing() override;
    HRESULT DeliverScreenFrame(const std::uint8_t* data, std::int32_t sizeBytes, std::int32_t width,
                               std::int32_t height) override;

    // IAVRoomVideoEncodeCtrl
    HRESULT ResetEncodeResolution(std::int32_t first, std::int32_t second) override;
    HRESULT ChangeRender(const char16_t* stream, AVWindow window) override;

    // IAVRoomQZTV
    HRESULT Play(std::string video) override;
    HRESULT Pause(std::string video) override;
    HRESULT Resume(std::string video) override;
    HRESULT Stop(std::string video) override;
    HRESULT SubscribeStream(std::string stream, AVWindow window) override;

    // IAVRoomSpeechGrading
    HRESULT BeginSpeechGrading(const char16_t* content) override;
    HRESULT EndSpeechGrading(const char16_t* content) override;
    HRESULT StarPlayAudioFile(const char16_t* path) override;
    HRESULT StopPlayAudioFile() override;
    HRESULT StarPlayAudioUrl(const char16_t* address) override;
    HRESULT StopPlayAudioUrl() override;

    // The private steps behind start, stop and publish and the wizards.
    HRESULT StartAudioPrivate(std::int32_t publish);
    HRESULT StopAudioPrivate();
    HRESULT PublishAudioPrivate(std::int32_t publish);
    HRESULT StartVideoPrivate();
    HRESULT StopVideoPrivate();
    HRESULT PublishVideoPrivate(std::int32_t publish);

private:
    // Checks, binds method with args and forwards (no entry line).
    template <class M, class... A> HRESULT Send(const char* caller, M method, A&&... args);
    // Binds and posts to the call worker without waiting: S_OK once
    // queued, E_FAIL ("Invoke Return Fail") otherwise.
    template <class M, class... A> HRESULT Post(const char* caller, M method, A&&... args);
    // The local stream's subscription through the adapter (no entry line):
    // E_FAIL without the device it is taken from, the camera's for video
    // and the microphone's for audio, and no adapter call.
    HRESULT SubscribeOwnStream(const char* caller, bool deviceSelected, HRESULT (CSDKBase::*subscribe)(int),
                               std::int32_t enable);
    // The local user's id for the feature methods; false without an endpoint.
    bool LocalUserId(std::uint64_t* id) const;
    // The local user's video or audio feature through the adapter's setter
    // or getter (no entry line); E_FAIL without an endpoint.
    template <class F>
    HRESULT SetFeature(const char* caller, HRESULT (CSDKBase::*set)(std::uint64_t, F, void*), F feature,
                       std::intptr_t value);
    template <class F>
    HRESULT GetFeature(const char* caller, HRESULT (CSDKBase::*get)(std::uint64_t, F, void*), F feature,
                       std::intptr_t* value);
    // The device of type in the manager's list whose id is deviceId, as I.
    template <class I> com::ComPtr<I> FindDevice(EAVDeviceType type, std::uint64_t deviceId);

    // The forwarding steps after the entry line: E_FAIL (logged under
    // caller) without adapter or framework, when the send is refused or the
    // adapter fails; S_OK otherwise. A call it cannot send is destroyed.
    HRESULT Forward(FCall* call, const char* caller);
    // Whether the room can forward at all (logs what is missing).
    bool CanForward(const char* caller);

    IAVRTFrameWork* m_pFramework = nullptr;
    com::ComPtr<IAVDeviceMgr> m_deviceMgr;
    com::ComPtr<IAVEndpoint> m_endpoint;
    std::uint64_t m_roomId = 0;
    com::ComPtr<IUnknown> m_extraInfo;
    com::ComPtr<IAVRoomCallback> m_roomCallback;
    com::ComPtr<IAVRoomQZTVCallback> m_tvCallback;
    com::ComPtr<IAVDeviceVideoCamera> m_camera;
    com::ComPtr<IAVDeviceAudioMic> m_mic;
    com::ComPtr<IAVDeviceAudioSpeaker> m_speaker;
    CSDKBase* m_pSDK = nullptr;
    EAVRoomMode m_roomMode = AVRoomModeClass;
    EAVRoomRecordMode m_recordMode = AVRoomRecordDefault;
    std::u16string m_recordPath;
    std::int32_t m_testRoom = 0;
    std::int32_t m_audioPublish = 0;
    std::int32_t m_videoPreview = 0;
    std::int32_t m_videoPublish = 0;
    com::ComPtr<IObjectMap> m_endpointMap;
};

} // namespace avrt
