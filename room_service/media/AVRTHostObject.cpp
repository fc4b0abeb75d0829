#include "AVRTHostObject.h"

#include "MediaManager.h"
#include "MediaThreadRegistry.h"
#include "QZRoomInputAVData.h"
#include "QZRoomIntelliSense.h"
#include "com/WideString.h"
#include "log/LogManager.h"

#include <QElapsedTimer>
#include <cstring>

namespace {

constexpr com::GUID kIAVInputData = com::ParseGuid("{CA0C57E1-0D00-4707-AAA8-FEA486501B34}");
constexpr com::GUID kIServiceQZRoomInputAVData = com::ParseGuid("{2D6CA7A7-62E0-45B3-BF4E-BEBD0E563EB6}");
constexpr com::GUID kIDecorateRuntimeProxy = com::ParseGuid("{7461638E-83E4-48F4-9CA1-9AFAA041D3BC}");

QString Text(const char16_t* text)
{
    return text == nullptr ? QString() : QString::fromUtf16(text);
}

quint64 IdOf(AVRT::IAVEndpoint* endpoint)
{
    return endpoint->GetUserID();
}

quint32 MonotonicMs()
{
    static QElapsedTimer clock;
    static std::once_flag started;
    std::call_once(started, [] { clock.start(); });
    // Never 0, which means "not armed".
    return quint32(clock.elapsed()) + 1;
}

} // namespace

// ---------------------------------------------------------------- host

com::HRESULT CAVRTHostObject::Create(CAVRTHostObject** out)
{
    if (out == nullptr) {
        return com::E_POINTER;
    }
    com::ComObject<CAVRTHostObject>* made = nullptr;
    const com::HRESULT hr = com::ComObject<CAVRTHostObject>::CreateInstance(&made);
    if (com::Failed(hr)) {
        *out = nullptr;
        return hr;
    }
    made->AddRef();
    *out = made;
    return com::S_OK;
}

void CAVRTHostObject::SetMediaManager(MediaManager* manager, int)
{
    std::unique_lock<std::shared_mutex> guard(m_managerLock);
    m_manager = manager;
}

void CAVRTHostObject::setAudioDataCallback(IQZRoomAudioDataCallback* sink)
{
    QZ_LOG_FN(QStringLiteral("CAVRTHostObject::setAudioDataCallback"), LogLevel::Info,
              QStringLiteral("set audio data callback."));
    std::unique_lock<std::shared_mutex> guard(m_managerLock);
    m_audioSink = sink;
}

com::HRESULT CAVRTHostObject::QueryInputObject(com::REFIID iid, void** out)
{
    if (out == nullptr) {
        return com::E_INVALIDARG;
    }
    *out = nullptr;
    std::lock_guard<std::mutex> guard(m_inputLock);
    if (!m_inputObject) {
        CQZRoomInputAVData* made = nullptr;
        const com::HRESULT hr = CQZRoomInputAVData::Create(&made);
        if (com::Failed(hr) || made == nullptr) {
            return com::Failed(hr) ? hr : com::E_FAIL;
        }
        m_inputObject = com::ComPtr<com::IUnknown>::Adopt(static_cast<IServiceQZRoomInputAVData*>(made));
    }
    return m_inputObject->QueryInterface(iid, out);
}

com::ComPtr<IServiceQZRoomInputAVData> CAVRTHostObject::InputService()
{
    IServiceQZRoomInputAVData* service = nullptr;
    if (com::Failed(
            QueryInputObject(com::IidOf<IServiceQZRoomInputAVData>(), reinterpret_cast<void**>(&service)))) {
        return {};
    }
    return com::ComPtr<IServiceQZRoomInputAVData>::Adopt(service);
}

com::HRESULT CAVRTHostObject::QueryService(com::REFIID service, com::REFIID iid, void** out)
{
    if (service != AVRT::SID_AVInputData && service != AVRT::SID_AVHostObject) {
        return com::E_NOTIMPL;
    }
    if (iid == kIAVInputData || iid == kIServiceQZRoomInputAVData || iid == kIDecorateRuntimeProxy) {
        return QueryInputObject(iid, out);
    }
    return static_cast<AVRT::IAVRuntimeHost*>(this)->QueryInterface(iid, out);
}

com::HRESULT CAVRTHostObject::OnRuntimeStarted(std::uint32_t err)
{
    WithManager([&](MediaManager* m) { m->OnLogin(int(err)); });
    return com::S_OK;
}

com::HRESULT CAVRTHostObject::OnRuntimeStoped(std::uint32_t reason)
{
    WithManager([&](MediaManager* m) {
        if (reason == 1) {
            m->OnUserKicked();
        } else {
            m->OnLogout(reason == 0 ? 0 : -1);
        }
    });
    return com::S_OK;
}

