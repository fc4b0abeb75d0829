#pragma once

// QZStudent builds with hidden symbols: only what carries QZSTUDENT_API
// leaves it.
#define QZSTUDENT_API __attribute__((visibility("default")))
