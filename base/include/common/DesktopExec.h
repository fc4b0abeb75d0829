#pragma once

#include "common/QZExport.h"

#include <QString>

// Quoting for the Exec key of desktop entries (the client's autostart entry,
// the installer's menu entries and URL handler).
//
// Threads: any.
namespace autostart {

// A path quoted as a desktop entry's Exec argument.
QZ_API QString QuoteExec(const QString& path);

} // namespace autostart
