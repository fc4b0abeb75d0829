#pragma once

// The opener of the classic device setting dialog after sign-in. While the
// user file does not record a passed check ("/AUTOTEST/ISGPUTEST" or
// "/AUTOTEST/ISTESTOK" reads "0", which is what a new profile reads) the
// main window recommends one in a bar over its foot, and the guided
// detection starts when the user agrees. The setting
// "/DEVICE_SETTING/ClassicCheckAtSignIn" of the common config.ini (else the
// test-mode key "/TestMode/ClassicDeviceCheck") skips the question: at 1 the
// dialog runs one guided detection at once; at 2 it opens on its main page
// instead (the guided start, the "Advanced" quick detection and the
// band-width entry). The dialog lives on its stack for one opening, and the
// verdict and a restart request go out through the program's bridge.
//
// Threads: GUI thread.

class QWidget;
class DeviceSetting;

namespace devicesetting {
// The dialog is up now (the one the opener runs).
bool ClassicCheckOpen();
// That setting is 1 or 2.
bool ClassicCheckSwitchedOn();
// It is 2: the dialog opens on its main page.
bool ClassicCheckOnMainPage();
// The user file records no passed check: either key reads "0".
bool ClassicCheckRecommended();
// Shows the recommendation over frame's foot (once per run of the program;
// false when it was shown before or one shows now). "Check now" opens the
// dialog over frame; "Not now" only closes the bar.
bool OfferClassicCheck(QWidget* frame);
// Takes a bar still showing away (the user signed out).
void WithdrawClassicCheckOffer(QWidget* frame);
} // namespace devicesetting

// Runs the dialog modally over parent (may be null); returns IsDeviceNormal.
// prepared (may be empty) sees the dialog before it runs (tests).
bool DecideDeviceSettingTimerout(QWidget* parent, void (*prepared)(DeviceSetting*) = nullptr);
