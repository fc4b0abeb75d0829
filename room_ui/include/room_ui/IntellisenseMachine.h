#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QString>
#include <QtGlobal>
#include <functional>

// What the intellisense model reads of the machine: processor times and
// memory from /proc, the first adapter's hardware address, the master
// volume, the clock. Tests give their own.
struct QZUIROOM_API IntellisenseMachine
{
    // Processor times in the system-times shape: kernel includes idle.
    struct CpuTimes
    {
        quint64 idle = 0;
        quint64 kernel = 0;
        quint64 user = 0;
    };

    std::function<bool(CpuTimes&)> readCpuTimes;
    // Total and available physical memory in bytes.
    std::function<bool(quint64&, quint64&)> readMemory;
    // "AA-BB-..." of the first non-loopback adapter; "" when none.
    std::function<QString()> adapterAddress;
    // Master volume in percent, -1 when unknown.
    std::function<int()> systemVolume;
    // Seconds since 1970 (UTC).
    std::function<qint64()> nowSec;

    // This machine's facts.
    static IntellisenseMachine Local();
};
