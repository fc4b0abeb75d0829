// The dynamic loader's work, as the thread checker sees it. A load makes
// the records of each new library (its path, its list of dependencies, its
// search scope) and may free older ones' as it extends them; a close frees
// them; a walk of the list (dl_iterate_phdr) hands them to its caller. All
// of it runs under the loader's own locks, which the checker does not see
// (the loader is not built for it), and a load is seen to share the list
// with the others before it returns, so no order told from outside the
// loader's calls would hold. What one thread's load made read as a race
// with another's use: the engine libraries' map walking the list on its
// thread against the media layer's load of GStreamer's libraries on a pool
// thread, its own look-ups against a class's engine load on the media
// thread. A load or a close is the loader's own work on our thread, left
// out as LibrarysOwnWork leaves a library's work out (thread_checker/
// LibraryWork.h): what it makes and frees is not counted, so a walk's
// caller reads the records as fresh memory. Left out with it are the
// constructors and destructors of the libraries it loads and unloads.
//
// The checker's runtime calls these too (its module list at start and at
// each load), before it can take any annotation: its calls, and all calls
// before this program's own start-up, go straight to the loader. Nothing
// here is instrumented, for the same reason.
#include "NextCall.h"

#include <cstdint>
#include <dlfcn.h>
#include <link.h>

extern "C" void __tsan_acquire(void* addr);
extern "C" int TavloLibraryWorkBegins();
extern "C" void TavloLibraryWorkEnds(int level);

#define TAVLO_LOADER_CALL __attribute__((visibility("default"), no_sanitize("thread")))

namespace {

using thread_checker::Next;

using Open = void* (*)(const char*, int);
using Close = int (*)(void*);
using Walk = int (*)(int (*)(dl_phdr_info*, size_t, void*), void*);

Open g_open = nullptr;
Close g_close = nullptr;

// The checker's runtime, where its own calls come from; set once this
// program's start-up runs, after the runtime's.
bool g_ready = false;
uintptr_t g_checkerBegin = 0;
uintptr_t g_checkerEnd = 0;

TAVLO_UNCHECKED bool Ours(const void* caller)
{
    if (!__atomic_load_n(&g_ready, __ATOMIC_ACQUIRE)) {
        return false;
    }
    const auto at = reinterpret_cast<uintptr_t>(caller);
    return at < g_checkerBegin || at >= g_checkerEnd;
}

// The loaded range of the checker's runtime, the module of its annotations.
TAVLO_UNCHECKED int FindChecker(dl_phdr_info* info, size_t, void*)
{
    const auto mark = reinterpret_cast<uintptr_t>(&__tsan_acquire);
    uintptr_t begin = UINTPTR_MAX;
    uintptr_t end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) {
            continue;
        }
        const uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        begin = from < begin ? from : begin;
        end = from + segment.p_memsz > end ? from + segment.p_memsz : end;
    }
    if (mark < begin || mark >= end) {
        return 0;
    }
    g_checkerBegin = begin;
    g_checkerEnd = end;
    return 1;
}

__attribute__((constructor)) TAVLO_UNCHECKED void Ready()
{
    Walk walk = nullptr;
    if (Next(walk, "dl_iterate_phdr")(&FindChecker, nullptr) != 0) {
        __atomic_store_n(&g_ready, true, __ATOMIC_RELEASE);
    }
}

} // namespace

extern "C" TAVLO_LOADER_CALL void* dlopen(const char* file, int mode)
{
    const Open real = Next(g_open, "dlopen");
    if (!Ours(__builtin_return_address(0))) {
        return real(file, mode);
    }
    const int level = TavloLibraryWorkBegins();
    void* handle = real(file, mode);
    TavloLibraryWorkEnds(level);
    return handle;
}

extern "C" TAVLO_LOADER_CALL int dlclose(void* handle)
{
    const Close real = Next(g_close, "dlclose");
    if (!Ours(__builtin_return_address(0))) {
        return real(handle);
    }
    const int level = TavloLibraryWorkBegins();
    const int result = real(handle);
    TavloLibraryWorkEnds(level);
    return result;
}
