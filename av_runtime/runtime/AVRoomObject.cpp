/*
 * Builds and tears down the room and carries its basic steps (create, enter, switch mode, leave,
 * destroy) to the adapter. FinalConstruct makes the two callback proxies and the endpoint map.
 * InitRoom then hands the proxies to the adapter and registers the map with the framework, and
 * UninitRoom undoes that. Most steps pass CanForward and then Forward, which waits for the call
 * worker. GetClientInfo and SetTriaClassBitrate call the adapter directly, and SendMsg sends its
 * call itself because it must track who owns its strings.
 */
#include "runtime/AVRoomObject.h"

#include "base/LogBase.h"
#include "runtime/AVEndpoint.h"
#include "runtime/AVRTFCall.h"
#include "runtime/AVRTFrameWork.h"
#include "runtime/NewObject.h"
#include "runtime/SDKBase.h"

namespace avrt {

namespace {

// The log texts Forward passes along for a refused send and a failed adapter call. SendMsg logs
// the same two words by hand, so change them together.
const SendTexts kRoomTexts{"SendFrameTaskfail", "hrfail"};

// The proxy class follows from the interface: IAVRoomCallback gets CAVRoomCallbackProxy, and any
// other type gets the QZTV one. A third callback interface would need its own case both here and
// in ClearProxy.
template <class T> HRESULT MakeProxy(com::ComPtr<T>& out, IRoomContainer* room)
{
    using Proxy = std::conditional_t<std::is_same_v<T, IAVRoomCallback>, CAVRoomCallbackProxy,
                                     CAVRoomQZTVCallbackProxy>;
    const auto proxy = NewObject<Proxy>();
    if (!proxy) {
        return com::E_FAIL;
    }
    out = proxy.Get();
    proxy->SetContainer(room);
    return com::S_OK;
}

template <class T> void ClearProxy(const com::ComPtr<T>& proxy)
{
    using Proxy = std::conditional_t<std::is_same_v<T, IAVRoomCallback>, CAVRoomCallbackProxy,
                                     CAVRoomQZTVCallbackProxy>;
    if (proxy) {
        // The downcast holds only because MakeProxy filled the pointer with this same class. A
        // null proxy, as after a failed FinalConstruct, is passed over.
        static_cast<Proxy*>(proxy.Get())->SetContainer(nullptr);
    }
}

} // namespace

CAVRoomObject::CAVRoomObject()
{
    InitConnectionPoints(ObjectLock(), {IAVRoomCallback::kIid, IAVRoomScreenCaptureCallback::kIid,
                                        IAVRoomQZTVCallback::kIid, IAVSDKErrorCallback::kIid,
                                        IAVRoomSpeechGradingCallback::kIid});
}

HRESULT CAVRoomObject::FinalConstruct()
{
    if (com::Failed(MakeProxy(m_roomCallback, this)) || com::Failed(MakeProxy(m_tvCallback, this))) {
        return com::E_FAIL;
    }
    IObjectMap* map = nullptr;
    if (!CreateObjectMap(&map)) {
        return com::E_FAIL;
    }
    // The new map arrives with a reference already counted for us. Adopt takes that one over; a
    // plain assignment would add a second and leak the map.
    m_endpointMap = com::ComPtr<IObjectMap>::Adopt(map);
    return com::S_OK;
}

void CAVRoomObject::FinalRelease()
{
    // Notices still queued for the proxies must not reach a freed room.
    ClearProxy(m_roomCallback);
    ClearProxy(m_tvCallback);
    m_roomCallback.Reset();
}

IUnknown* CAVRoomObject::TryReference()
{
    // On success the caller owns the new reference and must release it; null means none was taken.
    // The cast names one base because the room inherits IUnknown through many interfaces.
    return TryAddRef() ? static_cast<IAVRoom*>(this) : nullptr;
}

bool CAVRoomObject::CanForward(const char* caller)
{
    // Both pointers are tested separately, so a room missing both logs two lines.
    if (m_pSDK == nullptr) {
        detail::LogStatement("[ERROR]", caller, __LINE__, "m_pSDKnull");
    }
    if (m_pFramework == nullptr) {
        detail::LogStatement("[ERROR]", caller, __LINE__, "m_pFrameworknull");
    }
    return m_pSDK != nullptr && m_pFramework != nullptr;
}

HRESULT CAVRoomObject::Forward(FCall* call, const char* caller)
{
    return static_cast<HRESULT>(SendAdapterCall(m_pFramework, call, caller, kRoomTexts));
}

// ---------------------------------------------------------------- IAVRoom

std::uint64_t CAVRoomObject::GetRoomID()
{
    AVRT_LOG_INFO("Invoke Return[RoomID:%llu]", static_cast<unsigned long long>(m_roomId));
    return m_roomId;
}

HRESULT CAVRoomObject::InitRoom(IUnknown* extraInfo)
{
    // Stored before anything can fail, so GetRoomExtraInfo works even when this call returns
    // E_FAIL.
    m_extraInfo = extraInfo;
    AVRT_LOG_INFO("Invoke Start");
    if (!CanForward(__PRETTY_FUNCTION__)) {
        return com::E_FAIL;
    }
    const HRESULT hr =
        Forward(BindCall(m_pSDK, &CSDKBase::CreateRoom, m_roomId, m_roomCallback.Get(), m_tvCallback.Get()),
                __PRETTY_FUNCTION__);
    // The map is registered only for a room the adapter has created. UninitRoom mirrors this: if
    // destroying fails, the map stays registered.
    if (com::Succeeded(hr)) {
        m_pFramework->RegisterObject(kEventWorker, m_endpointMap.Get(), kObjEndpointMap);
    }
    return hr;
}

HRESULT CAVRoomObject::UninitRoom()
{
    AVRT_LOG_INFO("Invoke Start");
    if (!CanForward(__PRETTY_FUNCTION__)) {
        return com::E_FAIL;
    }
    const HRESULT hr = Forward(BindCall(m_pSDK, &CSDKBase::DestroyRoom, m_roomId), __PRETTY_FUNCTION__);
    if (com::Succeeded(hr)) {
        m_pFramework->UnregisterObject(kEventWorker, kObjEndpointMap);
    }
    return hr;
}

HRESULT CAVRoomObject::EnterRoom()
{
    AVRT_LOG_INFO("Invoke Start");
    if (!CanForward(__PRETTY_FUNCTION__)) {
        return com::E_FAIL;
    }
    return Forward(BindCall(m_pSDK, &CSDKBase::EnterRoom, m_roomId), __PRETTY_FUNCTION__);
}

HRESULT CAVRoomObject::LeaveRoom()
{
    AVRT_LOG_INFO("Invoke Start");
    if (!CanForward(__PRETTY_FUNCTION__)) {
        return com::E_FAIL;
    }
    return Forward(BindCall(m_pSDK, &CSDKBase::LeaveRoom, m_roomId), __PRETTY_FUNCTION__);
}

HRESULT CAVRoomObject::GetRoomExtraInfo(IUnknown** out)
{
    if (out == nullptr) {
        return com::E_INVALIDARG;
    }
    AVRT_LOG_INFO("Invoke Start");
    if (!m_extraInfo) {
        return com::E_FAIL;
    }
    // QueryInterface adds a reference for the caller, who has to release it.
    return m_extraInfo->QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(out));
}

