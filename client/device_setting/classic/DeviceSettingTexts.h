#pragma once

// The texts of the classic device setting dialog by key: the program's
// translation catalogue first (context: the class that shows the text),
// else the dialog's own English or Chinese text, else the key.
//
// Threads: GUI thread.

#include <QString>

namespace devicesetting {
QString Text(const char* context, const char* key);
} // namespace devicesetting
