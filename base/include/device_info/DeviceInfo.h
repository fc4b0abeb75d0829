#pragma once

// The machine facts that the device reports and the installer's device id
// both read: the network adapters and their addresses, the processor
// (CPUID), the operating system's name and version, the memory and the
// processor and memory loads. Everything is read below one root folder
// that stands for "/", so that tests can hand it a fixture tree.
//
// Adapters are those of <root>/sys/class/net with type 1 (Ethernet
// framing), in name order so that a machine lists them the same way after
// every boot; one with a "wireless" folder or a "phy80211" link is a
// wireless one (drivers of the current wireless stack often have only the
// latter); an address that is not six hex bytes is passed over, never half
// copied. Three of each kind are kept.
//
// The device id is the MD5 of a 188-byte machine record: six 8-byte
// address slots (wired from slot 0, wireless from slot 3), the processor's
// brand (50 UTF-16 units) and vendor (16), the system's major and minor
// version as little-endian words.
//
// Qt Core only, so that the setup programs link it beside the main program.
// Threads: any; each caller makes its own object.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace machine {

struct DEVICEINFO
{
    std::array<std::array<quint8, 8>, 3> wired{};
    std::array<std::array<quint8, 8>, 3> wireless{};
    QString processorName;
    QString processorVendor;
};

struct CpuTimes
{
    quint64 idle = 0;
    quint64 total = 0;
};

constexpr int kMachineRecordBytes = 188;

class CGetDeviceInfo
{
public:
    // root "": this machine.
    explicit CGetDeviceInfo(const QString& root = QString());
    virtual ~CGetDeviceInfo() = default;

    // False when the adapter folder cannot be read.
    bool GetMacAddresses(DEVICEINFO* info) const;
    bool GetCpuInfo(DEVICEINFO* info) const;
    // MemTotal of <root>/proc/meminfo in bytes; 0 when unreadable.
    quint64 GetTotalPhysMemory() const;
    // "<ID><VERSION_ID major>-64" from <root>/etc/os-release on a 64-bit
    // system, "-32" on another; "other" when unreadable or not a plain name.
    QString GetOSName() const;
    // VERSION_ID's first two numbers; false (0) without a major one.
    bool GetOsVersion(uint32_t* major, uint32_t* minor) const;
    // A 32-bit program on a 64-bit system: never a native 64-bit build.
    bool IsWow64() const { return sizeof(void*) == 4 && Is64BitSystem(); }
    // The kernel's machine (<root>/proc/sys/kernel/arch, else uname) is a
    // 64-bit one.
    bool Is64BitSystem() const;

    // The first line of <root>/proc/stat as idle and total jiffies.
    CpuTimes ReadCpuTimes() const;
    // (total - available) * 100 / total from <root>/proc/meminfo; 0 when
    // unreadable.
    int MemoryLoadPercent() const;

    // The whole record; false when the adapters cannot be listed.
    bool BuildMachineRecord(QByteArray& record) const;
    // 32 lower-case hex digits; false (empty) without any adapter, since
    // every such machine would share one id.
    bool ComputeDeviceId(QString& id) const;

    // The first wired address as "00-1A-2B-3C-4D-5E".
    static QString MacText(const DEVICEINFO& info);

private:
    QString Path(const char* path) const;
    QString m_root;
};

} // namespace machine
