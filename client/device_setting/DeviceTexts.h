#pragma once

// The texts of the device pages (the classic and the new device setting
// dialogs, the performance test page) by key: the program's translation
// catalogue first (context: the class that shows the text), else the page's
// own English or Chinese text, else the key.
//
// Threads: GUI thread.

#include <QString>

namespace devicetexts {
QString Text(const char* context, const char* key);
} // namespace devicetexts
