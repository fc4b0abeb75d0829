#pragma once

#include "common/QZExport.h"

#include <cstddef>

// For a crash handler (its report hook): async-signal-safe, appends the
// crash's text report to the main log's file, also once the logger has
// ended (a crash in the program's last steps); nothing while a line encoder
// is set.
namespace logcrash {

QZ_API void AppendReport(const char* text, std::size_t size);

} // namespace logcrash
