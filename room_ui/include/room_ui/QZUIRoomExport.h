#pragma once

// QZUIRoom builds with hidden symbols: only what carries QZUIROOM_API (the
// classes and functions of these public headers) leaves libQZUIRoom.
#define QZUIROOM_API __attribute__((visibility("default")))
