#pragma once

// QZUIRoom1V4 builds with hidden symbols: only what carries QZUIROOM1V4_API
// (the room's controller and its context) leaves libQZUIRoom1V4.
#define QZUIROOM1V4_API __attribute__((visibility("default")))
