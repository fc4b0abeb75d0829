#pragma once

// QZUIRoom1VMv builds with hidden symbols: only what carries QZUIROOM1VMV_API
// (the room's controller entry points and the class QZUIRoom1VMv) leaves
// libQZUIRoom1VMv.
#define QZUIROOM1VMV_API __attribute__((visibility("default")))
