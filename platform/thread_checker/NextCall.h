#pragma once

// The definitions that this build's interposers pass their calls on to:
// the next one in the lookup order after the interposer's own.
#include <dlfcn.h>

// Left out of the checker's view: an interposer runs inside its callers'
// calls, also inside the checker's runtime's own.
#define TAVLO_UNCHECKED __attribute__((no_sanitize("thread")))

namespace thread_checker {

// The next definition of name, looked up on the first call and kept in
// slot (first calls may come from several threads at once; each finds the
// same).
template <typename F> TAVLO_UNCHECKED F Next(F& slot, const char* name)
{
    F found = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
    if (found == nullptr) {
        found = reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
        __atomic_store_n(&slot, found, __ATOMIC_RELEASE);
    }
    return found;
}

// The next definition of one of Qt's calls: Qt's symbols carry the version
// "Qt_5", and an unversioned lookup may find an older version's.
template <typename F> F NextQt(const char* name)
{
    void* symbol = ::dlvsym(RTLD_NEXT, name, "Qt_5");
    if (symbol == nullptr) {
        symbol = ::dlsym(RTLD_NEXT, name);
    }
    return reinterpret_cast<F>(symbol);
}

} // namespace thread_checker
