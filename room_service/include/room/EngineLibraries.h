#pragma once

#include "room/QZRoomExport.h"

#include <QString>
#include <QStringList>

// The system libraries the class's media engines need (the codecs and
// their long chain of dependencies, a hundred libraries), mapped once before
// any class and kept for the process's life. The class's own load of its
// engine then maps only this product's libraries. A load holds the dynamic
// loader's lock for as long as it maps and relocates, and every new thread
// of the process waits for that lock: on a busy machine the entry's load
// held the interface thread's thread starts (the browser view's, the
// board's) for 350 ms.
//
// The engines' own libraries are not loaded (their constructors run when a
// class loads them): the dynamic loader lists what each needs, and the
// system ones are loaded one at a time, so that each load holds the
// loader's lock briefly.
//
// Threads: any but the interface thread; it blocks for the loader's lists
// and the loads.
namespace room {

// The libraries of the engine folders (the updated one and the default one
// beside the room library); once per process, later calls return at once.
QZROOM_API void MapEngineLibraries();

// Loads and keeps every library that the given ones need and that lies
// outside ownFolders; the number newly kept.
QZROOM_API int KeepSystemLibrariesOf(const QStringList& libraries, const QStringList& ownFolders);

} // namespace room
