#pragma once

// The signalling library builds with hidden symbols: only what carries
// IMORA_API (the classes and functions of these public headers) is visible
// to the programs and libraries that link it.
#define IMORA_API __attribute__((visibility("default")))
