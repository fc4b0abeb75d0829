#include "utils/MachineInfo.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <thread>

namespace {

QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.read(1 << 20);
}

// The first processor's lines of /proc/cpuinfo. The kernel makes each
// processor's lines (measuring its clock) as they are read; the model and
// speed are read from the first, the whole file only when it lacks them.
QByteArray FirstCpuRecord()
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return QByteArray();
    }
    QByteArray text;
    while (text.size() < (1 << 20)) {
        const QByteArray chunk = file.read(4096);
        if (chunk.isEmpty()) {
            break;
        }
        text += chunk;
        const int end = text.indexOf("\n\n");
        if (end >= 0) {
            text.truncate(end + 1);
            break;
        }
    }
    return text;
}

// Value of "key: value" / "key=value" lines.
QByteArray FieldOf(const QByteArray& text, const QByteArray& key, char separator)
{
    for (const QByteArray& line : text.split('\n')) {
        const int at = line.indexOf(separator);
        if (at > 0 && line.left(at).trimmed() == key) {
            return line.mid(at + 1).trimmed();
        }
    }
    return QByteArray();
}

QByteArray Unquote(QByteArray value)
{
    if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) &&
        value.endsWith(value.at(0))) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

QString MachineInfo::CpuModelFrom(const QByteArray& cpuinfo)
{
    return QString::fromUtf8(FieldOf(cpuinfo, "model name", ':'));
}

int MachineInfo::MemoryMiBFrom(const QByteArray& meminfo)
{
    const QByteArray value = FieldOf(meminfo, "MemTotal", ':');
    bool ok = false;
    const qulonglong kib = value.split(' ').value(0).toULongLong(&ok);
    return ok ? static_cast<int>(kib / 1024) : 0;
}

QString MachineInfo::CpuModel()
{
    const QString model = CpuModelFrom(FirstCpuRecord());
    return model.isEmpty() ? CpuModelFrom(ReadSmallFile("/proc/cpuinfo")) : model;
}

int MachineInfo::CpuCores()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? -1 : static_cast<int>(count);
}

int MachineInfo::CpuFreqMHz()
{
    bool ok = false;
    const qulonglong khz =
        ReadSmallFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq").trimmed().toULongLong(&ok);
    if (ok && khz > 0) {
        return static_cast<int>(khz / 1000);
    }
    QByteArray field = FieldOf(FirstCpuRecord(), "cpu MHz", ':');
    if (field.isEmpty()) {
        field = FieldOf(ReadSmallFile("/proc/cpuinfo"), "cpu MHz", ':');
    }
    const double mhz = field.toDouble(&ok);
    return ok ? static_cast<int>(mhz) : -1;
}

int MachineInfo::MemoryMiB()
{
    return MemoryMiBFrom(ReadSmallFile("/proc/meminfo"));
}

QString MachineInfo::HostName()
{
    return QSysInfo::machineHostName();
}

QString MachineInfo::GraphicChip()
{
    QDir drm("/sys/class/drm");
    const QStringList cards = drm.entryList({"card*"}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& card : cards) {
        if (card.contains('-')) {
            continue; // a connector, not an adapter
        }
        const QByteArray driver =
            FieldOf(ReadSmallFile(drm.filePath(card + "/device/uevent")), "DRIVER", '=');
        if (!driver.isEmpty()) {
            return QString::fromUtf8(driver);
        }
    }
    return QString();
}

QString MachineInfo::OsArch()
{
    return QSysInfo::currentCpuArchitecture().contains("64") ? QStringLiteral("64-bit")
                                                             : QStringLiteral("32-bit");
}

QString MachineInfo::OsName()
{
    const QByteArray name = Unquote(FieldOf(ReadSmallFile("/etc/os-release"), "PRETTY_NAME", '='));
    return name.isEmpty() ? QSysInfo::kernelType() : QString::fromUtf8(name);
}

QString MachineInfo::OsVersion()
{
    const QByteArray version = Unquote(FieldOf(ReadSmallFile("/etc/os-release"), "VERSION_ID", '='));
    return version.isEmpty() ? QSysInfo::kernelVersion() : QString::fromUtf8(version);
}

QByteArray MachineInfo::MachineId()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const QByteArray id = ReadSmallFile(path).trimmed();
        if (!id.isEmpty()) {
            return id;
        }
    }
    return QByteArray();
}
