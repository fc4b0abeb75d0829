#include "device_setting/classic/HardwareInfo.h"

#include "utils/MachineInfo.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <cstring>
#include <sys/utsname.h>

namespace HardWare {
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
        if (!ok || value > 255) {
            return false;
        }
        (*out)[static_cast<size_t>(i)] = static_cast<quint8>(value);
    }
    return true;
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
    QDir net(Path("/sys/class/net"));
    if (!net.exists()) {
        return false;
    }
    size_t wired = 0;
    size_t wireless = 0;
    for (const QString& link : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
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
    if (m_root.isEmpty()) {
        return static_cast<quint64>(MachineInfo::MemoryMiB()) * 1048576ull;
    }
    return static_cast<quint64>(MachineInfo::MemoryMiBFrom(ReadFile(Path("/proc/meminfo")))) * 1048576ull;
}

QString CGetDeviceInfo::GetDisplayCardName() const
{
    return m_root.isEmpty() ? MachineInfo::GraphicChip() : QString();
}

QString CGetDeviceInfo::GetOSName() const
{
    const QByteArray text = ReadFile(Path("/etc/os-release"));
    QString id;
    QString version;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            continue;
        }
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 &&
            (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))) {
            value = value.mid(1, value.size() - 2);
        }
        if (line.startsWith(QLatin1String("ID="))) {
            id = value;
        } else if (line.startsWith(QLatin1String("VERSION_ID="))) {
            version = value.section(QLatin1Char('.'), 0, 0);
        }
    }
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.+-]{1,32}$"));
    if (!plain.match(id).hasMatch()) {
        return QStringLiteral("other");
    }
    if (!version.isEmpty() && !plain.match(version).hasMatch()) {
        version.clear();
    }
    return id + version + (Is64BitSystem() ? QStringLiteral("-64") : QStringLiteral("-32"));
}

bool CGetDeviceInfo::Is64BitSystem() const
{
    QString machine = QString::fromLatin1(ReadFile(Path("/proc/sys/kernel/arch")).trimmed());
    if (machine.isEmpty()) {
        struct utsname name = {};
        if (::uname(&name) == 0) {
            machine = QString::fromLatin1(name.machine);
        }
    }
    return machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x");
}

QString CGetDeviceInfo::GetLocalIP() const
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            return address.toString();
        }
    }
    return QString();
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
    quint64 total = 0;
    quint64 available = 0;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) {
            continue;
        }
        if (parts[0] == "MemTotal:") {
            total = parts[1].toULongLong();
        } else if (parts[0] == "MemAvailable:") {
            available = parts[1].toULongLong();
        }
    }
    if (total == 0 || available > total) {
        return 0;
    }
    return static_cast<int>((total - available) * 100 / total);
}

QString CGetDeviceInfo::MacText(const DEVICEINFO& info)
{
    const auto& a = info.wired[0];
    return QString::asprintf("%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
}

} // namespace HardWare
