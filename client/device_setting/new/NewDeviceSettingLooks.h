#pragma once

// The looks the new device setting dialog's pages share (their texts are
// device_setting/DeviceTexts.h).

#include <QString>

namespace newdevicesetting {
// A design size in pixels scaled to the screen.
int S(int n);
// The device combo boxes' style sheet.
QString ComboStyle();
} // namespace newdevicesetting
