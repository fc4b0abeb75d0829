#pragma once

// The machine facts of the device reports: processor (CPUID), network
// adapters and their MAC addresses, memory, display adapter, a short
// operating system name, the local IP address, and the processor and
// memory loads. All read through one object whose root folder stands for
// "/" so that tests can hand it a fixture tree.
//
// Threads: any; each caller makes its own object.

#include "cpu_id/Cpu.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>

namespace HardWare {

struct DEVICEINFO
{
    std::array<std::array<quint8, 8>, 3> wired{};
    std::array<std::array<quint8, 8>, 3> wireless{};
    QString processorName;
    QString processorVendor;
};

// The processor (CPUID), shared with the installer's device id.
using machine::CCPU;

struct CpuTimes
{
    quint64 idle = 0;
    quint64 total = 0;
};

class CGetDeviceInfo
{
public:
    // root "": this machine.
    explicit CGetDeviceInfo(const QString& root = QString());
    virtual ~CGetDeviceInfo() = default;

    // Wired (type 1 without a "wireless" entry) and wireless adapters of
    // <root>/sys/class/net in name order, up to three each; false when the
    // folder cannot be read.
    bool GetMacAddresses(DEVICEINFO* info) const;
    bool GetCpuInfo(DEVICEINFO* info) const;
    quint64 GetTotalPhysMemory() const;
    QString GetDisplayCardName() const;
    // "<ID><VERSION_ID major>-64" from <root>/etc/os-release on a 64-bit
    // system, "-32" on another; "other" when unreadable.
    QString GetOSName() const;
    // The first non-loopback IPv4 address ("" when none).
    QString GetLocalIP() const;
    // A 32-bit program on a 64-bit system: never this native 64-bit build.
    bool IsWow64() const { return sizeof(void*) == 4 && Is64BitSystem(); }
    // The kernel's machine (<root>/proc/sys/kernel/arch, else uname) is a
    // 64-bit one.
    bool Is64BitSystem() const;

    // The first line of <root>/proc/stat as idle and total jiffies.
    CpuTimes ReadCpuTimes() const;
    // (total - available) * 100 / total from <root>/proc/meminfo; 0 when
    // unreadable.
    int MemoryLoadPercent() const;

    static QString MacText(const DEVICEINFO& info);

private:
    QString Path(const char* path) const;
    QString m_root;
};

} // namespace HardWare
