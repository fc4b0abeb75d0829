#pragma once

// The engine adapter: turns the runtime's and the rooms' calls into
// operations of the korbo media engine and the engine's events into the
// adapter base's events, which reach the host on the event worker.
//
// Threads: every operation, every event handler and every timer runs on the
// call worker (1). The engine calls OnEvent/OnTask on its own threads; they
// only post to the adapter's message target on worker 1 (what a hidden
// window is elsewhere), so the members need no lock. Only m_bRelease and the
// target's thread pointer are read on the engine's threads.

#include "adapter/EngineEventUdpReceiver.h"
#include "adapter/SpeechGrading.h"
#include "adapter/UdpAudioProcessor.h"
#include "base/Thread.h"
#include "korbo/MediaEngine.h"
#include "runtime/SDKBase.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace avrt {

class CMessageThread;

// The engine type chosen for this loaded module: 8 until SetInternalSDK
// stores another value; 12 selects the other engine, anything else runs as 8.
std::int32_t StoredEngineType();
std::int32_t EffectiveEngineType();
// Stores type whatever it is; 1 for 8 or 12, else 0.
int StoreEngineType(std::int32_t type);

// The engine's user id of an endpoint, and back: the leading decimal digits
// (0 when there are none or they overflow 64 bits: no endpoint).
std::string EndpointText(std::uint64_t endpointId);
std::uint64_t ParseEndpoint(const std::string& userId);

// Engine level index (0..9) as a percentage; out-of-range indexes clamp.
int AudioLevelPercent(int levelIndex);

// Messages and timers of the adapter's message target.
constexpr std::uint32_t kMsgEngineTask = kMessageUser + 101;  // 1125
constexpr std::uint32_t kMsgEngineEvent = kMessageUser + 102; // 1126
enum AdapterTimer : std::uint32_t
{
    kTimerAudioWatch = 1,
    kTimerVideoWatch = 2,
    kTimerNetworkMonitor = 3,
    kTimerRecover = 4,
    kTimerLiveRestart = 5,
};
// A lost session is entered again after kFirstRecoverDelayMs, each later
// try after twice the wait before, up to kRecoverDelayMs: a server back at
// once gives the class back at once, one that stays away is not hammered.
constexpr std::uint32_t kFirstRecoverDelayMs = 200;
constexpr std::uint32_t kRecoverDelayMs = 5000;

#define AVRT_SDK_DECLARE_OVERRIDE(name, params, args) HRESULT name params override;