com::HRESULT CAVRTHostObject::OnRuntimeReconnecting()
{
    WithManager([](MediaManager* m) { m->OnReconnecting(); });
    return com::S_OK;
}

void CAVRTHostObject::OnEnterRoom(std::uint64_t roomId, std::int32_t result)
{
    WithManager([&](MediaManager* m) { m->OnEnterAVRoom(roomId, result); });
}

void CAVRTHostObject::OnLeaveRoom(std::uint64_t roomId, std::int32_t result)
{
    WithManager([&](MediaManager* m) { m->OnLeaveAVRoom(roomId, result); });
}

void CAVRTHostObject::OnEndpointEnterRoom(AVRT::IAVEndpoint* endpoint)
{
    if (endpoint != nullptr) {
        WithManager([&](MediaManager* m) { m->OnEndpointEnterRoom(IdOf(endpoint)); });
    }
}

void CAVRTHostObject::OnEndpointLeaveRoom(AVRT::IAVEndpoint* endpoint)
{
    if (endpoint != nullptr) {
        WithManager([&](MediaManager* m) { m->OnEndpointLeaveRoom(IdOf(endpoint)); });
    }
}

void CAVRTHostObject::OnLocalEnterRoom(AVRT::IAVEndpoint* endpoint)
{
    if (endpoint != nullptr) {
        WithManager([&](MediaManager* m) { m->OnLocalEnterRoom(IdOf(endpoint)); });
    }
}

void CAVRTHostObject::OnLocalLeaveRoom(AVRT::IAVEndpoint* endpoint)
{
    if (endpoint != nullptr) {
        WithManager([&](MediaManager* m) { m->OnLocalLeaveRoom(IdOf(endpoint)); });
    }
}

void CAVRTHostObject::OnStreamStart(AVRT::IAVEndpoint* endpoint, AVRT::IAVStream* stream)
{
    if (endpoint != nullptr && stream != nullptr) {
        WithManager([&](MediaManager* m) { m->OnStreamStart(IdOf(endpoint), stream->GetStreamType()); });
    }
}

void CAVRTHostObject::OnStreamStop(AVRT::IAVEndpoint* endpoint, AVRT::EAVStreamType, AVRT::IAVStream* stream)
{
    // The stream's own type counts, whatever the second argument says.
    if (endpoint != nullptr && stream != nullptr) {
        WithManager([&](MediaManager* m) { m->OnStreamStop(IdOf(endpoint), stream->GetStreamType()); });
    }
}

void CAVRTHostObject::OnVideoDeviceState(bool inUse)
{
    WithManager([&](MediaManager* m) { m->Video().SetVideoPublished(inUse); });
}

void CAVRTHostObject::OnAudioDeviceState(bool inUse)
{
    WithManager([&](MediaManager* m) { m->Audio().SetAudioPublished(inUse); });
}

void CAVRTHostObject::OnDeviceOpenStatus(std::int32_t kind, bool success)
{
    WithManager([&](MediaManager* m) { m->OnDeviceOpenStatus(kind, success); });
}

void CAVRTHostObject::OnDeviceCloseStatus(std::int32_t kind, bool success)
{
    WithManager([&](MediaManager* m) { m->OnDeviceCloseStatus(kind, success); });
}

void CAVRTHostObject::OnCurDefaultDevice(const char16_t* first, const char16_t* second)
{
    WithManager([&](MediaManager* m) { m->OnCurDefaultDevice(Text(first), Text(second)); });
}

void CAVRTHostObject::OnVideoData(std::uint64_t, std::uint64_t, AVRT::AVFrameRecord* frame,
                                  com::HRESULT* result)
{
    // The frame is ours to free, used or not.
    if (frame != nullptr) {
        com::CoTaskMemFree(frame->data);
        com::CoTaskMemFree(frame->format);
        com::CoTaskMemFree(frame);
    }
    if (result != nullptr) {
        *result = 0;
    }
}

void CAVRTHostObject::OnAudioData(std::uint64_t, std::uint64_t, AVRT::AVFrameRecord* frame,
                                  com::HRESULT* result)
{
    // The frame stays the runtime's; a frame without its format block is skipped.
    if (frame != nullptr && frame->data != nullptr && frame->format != nullptr &&
        frame->formatBytes >= sizeof(AVRT::AVWaveFormat)) {
        AVRT::AVWaveFormat format;
        std::memcpy(&format, frame->format, sizeof(format));
        std::shared_lock<std::shared_mutex> guard(m_managerLock);
        if (m_audioSink != nullptr) {
            m_audioSink->OnAudioDataArrived(static_cast<unsigned char*>(frame->data), int(frame->dataBytes),
                                            int(format.channels), int(format.samplesPerSec),
                                            int(format.bitsPerSample / 8));
        }
    }
    if (result != nullptr) {
        *result = 0;
    }
}

