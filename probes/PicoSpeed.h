#pragma once

#include <QStringList>

// pico-speed [--version] [--json] [--cpu] [--disk]: the processor and disk
// speed test the device check and the performance test start (from the
// QZEffect folder, with the client's folder as the current folder).
namespace picospeed {

// The whole run; the exit code (0 when every test asked for succeeded).
int RunPicoSpeed(const QStringList& args);

} // namespace picospeed
