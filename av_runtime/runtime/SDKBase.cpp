#include "runtime/SDKBase.h"

#include "base/LogBase.h"
#include "base/TextConvert.h"
#include "runtime/AVRTFCall.h"

#include <utility>

namespace avrt {

namespace {

const std::uint32_t kVideoFeatureIds[4] = {1, 2, 4, 16};
const std::uint32_t kAudioFeatureIds[6] = {1, 2, 4, 8, 16, 32};
// The local check periods never go below this.
constexpr std::int32_t kMinCheckPeriodMs = 3000;
constexpr std::uint32_t kVideoCheckPeriodFeature = 4;
constexpr std::uint32_t kAudioCheckPeriodFeature = 32;
constexpr std::uint32_t kReportedBits = 10;

template <std::size_t N> int FeatureIndex(const std::uint32_t (&ids)[N], std::uint32_t feature)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (ids[i] == feature) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::u16string CopyText(const char16_t* text)
{
    return text != nullptr ? std::u16string(text) : std::u16string();
}

std::string Narrow(const char16_t* text)
{
    return CTextConvert(text).GetUtf8();
}

} // namespace

CSDKBase::CSDKBase() = default;

CSDKBase::~CSDKBase()
{
    m_spRoomCallback.Reset();
    m_spRuntimeCallback.Reset();
}

// ---------------------------------------------------------------- framework

HRESULT CSDKBase::AttachFramework(IAVRTFrameWork* framework, IUnknown* runtimeCallback)
{
    if (framework == nullptr || runtimeCallback == nullptr) {
        return com::E_INVALIDARG;
    }
    m_pAVRTFramework = framework;
    m_spRuntimeCallback = runtimeCallback;
    if (!m_spRuntimeCallback) {
        return com::E_FAIL;
    }
    framework->RegisterObject(kEventWorker, m_spRuntimeCallback.Get(), kObjRuntimeCallback);
    if (auto* ex = dynamic_cast<IAVRTFrameWorkEx*>(framework)) {
        m_dwWorkThreadID = ex->GetWorkerThreadId(kCallWorker);
        m_dwCallbackThreadID = ex->GetWorkerThreadId(kEventWorker);
    }
    return com::S_OK;
}

HRESULT CSDKBase::DetachFramework()
{
    if (m_pAVRTFramework != nullptr) {
        m_pAVRTFramework->UnregisterObject(kEventWorker, kObjRuntimeCallback);
    }
    m_pAVRTFramework = nullptr;
    m_spRuntimeCallback.Reset();
    return com::S_OK;
}

// ---------------------------------------------------------------- data callbacks

HRESULT CSDKBase::SetVideoDataCallback(IAVVideoDataCallback* callback)
{
    if (callback != nullptr) {
        if (m_pAVRTFramework != nullptr) {
            m_pAVRTFramework->RegisterObject(kEventWorker, callback, kObjVideoDataCallback);
        }
        m_bVideoDataCallback = 1;
        EnableVideoDataCallBack(true);
    } else {
        EnableVideoDataCallBack(false);
        m_bVideoDataCallback = 0;
        if (m_pAVRTFramework != nullptr) {
            m_pAVRTFramework->UnregisterObject(kEventWorker, kObjVideoDataCallback);
        }
    }
    return com::S_OK;
}

HRESULT CSDKBase::SetAudioDataCallback(IAVAudioDataCallback* callback, bool flag)
{
    if (callback != nullptr) {
        if (m_pAVRTFramework != nullptr) {
            m_pAVRTFramework->RegisterObject(kEventWorker, callback, kObjAudioDataCallback);
        }
        m_bAudioDataCallback = 1;
        EnablePcmDataCallBack(true, flag);
    } else {
        EnablePcmDataCallBack(false, flag);
        m_bAudioDataCallback = 0;
        if (m_pAVRTFramework != nullptr) {
            m_pAVRTFramework->UnregisterObject(kEventWorker, kObjAudioDataCallback);
        }
    }
    return com::S_OK;
}

// ---------------------------------------------------------------- feature store

HRESULT CSDKBase::SetVideoFeature(std::uint64_t streamId, EAVRoomVideoFeature feature, void* value)
{
    const int index = FeatureIndex(kVideoFeatureIds, static_cast<std::uint32_t>(feature));
    if (index >= 0) {
        auto stored = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(value));
        if (static_cast<std::uint32_t>(feature) == kVideoCheckPeriodFeature && stored < kMinCheckPeriodMs) {
            stored = kMinCheckPeriodMs;
        }
        m_videoFeatures[index] = stored;
    }
    _ChangeVideoFeature(streamId, feature);
    // Callers have always seen a failure here, also after a store.
    return com::E_FAIL;
}