void CAVRTHostObject::OnScreenCaptureStateChanged(AVRT::EScreenCaptureState state)
{
    WithManager([&](MediaManager* m) { m->Capture().OnSnapletStageChanged(int(state)); });
}

void CAVRTHostObject::OnAudioWizard(bool input, std::int32_t level, std::int32_t active)
{
    WithManager([&](MediaManager* m) { m->OnAudioWizard(input, level, active); });
}

void CAVRTHostObject::OnEndpointAudioLevel(bool flag, std::int32_t level, std::uint64_t endpointId)
{
    WithManager([&](MediaManager* m) { m->OnEndpointAudioLevel(flag, level, endpointId); });
}

void CAVRTHostObject::OnSessionMessage(std::int32_t type, com::BSTR sender, com::BSTR content)
{
    WithManager([&](MediaManager* m) { m->OnSessionMessage(type, Text(sender), Text(content)); });
    com::SysFreeString(sender);
    com::SysFreeString(content);
}

void CAVRTHostObject::OnSpeedMonitor(const AVRT::AVSpeedMonitorSample* sample)
{
    if (sample != nullptr) {
        WithManager([&](MediaManager* m) { m->OnSpeedMonitor(sample); });
    }
}

void CAVRTHostObject::OnDefaultDeviceChanged(std::int32_t type, const char16_t* id)
{
    WithManager([&](MediaManager* m) { m->Devices().OnDefaultDeviceChanged(type, Text(id)); });
}

void CAVRTHostObject::OnDeviceStateChanged(std::int32_t state, const char16_t* id)
{
    WithManager([&](MediaManager* m) { m->Devices().OnDeviceStatusChanged(state, Text(id)); });
}

void CAVRTHostObject::OnDeviceVolume(std::int32_t type, std::int32_t volume)
{
    WithManager([&](MediaManager* m) { m->Devices().OnDeviceVolumeReport(type, volume); });
}

void CAVRTHostObject::OnDeviceChanged(AVRT::EAVDeviceType type, std::int32_t index)
{
    WithManager([&](MediaManager* m) { m->OnDeviceChanged(int(type), index); });
}

void CAVRTHostObject::OnRoomIDChanged(const char16_t* roomId)
{
    WithManager([&](MediaManager* m) { m->OnRoomIDChanged(Text(roomId)); });
}

void CAVRTHostObject::OnSdkErrorCode(std::uint32_t type, std::uint32_t code)
{
    WithManager([&](MediaManager* m) { m->OnSdkErrorCode(type, code); });
}

void CAVRTHostObject::OnSpeechGradingResult(std::int32_t code, std::string text)
{
    WithManager([&](MediaManager* m) { m->OnSpeechGradingResult(code, QString::fromStdString(text)); });
}

void CAVRTHostObject::OnPlayAudioFileResult(std::int32_t code, std::string text)
{
    WithManager([&](MediaManager* m) { m->OnPlayAudioFileResult(code, QString::fromStdString(text)); });
}

// ---------------------------------------------------------------- network

com::HRESULT CAVNetworkCBHandler::Create(CAVNetworkCBHandler** out)
{
    if (out == nullptr) {
        return com::E_POINTER;
    }
    com::ComObject<CAVNetworkCBHandler>* made = nullptr;
    const com::HRESULT hr = com::ComObject<CAVNetworkCBHandler>::CreateInstance(&made);
    if (com::Failed(hr)) {
        *out = nullptr;
        return hr;
    }
    made->AddRef();
    *out = made;
    return com::S_OK;
}

void CAVNetworkCBHandler::Init(quint64 courseKey, MediaManager* manager)
{
    std::unique_lock<std::shared_mutex> guard(m_managerLock);
    m_manager = manager;
    m_mediaThread = MediaThreadRegistry::GetInstance().GetThread(courseKey);
}

void CAVNetworkCBHandler::SetIntelliSense(QZRoomIntelliSense* sense)
{
    std::unique_lock<std::shared_mutex> guard(m_managerLock);
    m_intelliSense = sense;
}

void CAVNetworkCBHandler::Detach()
{
    std::unique_lock<std::shared_mutex> guard(m_managerLock);
    m_manager = nullptr;
    m_intelliSense = nullptr;
}

