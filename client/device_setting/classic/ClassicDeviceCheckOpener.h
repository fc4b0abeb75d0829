#pragma once

// The opener of the classic device setting dialog after sign-in: with the
// test-mode switch "/TestMode/ClassicDeviceCheck" at 1 the main window asks
// it to run one guided detection; at 2 the dialog opens on its main page
// instead (the guided start, the "Advanced" quick detection and the
// band-width entry). The dialog lives on its stack for one opening, and the
// verdict and a restart request go out through the program's bridge.
//
// Threads: GUI thread.

class QWidget;
class DeviceSetting;

namespace devicesetting {
// "/TestMode/ClassicDeviceCheck" is 1 or 2.
bool ClassicCheckSwitchedOn();
// It is 2: the dialog opens on its main page.
bool ClassicCheckOnMainPage();
} // namespace devicesetting

// Runs the dialog modally over parent (may be null); returns IsDeviceNormal.
// prepared (may be empty) sees the dialog before it runs (tests).
bool DecideDeviceSettingTimerout(QWidget* parent, void (*prepared)(DeviceSetting*) = nullptr);
