#pragma once

// QZUIRoom1VN builds with hidden symbols: only what carries QZUIROOM1VN_API
// (the room's controller entry points) leaves libQZUIRoom1VN.
#define QZUIROOM1VN_API __attribute__((visibility("default")))