HRESULT CSDKBase::SetAudioFeature(std::uint64_t streamId, EAVRoomAudioFeature feature, void* value)
{
    const int index = FeatureIndex(kAudioFeatureIds, static_cast<std::uint32_t>(feature));
    if (index >= 0) {
        auto stored = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(value));
        if (static_cast<std::uint32_t>(feature) == kAudioCheckPeriodFeature && stored < kMinCheckPeriodMs) {
            stored = kMinCheckPeriodMs;
        }
        m_audioFeatures[index] = stored;
    }
    _ChangeAudioFeature(streamId, feature);
    return index >= 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CSDKBase::GetVideoFeature(std::uint64_t, EAVRoomVideoFeature feature, void* out)
{
    if (out == nullptr) {
        return com::E_INVALIDARG;
    }
    const int index = FeatureIndex(kVideoFeatureIds, static_cast<std::uint32_t>(feature));
    if (index < 0) {
        return com::E_FAIL;
    }
    *static_cast<std::int32_t*>(out) = m_videoFeatures[index];
    return com::S_OK;
}

HRESULT CSDKBase::GetAudioFeature(std::uint64_t, EAVRoomAudioFeature feature, void* out)
{
    if (out == nullptr) {
        return com::E_INVALIDARG;
    }
    const int index = FeatureIndex(kAudioFeatureIds, static_cast<std::uint32_t>(feature));
    if (index < 0) {
        return com::E_FAIL;
    }
    *static_cast<std::int32_t*>(out) = m_audioFeatures[index];
    return com::S_OK;
}

// ---------------------------------------------------------------- inert defaults

HRESULT CSDKBase::BeginSpeechGrading(const char16_t*)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::EndSpeechGrading(const char16_t*)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::StarPlayAudioFile(const char16_t*)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::StopPlayAudioFile()
{
    return com::E_FAIL;
}
HRESULT CSDKBase::StarPlayAudioUrl(const char16_t*)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::StopPlayAudioUrl()
{
    return com::E_FAIL;
}
HRESULT CSDKBase::GetVersion(char16_t*, int)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::OpenCapture()
{
    return com::S_OK;
}
HRESULT CSDKBase::CloseCapture()
{
    return com::S_OK;
}
HRESULT CSDKBase::DeliverFrame(IRingBuffer*, int, int, int)
{
    return com::S_OK;
}
HRESULT CSDKBase::DeliverRawFrame(const std::uint8_t*, int, int, int, int)
{
    return com::S_OK;
}
HRESULT CSDKBase::SwitchRoomMode(EAVRoomMode, int, int, int)
{
    return com::S_OK;
}
HRESULT CSDKBase::GetRTTStatics(std::int32_t*, unsigned, std::int32_t*, unsigned)
{
    return com::S_OK;
}
HRESULT CSDKBase::SubscribeAudioStream(std::uint64_t, int)
{
    return com::S_OK;
}
HRESULT CSDKBase::ResetEncodeResolution(int, int)
{
    return com::S_OK;
}
HRESULT CSDKBase::ChangeRender(const char16_t*, AVWindow)
{
    return com::S_OK;
}
HRESULT CSDKBase::QZTVPlay(std::string&)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::QZTVPause(std::string&)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::QZTVResume(std::string&)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::QZTVStop(std::string&)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::QZTVSubscribeStream(std::string, AVWindow)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::StartScreenSharing(const int&, const int&, const int&)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::StopScreenSharing()
{
    return com::E_FAIL;
}
HRESULT CSDKBase::SendScreenFrame(const std::uint8_t*, int, int, int)
{
    return com::E_FAIL;
}
HRESULT CSDKBase::SetTriaClassBitrate(int, int, int)
{
    return com::E_FAIL;
}

