#pragma once

#include "common/QZExport.h"

#include <QObject>
#include <functional>

// The start of the media layer (the base library's media module and its
// media framework) on a worker, once. The first video or sound would make
// it on the interface thread, and the framework's start (GStreamer's
// plug-in registry) waits there on a scanner program in a fresh profile or
// after a plug-in update. That wait is made by a helper program
// (QZMediaPrepare) that updates the registry and ends, so this process
// holds none of GStreamer until its first player, whose start then only
// reads the registry; without the helper the framework starts here as
// before. Prepared is true once it is over, whether it worked or not.
//
// Threads: any.
namespace mediamodule {

QZ_API void Prepare();
QZ_API bool Prepared();
// Runs fn on context's thread once prepared: now when it is, else after
// the preparation this starts; never when context is gone first.
QZ_API void WhenPrepared(QObject* context, std::function<void()> fn);

} // namespace mediamodule
