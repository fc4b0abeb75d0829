#pragma once

#include "config/CameraFile.h"
#include "room/DeviceDetectPage.h"

// The record camera.json keeps of a camera the device pages chose, with
// the mirror flags the user set for it.
inline SavedCamera SavedCameraOf(const DevInfoInterface::VideoDevInfo& info)
{
    SavedCamera camera;
    camera.id = info.devid;
    camera.hid = info.devhid;
    camera.onlyid = info.onlyid;
    camera.name = info.name;
    camera.verMirror = info.verMirror;
    camera.horMirror = info.horMirror;
    return camera;
}
