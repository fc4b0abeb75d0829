/*
 * Carries engine notifications to the host's callback objects and supplies default answers for
 * engine operations. An On... method copies or takes over its arguments and posts a bound call;
 * the underscored method of the same name later runs on the event worker, finds the sink
 * registered with the framework and calls it. Stream events also keep the endpoint map and its
 * streams up to date before the room hears of them. Audio and video records travel through bounded
 * queues emptied by one posted drain per kind. AttachFramework must come first, because posting
 * and lookup need the framework pointer, and DetachFramework clears it.
 */
#include "runtime/SDKBase.h"

#include "base/LogBase.h"
#include "base/TextConvert.h"
#include "runtime/AVEndpoint.h"
#include "runtime/AVRTFCall.h"
#include "runtime/AVStream.h"
#include "runtime/NewObject.h"

#include <utility>

namespace avrt {

namespace {

// The position of an id in these tables is also its slot in m_videoFeatures or m_audioFeatures, so
// reordering a table moves the stored values. The slot can't be worked out from the bit: id 16 is
// slot 3 for video, which has no id 8, but slot 4 for audio.
const std::uint32_t kVideoFeatureIds[4] = {1, 2, 4, 16};
const std::uint32_t kAudioFeatureIds[6] = {1, 2, 4, 8, 16, 32};
// The local check periods never go below this.
constexpr std::int32_t kMinCheckPeriodMs = 3000;
constexpr std::uint32_t kVideoCheckPeriodFeature = 4;
constexpr std::uint32_t kAudioCheckPeriodFeature = 32;
// Bits 0 to 9 of the monitor mask are reported. The switch in ReportNetworkStatistics handles bit
// 9 in its default branch, so raising this number without adding a case would send bit 10 there
// too.
constexpr std::uint32_t kReportedBits = 10;

// Finds the slot of a feature id by linear search; N is deduced from the table, so the loop bound
// follows its size. The result is -1 for an unknown id, and callers must test it before indexing.
template <std::size_t N> int FeatureIndex(const std::uint32_t (&ids)[N], std::uint32_t feature)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (ids[i] == feature) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Building a string from a null pointer is undefined, so null becomes an empty string here. The
// copy lets a posted call outlive the caller's buffer.
std::u16string CopyText(const char16_t* text)
{
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// Used for log lines, whose %s needs narrow text. The result is a temporary, so its c_str() may be
// used only within the same full expression.
std::string Narrow(const char16_t* text)
{
    return CTextConvert(text).GetUtf8();
}

} // namespace

CSDKBase::CSDKBase() = default;

// No host callback is called for records still waiting at this point: both queues are emptied and
// their records freed. Passing null as the record to keep means that none is spared.
CSDKBase::~CSDKBase()
{
    m_spRoomCallback.Reset();
    m_spRuntimeCallback.Reset();
    // A drain dropped at the worker's stop leaves its records here.
    DiscardQueued(DataKind::Audio, nullptr);
    DiscardQueued(DataKind::Video, nullptr);
}

// ---------------------------------------------------------------- framework

HRESULT CSDKBase::AttachFramework(IAVRTFrameWork* framework, IUnknown* runtimeCallback)
{
    // Both pointers are required, and the test comes before anything is stored, so a bad call
    // leaves an earlier attachment as it was.
    if (framework == nullptr || runtimeCallback == nullptr) {
        return com::E_INVALIDARG;
    }
    m_pAVRTFramework = framework;
    m_spRuntimeCallback = runtimeCallback;
    // The assignment from IUnknown can leave the member empty when the object doesn't offer the
    // runtime callback interface. Testing the member, not the argument, catches that case.
    if (!m_spRuntimeCallback) {
        return com::E_FAIL;
    }
    framework->RegisterObject(kEventWorker, m_spRuntimeCallback.Get(), kObjRuntimeCallback);
    // The thread ids come from the extended interface. A framework that lacks it is still
    // accepted, and the two id members then keep their former values.
    if (auto* ex = dynamic_cast<IAVRTFrameWorkEx*>(framework)) {
        m_dwWorkThreadID = ex->GetWorkerThreadId(kCallWorker);
        m_dwCallbackThreadID = ex->GetWorkerThreadId(kEventWorker);
    }
    return com::S_OK;
}

HRESULT CSDKBase::DetachFramework()
{
    // The exchange takes the pointer out in one step, so a second call finds null and skips the
    // unregistering. From here on, posting methods see no framework and return 0.
    if (IAVRTFrameWork* framework = m_pAVRTFramework.exchange(nullptr)) {
        framework->UnregisterObject(kEventWorker, kObjRuntimeCallback);
    }
    m_spRuntimeCallback.Reset();
    return com::S_OK;
}

// ---------------------------------------------------------------- data callbacks

HRESULT CSDKBase::SetVideoDataCallback(IAVVideoDataCallback* callback)
{
    // The order is mirrored on purpose between the two branches. The sink is registered before
    // delivery is switched on, so the first record can find it, and delivery is switched off
    // before the sink is unregistered. Records still queued after that find no sink and are freed
    // in _OnVideoData.
    if (callback != nullptr) {
        if (IAVRTFrameWork* framework = m_pAVRTFramework.load()) {
            framework->RegisterObject(kEventWorker, callback, kObjVideoDataCallback);
        }
        m_bVideoDataCallback = 1;
        EnableVideoDataCallBack(true);
    } else {
        EnableVideoDataCallBack(false);
        m_bVideoDataCallback = 0;
        if (IAVRTFrameWork* framework = m_pAVRTFramework.load()) {
            framework->UnregisterObject(kEventWorker, kObjVideoDataCallback);
        }
    }
    return com::S_OK;
}

HRESULT CSDKBase::SetAudioDataCallback(IAVAudioDataCallback* callback, bool flag)
{
    // Follows the same register-then-enable and disable-then-unregister order as the video
    // version. The extra flag is handed to EnablePcmDataCallBack in both directions and isn't kept
    // here.
    if (callback != nullptr) {
        if (IAVRTFrameWork* framework = m_pAVRTFramework.load()) {
            framework->RegisterObject(kEventWorker, callback, kObjAudioDataCallback);
        }
        m_bAudioDataCallback = 1;
        EnablePcmDataCallBack(true, flag);
    } else {
        EnablePcmDataCallBack(false, flag);
        m_bAudioDataCallback = 0;
        if (IAVRTFrameWork* framework = m_pAVRTFramework.load()) {
            framework->UnregisterObject(kEventWorker, kObjAudioDataCallback);
        }
    }
    return com::S_OK;
}

// ---------------------------------------------------------------- feature store

HRESULT CSDKBase::SetVideoFeature(std::uint64_t streamId, EAVRoomVideoFeature feature, void* value)
{
    const int index = FeatureIndex(kVideoFeatureIds, static_cast<std::uint32_t>(feature));
    if (index >= 0) {
        // The value is a number carried in the pointer argument itself, not an address, so it is
        // converted and must not be dereferenced. It is cut to 32 bits.
        auto stored = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(value));
        // Setting feature 4 to 1000 finds slot 2 and stores 3000, while 5000 is stored as it is.
        // Negative values are raised to 3000 as well.
        if (static_cast<std::uint32_t>(feature) == kVideoCheckPeriodFeature && stored < kMinCheckPeriodMs) {
            stored = kMinCheckPeriodMs;
        }
        m_videoFeatures[index] = stored;
    }
    // Runs after the store, so code that reads the table in response sees the new, already raised
    // value. It runs for an unknown id too, although the method then returns E_FAIL and has stored
    // nothing.
    _ChangeVideoFeature(streamId, feature);
    return index >= 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CSDKBase::SetAudioFeature(std::uint64_t streamId, EAVRoomAudioFeature feature, void* value)
{
    const int index = FeatureIndex(kAudioFeatureIds, static_cast<std::uint32_t>(feature));
    if (index >= 0) {
        auto stored = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(value));
        // Same lower limit as for video, but on id 32, which is slot 5. Other audio features keep
        // the given number, zero and negatives included.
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
    // Here the pointer is a real address, unlike in the setter, and must have room for a 32-bit
    // integer. For an unknown id nothing is written. The stream id is ignored, since one value per
    // feature serves all streams.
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
    // After feature 32 was set to 500, this reads back 3000, because the setter raised the number
    // before storing it.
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
    // The defaults in this section do no work and differ in what they answer. E_FAIL tells the
    // caller that the operation isn't offered; S_OK, used further down, lets the caller go on as
    // if nothing needed doing. Keep that difference when adding one.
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
// Capture and frame delivery answer S_OK with no effect, so success from these defaults doesn't
// mean that a device was opened or a frame consumed.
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
HRESULT CSDKBase::DeliverRawFrame(int, const std::uint8_t*, int, int, int)
{
    return com::S_OK;
}
HRESULT CSDKBase::SwitchRoomMode(EAVRoomMode, int, int, int)
{
    return com::S_OK;
}
// The two output arrays are not written, so they hold whatever the caller put there before the
// call.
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
// The string passed by reference is left unchanged, so E_FAIL comes without any error text.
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
HRESULT CSDKBase::SetTriaClassBitrate(int&, int&, int&)
{
    return com::E_FAIL;
}

// Stream ids equal endpoint ids here: endpoint 42 has audio stream 42 and video stream 42. That is
// why stream lookups in this file pass the stream kind along with the id.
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
    // The pointer is loaded once into a local, so the null test and the call use the same value
    // even if DetachFramework clears the member in between.
    IAVRTFrameWork* framework = m_pAVRTFramework.load();
    if (framework == nullptr || framework->PostCall(kEventWorker, call) == 0) {
        // Destroying it frees what it owns.
        delete call;
        return 0;
    }
    return 1;
}

int CSDKBase::OnRuntimeStarted(std::uint32_t err)
{
    AVRT_LOG_INFO("Invoke Start[Err:%d]", static_cast<int>(err));
    return PostEvent(&CSDKBase::_OnRuntimeStarted, err);
}

int CSDKBase::OnRuntimeStoped(std::uint32_t err)
{
    AVRT_LOG_INFO("Invoke Start[Err:%d]", static_cast<int>(err));
    return PostEvent(&CSDKBase::_OnRuntimeStoped, err);
}

int CSDKBase::OnRuntimeReconnecting()
{
    AVRT_LOG_INFO("Invoke Start");
    return PostEvent(&CSDKBase::_OnRuntimeReconnecting);
}

int CSDKBase::OnSdkErrorCode(std::uint32_t type, std::uint32_t code)
{
    AVRT_LOG_INFO("Invoke Start");
    return PostEvent(&CSDKBase::_OnSdkErrorCode, type, code);
}

int CSDKBase::OnEnterRoom(std::uint64_t roomId, std::uint32_t err)
{
    AVRT_LOG_INFO("Invoke Start[RoomID:%llu, Err:%d]", static_cast<unsigned long long>(roomId),
                  static_cast<int>(err));
    // Must precede the posted events: the stream handlers compare incoming ids with these two
    // members to recognise the local user's own streams. They are derived from m_ullLocalUserID,
    // so that has to be set before the room is entered.
    m_ullLocalVideoStreamID = GetVideoStreamID(m_ullLocalUserID);
    m_ullLocalAudioStreamID = GetAudioStreamID(m_ullLocalUserID);
    if (m_pAVRTFramework != nullptr) {
        // The cache is refreshed only when a device manager is registered.
        if (FindObject<IAVDeviceMgr>(kObjDeviceMgr)) {
            UpdateDeviceCache(AVDeviceAll, false);
        }
    }
    // The course video state is posted ahead of the room event. An err of 0 gives the entered
    // state and any other value the failed state, both with cause 1.
    ChangeQZTVState_Notify(err == 0 ? AVTVStateEntered : AVTVStateEnterFailed, 1);
    return PostEvent(&CSDKBase::_OnEnterRoom, roomId, err);
}

int CSDKBase::OnLeaveRoom(std::uint64_t roomId, std::uint32_t err)
{
    AVRT_LOG_INFO("Invoke Start[RoomID:%llu, Err:%d]", static_cast<unsigned long long>(roomId),
                  static_cast<int>(err));
    // Leaving moves the course video state to left whatever err says, with cause 0 where entering
    // uses 1.
    ChangeQZTVState_Notify(AVTVStateLeft, 0);
    return PostEvent(&CSDKBase::_OnLeaveRoom, roomId, err);
}

int CSDKBase::OnDeviceUpdated(EAVDeviceType type, IObjectArray* devices)
{
    // The caller's reference passes here.
    ComPtr<IObjectArray> list = ComPtr<IObjectArray>::Adopt(devices);
    AVRT_LOG_INFO("Invoke Start[DeviceType:%d]", static_cast<int>(type));
    return PostEvent(&CSDKBase::_OnDeviceUpdated, type, std::move(list));
}

int CSDKBase::OnDeviceChanged(EAVDeviceType type, int index)
{
    AVRT_LOG_INFO("Invoke Start[Type:%d, Index:%d]", static_cast<int>(type), index);
    return PostEvent(&CSDKBase::_OnDeviceChanged, type, index);
}

int CSDKBase::OnSessionMessage(int type, BSTR sender, BSTR content)
{
    // The holders take over both strings first, so they are freed even if the post fails. The raw
    // pointers stay readable for the log line, because the holders still own the text and are
    // moved from only afterwards.
    BstrHolder from(sender);
    BstrHolder text(content);
    AVRT_LOG_INFO("Invoke Start[nType:%d, From:%s, content:%s]", type, Narrow(sender).c_str(),
                  Narrow(content).c_str());
    return PostEvent(&CSDKBase::_OnSessionMessage, type, std::move(from), std::move(text));
}

int CSDKBase::OnSpeedMonitor(const AVSpeedMonitorSample& sample)
{
    return PostEvent(&CSDKBase::_OnSpeedMonitor, sample);
}

int CSDKBase::OnRoomIDChanged(BSTR roomId)
{
    // Takes over the string, so the caller must not free it, whatever this method returns.
    BstrHolder text(roomId);
    return PostEvent(&CSDKBase::_OnRoomIDChanged, std::move(text));
}

int CSDKBase::OnLocalVideoState(bool ok)
{
    return PostEvent(&CSDKBase::_OnLocalVideoState, ok);
}

int CSDKBase::OnLocalAudioState(bool ok)
{
    return PostEvent(&CSDKBase::_OnLocalAudioState, ok);
}

int CSDKBase::OnDeviceOpenStatus(EAVDeviceType type, bool success)
{
    return PostEvent(&CSDKBase::_OnDeviceOpenStatus, type, success);
}

int CSDKBase::OnDeviceCloseStatus(EAVDeviceType type, bool success)
{
    return PostEvent(&CSDKBase::_OnDeviceCloseStatus, type, success);
}

int CSDKBase::OnCurDefaultDevice(const char16_t* mic, const char16_t* speaker)
{
    // Both names are copied because the call runs later, when the caller's buffers may be gone. A
    // null name reaches the sink as an empty string.
    return PostEvent(&CSDKBase::_OnCurDefaultDevice, CopyText(mic), CopyText(speaker));
}

int CSDKBase::PostDefaultDeviceChanged(int kind, const char16_t* deviceId)
{
    return PostEvent(&CSDKBase::_OnDefaultDeviceChanged, kind, CopyText(deviceId));
}

// Goes to the call worker, not the event worker, so it can't use PostEvent and must bind, post and
// clean up by itself. The host is told in a second hop, when _RefreshDeviceList posts to the event
// worker after the cache has been updated.
int CSDKBase::RefreshDeviceList(int kind, const char16_t* deviceId)
{
    IAVRTFrameWork* framework = m_pAVRTFramework.load();
    if (framework == nullptr) {
        return 0;
    }
    FCall* call = BindCall(this, &CSDKBase::_RefreshDeviceList, kind, CopyText(deviceId));
    if (call == nullptr) {
        return 0;
    }
    // A refused call still belongs to this method, and deleting it also frees the copied device
    // id.
    if (framework->PostCall(kCallWorker, call) == 0) {
        delete call;
        return 0;
    }
    return 1;
}

int CSDKBase::NotifyDeviceListChanged(int kind, const char16_t* deviceId)
{
    return PostEvent(&CSDKBase::_NotifyDeviceListChanged, kind, CopyText(deviceId));
}

int CSDKBase::OnVolumeChanged(EAVDeviceType type, std::uint32_t volume)
{
    return PostEvent(&CSDKBase::_OnVolumeChanged, type, volume);
}

int CSDKBase::OnSnapletStateChanged(EScreenCaptureState state)
{
    AVRT_LOG_INFO("Invoke Start[ESnapletState:%d]", static_cast<int>(state));
    return PostEvent(&CSDKBase::_OnScreenCaptureStateChanged, state);
}

int CSDKBase::OnAudioWizard(bool input, int level, int active)
{
    return PostEvent(&CSDKBase::_OnAudioWizard, input, level, active);
}

// Gathers the figures chosen by the monitor mask on the calling thread and posts them as one
// report. With mask 0x21, bits 0 and 5 are set, so the audio round trip goes to firstIntegers[0]
// and the video one to secondIntegers[0], and no other getter runs.
int CSDKBase::ReportNetworkStatistics()
{
    auto report = std::make_unique<NetworkReport>();
    // Read once, so the mask sent to the sink names exactly the entries filled below, even if the
    // member changes meanwhile.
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
    // The mask goes along because the sink needs it to tell a measured value from an entry that
    // wasn't asked for.
    return PostEvent(&CSDKBase::_OnNetworkStatistics, mask, std::move(report));
}

int CSDKBase::NotifySpeechGradingResult(int code, std::string text)
{
    return PostEvent(&CSDKBase::_NotifySpeechGradingResult, code, std::move(text));
}

int CSDKBase::NotifyPlayAudioFileResult(int code, std::string text)
{
    return PostEvent(&CSDKBase::_NotifyPlayAudioFileResult, code, std::move(text));
}

int CSDKBase::ChangeQZTVState_Notify(std::int32_t state, std::uint32_t cause)
{
    // The old state is saved before it is overwritten, so the sink gets both ends of the change.
    // Setting the same state twice isn't filtered: the second call posts an event whose previous
    // and current states are equal.
    m_nPrevQZTVState = m_nQZTVState;
    m_nQZTVState = state;
    AVRT_LOG_INFO("CSDKBase::ChangeQZTVState_Notify(%d -> %d)", m_nPrevQZTVState, m_nQZTVState);
    return PostEvent(&CSDKBase::_ChangeQZTVState_Notify, m_nPrevQZTVState, m_nQZTVState, cause);
}

// ---------------------------------------------------------------- deliveries

HRESULT CSDKBase::_OnRuntimeStarted(std::uint32_t err)
{
    return Deliver<IAVRuntimeCallback>(kObjRuntimeCallback,
                                       [&](IAVRuntimeCallback* sink) { sink->OnRuntimeStarted(err); });
}

HRESULT CSDKBase::_OnRuntimeStoped(std::uint32_t err)
{
    return Deliver<IAVRuntimeCallback>(kObjRuntimeCallback,
                                       [&](IAVRuntimeCallback* sink) { sink->OnRuntimeStoped(err); });
}

HRESULT CSDKBase::_OnRuntimeReconnecting()
{
    return Deliver<IAVRuntimeCallback>(kObjRuntimeCallback,
                                       [&](IAVRuntimeCallback* sink) { sink->OnRuntimeReconnecting(); });
}

HRESULT CSDKBase::_OnSdkErrorCode(std::uint32_t type, std::uint32_t code)
{
    // This and the other DeliverToRoom methods ask for an optional interface, not for
    // IAVRoomCallback itself, so the event is meant for hosts that implement that interface.
    return DeliverToRoom<IAVSDKErrorCallback>(
        [&](IAVSDKErrorCallback* sink) { sink->OnSdkErrorCode(type, code); });
}

HRESULT CSDKBase::_OnEnterRoom(std::uint64_t roomId, std::uint32_t err)
{
    return Deliver<IAVRoomCallback>(kObjRoomCallback, [&](IAVRoomCallback* sink) {
        // The code is unsigned on its way here but signed in the callback, so 0xFFFFFFFF reaches
        // the host as -1.
        sink->OnEnterRoom(roomId, static_cast<std::int32_t>(err));
    });
}

HRESULT CSDKBase::_OnLeaveRoom(std::uint64_t roomId, std::uint32_t err)
{
    return Deliver<IAVRoomCallback>(kObjRoomCallback, [&](IAVRoomCallback* sink) {
        sink->OnLeaveRoom(roomId, static_cast<std::int32_t>(err));
    });
}

HRESULT CSDKBase::_OnDeviceUpdated(EAVDeviceType type, ComPtr<IObjectArray>& devices)
{
    // The list goes with this call whatever happens.
    ComPtr<IObjectArray> list = std::move(devices);
    return Deliver<IAVDeviceMgrCallback>(
        kObjDeviceMgrCallback, [&](IAVDeviceMgrCallback* sink) { sink->OnDeviceUpdated(type, list.Get()); });
}

HRESULT CSDKBase::_OnDeviceChanged(EAVDeviceType type, int index)
{
    return DeliverToRoom<IAVRoomAutoTestCallback>(
        [&](IAVRoomAutoTestCallback* sink) { sink->OnDeviceChanged(type, index); });
}

HRESULT CSDKBase::_OnSessionMessage(int type, BstrHolder& sender, BstrHolder& content)
{
    // Local holders own the strings until the sink runs. If the lambda isn't called, Detach
    // doesn't happen and the holders free both.
    BstrHolder from = std::move(sender);
    BstrHolder text = std::move(content);
    // The receiver frees both.
    return DeliverToRoom<IAVRoomAutoTestCallback>(
        [&](IAVRoomAutoTestCallback* sink) { sink->OnSessionMessage(type, from.Detach(), text.Detach()); });
}

HRESULT CSDKBase::_OnSpeedMonitor(AVSpeedMonitorSample& sample)
{
    // The sink is given the address of the argument, not a sample of its own, so it must copy what
    // it wants to keep after the callback.
    return DeliverToRoom<IAVRoomAutoTestCallback>(
        [&](IAVRoomAutoTestCallback* sink) { sink->OnSpeedMonitor(&sample); });
}

HRESULT CSDKBase::_OnRoomIDChanged(BstrHolder& roomId)
{
    // Unlike the session message strings, this one is lent with Get and freed here on return, so
    // the sink must neither free nor keep it.
    BstrHolder text = std::move(roomId);
    return DeliverToRoom<IAVRoomAutoTestCallback>(
        [&](IAVRoomAutoTestCallback* sink) { sink->OnRoomIDChanged(text.Get()); });
}

HRESULT CSDKBase::_OnLocalVideoState(bool ok)
{
    return Deliver<IAVRoomCallback>(kObjRoomCallback,
                                    [&](IAVRoomCallback* sink) { sink->OnVideoDeviceState(ok); });
}

HRESULT CSDKBase::_OnLocalAudioState(bool ok)
{
    return Deliver<IAVRoomCallback>(kObjRoomCallback,
                                    [&](IAVRoomCallback* sink) { sink->OnAudioDeviceState(ok); });
}

HRESULT CSDKBase::_OnDeviceOpenStatus(EAVDeviceType type, bool success)
{
    return Deliver<IAVRoomCallback>(kObjRoomCallback,
                                    [&](IAVRoomCallback* sink) { sink->OnDeviceOpenStatus(type, success); });
}

HRESULT CSDKBase::_OnDeviceCloseStatus(EAVDeviceType type, bool success)
{
    return Deliver<IAVRoomCallback>(kObjRoomCallback,
                                    [&](IAVRoomCallback* sink) { sink->OnDeviceCloseStatus(type, success); });
}

HRESULT CSDKBase::_OnCurDefaultDevice(std::u16string& mic, std::u16string& speaker)
{
    return Deliver<IAVRoomCallback>(kObjRoomCallback, [&](IAVRoomCallback* sink) {
        sink->OnCurDefaultDevice(mic.c_str(), speaker.c_str());
    });
}

HRESULT CSDKBase::_OnDefaultDeviceChanged(int kind, std::u16string& deviceId)
{
    return Deliver<IAVRoomCallback>(kObjRoomCallback, [&](IAVRoomCallback* sink) {
        AVRT_LOG_INFO("Invoke Start[%s]", "begin OnDefaultDeviceChanged");
        sink->OnDefaultDeviceChanged(kind, deviceId.c_str());
    });
}

HRESULT CSDKBase::_RefreshDeviceList(int kind, std::u16string& deviceId)
{
    // Kind 4 stands for both audio lists, so microphone and speaker are each refreshed. An unknown
    // kind refreshes nothing but is still announced below.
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
    // Comes after the cache update, so a host that reads the device list in response finds the new
    // one.
    NotifyDeviceListChanged(kind, deviceId.c_str());
    return com::S_OK;
}

HRESULT CSDKBase::_NotifyDeviceListChanged(int kind, std::u16string& deviceId)
{
    return Deliver<IAVRoomCallback>(
        kObjRoomCallback, [&](IAVRoomCallback* sink) { sink->OnDeviceStateChanged(kind, deviceId.c_str()); });
}

HRESULT CSDKBase::_OnVolumeChanged(EAVDeviceType type, std::uint32_t volume)
{
    return Deliver<IAVRoomCallback>(kObjRoomCallback, [&](IAVRoomCallback* sink) {
        sink->OnDeviceVolume(type, static_cast<std::int32_t>(volume));
    });
}

HRESULT CSDKBase::_OnScreenCaptureStateChanged(EScreenCaptureState state)
{
    return DeliverToRoom<IAVRoomScreenCaptureCallback>(
        [&](IAVRoomScreenCaptureCallback* sink) { sink->OnScreenCaptureStateChanged(state); });
}

HRESULT CSDKBase::_OnAudioWizard(bool input, int level, int active)
{
    return Deliver<IAVRoomAudioVisualDataCallback>(
        kObjAudioVisualDataCallback,
        [&](IAVRoomAudioVisualDataCallback* sink) { sink->OnAudioWizard(input, level, active); });
}

HRESULT CSDKBase::_OnNetworkStatistics(std::uint32_t mask, std::unique_ptr<NetworkReport>& report)
{
    // The arrays go with this call whatever happens.
    std::unique_ptr<NetworkReport> arrays = std::move(report);
    // A missing framework or report is an error, whereas a missing sink is not: the method then
    // drops the arrays and returns S_OK.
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
    // The sink is looked up under the room callback's key but with the speech grading interface.
    // There is no separate registration for it: the room callback object has to implement both.
    return Deliver<IAVRoomSpeechGradingCallback>(kObjRoomCallback, [&](IAVRoomSpeechGradingCallback* sink) {
        sink->OnSpeechGradingResult(code, text);
    });
}

HRESULT CSDKBase::_NotifyPlayAudioFileResult(int code, std::string& text)
{
    return Deliver<IAVRoomSpeechGradingCallback>(kObjRoomCallback, [&](IAVRoomSpeechGradingCallback* sink) {
        sink->OnPlayAudioFileResult(code, text);
    });
}

HRESULT CSDKBase::_ChangeQZTVState_Notify(std::int32_t previous, std::int32_t current, std::uint32_t cause)
{
    return Deliver<IAVRoomQZTVCallback>(kObjQZTVCallback, [&](IAVRoomQZTVCallback* sink) {
        sink->OnStateChanged(previous, current, static_cast<std::int32_t>(cause));
    });
}

// ---------------------------------------------------------------- stream events

namespace {

// Every kind other than video yields an audio stream. The result is null when the object couldn't
// be made, which AddStream tests before using it.
ComPtr<IAVStream> MakeRemoteStream(EAVStreamType kind, std::uint64_t streamId)
{
    ComPtr<IAVStream> stream;
    if (kind == AVStreamVideo) {
        if (const auto video = NewObject<CAVStreamVideoRemote>()) {
            video->SetId(streamId);
            stream = static_cast<IAVStreamRemote*>(video.Get());
        }
    } else if (const auto audio = NewObject<CAVStreamAudioRemote>()) {
        audio->SetId(streamId);
        stream = static_cast<IAVStreamRemote*>(audio.Get());
    }
    return stream;
}

// Accepts a null map, so callers can pass on a failed lookup untested. The result of the query is
// ignored because an empty pointer already says that the endpoint is unknown or lacks interface I.
template <class I> ComPtr<I> EndpointOf(IObjectMap* map, std::uint64_t endpointId)
{
    ComPtr<I> endpoint;
    if (map != nullptr) {
        map->QueryByKey(endpointId, com::IidOf<I>(), endpoint.PutVoid());
    }
    return endpoint;
}

// Null in gives null out, as in EndpointOf, so a chain of lookups needs one test at its end.
ComPtr<IAVStream> StreamOf(IAVEndpointEx* endpoint, std::uint64_t streamId, EAVStreamType kind)
{
    ComPtr<IAVStream> stream;
    if (endpoint != nullptr) {
        endpoint->GetStream(streamId, kind, stream.Put());
    }
    return stream;
}

} // namespace

int CSDKBase::OnAddVideoStream(std::uint64_t endpointId, std::uint64_t streamId)
{
    AVRT_LOG_INFO("Invoke Start[EndpointID:%llu, AVStreamID:%llu]",
                  static_cast<unsigned long long>(endpointId), static_cast<unsigned long long>(streamId));
    return PostEvent(&CSDKBase::_OnAddVideoStream, endpointId, streamId);
}

int CSDKBase::OnAddAudioStream(std::uint64_t endpointId, std::uint64_t streamId)
{
    AVRT_LOG_INFO("Invoke Start[EndpointID:%llu, AVStreamID:%llu]",
                  static_cast<unsigned long long>(endpointId), static_cast<unsigned long long>(streamId));
    return PostEvent(&CSDKBase::_OnAddAudioStream, endpointId, streamId);
}

int CSDKBase::OnDelVideoStream(std::uint64_t endpointId, std::uint64_t streamId, EDelAVStreamReason reason)
{
    AVRT_LOG_INFO("Invoke Start[EndpointID:%llu, AVStreamID:%llu, Reason:%d]",
                  static_cast<unsigned long long>(endpointId), static_cast<unsigned long long>(streamId),
                  static_cast<int>(reason));
    return PostEvent(&CSDKBase::_OnDelVideoStream, endpointId, streamId, reason);
}

int CSDKBase::OnDelAudioStream(std::uint64_t endpointId, std::uint64_t streamId, EDelAVStreamReason reason)
{
    AVRT_LOG_INFO("Invoke Start[EndpointID:%llu, AVStreamID:%llu, Reason:%d]",
                  static_cast<unsigned long long>(endpointId), static_cast<unsigned long long>(streamId),
                  static_cast<int>(reason));
    return PostEvent(&CSDKBase::_OnDelAudioStream, endpointId, streamId, reason);
}

int CSDKBase::OnSubscribeVideoStream(std::uint64_t endpointId, std::uint64_t streamId, bool cancel)
{
    AVRT_LOG_INFO("Invoke Start[EndpointID:%llu, AVStreamID:%llu, Cancel:%d]",
                  static_cast<unsigned long long>(endpointId), static_cast<unsigned long long>(streamId),
                  cancel ? 1 : 0);
    return PostEvent(&CSDKBase::_OnSubscribeVideoStream, endpointId, streamId, cancel);
}

int CSDKBase::OnSubscribeAudioStream(std::uint64_t endpointId, std::uint64_t streamId, bool cancel)
{
    AVRT_LOG_INFO("Invoke Start[EndpointID:%llu, AVStreamID:%llu, Cancel:%d]",
                  static_cast<unsigned long long>(endpointId), static_cast<unsigned long long>(streamId),
                  cancel ? 1 : 0);
    return PostEvent(&CSDKBase::_OnSubscribeAudioStream, endpointId, streamId, cancel);
}

int CSDKBase::OnStopPublishVideoStream()
{
    AVRT_LOG_INFO("Invoke Start");
    return PostEvent(&CSDKBase::_OnStopPublishVideoStream);
}

int CSDKBase::OnStopSubscribeVideoStream(std::uint64_t endpointId, std::uint64_t streamId)
{
    AVRT_LOG_INFO("Invoke Start[EndpointID:%llu, AVStreamID:%llu]",
                  static_cast<unsigned long long>(endpointId), static_cast<unsigned long long>(streamId));
    return PostEvent(&CSDKBase::_OnStopSubscribeVideoStream, endpointId, streamId);
}

int CSDKBase::OnAudioLevel(bool local, int level, std::uint64_t endpointId)
{
    return PostEvent(&CSDKBase::_OnAudioLevel, local, level, endpointId);
}

HRESULT CSDKBase::_OnAddVideoStream(std::uint64_t endpointId, std::uint64_t streamId)
{
    return AddStream(endpointId, streamId, AVStreamVideo, m_ullLocalVideoStreamID);
}

HRESULT CSDKBase::_OnAddAudioStream(std::uint64_t endpointId, std::uint64_t streamId)
{
    return AddStream(endpointId, streamId, AVStreamAudio, m_ullLocalAudioStreamID);
}

HRESULT CSDKBase::_OnDelVideoStream(std::uint64_t endpointId, std::uint64_t streamId,
                                    EDelAVStreamReason reason)
{
    // Video reports the unpublish before the stop and leaves it out when the reason is
    // DelAVStreamReasonNoUnpublish. Audio does the reverse order and ignores the reason, hence the
    // two flags.
    return DelStream(endpointId, streamId, AVStreamVideo, true, reason != DelAVStreamReasonNoUnpublish);
}

HRESULT CSDKBase::_OnDelAudioStream(std::uint64_t endpointId, std::uint64_t streamId, EDelAVStreamReason)
{
    return DelStream(endpointId, streamId, AVStreamAudio, false, true);
}

HRESULT CSDKBase::_OnSubscribeVideoStream(std::uint64_t endpointId, std::uint64_t streamId, bool cancel)
{
    return SubscribeStream(endpointId, streamId, AVStreamVideo, cancel);
}

HRESULT CSDKBase::_OnSubscribeAudioStream(std::uint64_t endpointId, std::uint64_t streamId, bool cancel)
{
    return SubscribeStream(endpointId, streamId, AVStreamAudio, cancel);
}

// Makes sure that endpoint and stream exist, then tells the room. For new local user 42 with
// stream 42, the room gets OnLocalEnterRoom, OnStreamStart and OnStreamPublished. A repeated add
// reuses both objects and skips the first of these, but reports the start and the publishing
// again. Failures after the framework test end quietly with S_OK.
HRESULT CSDKBase::AddStream(std::uint64_t endpointId, std::uint64_t streamId, EAVStreamType kind,
                            std::uint64_t local)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    const ComPtr<IObjectMap> map = FindObject<IObjectMap>(kObjEndpointMap);
    // The room may be null. Endpoints and streams are recorded all the same, and only the
    // callbacks are skipped.
    const ComPtr<IAVRoomCallback> room = FindObject<IAVRoomCallback>(kObjRoomCallback);
    if (!map) {
        return com::S_OK;
    }
    ComPtr<IAVEndpoint> endpoint = EndpointOf<IAVEndpoint>(map.Get(), endpointId);
    if (!endpoint) {
        const auto created = NewObject<CAVEndpointRemoteObject>();
        if (!created) {
            return com::S_OK;
        }
        created->SetUserId(endpointId);
        endpoint = static_cast<IAVEndpointRemote*>(created.Get());
        // The endpoint enters the map before the room hears of it, so a host that looks it up
        // inside the callback finds it.
        if (com::Failed(map->AddByKey(endpointId, endpoint.Get()))) {
            return com::S_OK;
        }
        if (room) {
            // Reached only for an endpoint created just now, so entering is announced once per map
            // entry, not once per stream.
            if (endpointId == m_ullLocalUserID) {
                room->OnLocalEnterRoom(endpoint.Get());
            } else {
                room->OnEndpointEnterRoom(endpoint.Get());
            }
        }
    }
    ComPtr<IAVEndpointEx> ex;
    if (com::Failed(endpoint.As(ex))) {
        return com::S_OK;
    }
    ComPtr<IAVStream> stream = StreamOf(ex.Get(), streamId, kind);
    if (!stream) {
        ComPtr<IAVEndpointStreamControl> control;
        if (com::Failed(endpoint.As(control))) {
            return com::S_OK;
        }
        stream = MakeRemoteStream(kind, streamId);
        // The stream is attached to its endpoint before OnStreamStart, and a failed attach
        // suppresses that callback, so the host isn't told of a stream that the endpoint doesn't
        // hold.
        if (!stream || com::Failed(control->AddStream(stream.Get()))) {
            return com::S_OK;
        }
    }
    if (room) {
        room->OnStreamStart(endpoint.Get(), stream.Get());
        if (streamId == local) {
            room->OnStreamPublished(endpoint.Get(), stream.Get(), true);
        }
    }
    return com::S_OK;
}

// Removes a stream from its endpoint and reports it. The endpoint itself stays in the map even
// when its last stream goes. An unknown endpoint ends the method without a callback.
HRESULT CSDKBase::DelStream(std::uint64_t endpointId, std::uint64_t streamId, EAVStreamType kind,
                            bool publishFirst, bool reportUnpublish)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    const ComPtr<IObjectMap> map = FindObject<IObjectMap>(kObjEndpointMap);
    const ComPtr<IAVRoomCallback> room = FindObject<IAVRoomCallback>(kObjRoomCallback);
    const ComPtr<IAVEndpoint> endpoint = EndpointOf<IAVEndpoint>(map.Get(), endpointId);
    ComPtr<IAVEndpointEx> ex;
    if (!endpoint || com::Failed(endpoint.As(ex))) {
        return com::S_OK;
    }
    const ComPtr<IAVStream> stream = StreamOf(ex.Get(), streamId, kind);
    if (!stream) {
        if (room) {
            // The stream is already unknown, so the stop is reported with the requested kind and a
            // null stream. Hosts must allow for that null.
            room->OnStreamStop(endpoint.Get(), kind, nullptr);
        }
        return com::S_OK;
    }
    ComPtr<IAVEndpointStreamControl> control;
    // The removal is tried before the room is tested, so it happens without a room callback too.
    // The local stream pointer keeps the object alive for the callbacks below, though the endpoint
    // has let go of it.
    if (com::Failed(endpoint.As(control)) || com::Failed(control->RemoveStream(streamId, kind)) || !room) {
        return com::S_OK;
    }
    const std::uint64_t local = kind == AVStreamVideo ? m_ullLocalVideoStreamID : m_ullLocalAudioStreamID;
    // True for the local user's own stream of this kind, unless the caller asked for silence. For
    // local video this gives published(false) then stop; for local audio, stop then
    // published(false).
    const bool unpublish = streamId == local && reportUnpublish;
    if (publishFirst && unpublish) {
        room->OnStreamPublished(endpoint.Get(), stream.Get(), false);
    }
    room->OnStreamStop(endpoint.Get(), static_cast<EAVStreamType>(stream->GetStreamType()), stream.Get());
    if (!publishFirst && unpublish) {
        room->OnStreamPublished(endpoint.Get(), stream.Get(), false);
    }
    return com::S_OK;
}

