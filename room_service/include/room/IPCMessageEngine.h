#pragma once

#include "ipc/IIPCMessageEngine.h"
#include "room/QZRoomExport.h"

#include <QtGlobal>
#include <memory>

// The courseware recording drives the process's message engine
// (IIPCMessageEngine::instance of QZIPCModule). A test puts an engine of its
// own in its place; null goes back to the process's engine.
QZROOM_API void SetIPCMessageEngine(std::shared_ptr<IIPCMessageEngine> engine);

// The courseware recording's off-screen frames in this process: the new
// render frames it took from the engine, and those it handed to the media
// manager.
struct CoursewareRecordingCounts
{
    quint64 renderFrames = 0;
    quint64 delivered = 0;
};
QZROOM_API CoursewareRecordingCounts CoursewareRecordingCountsNow();