std::uint64_t CSDKBase::GetAudioStreamID(std::uint64_t endpointId)
{
    return endpointId;
}
std::uint64_t CSDKBase::GetVideoStreamID(std::uint64_t endpointId)
{
    return endpointId;
}

// ---------------------------------------------------------------- events

int CSDKBase::PostToEventWorker(FCall* call)
{
    if (call == nullptr) {
        return 0;
    }
    if (m_pAVRTFramework == nullptr || m_pAVRTFramework->PostCall(kEventWorker, call) == 0) {
        // Destroying it frees what it owns.
        delete call;
        return 0;
    }
    return 1;
}

int CSDKBase::OnRuntimeStarted(std::uint32_t err)
{
    AVRT_LOG_INFO("Invoke Start[Err:%d]", static_cast<int>(err));
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnRuntimeStarted, err));
}

int CSDKBase::OnRuntimeStoped(std::uint32_t err)
{
    AVRT_LOG_INFO("Invoke Start[Err:%d]", static_cast<int>(err));
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnRuntimeStoped, err));
}

int CSDKBase::OnRuntimeReconnecting()
{
    AVRT_LOG_INFO("Invoke Start");
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnRuntimeReconnecting));
}

int CSDKBase::OnSdkErrorCode(std::uint32_t type, std::uint32_t code)
{
    AVRT_LOG_INFO("Invoke Start");
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnSdkErrorCode, type, code));
}

int CSDKBase::OnEnterRoom(std::uint64_t roomId, std::uint32_t err)
{
    AVRT_LOG_INFO("Invoke Start[RoomID:%llu, Err:%d]", static_cast<unsigned long long>(roomId),
                  static_cast<int>(err));
    m_ullLocalVideoStreamID = GetVideoStreamID(m_ullLocalUserID);
    m_ullLocalAudioStreamID = GetAudioStreamID(m_ullLocalUserID);
    if (m_pAVRTFramework != nullptr) {
        if (FindObject<IAVDeviceMgr>(kObjDeviceMgr)) {
            UpdateDeviceCache(AVDeviceAll, false);
        }
    }
    ChangeQZTVState_Notify(err == 0 ? AVTVStateEntered : AVTVStateEnterFailed, 1);
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnEnterRoom, roomId, err));
}

int CSDKBase::OnLeaveRoom(std::uint64_t roomId, std::uint32_t err)
{
    AVRT_LOG_INFO("Invoke Start[RoomID:%llu, Err:%d]", static_cast<unsigned long long>(roomId),
                  static_cast<int>(err));
    ChangeQZTVState_Notify(AVTVStateLeft, 0);
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnLeaveRoom, roomId, err));
}

int CSDKBase::OnDeviceUpdated(EAVDeviceType type, IObjectArray* devices)
{
    // The caller's reference passes here.
    ComPtr<IObjectArray> list = ComPtr<IObjectArray>::Adopt(devices);
    AVRT_LOG_INFO("Invoke Start[DeviceType:%d]", static_cast<int>(type));
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnDeviceUpdated, type, std::move(list)));
}

int CSDKBase::OnDeviceChanged(EAVDeviceType type, int index)
{
    AVRT_LOG_INFO("Invoke Start[Type:%d, Index:%d]", static_cast<int>(type), index);
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnDeviceChanged, type, index));
}

