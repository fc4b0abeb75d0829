#pragma once

// The crash layer builds with hidden symbols: only what carries
// TAVLO_CRASH_API leaves the shared library.
#define TAVLO_CRASH_API __attribute__((visibility("default")))
