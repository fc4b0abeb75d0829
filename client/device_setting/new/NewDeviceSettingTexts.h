#pragma once

// The new device setting dialog's texts by key: the program's translation
// catalogue first (context: the class that shows the text), else the
// dialog's own English or Chinese text, else the key; and the looks the
// pages share.

#include <QString>

namespace newdevicesetting {
QString Text(const char* context, const char* key);
// A design size in pixels scaled to the screen.
int S(int n);
// The device combo boxes' style sheet.
QString ComboStyle();
} // namespace newdevicesetting
