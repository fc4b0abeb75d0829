#pragma once

#include "qzcef/IQZBrowser.h"

// The engine's process settings, built from the start-up record (the paths
// read Qt's standard locations and the per-user configuration).
namespace qzcef {

CefSettings BuildEngineSettings(bool offScreen, bool assistantProfile, int startCounter);
// The product folder the settings put the cache and the engine log under.
QString EngineProductFolder(bool assistantProfile);
// Tests start the engine with a sub-process of their own (beside a fake
// report program); empty restores the program's folder.
void OverrideSubProcessPath(const QString& path);
// The bridge's flush beat of typed pairs and encoded page calls (300 ms);
// tests shorten it before InitBrowser.
void OverrideBridgeFlushPeriod(int periodMs);
int BridgeFlushPeriodMs();

} // namespace qzcef
