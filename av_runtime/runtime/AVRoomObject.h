#pragma once

// The room object: made by the runtime's CreateAVRoom, which hands it its
// id, the framework, the device manager, the adapter and the local endpoint
// before anyone else sees it. Its engine calls run on the call worker while
// the caller waits; its events reach the sinks advised at its five points
// through its two callback proxies, on the event worker.
//
// Threads: the setters before the room is handed out; the rest from any
// thread (the mode and flags are changed without a lock, as the host calls
// one room from its media thread).

#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"
#include "runtime/AVRoomCallbackProxy.h"

#include <string>

namespace avrt {

using namespace AVRT;

class CSDKBase;
class FCall;
class IAVRTFrameWork;

class CAVRoomObject : public com::ObjectRoot,
                      public com::ConnectionPointContainerImpl,
                      public IRoomContainer,
                      public IAVRoom,
                      public IAVRoomAutoTest
{
public:
    using Interfaces = com::InterfaceMap<IAVRoom, IAVRoomAutoTest, com::IConnectionPointContainer>;

    CAVRoomObject();
    HRESULT FinalConstruct();
    void FinalRelease();

    void SetRoomId(std::uint64_t roomId) { m_roomId = roomId; }
    void SetFramework(IAVRTFrameWork* framework) { m_pFramework = framework; }
    void SetDeviceMgr(IAVDeviceMgr* deviceMgr) { m_deviceMgr = deviceMgr; }
    void SetSDK(CSDKBase* adapter) { m_pSDK = adapter; }
    void SetEndpoint(IAVEndpoint* endpoint) { m_endpoint = endpoint; }
    IAVEndpoint* Endpoint() const { return m_endpoint.Get(); }
    IObjectMap* EndpointMap() const { return m_endpointMap.Get(); }
    IAVRoomCallback* RoomCallback() const { return m_roomCallback.Get(); }
    IAVRoomQZTVCallback* QZTVCallback() const { return m_tvCallback.Get(); }
    EAVRoomMode RoomMode() const { return m_roomMode; }
    void SetTestRoom(bool testRoom) { m_testRoom = testRoom ? 1 : 0; }

    IUnknown* TryReference() override;

    // IAVRoom
    std::uint64_t GetRoomID() override;
    HRESULT InitRoom(IUnknown* extraInfo) override;
    HRESULT UninitRoom() override;
    HRESULT EnterRoom() override;
    HRESULT LeaveRoom() override;
    HRESULT GetRoomExtraInfo(IUnknown** out) override;
    HRESULT SwitchRoomMode(EAVRoomMode mode) override;
    std::string GetClientInfo(const std::string& key) override;
    HRESULT SetTriaClassBitrate(std::int32_t& cameraBitrate, std::int32_t& cameraFrameRate,
                                std::int32_t& captureBitrate) override;

    // IAVRoomAutoTest
    HRESULT SendMsg(std::int32_t type, BSTR first, BSTR second) override;

private:
    // The forwarding steps after the entry line: E_FAIL (logged under
    // caller) without adapter or framework, when the send is refused or the
    // adapter fails; S_OK otherwise. A call it cannot send is destroyed.
    HRESULT Forward(FCall* call, const char* caller);
    // Whether the room can forward at all (logs what is missing).
    bool CanForward(const char* caller);

    IAVRTFrameWork* m_pFramework = nullptr;
    com::ComPtr<IAVDeviceMgr> m_deviceMgr;
    com::ComPtr<IAVEndpoint> m_endpoint;
    std::uint64_t m_roomId = 0;
    com::ComPtr<IUnknown> m_extraInfo;
    com::ComPtr<IAVRoomCallback> m_roomCallback;
    com::ComPtr<IAVRoomQZTVCallback> m_tvCallback;
    CSDKBase* m_pSDK = nullptr;
    EAVRoomMode m_roomMode = AVRoomModeClass;
    std::int32_t m_testRoom = 0;
    std::int32_t m_audioPublish = 0;
    std::int32_t m_videoPreview = 0;
    std::int32_t m_videoPublish = 0;
    com::ComPtr<IObjectMap> m_endpointMap;
};

} // namespace avrt
