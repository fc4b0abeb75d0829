#pragma once

#include "ipc/IIPCMessageEngine.h"
#include "room/QZRoomExport.h"

#include <memory>

// The courseware recording drives the process's message engine
// (IIPCMessageEngine::instance of QZIPCModule). A test puts an engine of its
// own in its place; null goes back to the process's engine.
QZROOM_API void SetIPCMessageEngine(std::shared_ptr<IIPCMessageEngine> engine);
