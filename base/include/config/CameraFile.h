#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>

// The one writer of camera.json (the format: device_files/CameraRecord.h),
// for every dialog and check that saves the user's camera; the file is read
// back through ConfigManager::ReadDeviceInfoFromLocal. A write replaces the
// camera's record and keeps every other member of the file; a camera never
// takes another camera's mirror flags or engine id.
//
// Threads: any thread; two writers at once can still lose one's change.
struct QZ_API SavedCamera
{
    quint64 id = 0;  // the dialogs' device id; 0 is no camera
    quint64 hid = 0; // the engine's device id
    QString onlyid;  // the device's unique id
    QString name;
    int verMirror = 0; // 1 when flipped
    int horMirror = 0;
};

namespace CameraFile {

enum class Known
{
    // The caller's record is whole: its engine id and mirror flags are the
    // ones the user set for it.
    Everything = 1,
    // The caller knows the device only (the quick check): the engine id and
    // mirror flags stay when the file names this very camera, else 0.
    DeviceOnly = 2,
};

// False (logged) when the record names no camera or the file could not be
// written; the old file then stays.
QZ_API bool Write(const SavedCamera& camera, Known known);

} // namespace CameraFile
