#pragma once

// The classic dialog's keys in the configuration: the last verdict of each
// device kind, the passed-check mark, the device chosen per AV engine and
// the last band width. Nothing else of the dialog reads or writes them.
//
// Threads: GUI thread (IniManager's files).

#include <QString>

namespace devicesetting {

struct DeviceStatuses
{
    int speaker = -1;
    int mic = -1;
    int camera = -1;
    int gpu = -1;
};

// The chosen devices as the decimal ids the configuration holds.
struct DeviceChoiceTexts
{
    QString mic;
    QString speaker;
    QString camera;
};

class DeviceSettingIni
{
public:
    // The four statuses, then the passed-check mark when speaker,
    // microphone and camera are 1 (never cleared here).
    static void SaveStatuses(const DeviceStatuses& statuses);
    // Each status, -1 when none is stored.
    static DeviceStatuses LoadStatuses();
    // Keyed by the AV engine type; type 0 (no engine yet) writes nothing.
    static void SaveChoice(int avSdkType, const DeviceChoiceTexts& choice);
    // The microphone and speaker ("-1" when none is stored) and the camera
    // of the camera's own device file; false (choice untouched) for type 0.
    static bool LoadChoice(int avSdkType, DeviceChoiceTexts& choice);
    // kbit/s, -1 when none is stored.
    static int LoadBandWidth();
    static void SaveBandWidth(int kbps);
};

} // namespace devicesetting