class CStrelSDK : public CSDKBase,
                  public QZ::Media::EngineEventListener,
                  public QZ::Media::EngineDeviceChangeCallback,
                  public QZ::Media::EngineAudioDataCallback,
                  public QZ::Media::EngineVideoProcessCallback
{
public:
    CStrelSDK();
    ~CStrelSDK() override;

    // Hands what is still queued for the message target back to the engine.
    HRESULT DetachFramework() override;
    AVRT_SDK_SLOTS_2_TO_5(AVRT_SDK_DECLARE_OVERRIDE)
    HRESULT CreateRoom(std::uint64_t roomId, IAVRoomCallback* callback,
                       IAVRoomQZTVCallback* tvCallback) override;
    AVRT_SDK_SLOTS_7_TO_48(AVRT_SDK_DECLARE_OVERRIDE)
    AVRT_SDK_SLOTS_55_TO_69(AVRT_SDK_DECLARE_OVERRIDE)
    HRESULT GetVersion(char16_t* buffer, int capacity) override;
    HRESULT BeginSpeechGrading(const char16_t* content) override;
    HRESULT EndSpeechGrading(const char16_t* content) override;
    HRESULT StarPlayAudioFile(const char16_t* request) override;
    HRESULT StopPlayAudioFile() override;
    HRESULT StarPlayAudioUrl(const char16_t* path) override;
    // The grading object's texts, on the speech engine's thread.
    void OnSpeechGradingResult(int code, const char* text);
    HRESULT QZTVPlay(std::string& video) override;
    HRESULT QZTVPause(std::string& video) override;
    HRESULT QZTVResume(std::string& video) override;
    HRESULT QZTVStop(std::string& video) override;
    HRESULT QZTVSubscribeStream(std::string stream, AVWindow window) override;
    const std::string& QZTVStream() const { return m_strQZTVStream; }
    HRESULT OpenCapture() override;
    HRESULT CloseCapture() override;
    HRESULT DeliverFrame(IRingBuffer* frames, int sizeBytes, int width, int height) override;
    HRESULT DeliverRawFrame(int format, const std::uint8_t* data, int sizeBytes, int width,
                            int height) override;
    HRESULT SwitchRoomMode(EAVRoomMode mode, int videoPreview, int videoPublish, int audioPublish) override;
    HRESULT GetRTTStatics(std::int32_t* audio, unsigned audioCount, std::int32_t* video,
                          unsigned videoCount) override;
    HRESULT SubscribeAudioStream(std::uint64_t userId, int subscribe) override;
    HRESULT ResetEncodeResolution(int width, int height) override;
    HRESULT ChangeRender(const char16_t* stream, AVWindow window) override;
    HRESULT StartScreenSharing(const int& first, const int& width, const int& height) override;
    HRESULT StopScreenSharing() override;
    HRESULT SendScreenFrame(const std::uint8_t* data, int sizeBytes, int width, int height) override;
    HRESULT StopPlayAudioUrl() override;
    HRESULT SetTriaClassBitrate(int& cameraBitrate, int& cameraFrameRate, int& captureBitrate) override;
    std::string GetClientInfo(const std::string& key) override;
    AVRT_SDK_SLOTS_96_TO_103(AVRT_SDK_DECLARE_OVERRIDE)
    AVRT_SDK_SLOTS_106_TO_108(AVRT_SDK_DECLARE_OVERRIDE)

    // ---------------------------------------------------------------- engine faces
    void OnEvent(QZ::Media::EngineEvent* event) override;
    void OnTask(QZ::Media::EngineTask* task) override;
    void OnDeviceChanged(std::int32_t deviceKind, std::int32_t deviceIndex, std::int32_t added) override;
    using CSDKBase::OnDeviceChanged;
    // The system's default devices and device set, on the engine's threads.
    bool OnDefaultDeviceChanged(std::int32_t infoType, const char* deviceId) override;
    std::int32_t OnDeviceStateChanged(std::int32_t status, const char* deviceId) override;
    // The data hooks, on the engine's media threads.
    void OnEngineAudioData(QZ::Media::EngineAudioFrame* frame) override;
    void OnEngineVideoFrame(std::uint8_t* i420, int width, int height, int stride) override;

    // ---------------------------------------------------------------- for tests
    // The wall clock read by Login for the engine's log folder (UTC seconds).
    void SetUtcClock(std::function<std::time_t()> clock) { m_utcClock = std::move(clock); }
    const std::string& EngineLogPath() const { return m_strLogPath; }
    const std::string& SessionId() const { return m_strSessionID; }
    const std::string& EngineExtraConfig() const { return m_extraConfig; }
    bool Reconnecting() const { return m_bReconnecting != 0; }
    bool SpeechGradingMade() const { return m_pSpeechGrading != nullptr; }
    CSpeechGrading* SpeechGrading() const { return m_pSpeechGrading.get(); }
    bool SpeechGradingActive() const { return m_bSpeechGrading.load(); }
    void* DenoiseHandle() const { return m_hDeNoise; }
    CUdpAudioProcessor* AudioLink() const { return m_pAudioLink; }
    EngineEventUdpReceiver* EventReceiver() const { return m_pEventReceiver.get(); }
    const std::string& RenderUser() const { return m_strRenderUser; }
    std::size_t VideoPublisherEntries(std::uint64_t endpointId, bool active) const
    {
        return static_cast<std::size_t>(
            std::count_if(m_vecVideoPublishers.begin(), m_vecVideoPublishers.end(), [&](const Publisher& p) {
                return p.endpointId == endpointId && p.active == active;
            }));
    }
    // A switch report as the engine would raise it, from any thread.
    void InjectSdkSwitchEvent(std::int32_t errorType, std::int32_t errorCode);
    bool CaptureOpen() const { return m_bCaptureOpen != 0; }
    bool QZPlayerActive() const { return m_bQZPlayerActive.load(); }
    std::size_t FrameBufferAllocations() const { return m_nFrameBufAllocations; }

protected:
    using Handler = void (CStrelSDK::*)(QZ::Media::EngineEvent*);

    // The message target on worker 1 (the adapter's hidden window).
    class Window : public MessageTarget
    {
    public:
        explicit Window(CStrelSDK* owner) : m_owner(owner) {}
        LPARAM OnTargetMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam) override;

    private:
        CStrelSDK* m_owner;
    };

    // Window and timers.
    bool CreateWindowTarget();
    void DestroyWindowTarget();
    void FlushWindowTarget();
    void ReleaseAudioLink();
    void SetTimer(std::uint32_t id, std::uint32_t periodMs);
    void KillTimer(std::uint32_t id);
    void OnTimer(std::uint32_t id);
    void DispatchEvent(QZ::Media::EngineEvent* event);

    // Lifecycle and dispatch.
    void OnEngineInitializeEvent(QZ::Media::EngineEvent* event);
    void OnEngineQztvTimePlayed(QZ::Media::EngineEvent* event);
    int QZTVPublishStatusRelay(QZ::Media::EngineMediaPublishStatusEvent* event);

    // Rooms and recovery.
    void ResetLocalPublishState();
    void StartStreamWatch();
    int EnterSession(const char* caller);
    void LeaveSessionByErr();
    void OnErrorRecover();
    // Arms the re-entry timer with the next wait of the back-off.
    void ScheduleRecover();
    void StopLiveRenderAndStopLive(std::string user);
    std::string NewAutoTestSessionId() const;
    void OnEngineSessionStateEvent(QZ::Media::EngineEvent* event);

    // Local media.
    void ReadCameraMirror(bool* horizontal, bool* vertical);
    AVWindow LocalPreviewWindow() const;
    void OnUpdateVideoWindow(AVWindow window);

    // Remote media.
    bool LiveRenderApplies();
    void OnEngineMediaPublishStatusEvent(QZ::Media::EngineEvent* event);
    void OnEngineFirstPictureEvent(QZ::Media::EngineEvent* event);
    void OnEngineNoPictureEvent(QZ::Media::EngineEvent* event);
    void OnEngineRecoverPictureEvent(QZ::Media::EngineEvent* event);
    void OnEngineFirstAudioEvent(QZ::Media::EngineEvent* event);
    void OnEngineRecoverAudioEvent(QZ::Media::EngineEvent* event);
    void OnEngineNoAudioEvent(QZ::Media::EngineEvent* event);
    void OnEngineALREvent(QZ::Media::EngineEvent* event);
    void OnEngineSessionMessageEvent(QZ::Media::EngineEvent* event);
    void OnEngineDeviceChangedEvent(QZ::Media::EngineEvent* event);
    void PictureArrived(QZ::Media::EngineEvent* event);
    void SoundArrived(QZ::Media::EngineEvent* event);

    // Devices: the engine's id of device index of kind, empty when none.
    std::string DeviceIdOf(int kind, std::uint64_t index);
    HRESULT RefreshDevices(EAVDeviceType type);
    // Fills list with the device objects of type the engine lists.
    HRESULT EnumDevices(EAVDeviceType type, com::IObjectCollection* list);

    // Data: one audio record (kind 6) to the host's audio data callback.
    HRESULT DeliverAVData(bool audio, std::uint64_t endpointId, std::uint32_t kind, const void* data,
                          std::uint32_t dataBytes, const void* format, std::uint32_t formatBytes);
    // One microphone frame of 160 samples through the link, or every whole
    // 160-sample frame of it through the denoiser.
    void ProcessMicFrame(QZ::Media::EngineAudioFrame* frame, bool throughLink);
    void DenoiseMicFrame(QZ::Media::EngineAudioFrame* frame);

    void OnEnginePlayfileEndEvent(QZ::Media::EngineEvent* event);
    // Worker 1: the microphone stops after a grading result.
    HRESULT StopMicAfterGrading();

    // Live streams and the automatic switch.
    void OnEngineLiveUrlUpdateEvent(QZ::Media::EngineEvent* event);
    void OnEngineLiveEvent(QZ::Media::EngineEvent* event);
    void OnEngineSdkSwitchEvent(QZ::Media::EngineEvent* event);
    void StopLiveByErr(std::uint64_t endpointId);
    void StartLiveByErr();
    void ReadSwitchSettings();
    void CreateTestReceiver();

    // Statistics and configuration.
    void OnEngineSpeedMonitorEvent(QZ::Media::EngineEvent* event);
    bool ReadStatistics(QZ::Media::EngineStatistics* out);

    // ---------------------------------------------------------------- state
    std::map<std::string, Handler> m_mapEventHandler;
    std::map<std::uint64_t, AVWindow> m_mapPreviewWnd;
    struct Publisher
    {
        std::uint64_t endpointId = 0;
        bool active = true;
    };
    std::vector<Publisher> m_vecVideoPublishers;
    std::vector<std::string> m_vecTestUsers;
    std::map<std::uint64_t, std::int32_t> m_mapAudioSubscribe;
    std::map<std::uint64_t, std::int32_t> m_mapVideoRender;
    std::string m_strSessionID;
    std::string m_strRoomSessionID;
    std::vector<std::pair<std::string, std::string>> m_vecConfig;
    std::int32_t m_bReconnecting = 0;
    // The wait before the next re-entry of a lost session.
    std::uint32_t m_recoverDelayMs = kFirstRecoverDelayMs;
    std::int32_t m_nOwnLeaves = 0; // leaves of a mode switch not yet answered
    std::string m_strLogBase;      // the logs folder; each login builds below it
    std::string m_strLogPath;
    std::string m_strLocalUser;
    std::string m_extraConfig;
    std::int32_t m_nEnhanceLevel = 1;
    std::int32_t m_nMicWizard = 0;
    std::int32_t m_nSpeakerWizard = 0;
    std::int32_t m_bCameraPreview = 0;
    std::int32_t m_bTestCameraPreview = 0;
    std::int32_t m_bRecording = 0;
    std::int32_t m_bMicMuted = 0;
    std::int32_t m_bSpeakerMuted = 0;
    std::int32_t m_bCaptureOpen = 0;
    AVWindow m_hSavedPreviewWnd = 0;
    std::int32_t m_nSpeakerVolume = 100;
    std::uint32_t m_dwLastFrameLog = 0;
    std::int32_t m_nRoomMode = 0;
    std::int32_t m_bRestoreVideoPreview = 0;
    std::int32_t m_bRestoreVideoPublish = 0;
    std::int32_t m_bRestoreAudioPublish = 0;
    std::int32_t m_bRealtimeSwitched = 0;
    AVWindow m_hLocalPreviewWnd = 0;
    std::int32_t m_bCameraOpened = 0;
    std::int32_t m_bMicOpened = 0;
    std::int32_t m_bVideoPublishOn = 0;
    std::int32_t m_bEngineStarted = 0;
    std::int32_t m_bLiveRoom = 0;
    std::int32_t m_bLiveRestartPending = 0;
    std::int32_t m_bKaraokePlaying = 0;
    std::unique_ptr<CSpeechGrading> m_pSpeechGrading;
    std::atomic<bool> m_bSpeechGrading{false};
    bool m_bLargeRoom = false;
    std::string m_strRenderUser;
    std::string m_strQZTVStream;
    std::map<std::uint64_t, std::string> m_mapLiveUrl;
    std::int32_t m_nMaxSdkErrorTimes = 0;
    std::map<std::int32_t, std::int32_t> m_mapSdkErrorTimes;
    std::unique_ptr<EngineEventUdpReceiver> m_pEventReceiver;
    std::atomic<bool> m_bRelease{false};
    // This adapter is the engine's listener (from InitSDK to UnInitSDK).
    bool m_bOwnsEngine = false;
    std::int32_t m_nCameraState = -1;
    std::int32_t m_nClassType = -1;
    std::int32_t m_nSavedCameraIndex = 0;
    std::int32_t m_nUserRole = 0;
    bool m_bBroadcaster = false;
    bool m_bBroadcasterMix = false;
    std::atomic<bool> m_bQZPlayerActive{false};
    std::atomic<bool> m_bAiDeNoise{false};
    std::atomic<bool> m_bAiKrisp{false};
    void* m_hDeNoise = nullptr;
    std::vector<std::uint8_t> m_pDeNoiseOut;
    CUdpAudioProcessor* m_pAudioLink = nullptr;
    std::vector<std::int16_t> m_pAudioLinkOut;
    std::int16_t m_sMicFrame[160] = {};
    ComPtr<com::IUnknown> m_spVideoSink;
    ComPtr<IAVInputData> m_spVideoFrameSink;
    std::vector<std::uint8_t> m_spFrameBuf;
    std::int32_t m_nFrameBufSize = -1;
    std::size_t m_nFrameBufAllocations = 0;
    // Free keys of SetConfig, as given.
    std::map<std::u16string, std::u16string> m_mapConfig;

    Window m_window{this};
    std::atomic<CMessageThread*> m_windowThread{nullptr};
    std::function<std::time_t()> m_utcClock;
};

#undef AVRT_SDK_DECLARE_OVERRIDE

} // namespace avrt
