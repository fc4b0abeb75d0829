// Qt Multimedia's sound server connection at the program's end. Its
// PulseAudio engine (the device lists and the sound outputs of Qt 5.15)
// keeps one connection on a threaded loop of its own, to the program's end:
// there the engine's static goes, and it lets go of the connection without
// the loop's lock and only then stops the loop. The loop may still be
// reading the connection's descriptors (the shared ring buffer's wake-ups,
// after any server event the connection subscribed to) while the close
// frees them: Qt's own order, inside Qt and libpulse, with nothing of ours
// on either thread. The two calls Qt makes there pass through a named frame
// that the suppressions name (cmake/sanitizers/tsan.supp); every other
// caller's, ours among them (the push engine's desktop capture, the device
// settings' session), stays checked.
#include <cstring>
#include <dlfcn.h>

struct pa_context;

#define TAVLO_INTERPOSE __attribute__((visibility("default")))

namespace {

using ContextCall = void (*)(pa_context*);

ContextCall Next(const char* name)
{
    void* found = ::dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        // Loaded after this program's start (not linked in).
        void* library = ::dlopen("libpulse.so.0", RTLD_LAZY | RTLD_NOLOAD);
        found = library != nullptr ? ::dlsym(library, name) : nullptr;
    }
    return reinterpret_cast<ContextCall>(found);
}

bool FromQtMultimediasSoundEngine(const void* caller)
{
    Dl_info info{};
    return ::dladdr(caller, &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "libqtmedia_pulse.so") != nullptr;
}

// Not inlined and not tail calls. The checker's stack keeps each checked
// function by the place it was called from, so the named frame shows as
// the caller of the pass below it.
__attribute__((noinline)) void PassToTheSoundLibrary(ContextCall real, pa_context* context)
{
    real(context);
    asm volatile("" ::: "memory");
}

} // namespace

// Exported with a C name (CMakeLists.txt), so that a stripped program still
// names it.
extern "C" TAVLO_INTERPOSE __attribute__((noinline)) void
QtMultimediaLetsGoOfItsSoundServer(ContextCall real, pa_context* context)
{
    PassToTheSoundLibrary(real, context);
    asm volatile("" ::: "memory");
}

namespace {

void Call(const void* caller, ContextCall real, pa_context* context)
{
    if (real == nullptr) {
        return;
    }
    if (FromQtMultimediasSoundEngine(caller)) {
        QtMultimediaLetsGoOfItsSoundServer(real, context);
    } else {
        real(context);
    }
}

} // namespace

extern "C" TAVLO_INTERPOSE void pa_context_disconnect(pa_context* context)
{
    static const ContextCall real = Next("pa_context_disconnect");
    Call(__builtin_return_address(0), real, context);
}

extern "C" TAVLO_INTERPOSE void pa_context_unref(pa_context* context)
{
    static const ContextCall real = Next("pa_context_unref");
    Call(__builtin_return_address(0), real, context);
}