int CSDKBase::OnSessionMessage(int type, BSTR sender, BSTR content)
{
    BstrHolder from(sender);
    BstrHolder text(content);
    AVRT_LOG_INFO("Invoke Start[nType:%d, From:%s, content:%s]", type, Narrow(sender).c_str(),
                  Narrow(content).c_str());
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(
        BindCall(this, &CSDKBase::_OnSessionMessage, type, std::move(from), std::move(text)));
}

int CSDKBase::OnSpeedMonitor(const AVSpeedMonitorSample& sample)
{
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnSpeedMonitor, sample));
}

int CSDKBase::OnRoomIDChanged(BSTR roomId)
{
    BstrHolder text(roomId);
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnRoomIDChanged, std::move(text)));
}

int CSDKBase::OnLocalVideoState(bool ok)
{
    return m_pAVRTFramework != nullptr ? PostToEventWorker(BindCall(this, &CSDKBase::_OnLocalVideoState, ok))
                                       : 0;
}

int CSDKBase::OnLocalAudioState(bool ok)
{
    return m_pAVRTFramework != nullptr ? PostToEventWorker(BindCall(this, &CSDKBase::_OnLocalAudioState, ok))
                                       : 0;
}

int CSDKBase::OnDeviceOpenStatus(EAVDeviceType type, bool success)
{
    return m_pAVRTFramework != nullptr
               ? PostToEventWorker(BindCall(this, &CSDKBase::_OnDeviceOpenStatus, type, success))
               : 0;
}

int CSDKBase::OnDeviceCloseStatus(EAVDeviceType type, bool success)
{
    return m_pAVRTFramework != nullptr
               ? PostToEventWorker(BindCall(this, &CSDKBase::_OnDeviceCloseStatus, type, success))
               : 0;
}

int CSDKBase::OnCurDefaultDevice(const char16_t* mic, const char16_t* speaker)
{
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(
        BindCall(this, &CSDKBase::_OnCurDefaultDevice, CopyText(mic), CopyText(speaker)));
}

int CSDKBase::PostDefaultDeviceChanged(int kind, const char16_t* deviceId)
{
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnDefaultDeviceChanged, kind, CopyText(deviceId)));
}

int CSDKBase::RefreshDeviceList(int kind, const char16_t* deviceId)
{
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    FCall* call = BindCall(this, &CSDKBase::_RefreshDeviceList, kind, CopyText(deviceId));
    if (call == nullptr) {
        return 0;
    }
    if (m_pAVRTFramework->PostCall(kCallWorker, call) == 0) {
        delete call;
        return 0;
    }
    return 1;
}

int CSDKBase::NotifyDeviceListChanged(int kind, const char16_t* deviceId)
{
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_NotifyDeviceListChanged, kind, CopyText(deviceId)));
}

int CSDKBase::OnVolumeChanged(EAVDeviceType type, std::uint32_t volume)
{
    return m_pAVRTFramework != nullptr
               ? PostToEventWorker(BindCall(this, &CSDKBase::_OnVolumeChanged, type, volume))
               : 0;
}

int CSDKBase::OnSnapletStateChanged(EScreenCaptureState state)
{
    AVRT_LOG_INFO("Invoke Start[ESnapletState:%d]", static_cast<int>(state));
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnScreenCaptureStateChanged, state));
}

int CSDKBase::OnAudioWizard(bool input, int level, int active)
{
    return m_pAVRTFramework != nullptr
               ? PostToEventWorker(BindCall(this, &CSDKBase::_OnAudioWizard, input, level, active))
               : 0;
}

