#pragma once

// The runtime's device cache: one collection of device objects per kind
// (camera, microphone, speaker), stored by the adapter on the call worker
// and read by the host on its own threads; a connection point for
// IAVDeviceMgrCallback, fired through the manager's callback proxy, which the
// adapter's device notices reach on the event worker.
//
// Threads: any. The collections are replaced and read (with a reference for
// the reader) under the object lock, so a reader never sees one half-swapped.

#include "avrt/AVObjects.h"
#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"

namespace avrt {

using namespace AVRT;

class CSDKBase;
class IAVRTFrameWork;

constexpr com::CLSID CLSID_AVDeviceMgr = com::ParseGuid("{3B9E6D20-7A41-4F5C-B2D8-5E0C9A17F642}");
constexpr com::CLSID CLSID_AVDevMgrCallbackProxy = com::ParseGuid("{3B9E6D21-7A41-4F5C-B2D8-5E0C9A17F642}");

class CAVDeviceMgrCallbackProxy : public com::CallbackProxyBase<IAVDeviceMgrCallback>
{
public:
    void OnDeviceCacheEvent(std::int32_t a, std::int32_t b, std::int32_t c) override
    {
        Relay<IAVDeviceMgrCallback>([=](IAVDeviceMgrCallback* sink) { sink->OnDeviceCacheEvent(a, b, c); });
    }
    void OnDeviceUpdated(EAVDeviceType type, IObjectArray* devices) override
    {
        Relay<IAVDeviceMgrCallback>(
            [=](IAVDeviceMgrCallback* sink) { sink->OnDeviceUpdated(type, devices); });
    }
};

class CAVDeviceMgrObject : public com::ObjectRoot,
                           public com::ConnectionPointContainerImpl,
                           public IAVDeviceMgr
{
public:
    using Interfaces = com::InterfaceMap<IAVDeviceMgr, com::IConnectionPointContainer>;

    CAVDeviceMgrObject();
    HRESULT FinalConstruct();
    void FinalRelease();

    // Set by the runtime right after creation. adapterSlot: where the runtime
    // keeps its current adapter.
    void SetFramework(IAVRTFrameWork* framework) { m_framework = framework; }
    void SetAdapterSlot(CSDKBase* const* adapterSlot) { m_adapterSlot = adapterSlot; }

    HRESULT SetDeviceCache(const AVDeviceCacheRecord* record) override;
    HRESULT ClearDeviceCache() override;
    HRESULT GetDevices(EAVDeviceType type, IObjectArray** out) override;
    HRESULT RefreshDevices(EAVDeviceType type) override;

    IAVDeviceMgrCallback* CallbackProxy() const { return m_proxy.Get(); }

private:
    com::ComPtr<IObjectCollection>* SlotOf(std::int32_t type);

    com::ComPtr<IObjectCollection> m_cameras;
    com::ComPtr<IObjectCollection> m_mics;
    com::ComPtr<IObjectCollection> m_speakers;
    com::ComPtr<IAVDeviceMgrCallback> m_proxy;
    IAVRTFrameWork* m_framework = nullptr;
    CSDKBase* const* m_adapterSlot = nullptr;
};

} // namespace avrt
