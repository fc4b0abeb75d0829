#pragma once

// The classic device setting dialog's sizes and its network check: every
// design size (drawn for a main window 1002 pixels wide) passes through
// ScaleDeviceSettingSize; IsNetworkConnected tells the band-width pages
// whether a measurement can start.
//
// Threads: GUI thread only (the ratio is computed once per process).

#include <QString>

int ScaleDeviceSettingSize(int n);
// An up, non-loopback interface that carries an address. root: a fixture
// folder standing for "/" ("" reads this machine).
bool IsNetworkConnected(const QString& root = QString());

namespace devicesetting {
// The ratio from the test-mode text and the main window's width (0: none).
// A text that is no number, or a ratio of 0 or below, gives 1.0.
double ScaleRatioFrom(const QString& setting, int mainWindowWidth, bool* invalid = nullptr);
// Forgets the computed ratio, so the next size reads the setting again.
void ResetScaleForTests();
} // namespace devicesetting