// Marks a stream as subscribed or not, then reports it. The flag is inverted on the way: cancel
// false sets 1 and tells the room true.
HRESULT CSDKBase::SubscribeStream(std::uint64_t endpointId, std::uint64_t streamId, EAVStreamType kind,
                                  bool cancel)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    const ComPtr<IObjectMap> map = FindObject<IObjectMap>(kObjEndpointMap);
    const ComPtr<IAVRoomCallback> room = FindObject<IAVRoomCallback>(kObjRoomCallback);
    const ComPtr<IAVEndpointEx> ex = EndpointOf<IAVEndpointEx>(map.Get(), endpointId);
    const ComPtr<IAVStream> stream = StreamOf(ex.Get(), streamId, kind);
    ComPtr<IAVSetStreamRemote> setter;
    // One test covers the whole chain, since a missing map or endpoint also ends in a null stream.
    // A stream that lacks the remote setter interface, or refuses the change, produces no
    // callback.
    if (!stream || com::Failed(stream.As(setter)) || com::Failed(setter->SetSubscribed(cancel ? 0 : 1))) {
        return com::S_OK;
    }
    if (room) {
        ComPtr<IAVEndpoint> endpoint;
        // The lookup used the extended interface, but the callback takes the basic one, so the
        // pointer is converted back.
        ex.As(endpoint);
        room->OnStreamSubscribed(endpoint.Get(), stream.Get(), !cancel);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnStopPublishVideoStream()
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    const ComPtr<IObjectMap> map = FindObject<IObjectMap>(kObjEndpointMap);
    const ComPtr<IAVRoomCallback> room = FindObject<IAVRoomCallback>(kObjRoomCallback);
    // The event carries no ids, so the stored local user and local video stream ids pick the
    // target. The stream stays with its endpoint; only the end of publishing is reported.
    const ComPtr<IAVEndpoint> endpoint = EndpointOf<IAVEndpoint>(map.Get(), m_ullLocalUserID);
    ComPtr<IAVEndpointEx> ex;
    if (!endpoint || com::Failed(endpoint.As(ex))) {
        return com::S_OK;
    }
    const ComPtr<IAVStream> stream = StreamOf(ex.Get(), m_ullLocalVideoStreamID, AVStreamVideo);
    if (stream && room) {
        room->OnStreamPublished(endpoint.Get(), stream.Get(), false);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnStopSubscribeVideoStream(std::uint64_t endpointId, std::uint64_t streamId)
{
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    const ComPtr<IObjectMap> map = FindObject<IObjectMap>(kObjEndpointMap);
    const ComPtr<IAVRoomCallback> room = FindObject<IAVRoomCallback>(kObjRoomCallback);
    const ComPtr<IAVEndpoint> endpoint = EndpointOf<IAVEndpoint>(map.Get(), endpointId);
    ComPtr<IAVEndpointEx> ex;
    if (!endpoint || com::Failed(endpoint.As(ex))) {
        return com::S_OK;
    }
    const ComPtr<IAVStream> stream = StreamOf(ex.Get(), streamId, AVStreamVideo);
    if (stream && room) {
        // Sends the same callback as a cancelled subscription, for the video kind, without
        // removing the stream from its endpoint.
        room->OnStreamSubscribed(endpoint.Get(), stream.Get(), false);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnAudioLevel(bool local, int level, std::uint64_t endpointId)
{
    return Deliver<IAVRoomAudioVisualDataCallback>(
        kObjAudioVisualDataCallback,
        [&](IAVRoomAudioVisualDataCallback* sink) { sink->OnEndpointAudioLevel(local, level, endpointId); });
}

// ---------------------------------------------------------------- data records

void FreeFrameRecord(AVFrameRecord* record)
{
    if (record != nullptr) {
        com::CoTaskMemFree(record->data);
        com::CoTaskMemFree(record->format);
        com::CoTaskMemFree(record);
    }
}

// A result of 1 means that the record has been taken over; with 0 the caller still owns it and
// must free it. OnAudioData follows the same contract.
int CSDKBase::OnVideoData(std::uint64_t endpointId, std::uint64_t streamId, AVFrameRecord* record)
{
    return QueueData(DataKind::Video, endpointId, streamId, record);
}

int CSDKBase::OnAudioData(std::uint64_t endpointId, std::uint64_t streamId, AVFrameRecord* record)
{
    return QueueData(DataKind::Audio, endpointId, streamId, record);
}

// Counts records pushed out by a full queue. Those freed by DiscardQueued, after a failed post or
// at destruction, are not included. The lock is needed because producers raise the counter under
// it.
std::uint64_t CSDKBase::DroppedDataRecords(DataKind kind)
{
    DataQueue& queue = QueueOf(kind);
    std::lock_guard<std::mutex> guard(queue.lock);
    return queue.dropped;
}

// Adds a record to the bounded queue of its kind and posts a drain if none is pending. When the
// host is slow the oldest record is given up, so memory stays limited and what is delivered stays
// recent.
int CSDKBase::QueueData(DataKind kind, std::uint64_t endpointId, std::uint64_t streamId,
                        AVFrameRecord* record)
{
    if (m_pAVRTFramework == nullptr) {
        return 0;
    }
    DataQueue& queue = QueueOf(kind);
    AVFrameRecord* oldest = nullptr;
    std::uint64_t dropped = 0;
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.records.push_back(PendingData{endpointId, streamId, record});
        // Tested after the push, so the queue returns to its limit at once and one removal is
        // enough.
        if (queue.records.size() > kMaxPendingDataRecords) {
            oldest = queue.records.front().record;
            queue.records.pop_front();
            dropped = ++queue.dropped;
        }
        // One drain serves many records: the first one finds the flag clear and posts, and later
        // ones find it set and just wait in the queue. Test and set share the lock, so two
        // producers can't both decide to post.
        post = !queue.drainPosted;
        queue.drainPosted = true;
    }
    // Freeing and logging are done outside the lock, so they don't hold up the other threads using
    // the queue.
    if (oldest != nullptr) {
        FreeFrameRecord(oldest);
        // Logs the 1st, 1000th, 2000th drop and so on, which keeps a lasting overload from
        // flooding the log.
        if (dropped == 1 || dropped % 1000 == 0) {
            AVRT_LOG_ERROR("%s data records dropped: %llu (the host takes them too slowly)",
                           kind == DataKind::Audio ? "audio" : "video",
                           static_cast<unsigned long long>(dropped));
        }
    }
    if (!post || PostEvent(&CSDKBase::_DrainData, kind) != 0) {
        return 1;
    }
    // With no drain coming, the waiting records would stay queued, so they are freed. The new one
    // is spared because returning 0 leaves it with the caller, and freeing it here would lead to a
    // double free.
    DiscardQueued(kind, record);
    return 0;
}

// Empties a queue, freeing its records except keep, which is taken off the queue but left alive
// for its owner.
void CSDKBase::DiscardQueued(DataKind kind, AVFrameRecord* keep)
{
    DataQueue& queue = QueueOf(kind);
    std::deque<PendingData> records;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        // The swap empties the queue in one short step, and the freeing follows outside the lock.
        // Clearing the flag in the same step lets the next record post a new drain.
        records.swap(queue.records);
        queue.drainPosted = false;
    }
    for (const PendingData& pending : records) {
        if (pending.record != keep) {
            FreeFrameRecord(pending.record);
        }
    }
}

// Delivers one batch of records on the event worker. The queue flag stays set while it runs, so
// producers add records without posting further drains.
HRESULT CSDKBase::_DrainData(DataKind kind)
{
    DataQueue& queue = QueueOf(kind);
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        // The batch is fixed at the start, so steady input can't keep this call running and starve
        // other events. If 5 records wait and 2 more arrive meanwhile, up to 5 are delivered now
        // and the rest by a fresh call.
        waiting = queue.records.size();
    }
    for (; waiting > 0; --waiting) {
        PendingData next;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            // The queue can be shorter than counted, because producers drop old records and
            // DiscardQueued may empty it between two rounds.
            if (queue.records.empty()) {
                break;
            }
            next = queue.records.front();
            queue.records.pop_front();
        }
        // The lock has been released by now, so a slow host doesn't block producers. The delivery
        // method takes over the record and sees to its release.
        if (kind == DataKind::Audio) {
            _OnAudioData(next.endpointId, next.streamId, next.record);
        } else {
            _OnVideoData(next.endpointId, next.streamId, next.record);
        }
    }
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        // The empty test and the clearing must share one lock. Otherwise a record added between
        // them would see the flag set, post nothing and be left without a drain.
        if (queue.records.empty()) {
            queue.drainPosted = false;
            return com::S_OK;
        }
    }
    // The flag is still set and passes to the new call. If the post fails, no drain will follow,
    // so the rest is freed and the flag cleared.
    if (PostEvent(&CSDKBase::_DrainData, kind) == 0) {
        DiscardQueued(kind, nullptr);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnVideoData(std::uint64_t endpointId, std::uint64_t streamId, AVFrameRecord* record)
{
    if (m_pAVRTFramework == nullptr) {
        FreeFrameRecord(record);
        return com::E_FAIL;
    }
    if (record == nullptr) {
        return com::E_INVALIDARG;
    }
    // Ownership passes to the sink here, so the record must not be touched after the callback.
    // Without a sink it is freed on the spot.
    if (ComPtr<IAVVideoDataCallback> sink = FindObject<IAVVideoDataCallback>(kObjVideoDataCallback)) {
        sink->OnVideoData(endpointId, streamId, record, nullptr); // the receiver frees it
    } else {
        FreeFrameRecord(record);
    }
    return com::S_OK;
}

HRESULT CSDKBase::_OnAudioData(std::uint64_t endpointId, std::uint64_t streamId, AVFrameRecord* record)
{
    if (m_pAVRTFramework == nullptr) {
        FreeFrameRecord(record);
        return com::E_FAIL;
    }
    if (record == nullptr) {
        return com::E_INVALIDARG;
    }
    // Audio differs from video in ownership: the record is lent for the length of the callback and
    // freed below in both cases. An audio sink must copy the samples it wants to keep.
    if (ComPtr<IAVAudioDataCallback> sink = FindObject<IAVAudioDataCallback>(kObjAudioDataCallback)) {
        sink->OnAudioData(endpointId, streamId, record, nullptr); // the receiver only reads it
    }
    FreeFrameRecord(record);
    return com::S_OK;
}

// ---------------------------------------------------------------- course video

int CSDKBase::OnQZTVStream(std::int32_t mediaType, const std::string& playerId, bool added)
{
    return PostEvent(&CSDKBase::_OnQZTVStream, mediaType, playerId, added);
}

int CSDKBase::OnQZTVTimePlayed(std::int32_t timePlayed)
{
    return PostEvent(&CSDKBase::_OnQZTVTimePlayed, timePlayed);
}

HRESULT CSDKBase::_OnQZTVStream(std::int32_t mediaType, std::string& playerId, bool added)
{
    return Deliver<IAVRoomQZTVCallback>(kObjQZTVCallback, [&](IAVRoomQZTVCallback* sink) {
        // A new stream object is made for this notice alone, so the one passed at stop isn't the
        // one passed at start. The player id set as its extra is what a host can match on.
        ComPtr<IAVStream> stream;
        const std::u16string name = CTextConvert(playerId.c_str()).GetWide();
        // Type 1 makes a video stream and type 0 an audio one. For another type, or if creation
        // fails, the pointer stays null and the sink is still called with it.
        if (mediaType == 1) {
            if (auto video = NewObject<CAVStreamVideoRemote>()) {
                video->SetExtra(name, 2);
                video.As(stream);
            }
        } else if (mediaType == 0) {
            if (auto audio = NewObject<CAVStreamAudioRemote>()) {
                audio->SetExtra(name, 2);
                audio.As(stream);
            }
        }
        if (added) {
            sink->OnStreamStarted(0, stream.Get());
        } else {
            sink->OnStreamStopped(0, stream.Get());
        }
    });
}

HRESULT CSDKBase::_OnQZTVTimePlayed(std::int32_t timePlayed)
{
    // The second argument is fixed at -1, since the event brings nothing but the time played.
    return Deliver<IAVRoomQZTVCallback>(
        kObjQZTVCallback, [&](IAVRoomQZTVCallback* sink) { sink->OnTimePlayed(timePlayed, -1); });
}

} // namespace avrt
