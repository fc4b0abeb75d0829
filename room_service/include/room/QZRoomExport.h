#pragma once

// The room service builds with hidden symbols: only what carries QZROOM_API
// (the classes and functions of these public headers) leaves libQZRoom.
#define QZROOM_API __attribute__((visibility("default")))
