// Libraries opened at their first call: the call reaches the library, each
// library is opened once, and one that cannot be found ends the program
// with its reason instead of calling through a null address.
#include "utils/LateLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

const char* ZlibVersion()
{
    return TAVLO_LATE_CALL("libz.so.1", zlibVersion)();
}

} // namespace

TEST(LateLibrary, ACallReachesTheLibraryOpenedOnce)
{
    EXPECT_STREQ(ZlibVersion(), zlibVersion());
    EXPECT_EQ(latelib::Symbol("libz.so.1", "zlibVersion"), ::dlsym(RTLD_DEFAULT, "zlibVersion"));
    EXPECT_TRUE(latelib::Open("libz.so.1"));
    EXPECT_FALSE(latelib::Open("libtavlo-no-such-library.so.7"));
}

TEST(LateLibraryDeathTest, AMissingLibraryOrSymbolEndsTheProgramWithItsReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(latelib::Symbol("libtavlo-no-such-library.so.7", "anything"),
                 "cannot use anything from libtavlo-no-such-library.so.7");
    EXPECT_DEATH(latelib::Symbol("libz.so.1", "tavlo_no_such_call"),
                 "cannot use tavlo_no_such_call from libz.so.1");
}
