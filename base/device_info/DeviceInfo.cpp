#include "device_info/DeviceInfo.h"

#include "cpu_id/Cpu.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <sys/utsname.h>

namespace machine {
namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.read(1 << 20);
}

bool ParseMac(const QByteArray& text, std::array<quint8, 8>* out)
{
    const QList<QByteArray> parts = text.trimmed().split(':');
    if (parts.size() != 6) {
        return false;
    }
    out->fill(0);
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint value = parts[i].toUInt(&ok, 16);
        if (!ok || value > 255 || parts[i].size() > 2) {
            return false;
        }
        (*out)[static_cast<size_t>(i)] = static_cast<quint8>(value);
    }
    return true;
}

struct OsRelease
{
    QString id;
    QString versionId;
};

OsRelease ReadOsRelease(const QByteArray& text)
{
    OsRelease out;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            continue;
        }
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 &&
            (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) &&
            value.endsWith(value.at(0))) {
            value = value.mid(1, value.size() - 2);
        }
        const QString key = line.left(eq).trimmed();
        if (key == QLatin1String("ID")) {
            out.id = value;
        } else if (key == QLatin1String("VERSION_ID")) {
            out.versionId = value;
        }
    }
    return out;
}

quint64 MemInfoKiB(const QByteArray& text, const char* field)
{
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0] == field) {
            return parts[1].toULongLong();
        }
    }
    return 0;
}

void PutUtf16(QByteArray& record, int offset, const QString& text, int maxUnits)
{
    const QString cut = text.left(maxUnits);
    for (int i = 0; i < cut.size(); ++i) {
        const ushort u = cut.at(i).unicode();
        record[offset + i * 2] = static_cast<char>(u & 0xFF);
        record[offset + i * 2 + 1] = static_cast<char>(u >> 8);
    }
}

void PutU32(QByteArray& record, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        record[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

} // namespace

CGetDeviceInfo::CGetDeviceInfo(const QString& root) : m_root(root) {}

QString CGetDeviceInfo::Path(const char* path) const
{
    return m_root + QLatin1String(path);
}

bool CGetDeviceInfo::GetMacAddresses(DEVICEINFO* info) const
{
    if (info == nullptr) {
        return false;
    }
    const QDir net(Path("/sys/class/net"));
    if (!net.exists()) {
        return false;
    }
    size_t wired = 0;
    size_t wireless = 0;
    // Entries are links into /sys/devices: System lists them as well.
    for (const QString& link : net.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = net.filePath(link);
        // Type 1 is Ethernet-framed (wired and Wi-Fi alike); loopback is 772.
        if (ReadFile(folder + QStringLiteral("/type")).trimmed() != "1") {
            continue;
        }
        std::array<quint8, 8> address{};
        if (!ParseMac(ReadFile(folder + QStringLiteral("/address")), &address)) {
            continue;
        }
        const bool isWireless = QFileInfo::exists(folder + QStringLiteral("/wireless")) ||
                                QFileInfo::exists(folder + QStringLiteral("/phy80211"));
        if (isWireless && wireless < 3) {
            info->wireless[wireless++] = address;
        } else if (!isWireless && wired < 3) {
            info->wired[wired++] = address;
        }
    }
    return true;
}

bool CGetDeviceInfo::GetCpuInfo(DEVICEINFO* info) const
{
    if (info == nullptr) {
        return false;
    }
    const CCPU cpu;
    info->processorName = QString::fromLatin1(cpu.BrandString().c_str()).left(50);
    info->processorVendor = QString::fromLatin1(cpu.VendorString().c_str()).left(16);
    return true;
}

quint64 CGetDeviceInfo::GetTotalPhysMemory() const
{
    return MemInfoKiB(ReadFile(Path("/proc/meminfo")), "MemTotal:") * 1024ull;
}

QString CGetDeviceInfo::GetOSName() const
{
    const OsRelease release = ReadOsRelease(ReadFile(Path("/etc/os-release")));
    QString version = release.versionId.section(QLatin1Char('.'), 0, 0);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.+-]{1,32}$"));
    if (!plain.match(release.id).hasMatch()) {
        return QStringLiteral("other");
    }
    if (!version.isEmpty() && !plain.match(version).hasMatch()) {
        version.clear();
    }
    return release.id + version + (Is64BitSystem() ? QStringLiteral("-64") : QStringLiteral("-32"));
}

