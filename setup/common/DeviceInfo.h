#pragma once

// The device id, kept as "qzuuid" of "Software\Classes\qzuuid" per user and
// per machine. The machine facts and the fresh id are the ground piece's
// (device_info/DeviceInfo.h), which the main program's device reports read
// too.
//
// Threads: any; the object is used by one thread at a time.

#include "device_info/DeviceInfo.h"

#include <QString>

namespace setup {

using machine::CGetDeviceInfo;
using machine::kMachineRecordBytes;

constexpr int kDeviceIdMaxChars = 127;
constexpr char kDeviceIdKey[] = "Software\\Classes\\qzuuid";
constexpr char kDeviceIdValue[] = "qzuuid";

// The stored id (HKCU, else HKLM), made and stored when missing; empty when
// it can be neither read nor made.
QString GetDeviceId(const CGetDeviceInfo& info = CGetDeviceInfo());

} // namespace setup