int CSDKBase::ReportNetworkStatistics()
{
    auto report = std::make_unique<NetworkReport>();
    const std::uint32_t mask = m_dwNetworkMonitorMask;
    for (std::uint32_t bit = 0; bit < kReportedBits; ++bit) {
        if ((mask & (1u << bit)) == 0) {
            continue;
        }
        switch (bit) {
        case 0:
            GetAudioRTT(&report->firstIntegers[0]);
            break;
        case 1:
            GetPeerAudioP2PRTT(&report->firstIntegers[1]);
            break;
        case 2:
            GetPeerAudioLossRate(&report->firstReals[0]);
            break;
        case 3:
            GetAudioLossUp(&report->firstReals[1]);
            break;
        case 4:
            GetAudioLossDown(&report->firstReals[2]);
            break;
        case 5:
            GetVideoRTT(&report->secondIntegers[0]);
            break;
        case 6:
            GetPeerVideoP2PRTT(&report->secondIntegers[1]);
            break;
        case 7:
            GetPeerVideoLossRate(&report->secondReals[0]);
            break;
        case 8:
            GetVideoLossUp(&report->secondReals[1]);
            break;
        default:
            GetVideoLossDown(&report->secondReals[2]);
            break;
        }
    }
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_OnNetworkStatistics, mask, std::move(report)));
}

int CSDKBase::NotifySpeechGradingResult(int code, std::string text)
{
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_NotifySpeechGradingResult, code, std::move(text)));
}

int CSDKBase::NotifyPlayAudioFileResult(int code, std::string text)
{
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(BindCall(this, &CSDKBase::_NotifyPlayAudioFileResult, code, std::move(text)));
}

int CSDKBase::ChangeQZTVState_Notify(std::int32_t state, std::uint32_t cause)
{
    m_nPrevQZTVState = m_nQZTVState;
    m_nQZTVState = state;
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    return PostToEventWorker(
        BindCall(this, &CSDKBase::_ChangeQZTVState_Notify, m_nPrevQZTVState, m_nQZTVState, cause));
}

// ---------------------------------------------------------------- deliveries

