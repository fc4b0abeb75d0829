#pragma once

// The room object: made by the runtime's CreateAVRoom, which hands it its
// id, the framework, the device manager, the adapter and the local endpoint
// before anyone else sees it. Its engine calls run on the call worker.
//
// Threads: the setters before the room is handed out; the rest from any
// thread.

#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"
#include "com/Object.h"

namespace avrt {

using namespace AVRT;

class CSDKBase;
class IAVRTFrameWork;

class CAVRoomObject : public com::ObjectRoot, public IAVRoom
{
public:
    using Interfaces = com::InterfaceMap<IAVRoom>;

    void SetRoomId(std::uint64_t roomId) { m_roomId = roomId; }
    void SetFramework(IAVRTFrameWork* framework) { m_framework = framework; }
    void SetDeviceMgr(IAVDeviceMgr* deviceMgr) { m_deviceMgr = deviceMgr; }
    void SetSDK(CSDKBase* adapter) { m_sdk = adapter; }
    void SetEndpoint(IAVEndpoint* endpoint) { m_endpoint = endpoint; }
    IAVEndpoint* Endpoint() const { return m_endpoint.Get(); }

    std::uint64_t GetRoomID() override { return m_roomId; }
    HRESULT InitRoom(IUnknown* extraInfo) override;
    HRESULT UninitRoom() override;
    HRESULT EnterRoom() override;
    HRESULT LeaveRoom() override;
    HRESULT GetRoomExtraInfo(IUnknown** out) override;
    HRESULT SwitchRoomMode(EAVRoomMode mode) override;
    std::string GetClientInfo(const std::string& key) override;
    HRESULT SetTriaClassBitrate(std::int32_t& cameraBitrate, std::int32_t& cameraFrameRate,
                                std::int32_t& captureBitrate) override;

private:
    std::uint64_t m_roomId = 0;
    IAVRTFrameWork* m_framework = nullptr;
    com::ComPtr<IAVDeviceMgr> m_deviceMgr;
    CSDKBase* m_sdk = nullptr;
    com::ComPtr<IAVEndpoint> m_endpoint;
};

} // namespace avrt
