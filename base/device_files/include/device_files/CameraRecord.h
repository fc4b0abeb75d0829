#pragma once

// camera.json in the per-user "config" folder: the camera the user chose,
// one JSON object. Only the base library's CameraFile (config/CameraFile.h)
// writes it, replacing these members and keeping any others; the engine
// reads the mirror flags and the engine's device id without Qt. Mirror
// flags belong to the camera the record names, never to the next one.
//
// Threads: constants only.
namespace device_files {

constexpr const char kCameraFileName[] = "camera.json";

// Texts: the dialogs' device id and the engine's device id (decimal), the
// device's unique id, its name.
constexpr const char kCameraId[] = "id";
constexpr const char kCameraEngineId[] = "hid";
constexpr const char kCameraUniqueId[] = "onlyid";
constexpr const char kCameraName[] = "name";
// Numbers: kMirrored when the picture is flipped that way, else 0.
constexpr const char kCameraVerticalMirror[] = "ver_mirror";
constexpr const char kCameraHorizontalMirror[] = "hor_mirror";
constexpr int kMirrored = 1;

} // namespace device_files