HRESULT CAVRoomObject::SwitchRoomMode(EAVRoomMode mode)
{
    AVRT_LOG_INFO("Invoke Start");
    // Nothing is sent for a test room or a repeated mode. The mode starts as AVRoomModeClass, so a
    // first switch to that mode returns S_OK without an adapter call.
    if (m_testRoom != 0 || mode == m_roomMode) {
        return com::S_OK;
    }
    // Kept even when the switch fails: a repeat does not retry.
    m_roomMode = mode;
    if (!CanForward(__PRETTY_FUNCTION__)) {
        return com::E_FAIL;
    }
    // The flags are read at the moment of the switch; a later change to them is not part of this
    // call.
    return Forward(BindCall(m_pSDK, &CSDKBase::SwitchRoomMode, mode, static_cast<int>(m_videoPreview),
                            static_cast<int>(m_videoPublish), static_cast<int>(m_audioPublish)),
                   __PRETTY_FUNCTION__);
}

std::string CAVRoomObject::GetClientInfo(const std::string& key)
{
    AVRT_LOG_INFO("Invoke Start");
    // An empty string is also the answer when there is no adapter, so it does not prove that the
    // key is unknown.
    return m_pSDK != nullptr ? m_pSDK->GetClientInfo(key) : std::string();
}

HRESULT CAVRoomObject::SetTriaClassBitrate(std::int32_t& cameraBitrate, std::int32_t& cameraFrameRate,
                                           std::int32_t& captureBitrate)
{
    AVRT_LOG_INFO("Invoke Start");
    if (m_pSDK == nullptr) {
        // S_FALSE is a success code in COM, unlike the E_FAIL that InitRoom returns without an
        // adapter.
        return com::S_FALSE;
    }
    return m_pSDK->SetTriaClassBitrate(cameraBitrate, cameraFrameRate, captureBitrate);
}

// ---------------------------------------------------------------- IAVRoomAutoTest

HRESULT CAVRoomObject::SendMsg(std::int32_t type, BSTR first, BSTR second)
{
    // Ours until the adapter has them: freed here when they never get there.
    BstrHolder firstText(first);
    BstrHolder secondText(second);
    AVRT_LOG_INFO("Invoke Start");
    if (!CanForward(__PRETTY_FUNCTION__)) {
        return com::E_FAIL;
    }
    // The call carries the raw strings while the two holders still own them, so every early return
    // from here on frees them.
    FCall* call = BindCall(m_pSDK, &CSDKBase::SendMsg, static_cast<int>(type), first, second);
    if (call == nullptr) {
        return com::E_FAIL;
    }
    // Forward is not used because it returns E_FAIL both for a refused send and for a failing
    // adapter, and the strings have a different owner in each case.
    long hr = com::E_FAIL;
    // The call never ran, so it is deleted here and the holders free both strings on return.
    if (m_pFramework->SendCall(kCallWorker, call, &hr) == 0) {
        AVRT_LOG_ERROR("SendFrameTaskfail");
        delete call;
        return com::E_FAIL;
    }
    // The adapter took them over.
    firstText.Detach();
    secondText.Detach();
    // Tested only after the strings are let go: an adapter that ran and failed has still taken
    // them, and freeing them here would do so twice. Any negative result reaches the caller as
    // E_FAIL.
    if (hr < 0) {
        AVRT_LOG_ERROR("hrfail");
        return com::E_FAIL;
    }
    return com::S_OK;
}

} // namespace avrt
