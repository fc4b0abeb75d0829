#pragma once

// The device id: the MD5 of a 188-byte machine record (six 8-byte adapter
// address slots, wired ones from slot 0 and wireless ones from slot 3, the
// processor's brand and vendor texts as UTF-16, the system's major and
// minor version), kept as "qzuuid" of "Software\Classes\qzuuid" per user
// and per machine.
//
// Adapters come from <sysRoot>/class/net: type 1 (Ethernet framing), a
// "wireless" folder marking the wireless ones, in interface-index order;
// version words from <etcRoot>/os-release.
//
// Threads: any; the object is used by one thread at a time.

#include <QByteArray>
#include <QString>

namespace setup {

constexpr int kMachineRecordBytes = 188;
constexpr int kDeviceIdMaxChars = 127;
constexpr char kDeviceIdKey[] = "Software\\Classes\\qzuuid";
constexpr char kDeviceIdValue[] = "qzuuid";

class CGetDeviceInfo
{
public:
    explicit CGetDeviceInfo(QString sysRoot = QStringLiteral("/sys"),
                            QString etcRoot = QStringLiteral("/etc"));
    virtual ~CGetDeviceInfo() = default;

    // Fills the 48 address bytes; false when the adapter list cannot be read.
    bool GetMacAddresses(QByteArray& record) const;
    void GetProcessorText(QByteArray& record) const;
    bool GetOsVersion(uint32_t* major, uint32_t* minor) const;
    bool IsWow64() const { return true; }
    // The whole record; false when the adapters cannot be listed.
    bool BuildMachineRecord(QByteArray& record) const;
    // 32 lower-case hex digits; false (empty) without any adapter.
    bool ComputeDeviceId(QString& id) const;
    // This machine's name: os-release ID and major version, "-64" ("debian12-64").
    QString GetOsName() const;

private:
    QString m_sysRoot;
    QString m_etcRoot;
};

// The stored id (HKCU, else HKLM), made and stored when missing; empty when
// it can be neither read nor made.
QString GetDeviceId(const CGetDeviceInfo& info = CGetDeviceInfo());

} // namespace setup