void CAVNetworkCBHandler::OnNetworkStateChanged(std::uint32_t, const std::int32_t* firstIntegers,
                                                const double* firstReals, const std::int32_t* secondIntegers,
                                                const double* secondReals)
{
    // Copies: the runtime's arrays are valid during this call only.
    auto fi = firstIntegers ? std::make_shared<std::array<std::int32_t, 2>>() : nullptr;
    auto fr = firstReals ? std::make_shared<std::array<double, 3>>() : nullptr;
    auto si = secondIntegers ? std::make_shared<std::array<std::int32_t, 2>>() : nullptr;
    auto sr = secondReals ? std::make_shared<std::array<double, 3>>() : nullptr;
    if (fi) {
        std::copy(firstIntegers, firstIntegers + 2, fi->begin());
    }
    if (fr) {
        std::copy(firstReals, firstReals + 3, fr->begin());
    }
    if (si) {
        std::copy(secondIntegers, secondIntegers + 2, si->begin());
    }
    if (sr) {
        std::copy(secondReals, secondReals + 3, sr->begin());
    }
    QSharedPointer<ThreadTask> thread;
    {
        std::shared_lock<std::shared_mutex> guard(m_managerLock);
        thread = m_mediaThread.toStrongRef();
    }
    if (!thread || thread->IsCurrentThread()) {
        Evaluate(fi ? fi->data() : nullptr, fr ? fr->data() : nullptr, si ? si->data() : nullptr,
                 sr ? sr->data() : nullptr);
        return;
    }
    // The task owns its reference: a task dropped at the thread's stop
    // releases it with its function, one that ran releases it after.
    com::ComPtr<CAVNetworkCBHandler> self(this);
    thread->AddTask(QStringLiteral("OnNetworkStateChanged_Sync"), [self, fi, fr, si, sr] {
        self->Evaluate(fi ? fi->data() : nullptr, fr ? fr->data() : nullptr, si ? si->data() : nullptr,
                       sr ? sr->data() : nullptr);
    });
}

bool CAVNetworkCBHandler::Due(quint32& lastFired, quint32 intervalMs, quint32 now)
{
    if (lastFired == 0 || lastFired > now) {
        lastFired = now;
    }
    if (intervalMs != 0 && now - lastFired > intervalMs) {
        lastFired = now;
        return true;
    }
    return false;
}

void CAVNetworkCBHandler::Evaluate(const std::int32_t* fi, const double* fr, const std::int32_t* si,
                                   const double* sr)
{
    const quint32 now = m_tick ? m_tick() : MonotonicMs();
    std::shared_lock<std::shared_mutex> guard(m_managerLock);
    MediaManager* manager = m_manager;
    if (fi != nullptr && fr != nullptr) {
        const int d = fi[0];
        const int i1 = fi[1];
        if (Due(m_busFired, m_busIntervalMs, now) && manager != nullptr) {
            manager->RelayAudioRTT(d, i1, fr[0], fr[1], fr[2]);
        }
        if (Due(m_serverFired, m_serverIntervalMs.load(), now)) {
            ServerReport(manager, d, i1, fr[0]);
        }
        if (m_lossSampleTick == 0 || m_lossSampleTick > now) {
            m_lossSampleTick = now;
        }
        if (now - m_lossSampleTick >= 60000) {
            m_savedLossUp = fr[1];
            m_savedLossDown = fr[2];
            m_lossSaved = true;
            m_lossSampleTick = now;
        }
        if (Due(m_firstGroupFired, m_evaluateIntervalMs, now) && m_intelliSense != nullptr) {
            m_intelliSense->OnAudioStatistics(now, fi[0], fi[1], fr[0], fr[1], fr[2]);
        }
    }
    if (si != nullptr && sr != nullptr) {
        if (Due(m_secondGroupFired, m_evaluateIntervalMs, now) && m_intelliSense != nullptr) {
            m_intelliSense->OnVideoStatistics(now, si[0], si[1], sr[0], sr[1], sr[2]);
        }
    }
}

void CAVNetworkCBHandler::ServerReport(MediaManager* manager, int d, int i1, double r0)
{
    if (manager != nullptr && d > 0 && i1 > 0) {
        manager->ReportAVQualityData(d, i1, r0);
    }
    if (d <= 200 && i1 < 300 && !(r0 > 80.0) && !m_lossSaved) {
        return;
    }
    double up = 0.0;
    double down = 0.0;
    if (m_lossSaved) {
        m_lossSaved = false;
        up = std::max(m_savedLossUp, 0.0) * 1000;
        down = std::max(m_savedLossDown, 0.0) * 1000;
    }
    if (manager != nullptr) {
        manager->ReportDotData(d, i1, r0, up, down);
    }
}
