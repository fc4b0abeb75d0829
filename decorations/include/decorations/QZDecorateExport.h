#pragma once

// QZDecorateQt builds with hidden symbols: only what carries QZDECORATE_API
// (the classes and functions of these public headers) leaves the library.
#define QZDECORATE_API __attribute__((visibility("default")))
