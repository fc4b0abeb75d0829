#pragma once

// QZWhiteBoard builds with hidden symbols: only what carries QZWB_API leaves it.
#define QZWB_API __attribute__((visibility("default")))