bool CGetDeviceInfo::GetOsVersion(uint32_t* major, uint32_t* minor) const
{
    const QStringList parts =
        ReadOsRelease(ReadFile(Path("/etc/os-release"))).versionId.split(QLatin1Char('.'));
    bool ok = false;
    const uint32_t mj = parts.value(0).toUInt(&ok);
    if (major != nullptr) {
        *major = ok ? mj : 0;
    }
    if (minor != nullptr) {
        *minor = ok ? parts.value(1).toUInt() : 0;
    }
    return ok;
}

bool CGetDeviceInfo::Is64BitSystem() const
{
    QString machineName = QString::fromLatin1(ReadFile(Path("/proc/sys/kernel/arch")).trimmed());
    if (machineName.isEmpty()) {
        struct utsname name = {};
        if (::uname(&name) == 0) {
            machineName = QString::fromLatin1(name.machine);
        }
    }
    return machineName.contains(QLatin1String("64")) || machineName == QLatin1String("s390x");
}

CpuTimes CGetDeviceInfo::ReadCpuTimes() const
{
    CpuTimes times;
    const QByteArray text = ReadFile(Path("/proc/stat"));
    const QByteArray first = text.left(text.indexOf('\n'));
    if (!first.startsWith("cpu ")) {
        return times;
    }
    const QList<QByteArray> fields = first.simplified().split(' ');
    // user nice system idle iowait irq softirq steal
    for (int i = 1; i < fields.size() && i <= 8; ++i) {
        const quint64 value = fields[i].toULongLong();
        times.total += value;
        if (i == 4 || i == 5) {
            times.idle += value;
        }
    }
    return times;
}

int CGetDeviceInfo::MemoryLoadPercent() const
{
    const QByteArray text = ReadFile(Path("/proc/meminfo"));
    const quint64 total = MemInfoKiB(text, "MemTotal:");
    const quint64 available = MemInfoKiB(text, "MemAvailable:");
    if (total == 0 || available > total) {
        return 0;
    }
    return static_cast<int>((total - available) * 100 / total);
}

bool CGetDeviceInfo::BuildMachineRecord(QByteArray& record) const
{
    record = QByteArray(kMachineRecordBytes, '\0');
    DEVICEINFO info;
    if (!GetMacAddresses(&info)) {
        return false;
    }
    GetCpuInfo(&info);
    for (int slot = 0; slot < 3; ++slot) {
        for (int i = 0; i < 8; ++i) {
            record[slot * 8 + i] = static_cast<char>(info.wired[size_t(slot)][size_t(i)]);
            record[24 + slot * 8 + i] = static_cast<char>(info.wireless[size_t(slot)][size_t(i)]);
        }
    }
    PutUtf16(record, 48, info.processorName, 50);
    PutUtf16(record, 148, info.processorVendor, 16);
    uint32_t major = 0;
    uint32_t minor = 0;
    GetOsVersion(&major, &minor);
    PutU32(record, 180, major);
    PutU32(record, 184, minor);
    return true;
}

bool CGetDeviceInfo::ComputeDeviceId(QString& id) const
{
    id.clear();
    QByteArray record;
    if (!BuildMachineRecord(record)) {
        return false;
    }
    if (record.left(48).count('\0') == 48) {
        return false;
    }
    id = QString::fromLatin1(QCryptographicHash::hash(record, QCryptographicHash::Md5).toHex());
    return true;
}

QString CGetDeviceInfo::MacText(const DEVICEINFO& info)
{
    const auto& a = info.wired[0];
    return QString::asprintf("%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
}

} // namespace machine
