#pragma once

// QZUIRoom1V1 builds with hidden symbols: only what carries QZUIROOM1V1_API
// (the room's controller entry points) leaves libQZUIRoom1V1.
#define QZUIROOM1V1_API __attribute__((visibility("default")))
