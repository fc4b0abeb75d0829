// The leak check runs at the very end of a program's exit, after the
// libraries opened at run time have been closed. A system library unmapped
// by then leaves its blocks with frames of no module: the GL driver, which
// libGL opens with the display and closes with it, keeps a few at exit in
// every program that shows a window, and no suppression can name them. So a
// library that is not built with the checker stays loaded until the end and
// its frames keep their names. Ours are built with the checker and unload as
// they do in the product (their tests check that an unloaded library's
// statics start afresh).
#include <dlfcn.h>

namespace {

using Close = int (*)(void*);

// The checker's runtime is a dependency of every library built with it, so
// a lookup through the library's own scope finds the runtime's entry point.
bool BuiltWithTheChecker(void* handle)
{
    const bool found = ::dlsym(handle, "__asan_init") != nullptr;
    ::dlerror();
    return found;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int dlclose(void* handle)
{
    static const Close next = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "dlclose"));
    if (handle != nullptr && !BuiltWithTheChecker(handle)) {
        return 0;
    }
    return next(handle);
}
