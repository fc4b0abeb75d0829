#include "runtime/AVDeviceMgr.h"

#include "runtime/AVRTFCall.h"
#include "runtime/AVRTFrameWork.h"
#include "runtime/NewObject.h"
#include "runtime/SDKBase.h"

#include <mutex>

namespace avrt {

CAVDeviceMgrObject::CAVDeviceMgrObject()
{
    InitConnectionPoints(ObjectLock(), {IAVDeviceMgrCallback::kIid});
}

HRESULT CAVDeviceMgrObject::FinalConstruct()
{
    const auto proxy = NewObject<CAVDeviceMgrCallbackProxy>();
    if (!proxy) {
        return com::E_FAIL;
    }
    m_proxy = proxy.Get();
    proxy->SetOwner(this, static_cast<IAVDeviceMgr*>(this));
    return com::S_OK;
}

void CAVDeviceMgrObject::FinalRelease()
{
    if (m_proxy) {
        // A notice still queued for the proxy finds no owner.
        static_cast<CAVDeviceMgrCallbackProxy*>(m_proxy.Get())->ClearOwner();
    }
    m_proxy.Reset();
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    m_mics.Reset();
    m_speakers.Reset();
    m_cameras.Reset();
}

com::ComPtr<IObjectCollection>* CAVDeviceMgrObject::SlotOf(std::int32_t type)
{
    switch (type) {
    case AVDeviceCamera:
        return &m_cameras;
    case AVDeviceMic:
        return &m_mics;
    case AVDeviceSpeaker:
        return &m_speakers;
    default:
        return nullptr;
    }
}

HRESULT CAVDeviceMgrObject::SetDeviceCache(const AVDeviceCacheRecord* record)
{
    if (record == nullptr) {
        if (m_framework != nullptr && m_proxy) {
            m_framework->RegisterObject(kEventWorker, m_proxy.Get(), kObjDeviceMgrCallback);
        }
        return com::S_FALSE;
    }
    com::ComPtr<IObjectCollection> previous;
    {
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        com::ComPtr<IObjectCollection>* slot = SlotOf(record->type);
        if (slot == nullptr) {
            return com::E_FAIL;
        }
        previous = std::move(*slot);
        *slot = record->devices;
    }
    // The old list goes outside the lock: its devices may take locks of their own.
    previous.Reset();
    return com::S_OK;
}

HRESULT CAVDeviceMgrObject::ClearDeviceCache()
{
    com::ComPtr<IObjectCollection> mics;
    com::ComPtr<IObjectCollection> speakers;
    com::ComPtr<IObjectCollection> cameras;
    {
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        mics = std::move(m_mics);
        speakers = std::move(m_speakers);
        cameras = std::move(m_cameras);
    }
    mics.Reset();
    speakers.Reset();
    cameras.Reset();
    if (m_framework != nullptr) {
        m_framework->UnregisterObject(kEventWorker, kObjDeviceMgrCallback);
    }
    return com::S_OK;
}

HRESULT CAVDeviceMgrObject::GetDevices(EAVDeviceType type, IObjectArray** out)
{
    if (out == nullptr) {
        return com::E_INVALIDARG;
    }
    com::ComPtr<IObjectCollection> held;
    {
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        com::ComPtr<IObjectCollection>* slot = SlotOf(type);
        if (slot == nullptr || !*slot) {
            return com::E_FAIL;
        }
        held = *slot;
    }
    return held->QueryInterface(IObjectArray::kIid, reinterpret_cast<void**>(out));
}

HRESULT CAVDeviceMgrObject::RefreshDevices(EAVDeviceType type)
{
    if (m_framework == nullptr || m_adapterSlot == nullptr || *m_adapterSlot == nullptr) {
        return com::E_FAIL;
    }
    CSDKBase* adapter = *m_adapterSlot;
    FCall* call = BindCall(adapter, &CSDKBase::UpdateDeviceCache, type, true);
    if (call == nullptr) {
        return com::E_FAIL;
    }
    if (m_framework->PostCall(kCallWorker, call) == 0) {
        delete call;
        return com::E_FAIL;
    }
    return com::S_OK;
}

} // namespace avrt
