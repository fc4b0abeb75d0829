#pragma once

#include "room_ui/IntelliSenseMgr.h"

#include <QVector>

// How the classroom intellisense turns what it has recorded into the data
// states it reports: the microphone's, speaker's, camera's and network's,
// and the alarm of a sampling window.
class IntellisenseStateRules
{
public:
    static int MicData(const IntelliSenseQZState& state);
    static int SpeakerData(const IntelliSenseQZState& state);
    // A course without video has nothing to report about the camera.
    static int CameraData(const IntelliSenseQZState& state, bool videoRoom);
    // The worst loss of the directions in use (up while the microphone is
    // open, down while the speaker is), else the worst delay.
    static int NetData(const IntelliSenseQZState& state);
    // 1 once count samples of the window are 1 (over the threshold).
    static int WindowAlarm(const QVector<int>& window, int count);
};
