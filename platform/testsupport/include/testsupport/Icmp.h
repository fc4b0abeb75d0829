#pragma once

// ICMP echo sockets in tests: whether this process can open one (the
// datagram kind where ping_group_range lets it, else a raw one), and whether
// it must. Where it must, a socket that cannot be opened is a fault, not a
// reason to skip.

#include <gtest/gtest.h>

namespace testsupport {

// Opens an ICMP socket of either kind and closes it again: false where both
// are refused.
bool IcmpSocketOpens();

// Whether this process must be able to open one: as root with the raw-socket
// capability (as CI runs), or in a group that ping_group_range lets open the
// datagram kind.
bool IcmpSocketExpected();

} // namespace testsupport

// Inside a test, where no ICMP socket opened: fails where one must, else
// skips, with why.
#define ICMP_UNAVAILABLE(why)                                                                                \
    do {                                                                                                     \
        if (testsupport::IcmpSocketExpected()) {                                                             \
            FAIL() << "no ICMP socket although this process may open one: " << why;                          \
        }                                                                                                    \
        GTEST_SKIP() << "no ICMP socket can be created here: " << why;                                       \
    } while (0)

// Inside a test that needs an ICMP socket: skips where none opens and none
// must, and fails where one must.
#define REQUIRE_ICMP_SOCKET(why)                                                                             \
    do {                                                                                                     \
        if (!testsupport::IcmpSocketOpens()) {                                                               \
            ICMP_UNAVAILABLE(why);                                                                           \
        }                                                                                                    \
    } while (0)
