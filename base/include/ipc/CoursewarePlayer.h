#pragma once

#include "common/QZExport.h"

#include <QString>
#include <functional>

// The courseware player, a program of its own, listens on the owner-only
// local socket "QZPlayerMainWindow" of the runtime folder and takes the
// local-server frames {"cmd": text, "content": text}: "74" hands it
// courseware content, "2987" tells it the media engine in use (its type as
// decimal text).
//
// Threads: Send hands the send to a detached worker and returns at once,
// so no caller waits on the player; done runs on that worker.
namespace coursewareplayer {

constexpr char kServerName[] = "QZPlayerMainWindow";
constexpr char kContentCmd[] = "74";
constexpr char kEngineTypeCmd[] = "2987";

// done(delivered) once the worker has connected and written the frame, or
// given up after timeoutMs (no player listens, or it takes nothing). False
// when no worker could be started (done is not called then).
QZ_API bool Send(const QString& cmd, const QString& content, int timeoutMs,
                 std::function<void(bool delivered)> done = {});

} // namespace coursewareplayer
