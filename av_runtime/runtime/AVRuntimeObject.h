#pragma once

// The runtime object: the entry of AVRTStrell8. It owns the runtime log, the
// framework with its two workers, the engine adapter, the device manager, the
// local endpoint, the runtime callback proxy and the map of rooms. Engine
// operations (init, uninit, login, logout) run on the call worker while the
// caller waits; the room bookkeeping runs on the caller's thread.
//
// Threads: the host calls it from its media thread; the room map has no lock
// (the host never calls the room operations from two threads at once).
// Interfaces it does not answer itself go to the device manager. Its final
// release detaches the adapter, stops both workers, then frees the rooms,
// the adapter and the framework, in that order. When that release happens
// on one of the workers (a delivery held the last reference), all of it is
// handed to a helper thread, which holds the module until it is done; the
// library joins its helpers before its code is unloaded.

#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"
#include "runtime/StrelSDK.h"

#include <map>
#include <memory>

namespace avrt {

using namespace AVRT;

class CAVRTFrameWork;

class CAVRuntimeObject : public com::ObjectRoot, public com::ConnectionPointContainerImpl, public IAVRuntime
{
public:
    struct Interfaces
    {
        template <class T> static HRESULT Query(T* self, com::REFIID iid, void** out)
        {
            const HRESULT hr =
                com::InterfaceMap<IAVRuntime, com::IConnectionPointContainer>::Query(self, iid, out);
            return hr == com::E_NOINTERFACE ? self->QueryDeviceMgr(iid, out) : hr;
        }
    };

    // adapter: drives the engine in place of the embedded one (tests).
    explicit CAVRuntimeObject(CSDKBase* adapter = nullptr);
    ~CAVRuntimeObject();
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT InitRuntime(IAVRuntimeHost* host) override;
    HRESULT UninitRuntime() override;
    HRESULT StartAVRuntime(IAVEndpoint* endpoint, std::uint64_t loginId, long loginParam1, long loginParam2,
                           long loginParam3, std::int32_t loginParam4) override;
    HRESULT StopAVRuntime() override;
    HRESULT ChangeAudioCallbackMode(bool mixOutput) override;
    HRESULT GetAVRoom(std::uint64_t roomId, IAVRoom** room) override;
    HRESULT CreateAVRoom(std::uint64_t roomId, IAVRoom** room) override;
    HRESULT DestroyAVRoom(std::uint64_t roomId) override;
    HRESULT GetVersion(char16_t* buffer, std::int32_t capacity) override;

    // The device manager's answer, without a reference of its own (the
    // caller's interface map adds it); E_NOINTERFACE while there is none.
    HRESULT QueryDeviceMgr(com::REFIID iid, void** out);

    CAVRTFrameWork* Framework() const { return m_spAVRTFramwork; }
    CSDKBase* Adapter() const { return m_adapter; }

private:
    long SendToAdapter(FCall* call, const char* caller);

    com::ComPtr<IAVRuntimeHost> m_spHost;
    com::ComPtr<IAVDeviceMgr> m_spDevMgr;
    std::map<std::uint64_t, com::ComPtr<IAVRoom>> m_mapRooms;
    com::ComPtr<IAVEndpoint> m_spEndpoint;
    com::ComPtr<IAVRuntimeCallback> m_spRuntimeCallback;
    CAVRTFrameWork* m_spAVRTFramwork = nullptr;
    std::unique_ptr<CStrelSDK> m_ownAdapter; // the embedded adapter, unless a test gave one
    CSDKBase* m_adapter = nullptr;
};

} // namespace avrt
