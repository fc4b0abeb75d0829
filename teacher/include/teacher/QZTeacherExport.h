#pragma once

// QZTeacher builds with hidden symbols: only what carries QZTEACHER_API
// leaves it.
#define QZTEACHER_API __attribute__((visibility("default")))
