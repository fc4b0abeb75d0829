#pragma once

#include "room/QZRoomExport.h"

#include <QString>
#include <QStringList>
#include <functional>

// The system libraries the class's media engines need (the codecs and their
// long chain of dependencies, about a hundred libraries), mapped once long
// before a class and kept for the process's life: the class's own load of
// its engine then maps only this product's libraries. A load holds the
// dynamic loader's lock while it maps and relocates, and every thread start
// of the process waits for that lock: on a busy machine the entry's load
// held the interface thread's thread starts (the browser view's) for 350 ms.
//
// The dependencies are read from the libraries' files (no program is
// started: a fork of this big process stalls it), and the system ones are
// loaded one at a time, deepest first, so that each load maps one library
// and holds the lock briefly. The product's own libraries are only read:
// their constructors run when a class loads them.
//
// Threads: any but the interface thread (it reads files and loads).
namespace room {

// Maps what the given libraries need outside this product, each kept. A
// need is the product's when its needer is and it lies in that needer's
// own search path, or in one of ownFolders. between runs after each new
// load; false stops the loads. The number newly mapped.
QZROOM_API int MapSystemLibrariesOf(const QStringList& libraries, const QStringList& ownFolders,
                                    const std::function<bool()>& between = {});

// What the engine libraries of those folders need from the system, and the
// C library's converter for the engine's settings file (a module the C
// library loads at its first use). The number newly mapped.
QZROOM_API int MapEngineFolders(const QStringList& folders, const std::function<bool()>& between = {});

// MapEngineFolders for the engine folders (the updated folder and the one
// beside the room library), on a thread of its own; once per process.
QZROOM_API void MapEngineLibrariesLater();

// Work that loads libraries (a platform's OpenGL stack as it makes its
// first context), on the same thread after what was asked before it: done
// runs on the interface thread after it, unless the program's end came
// first (a result load left for done is then dropped with the thread).
QZROOM_API void LoadLater(std::function<void()> load, std::function<void()> done);

// MapSystemLibrariesOf on the same thread as the engines' (one mapping
// after the other, in the order asked), for a library the interface thread
// opens later (the browser's): done runs on the interface thread after it,
// unless the program's end came first.
QZROOM_API void MapSystemLibrariesLater(const QStringList& libraries, const QStringList& ownFolders,
                                        std::function<void(int mapped)> done);

// At the program's end: no load after the one under way; true once none
// runs (within timeoutMs).
QZROOM_API bool StopMappingEngineLibraries(int timeoutMs);

} // namespace room
