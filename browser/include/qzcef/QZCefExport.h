#pragma once

// QZCef builds with hidden symbols: only what carries QZCEF_API leaves it.
#define QZCEF_API __attribute__((visibility("default")))
