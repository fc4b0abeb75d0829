#pragma once

// The push engine library builds with hidden symbols: only what carries
// RTMP_API is visible to the programs and libraries that link it.
#define RTMP_API __attribute__((visibility("default")))
