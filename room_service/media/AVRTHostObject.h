#pragma once

// The room service's receivers of the AV runtime's callbacks. The host
// object is handed to the runtime and advised on its and the room's points;
// it passes each report to its media manager. The network handler turns the
// room's periodic network samples into bus and server reports.
//
// Threads: callbacks arrive on the runtime's event thread. SetMediaManager
// (null) detaches: it returns once no callback is still inside the media
// manager, and later callbacks are dropped.

#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"
#include "com/Object.h"
#include "thread/ThreadTask.h"

#include <QSharedPointer>
#include <functional>
#include <mutex>
#include <shared_mutex>

namespace room_media {
class MediaManager;
}
using room_media::MediaManager;
class IQZRoomAudioDataCallback;
class QZRoomIntelliSense;
struct IServiceQZRoomInputAVData;

class CAVRTHostObject : public com::ObjectRoot,
                        public AVRT::IAVRuntimeHost,
                        public AVRT::IAVRuntimeCallback,
                        public AVRT::IAVRoomCallback,
                        public AVRT::IAVDeviceMgrCallback,
                        public AVRT::IAVVideoDataCallback,
                        public AVRT::IAVAudioDataCallback,
                        public AVRT::IAVRoomAudioVisualDataCallback,
                        public AVRT::IAVRoomAutoTestCallback,
                        public AVRT::IAVSDKErrorCallback,
                        public AVRT::IAVRoomSpeechGradingCallback,
                        public AVRT::IAVRoomScreenCaptureCallback
{
public:
    using Interfaces =
        com::InterfaceMap<AVRT::IAVRuntimeHost, AVRT::IAVRuntimeCallback, AVRT::IAVSDKErrorCallback,
                          AVRT::IAVRoomCallback, AVRT::IAVDeviceMgrCallback, AVRT::IAVAudioDataCallback,
                          AVRT::IAVVideoDataCallback, AVRT::IAVRoomAudioVisualDataCallback,
                          AVRT::IAVRoomAutoTestCallback, AVRT::IAVRoomSpeechGradingCallback,
                          AVRT::IAVRoomScreenCaptureCallback>;

    static com::HRESULT Create(CAVRTHostObject** out);

    void SetMediaManager(MediaManager* manager, int unused);
    // Where captured audio goes (the media manager's audio data entry).
    void setAudioDataCallback(IQZRoomAudioDataCallback* sink);
    // The local video input: made on the first request and kept.
    com::HRESULT QueryInputObject(com::REFIID iid, void** out);
    // The input object's control face (null when it cannot be made).
    com::ComPtr<IServiceQZRoomInputAVData> InputService();

    // IAVRuntimeHost
    com::HRESULT QueryService(com::REFIID service, com::REFIID iid, void** out) override;
    // IAVRuntimeCallback
    com::HRESULT OnRuntimeStarted(std::uint32_t err) override;
    com::HRESULT OnRuntimeStoped(std::uint32_t reason) override;
    com::HRESULT OnRuntimeReconnecting() override;
    // IAVRoomCallback
    void OnEnterRoom(std::uint64_t roomId, std::int32_t result) override;
    void OnLeaveRoom(std::uint64_t roomId, std::int32_t result) override;
    void OnEndpointEnterRoom(AVRT::IAVEndpoint* endpoint) override;
    void OnEndpointLeaveRoom(AVRT::IAVEndpoint* endpoint) override;
    void OnLocalEnterRoom(AVRT::IAVEndpoint* endpoint) override;
    void OnLocalLeaveRoom(AVRT::IAVEndpoint* endpoint) override;
    void OnReserved(std::int32_t, std::int32_t, std::int32_t) override {}
    void OnStreamStart(AVRT::IAVEndpoint* endpoint, AVRT::IAVStream* stream) override;
    void OnStreamStop(AVRT::IAVEndpoint* endpoint, AVRT::EAVStreamType type,
                      AVRT::IAVStream* stream) override;
    void OnStreamPublished(AVRT::IAVEndpoint*, AVRT::IAVStream*, bool) override {}
    void OnStreamSubscribed(AVRT::IAVEndpoint*, AVRT::IAVStream*, bool) override {}
    void OnVideoDeviceState(bool inUse) override;
    void OnAudioDeviceState(bool inUse) override;
    void OnDeviceOpenStatus(std::int32_t kind, bool success) override;
    void OnDeviceCloseStatus(std::int32_t kind, bool success) override;
    void OnCurDefaultDevice(const char16_t* first, const char16_t* second) override;
    void OnDefaultDeviceChanged(std::int32_t type, const char16_t* id) override;
    void OnDeviceStateChanged(std::int32_t state, const char16_t* id) override;
    void OnDeviceVolume(std::int32_t type, std::int32_t volume) override;
    // IAVDeviceMgrCallback
    void OnDeviceCacheEvent(std::int32_t, std::int32_t, std::int32_t) override {}
    void OnDeviceUpdated(AVRT::EAVDeviceType, com::IObjectArray*) override {}
    // IAVVideoDataCallback, IAVAudioDataCallback
    void OnVideoData(std::uint64_t, std::uint64_t, AVRT::AVFrameRecord* frame, com::HRESULT* result) override;
    void OnAudioData(std::uint64_t, std::uint64_t, AVRT::AVFrameRecord* frame, com::HRESULT* result) override;
    // IAVRoomAudioVisualDataCallback
    void OnAudioWizard(bool input, std::int32_t level, std::int32_t active) override;
    void OnEndpointAudioLevel(bool flag, std::int32_t level, std::uint64_t endpointId) override;
    // IAVRoomAutoTestCallback
    void OnSessionMessage(std::int32_t type, com::BSTR sender, com::BSTR content) override;
    void OnSpeedMonitor(const AVRT::AVSpeedMonitorSample* sample) override;
    void OnDeviceChanged(AVRT::EAVDeviceType type, std::int32_t index) override;
    void OnRoomIDChanged(const char16_t* roomId) override;
    // IAVSDKErrorCallback
    void OnSdkErrorCode(std::uint32_t type, std::uint32_t code) override;
    // IAVRoomSpeechGradingCallback
    void OnSpeechGradingResult(std::int32_t code, std::string text) override;
    void OnPlayAudioFileResult(std::int32_t code, std::string text) override;
    // IAVRoomScreenCaptureCallback
    void OnScreenCaptureStateChanged(AVRT::EScreenCaptureState state) override;

private:
    // Calls fn with the media manager while it is attached.
    template <class F> void WithManager(F&& fn)
    {
        std::shared_lock<std::shared_mutex> guard(m_managerLock);
        if (m_manager != nullptr) {
            fn(m_manager);
        }
    }

    std::shared_mutex m_managerLock;
    MediaManager* m_manager = nullptr;
    IQZRoomAudioDataCallback* m_audioSink = nullptr;
    std::mutex m_inputLock;
    com::ComPtr<com::IUnknown> m_inputObject;
};

