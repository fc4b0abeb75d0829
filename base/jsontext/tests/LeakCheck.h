#pragma once

// Whether this build runs ASan's leak checker (TAVLO_LEAK_CHECKER), and the
// checker's interface then: the door's tests and its fuzz target ask it
// themselves, and keep Qt's own blocks out of its count.
#if defined(__SANITIZE_ADDRESS__)
#define TAVLO_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVLO_LEAK_CHECKER 1
#endif
#endif
#ifdef TAVLO_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif
