#pragma once

// The message engine library builds with hidden symbols: only what carries
// QZIPC_API is visible to the programs and libraries that link it.
#define QZIPC_API __attribute__((visibility("default")))
