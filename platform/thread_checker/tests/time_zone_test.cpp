#include <atomic>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

// Every report of the checker, suppressed ones too: each costs its
// symbolization (counted by the checker's report hook, QtsOwnReports.cpp).
extern "C" __attribute__((weak)) int TavloCheckerReports();

namespace {

// glibc's time zone cache changes under glibc's own lock: a zone set again
// on one thread (a new TZ, as a program's settings may give) while another
// converts local times (a log line's stamp) makes no report at all, not
// even a suppressed one.
TEST(LibraryTime, TheTimeZoneCacheIsGlibcsOwnWork)
{
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker's build only";
#endif
    setenv("TZ", "UTC0", 1);
    tzset();
    const int before = TavloCheckerReports();
    std::atomic<bool> done{false};
    std::thread zones([&] {
        for (int i = 0; i < 2000; ++i) {
            // The same variable each time: glibc swaps its value in place.
            setenv("TZ", i % 2 == 0 ? "EST5EDT" : "UTC0", 1);
            tzset();
        }
        done.store(true);
    });
    int named = 0;
    while (!done.load()) {
        const time_t now = time(nullptr);
        tm fields{};
        if (localtime_r(&now, &fields) != nullptr && fields.tm_zone != nullptr && fields.tm_zone[0] != '\0') {
            ++named;
        }
        tm copy = fields;
        if (mktime(&copy) == -1) {
            --named;
        }
    }
    zones.join();
    EXPECT_GT(named, 0);
    EXPECT_EQ(TavloCheckerReports() - before, 0);
    unsetenv("TZ");
    tzset();
}

} // namespace