class CAVNetworkCBHandler : public com::ObjectRoot, public AVRT::IAVRoomNetworkCallback
{
public:
    using Interfaces = com::InterfaceMap<AVRT::IAVRoomNetworkCallback>;
    using TickSource = std::function<quint32()>;

    static com::HRESULT Create(CAVNetworkCBHandler** out);

    void Init(quint64 courseKey, MediaManager* manager);
    // Where the evaluation gates hand the statistics; the media manager
    // keeps it until Detach.
    void SetIntelliSense(QZRoomIntelliSense* sense);
    // Detaches from the media manager (see the host object).
    void Detach();
    // ms; 0 turns the server report off.
    void SetReportInterval(quint32 intervalMs) { m_serverIntervalMs.store(intervalMs); }
    // The millisecond tick, replaced by tests.
    void SetTickSource(TickSource tick) { m_tick = std::move(tick); }

    void OnNetworkStateChanged(std::uint32_t mask, const std::int32_t* firstIntegers,
                               const double* firstReals, const std::int32_t* secondIntegers,
                               const double* secondReals) override;

    // The evaluation itself, on the media thread.
    void Evaluate(const std::int32_t* firstIntegers, const double* firstReals,
                  const std::int32_t* secondIntegers, const double* secondReals);

private:
    bool Due(quint32& lastFired, quint32 intervalMs, quint32 now);
    void ServerReport(MediaManager* manager, int rtt, int p2pRtt, double loss);

    std::shared_mutex m_managerLock;
    MediaManager* m_manager = nullptr;
    QZRoomIntelliSense* m_intelliSense = nullptr;
    // Weak: the course thread's tasks hold this handler, never the reverse.
    QWeakPointer<ThreadTask> m_mediaThread;
    TickSource m_tick;
    quint32 m_busFired = 0;
    quint32 m_serverFired = 0;
    quint32 m_firstGroupFired = 0;
    quint32 m_secondGroupFired = 0;
    quint32 m_busIntervalMs = 5000;
    std::atomic<quint32> m_serverIntervalMs{0};
    quint32 m_evaluateIntervalMs = 3000;
    quint32 m_lossSampleTick = 0;
    double m_savedLossUp = 0.0;
    double m_savedLossDown = 0.0;
    bool m_lossSaved = false;
};
