#pragma once

// The room's nineteen interfaces, in slot order after IUnknown. Every
// operation that reaches the engine runs on the runtime's call worker while
// the caller waits; results are S_OK or E_FAIL unless a comment says more.

#include "avrt/AVObjects.h"

#include <string>

namespace AVRT {

struct IAVRoom : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{44EF0387-4DA2-40D0-AA4B-51724C0C75C2}");

    virtual std::uint64_t GetRoomID() = 0;
    virtual HRESULT InitRoom(IUnknown* extraInfo) = 0;
    virtual HRESULT UninitRoom() = 0;
    virtual HRESULT EnterRoom() = 0;
    virtual HRESULT LeaveRoom() = 0;
    virtual HRESULT GetRoomExtraInfo(IUnknown** out) = 0;
    virtual HRESULT SwitchRoomMode(EAVRoomMode mode) = 0;
    virtual std::string GetClientInfo(const std::string& key) = 0;
    virtual HRESULT SetTriaClassBitrate(std::int32_t& cameraBitrate, std::int32_t& cameraFrameRate,
                                        std::int32_t& captureBitrate) = 0;
};

struct IAVRoomVideoCtrl : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{B75C2448-15FE-46A0-959D-B55B5F96A36C}");

    virtual HRESULT SetVideoCaptureDevice(std::uint64_t cameraId) = 0;
    virtual HRESULT GetVideoCaptureDevice(IAVDevice** out) = 0;
    virtual HRESULT SetVideoPreviewWnd(std::uint64_t userId, AVWindow window) = 0;
    // The window itself; 0 when any step fails.
    virtual AVWindow GetVideoPreviewWnd(std::uint64_t userId) = 0;
    virtual HRESULT StartVideo() = 0;
    virtual HRESULT StopVideo() = 0;
    virtual HRESULT PublishVideo(std::int32_t publish) = 0;
    virtual HRESULT SubscribeVideo(std::int32_t enable) = 0;
    virtual HRESULT SetVideoFeature(EAVRoomVideoFeature feature, std::intptr_t value) = 0;
    virtual HRESULT GetVideoFeature(EAVRoomVideoFeature feature, std::intptr_t* value) = 0;
    virtual HRESULT EnableMirrorMode(bool enable) = 0;
    virtual HRESULT OnCameraHorMirror(const std::uint64_t& userId, const bool& mirror) = 0;
    virtual HRESULT OnCameraVerMirror(const std::uint64_t& userId, const bool& mirror) = 0;
    virtual HRESULT ChangeCameraDevice(std::uint64_t cameraId) = 0;
    virtual HRESULT OnRefreshLocalCameraList() = 0;
    virtual HRESULT OnRestoreLocalVideo(std::uint64_t cameraId) = 0;
};

struct IAVRoomKaraokeCtrl : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{52205709-8E82-409F-8E9D-AD25032A5606}");

    virtual HRESULT KaraokeSetup(std::int32_t value, const char16_t* source) = 0;
    virtual HRESULT KaraokeReset() = 0;
};

struct IAVRoomAudioCtrl : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{DCCB5765-CD8D-4FAD-98F1-CAB3E3FC0C75}");

    virtual HRESULT SetAudioDevice(EAVDeviceType type, std::uint64_t deviceId) = 0;
    virtual HRESULT GetAudioDevice(EAVDeviceType type, IAVDevice** out) = 0;
    virtual HRESULT SetAudioFeature(EAVRoomAudioFeature feature, std::intptr_t value) = 0;
    virtual HRESULT GetAudioFeature(EAVRoomAudioFeature feature, std::intptr_t* value) = 0;
    // publish 0 starts the microphone without publishing it.
    virtual HRESULT StartAudio(std::int32_t publish) = 0;
    virtual HRESULT StopAudio() = 0;
    virtual HRESULT PublishAudio(std::int32_t publish) = 0;
    virtual HRESULT SubscribeAudio(std::int32_t enable) = 0;
    virtual HRESULT ChangeMicDevice(std::uint64_t micId) = 0;
    virtual HRESULT ChangeSpeakerDevice(std::uint64_t speakerId) = 0;
    virtual HRESULT SetSystemSpeakerVolume(std::uint32_t volume) = 0;
    virtual HRESULT GetSystemSpeakerVolume(std::uint32_t* volume) = 0;
    virtual HRESULT GetVolume(EAVDeviceType type, std::uint32_t* volume) = 0;
    // The three switches answer S_FALSE on success.
    virtual HRESULT SetQZPlayerStatus(std::int32_t status) = 0;
    virtual HRESULT SetEnableAiDeNoise(std::int32_t enable) = 0;
    virtual HRESULT SetEnableAiKrisp(std::int32_t enable) = 0;
};

