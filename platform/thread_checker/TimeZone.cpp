// glibc's time zone cache, as the thread checker sees it. tzset reads TZ
// and the zone file into glibc's own records (freeing the ones of the zone
// before when TZ changed), and each local-time conversion reads them and
// points the result's zone name into them, all under glibc's own lock,
// which the checker does not see (glibc is not built for it): Qt's local
// times (every log line's stamp) on one thread against another's read as
// races. A suppressed report costs its symbolization all the same, and the
// first one of a process reads every library's debug information: seconds
// under the checker, on a thread inside Qt's zone call, which holds Qt's
// environment lock that every other thread's local time waits for (the
// window thread's log lines among them). The cache's calls are glibc's own
// work on our thread, left out as a library's work is
// (thread_marks/LibraryWork.h).
#include "NextCall.h"

#include <ctime>
#include <dlfcn.h>

extern "C" int TavloLibraryWorkBegins();
extern "C" void TavloLibraryWorkEnds(int level);

#define TAVLO_LIBC_CALL __attribute__((visibility("default"), no_sanitize("thread")))

namespace {

using thread_checker::Next;

template <typename Call> TAVLO_UNCHECKED auto GlibcsOwn(Call call)
{
    const int level = TavloLibraryWorkBegins();
    auto result = call();
    TavloLibraryWorkEnds(level);
    return result;
}

void (*g_tzset)() = nullptr;
tm* (*g_localtimeR)(const time_t*, tm*) = nullptr;
tm* (*g_localtime)(const time_t*) = nullptr;
time_t (*g_mktime)(tm*) = nullptr;

} // namespace

extern "C" TAVLO_LIBC_CALL void tzset()
{
    const auto real = Next(g_tzset, "tzset");
    GlibcsOwn([real] {
        real();
        return 0;
    });
}

extern "C" TAVLO_LIBC_CALL tm* localtime_r(const time_t* when, tm* out)
{
    const auto real = Next(g_localtimeR, "localtime_r");
    return GlibcsOwn([&] { return real(when, out); });
}

extern "C" TAVLO_LIBC_CALL tm* localtime(const time_t* when)
{
    const auto real = Next(g_localtime, "localtime");
    return GlibcsOwn([&] { return real(when); });
}

extern "C" TAVLO_LIBC_CALL time_t mktime(tm* fields)
{
    const auto real = Next(g_mktime, "mktime");
    return GlibcsOwn([&] { return real(fields); });
}