HRESULT CSDKBase::_OnRuntimeStarted(std::uint32_t err)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRuntimeCallback>(kObjRuntimeCallback)) {
        sink->OnRuntimeStarted(err);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnRuntimeStoped(std::uint32_t err)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRuntimeCallback>(kObjRuntimeCallback)) {
        sink->OnRuntimeStoped(err);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnRuntimeReconnecting()
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRuntimeCallback>(kObjRuntimeCallback)) {
        sink->OnRuntimeReconnecting();
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnSdkErrorCode(std::uint32_t type, std::uint32_t code)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindRoomCallback<IAVSDKErrorCallback>()) {
        sink->OnSdkErrorCode(type, code);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnEnterRoom(std::uint64_t roomId, std::uint32_t err)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomCallback>(kObjRoomCallback)) {
        sink->OnEnterRoom(roomId, static_cast<std::int32_t>(err));
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnLeaveRoom(std::uint64_t roomId, std::uint32_t err)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomCallback>(kObjRoomCallback)) {
        sink->OnLeaveRoom(roomId, static_cast<std::int32_t>(err));
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnDeviceUpdated(EAVDeviceType type, ComPtr<IObjectArray>& devices)
{
    // The list goes with this call whatever happens.
    ComPtr<IObjectArray> list = std::move(devices);
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVDeviceMgrCallback>(kObjDeviceMgrCallback)) {
        sink->OnDeviceUpdated(type, list.Get());
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnDeviceChanged(EAVDeviceType type, int index)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindRoomCallback<IAVRoomAutoTestCallback>()) {
        sink->OnDeviceChanged(type, index);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnSessionMessage(int type, BstrHolder& sender, BstrHolder& content)
{
    BstrHolder from = std::move(sender);
    BstrHolder text = std::move(content);
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindRoomCallback<IAVRoomAutoTestCallback>()) {
        // The receiver frees both.
        sink->OnSessionMessage(type, from.Detach(), text.Detach());
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnSpeedMonitor(AVSpeedMonitorSample& sample)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindRoomCallback<IAVRoomAutoTestCallback>()) {
        sink->OnSpeedMonitor(&sample);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnRoomIDChanged(BstrHolder& roomId)
{
    BstrHolder text = std::move(roomId);
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindRoomCallback<IAVRoomAutoTestCallback>()) {
        sink->OnRoomIDChanged(text.Get());
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnLocalVideoState(bool ok)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomCallback>(kObjRoomCallback)) {
        sink->OnVideoDeviceState(ok);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnLocalAudioState(bool ok)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomCallback>(kObjRoomCallback)) {
        sink->OnAudioDeviceState(ok);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnDeviceOpenStatus(EAVDeviceType type, bool success)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomCallback>(kObjRoomCallback)) {
        sink->OnDeviceOpenStatus(type, success);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnDeviceCloseStatus(EAVDeviceType type, bool success)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomCallback>(kObjRoomCallback)) {
        sink->OnDeviceCloseStatus(type, success);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnCurDefaultDevice(std::u16string& mic, std::u16string& speaker)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomCallback>(kObjRoomCallback)) {
        sink->OnCurDefaultDevice(mic.c_str(), speaker.c_str());
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnDefaultDeviceChanged(int kind, std::u16string& deviceId)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomCallback>(kObjRoomCallback)) {
        AVRT_LOG_INFO("Invoke Start[%s]", "begin OnDefaultDeviceChanged");
        sink->OnDefaultDeviceChanged(kind, deviceId.c_str());
    }
    return com::S_OK;
}

HRESULT CSDKBase::_RefreshDeviceList(int kind, std::u16string& deviceId)
{
    switch (kind) {
    case 1:
        UpdateDeviceCache(AVDeviceMic, true);
        break;
    case 2:
        UpdateDeviceCache(AVDeviceSpeaker, true);
        break;
    case 3:
        UpdateDeviceCache(AVDeviceCamera, true);
        break;
    case 4:
        UpdateDeviceCache(AVDeviceMic, true);
        UpdateDeviceCache(AVDeviceSpeaker, true);
        break;
    default:
        break;
    }
    NotifyDeviceListChanged(kind, deviceId.c_str());
    return com::S_OK;
}

HRESULT CSDKBase::_NotifyDeviceListChanged(int kind, std::u16string& deviceId)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomCallback>(kObjRoomCallback)) {
        sink->OnDeviceStateChanged(kind, deviceId.c_str());
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnVolumeChanged(EAVDeviceType type, std::uint32_t volume)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomCallback>(kObjRoomCallback)) {
        sink->OnDeviceVolume(type, static_cast<std::int32_t>(volume));
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnScreenCaptureStateChanged(EScreenCaptureState state)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindRoomCallback<IAVRoomScreenCaptureCallback>()) {
        sink->OnScreenCaptureStateChanged(state);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnAudioWizard(bool input, int level, int active)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomAudioVisualDataCallback>(kObjAudioVisualDataCallback)) {
        sink->OnAudioWizard(input, level, active);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnNetworkStatistics(std::uint32_t mask, std::unique_ptr<NetworkReport>& report)
{
    // The arrays go with this call whatever happens.
    std::unique_ptr<NetworkReport> arrays = std::move(report);
    if (m_pAVRTFramework == nullptr || arrays == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomNetworkCallback>(kObjNetworkCallback)) {
        sink->OnNetworkStateChanged(mask, arrays->firstIntegers, arrays->firstReals, arrays->secondIntegers,
                                    arrays->secondReals);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_NotifySpeechGradingResult(int code, std::string& text)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomSpeechGradingCallback>(kObjRoomCallback)) {
        sink->OnSpeechGradingResult(code, text);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_NotifyPlayAudioFileResult(int code, std::string& text)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomSpeechGradingCallback>(kObjRoomCallback)) {
        sink->OnPlayAudioFileResult(code, text);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_ChangeQZTVState_Notify(std::int32_t previous, std::int32_t current, std::uint32_t cause)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    if (auto sink = FindObject<IAVRoomQZTVCallback>(kObjQZTVCallback)) {
        sink->OnStateChanged(previous, current, static_cast<std::int32_t>(cause));
    }
    return com::S_OK;
}

} // namespace avrt
