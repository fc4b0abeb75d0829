#pragma once

// The in-room device settings library (QZRoomSetting): the camera,
// microphone and speaker pages of the room's "Equipment checkout" dialog
// behind one manager (RoomSettingManager.h), which does all its work on the
// thread that made it.
//
// The device records the pages and the room service share are those of
// room/DeviceDetectPage.h; the device ids are room/DeviceIds.h; a render
// target painter for preview windows is RenderTargetView.h.

#include "room_settings/RoomSettingExport.h"

namespace RoomSetting {

// Installs the library's maker in the room service
// (SetRoomSettingMaker). Call once on the GUI thread after the application
// object exists. The maker makes the manager on the GUI thread only (a call
// elsewhere logs and gives null) and hands it out with a deleter that
// destroys it on that thread.
QZROOMSETTING_API void Register();

} // namespace RoomSetting
