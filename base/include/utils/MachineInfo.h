#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>

// Facts about this machine, read from /proc, /sys and /etc. A fact that
// cannot be read gives the empty text, or -1 for the processor numbers.
class QZ_API MachineInfo
{
public:
    // "model name" of /proc/cpuinfo.
    static QString CpuModel();
    static int CpuCores();
    // Maximum clock in MHz (cpufreq), else the current one of /proc/cpuinfo.
    static int CpuFreqMHz();
    // Physical memory in whole MiB; 0 when unknown.
    static int MemoryMiB();
    static QString HostName();
    // Kernel driver of the first display adapter (e.g. "i915"), else empty.
    static QString GraphicChip();
    // "64-bit" or "32-bit".
    static QString OsArch();
    // PRETTY_NAME / VERSION_ID of /etc/os-release (kernel facts as fallback).
    static QString OsName();
    static QString OsVersion();
    // /etc/machine-id (or the D-Bus copy); empty when neither is readable.
    static QByteArray MachineId();

    // Parsers, public for tests.
    static QString CpuModelFrom(const QByteArray& cpuinfo);
    static int MemoryMiBFrom(const QByteArray& meminfo);
};
