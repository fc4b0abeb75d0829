#pragma once

#include "media_module/MediaModuleApi.h"
#include "utils/MediaLayer.h"

// The media module, opened at its first use from beside the base library
// (or from the program folder's ../lib), or before on a worker
// (utils/MediaLayer.h). Each call is null, or does nothing, when the module
// cannot be opened (logged once).
//
// Threads: videos and sounds on the GUI thread; the device queries on any.
namespace mediamodule {

Video* MakeVideo(QWidget* window, VideoEvents events);
Sound* MakeSound(const QString& file);
void PlayOnce(const QString& file);
QString DefaultDevice(bool output);
QStringList Devices(bool output);

} // namespace mediamodule
