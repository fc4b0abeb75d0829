#include "runtime/AVRoomObject.h"

namespace avrt {

// The room's engine calls come with the room's own work; until then they
// answer that they are not there.
HRESULT CAVRoomObject::InitRoom(IUnknown*)
{
    return com::E_NOTIMPL;
}
HRESULT CAVRoomObject::UninitRoom()
{
    return com::E_NOTIMPL;
}
HRESULT CAVRoomObject::EnterRoom()
{
    return com::E_NOTIMPL;
}
HRESULT CAVRoomObject::LeaveRoom()
{
    return com::E_NOTIMPL;
}
HRESULT CAVRoomObject::GetRoomExtraInfo(IUnknown**)
{
    return com::E_NOTIMPL;
}
HRESULT CAVRoomObject::SwitchRoomMode(EAVRoomMode)
{
    return com::E_NOTIMPL;
}
std::string CAVRoomObject::GetClientInfo(const std::string&)
{
    return std::string();
}
HRESULT CAVRoomObject::SetTriaClassBitrate(std::int32_t&, std::int32_t&, std::int32_t&)
{
    return com::E_NOTIMPL;
}

} // namespace avrt
