#pragma once

// A call of ours that runs a library's own work on our thread, where the
// library is not built for the thread checker and hands its data between
// its own threads with its own primitives (the browser engine: Chromium's
// locks, queues and pipes, all unseen). Its threads run skipped from their
// start (platform/thread_checker), so what they made reads as a race with
// this thread's first use. The checker leaves out the accesses made during
// the call, as it does Qt's own work; what we do after it is checked again,
// and so are our slots Qt calls from inside it through our connections.
// Nothing in other builds.
namespace thread_checker {

#if defined(__SANITIZE_THREAD__)
// The level of what was left out before, to return to.
extern "C" int TavloLibraryWorkBegins() __attribute__((weak));
extern "C" void TavloLibraryWorkEnds(int level) __attribute__((weak));

template <typename Call> auto LibrarysOwnWork(const Call& call)
{
    struct Scope
    {
        Scope()
        {
            if (TavloLibraryWorkBegins != nullptr) {
                level = TavloLibraryWorkBegins();
            }
        }
        ~Scope()
        {
            if (TavloLibraryWorkEnds != nullptr) {
                TavloLibraryWorkEnds(level);
            }
        }
        int level = 0;
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    } scope;
    return call();
}
#else
template <typename Call> auto LibrarysOwnWork(const Call& call)
{
    return call();
}
#endif

} // namespace thread_checker