// Placeholders keep their argument words so the slots stay in place.
struct IAVRoomVideoCtrlEx : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{A0DC4DEF-75E9-427E-9D95-FF10E424868B}");

    virtual HRESULT ReservedVideoEx1(std::int32_t, std::int32_t, std::int32_t, std::int32_t) = 0;
    virtual HRESULT ReservedVideoEx2(std::int32_t, std::int32_t, std::int32_t) = 0;
    virtual HRESULT SetVideoStreamPreviewWnd(std::uint64_t userId, std::uint64_t unused, AVWindow window) = 0;
    virtual HRESULT ReservedVideoEx3(std::int32_t, std::int32_t, std::int32_t, std::int32_t) = 0;
    virtual HRESULT ReservedVideoEx4(std::int32_t, std::int32_t) = 0;
    virtual HRESULT ReservedVideoEx5(std::int32_t, std::int32_t) = 0;
    virtual HRESULT ReservedVideoEx6(std::int32_t, std::int32_t, std::int32_t) = 0;
    virtual HRESULT SubscribeVideoStream(std::uint64_t userId, std::int32_t subscribe) = 0;
    virtual HRESULT ReservedVideoEx8(std::int32_t, std::int32_t, std::int32_t, std::int32_t) = 0;
    virtual HRESULT ReservedVideoEx9(std::int32_t, std::int32_t, std::int32_t, std::int32_t) = 0;
};

struct IAVRoomAudioCtrlEx : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{E7740D11-E27E-4F07-8191-88BBFED9B86B}");

    virtual HRESULT ReservedAudioEx1(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                     std::int32_t) = 0;
    virtual HRESULT ReservedAudioEx2(std::int32_t, std::int32_t, std::int32_t, std::int32_t) = 0;
    virtual HRESULT ReservedAudioEx3(std::int32_t, std::int32_t, std::int32_t, std::int32_t) = 0;
    virtual HRESULT ReservedAudioEx4(std::int32_t, std::int32_t, std::int32_t, std::int32_t) = 0;
    virtual HRESULT ReservedAudioEx5(std::int32_t, std::int32_t) = 0;
    virtual HRESULT ReservedAudioEx6(std::int32_t, std::int32_t) = 0;
    virtual HRESULT ReservedAudioEx7(std::int32_t, std::int32_t, std::int32_t) = 0;
    virtual HRESULT SubscribeAudioStream(std::uint64_t userId, std::int32_t subscribe) = 0;
};

struct IAVRoomTest : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{0913705A-37D2-44FD-83E9-3D7126E3BA35}");

    virtual HRESULT StartMicrophoneWizard(std::uint64_t micId, std::uint64_t speakerId) = 0;
    virtual HRESULT StopMicrophoneWizard() = 0;
    virtual HRESULT SetMicEnhanceLevel(ULONG level) = 0;
    virtual HRESULT StartSpeakerWizard(std::uint64_t speakerId, const char16_t* waveFile) = 0;
    virtual HRESULT StopSpeakerWizard() = 0;
    virtual HRESULT StartCameraPreview(std::uint64_t cameraId, AVWindow window) = 0;
    virtual HRESULT StartTestCameraPreview(std::uint64_t cameraId, AVWindow window) = 0;
    virtual HRESULT StopCameraPreview() = 0;
    virtual HRESULT StopTestCameraPreview() = 0;
};

struct IAVRoomRecord : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{8FB1505B-969C-4C47-AD43-F3B9CA4FABFC}");

    virtual HRESULT SetRecordMode(EAVRoomRecordMode mode) = 0;
    // kind 0: the record path.
    virtual HRESULT SetRecordParam(std::int32_t kind, const char16_t* value) = 0;
    virtual HRESULT StartRecord() = 0;
    virtual HRESULT StopRecord() = 0;
};

struct IAVRoomAudioVisualData : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{3A5A8EF1-EF88-44F4-B1C6-93F7A5841AB6}");

    virtual HRESULT StartAudioVisualData(IAVRoomAudioVisualDataCallback* callback) = 0;
    virtual HRESULT StopAudioVisualData() = 0;
};

struct IAVDataControl : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{93D8B487-0C6F-4CDD-89E6-A2A6D294E15D}");

    virtual HRESULT StartVideoDataCallback(IAVVideoDataCallback* callback) = 0;
    virtual HRESULT StopVideoDataCallback() = 0;
    virtual HRESULT StartAudioDataCallback(IAVAudioDataCallback* callback, bool direct) = 0;
    virtual HRESULT StopAudioDataCallback(bool direct) = 0;
    virtual HRESULT AddCaptureStream(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                     std::int32_t) = 0;
    virtual HRESULT DelCaptureStream(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                     std::int32_t) = 0;
};

