// Threads that an outside library starts for its own work, which the thread
// checker skips from their start (QtHandOvers.cpp's thread start asks).
// Such a library hands our data to its threads and their results back
// through its own atomics and queues, built without the checker, so each of
// its hand-overs would read as a race; nothing of ours runs on them. Our
// side of every hand-over, on our threads, stays checked.
#include "LibraryThreads.h"

#include <cstring>
#include <dlfcn.h>

namespace tavlo_checker {

namespace {

// By the file the thread's start was called from.
const char* const kLibrariesOwnThreads[] = {
    // TBB, OpenCV's parallel loops (the effect kit's filters): each worker
    // runs OpenCV's loop over our picture, which its caller waits for inside
    // TBB. We give OpenCV no loop bodies of our own.
    "libtbb.so",
    // glib's threads: GStreamer's streaming threads below Qt Multimedia's
    // player, glib's own pools and workers. We register no callback of
    // ours with glib, GStreamer or GIO; what Qt Multimedia tells us comes
    // to our threads by Qt's queued signals.
    "libglib-2.0.so",
    // libavcodec's frame and slice threads (a decoder opened with several,
    // as GStreamer's libav decoder opens them below Qt Multimedia's player):
    // each decodes into pictures it makes and hands them to the caller, or
    // has them freed by the caller's flush, through libavcodec's own
    // atomics. None of our decoders or encoders gives libavcodec a call-back
    // of ours (no buffer allocator, no thread pool of ours).
    "libavcodec.so",
    // Mesa's drivers (the software rasterizer's llvmpipe threads below Qt's
    // OpenGL): they draw what Qt hands them and sync with the caller on
    // Mesa's own fences; no callback of ours runs there.
    "_dri.so",
};

} // namespace

bool StartedForALibrarysOwnWork(const void* caller)
{
    Dl_info info{};
    if (::dladdr(caller, &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    for (const char* library : kLibrariesOwnThreads) {
        if (std::strstr(info.dli_fname, library) != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace tavlo_checker
