#pragma once

// The machine facts of the device reports. The adapters, processor,
// memory, loads and system name are the ground piece's (device_info),
// which the installer's device id reads too; the display adapter and the
// local address are the main program's own.
//
// Threads: any.

#include "cpu_id/Cpu.h"
#include "device_info/DeviceInfo.h"

#include <QString>

namespace HardWare {

using machine::CCPU;
using machine::CGetDeviceInfo;
using machine::CpuTimes;
using machine::DEVICEINFO;

// The first display adapter's name ("" when none is found).
QString DisplayCardName();
// The first non-loopback IPv4 address ("" when none).
QString LocalIP();

} // namespace HardWare