struct IAVRoomNetwork : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{AA87B10C-BE5A-4B70-B421-E9F43FF14CC3}");

    // items: bits 0 to 9 of the sample (see IAVRoomNetworkCallback).
    virtual HRESULT StartNetworkMonitor(ULONG items, ULONG elapseMs, IAVRoomNetworkCallback* callback) = 0;
    virtual HRESULT StopNetworkMonitor() = 0;
};

struct IAVRoomConfig : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{9D9BADF3-2CAE-4CED-8F98-DF34AB394A04}");

    virtual HRESULT SetValue(const char16_t* key, const char16_t* value) = 0;
    // size in characters.
    virtual HRESULT GetValue(const char16_t* key, char16_t* buffer, ULONG size) = 0;
};

// The host's holder of whiteboard frames.
struct IRingBuffer : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{7D3C1B52-9E4A-4F86-A1C0-35B2E8D94F17}");

    // Copies sizeBytes into destination; negative on failure.
    virtual HRESULT Read(void* destination, std::int32_t sizeBytes, std::int32_t flag) = 0;
};

struct IAVRoomScreenCapture : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{38F62478-1FCE-4D30-AC52-CD6CFEBFD404}");

    virtual HRESULT OpenCapture() = 0;
    virtual HRESULT CloseCapture() = 0;
    virtual HRESULT DeliverFrame(IRingBuffer* buffer, std::int32_t sizeBytes, std::int32_t width,
                                 std::int32_t height) = 0;
    virtual HRESULT DeliverRawFrame(std::int32_t format, const std::uint8_t* data, std::int32_t sizeBytes,
                                    std::int32_t width, std::int32_t height) = 0;
    // The window is an opaque id, never narrowed.
    virtual HRESULT StartScreenShot(AVWindow window, std::string text, std::int32_t left, std::int32_t top,
                                    std::int32_t right, std::int32_t bottom) = 0;
    virtual HRESULT StopScreenShot() = 0;
    // Four values: left, top, right, bottom.
    virtual HRESULT UpdateScreenShotRegion(const std::int32_t* region) = 0;
};

struct IAVRoomTestEx : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{8FAD892B-208D-4A78-BC9A-04929C110E61}");

    virtual HRESULT StartAudioWizard(std::uint64_t micId, std::uint64_t speakerId) = 0;
    virtual HRESULT StopAudioWizard() = 0;
    virtual HRESULT StartVideoWizard(std::uint64_t cameraId, AVWindow window) = 0;
    virtual HRESULT StopVideoWizard() = 0;
    virtual HRESULT GetRTTStatics(std::int32_t* first, std::uint32_t firstCount, std::int32_t* second,
                                  std::uint32_t secondCount) = 0;
};

struct IAVRoomAutoTest : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{DEF43AEC-CDC1-405F-B0DB-66D4B8AB8903}");

    // The room takes both strings over and frees them.
    virtual HRESULT SendMsg(std::int32_t type, BSTR first, BSTR second) = 0;
};

struct IAVRoomVideoEncodeCtrl : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{CC5B47F6-5565-4E0B-A04F-D9692FE13F75}");

    virtual HRESULT ResetEncodeResolution(std::int32_t first, std::int32_t second) = 0;
    virtual HRESULT ChangeRender(const char16_t* stream, AVWindow window) = 0;
};

// Texts by value: the call keeps its own copy.
struct IAVRoomQZTV : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{928D2819-466C-4D7F-80B7-70074A617950}");

    virtual HRESULT Play(std::string video) = 0;
    virtual HRESULT Pause(std::string video) = 0;
    virtual HRESULT Resume(std::string video) = 0;
    virtual HRESULT Stop(std::string video) = 0;
    virtual HRESULT SubscribeStream(std::string stream, AVWindow window) = 0;
};

struct IAVRoomSpeechGrading : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{1138BCB5-F27C-4316-B3FD-B052FB141EEA}");

    virtual HRESULT BeginSpeechGrading(const char16_t* content) = 0;
    virtual HRESULT EndSpeechGrading(const char16_t* content) = 0;
    virtual HRESULT StarPlayAudioFile(const char16_t* path) = 0;
    virtual HRESULT StopPlayAudioFile() = 0;
    virtual HRESULT StarPlayAudioUrl(const char16_t* address) = 0;
    virtual HRESULT StopPlayAudioUrl() = 0;
};

struct IAVScreenSharing : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{1000BCB5-1111-4316-2233-B052FB141EE1}");

    virtual HRESULT StartScreenSharing(std::int32_t& first, std::int32_t& width, std::int32_t& height) = 0;
    virtual HRESULT StopScreenSharing() = 0;
    virtual HRESULT DeliverScreenFrame(const std::uint8_t* data, std::int32_t sizeBytes, std::int32_t width,
                                       std::int32_t height) = 0;
};

} // namespace AVRT
