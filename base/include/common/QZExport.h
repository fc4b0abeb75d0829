#pragma once

// The base library builds with hidden symbols: only what carries QZ_API (the
// classes and functions of these public headers) is visible to the programs
// and libraries that link it.
#define QZ_API __attribute__((visibility("default")))
