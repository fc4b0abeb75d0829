#include "logrecords/DeviceProbes.h"

#include "utils/MachineInfo.h"
#include "utils/MediaModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSysInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statvfs.h>

namespace ns_qz_assistant {

namespace {

std::mutex g_envLock;

QMap<QString, QStringList> SystemInterfaceAddresses()
{
    QMap<QString, QStringList> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return result;
    }
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_name) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text))) {
            result[QString::fromLocal8Bit(it->ifa_name)].append(QString::fromLatin1(text));
        }
    }
    freeifaddrs(list);
    return result;
}

// Through the media module (Qt Multimedia), opened at the first survey.
QString SystemDefaultAudio(int flow)
{
    return mediamodule::DefaultDevice(flow == AudioPlayback);
}

QStringList SystemAudioDevices(int flow)
{
    return mediamodule::Devices(flow == AudioPlayback);
}

quint64 SystemFreeSpace(const QString& path)
{
    struct statvfs stats = {};
    if (statvfs(QFile::encodeName(path).constData(), &stats) != 0) {
        return 0;
    }
    return static_cast<quint64>(stats.f_bavail) * stats.f_frsize;
}

QSize SystemPrimaryScreen()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || !QGuiApplication::primaryScreen()) {
        return QSize(0, 0);
    }
    return QGuiApplication::primaryScreen()->size();
}

ProbeEnv WithDefaults(ProbeEnv env)
{
    if (!env.interfaceAddresses) {
        env.interfaceAddresses = SystemInterfaceAddresses;
    }
    if (!env.defaultAudioDevice) {
        env.defaultAudioDevice = SystemDefaultAudio;
    }
    if (!env.audioDevices) {
        env.audioDevices = SystemAudioDevices;
    }
    if (!env.freeSpaceBytes) {
        env.freeSpaceBytes = SystemFreeSpace;
    }
    if (!env.primaryScreenSize) {
        env.primaryScreenSize = SystemPrimaryScreen;
    }
    if (env.root.endsWith('/')) {
        env.root.chop(1);
    }
    return env;
}

ProbeEnv& EnvStore()
{
    static ProbeEnv env = WithDefaults({});
    return env;
}

// Small system files only: a cap keeps a runaway file from being slurped.
QByteArray ReadFile(const QString& absolute)
{
    QFile file(CurrentProbeEnv().Path(absolute));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(1 << 20);
}

QString ReadLine(const QString& absolute)
{
    return QString::fromUtf8(ReadFile(absolute)).trimmed();
}

bool Exists(const QString& absolute)
{
    return QFileInfo::exists(CurrentProbeEnv().Path(absolute));
}

QStringList Entries(const QString& absolute)
{
    QDir dir(CurrentProbeEnv().Path(absolute));
    QStringList names = dir.entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    // Natural order: card2 before card10.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        static const QRegularExpression digits(QStringLiteral("(\\d+)"));
        const auto ma = digits.match(a);
        const auto mb = digits.match(b);
        if (ma.hasMatch() && mb.hasMatch() && a.left(ma.capturedStart()) == b.left(mb.capturedStart()) &&
            ma.captured(1) != mb.captured(1)) {
            return ma.captured(1).toULongLong() < mb.captured(1).toULongLong();
        }
        return a < b;
    });
    return names;
}

QString ValueOf(const QByteArray& keyValueText, const QByteArray& key)
{
    for (const QByteArray& line : keyValueText.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == key) {
            QByteArray value = line.mid(eq + 1).trimmed();
            if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\''))) {
                value = value.mid(1, value.size() - 2);
            }
            return QString::fromUtf8(value);
        }
    }
    return {};
}

struct Connector
{
    QString name;
    EdidInfo edid;
    quint32 width = 0;
    quint32 height = 0;
};

QList<Connector> ConnectedConnectors()
{
    static const QRegularExpression pattern(QStringLiteral("^card\\d+-.+$"));
    QList<Connector> result;
    for (const QString& name : Entries("/sys/class/drm")) {
        if (!pattern.match(name).hasMatch()) {
            continue;
        }
        const QString dir = "/sys/class/drm/" + name;
        if (ReadLine(dir + "/status") != QLatin1String("connected")) {
            continue;
        }
        Connector connector;
        connector.name = name;
        connector.edid = ParseEdid(ReadFile(dir + "/edid"));
        const QString mode = ReadLine(dir + "/modes").section('\n', 0, 0);
        static const QRegularExpression size(QStringLiteral("^(\\d+)x(\\d+)"));
        const auto match = size.match(mode);
        if (match.hasMatch()) {
            connector.width = match.captured(1).toUInt();
            connector.height = match.captured(2).toUInt();
        }
        result.append(connector);
    }
    return result;
}

QString VendorName(const QString& vendorId)
{
    static const QMap<QString, QString> names = {
        {"0x8086", "Intel Corporation"},
        {"0x10de", "NVIDIA"},
        {"0x1002", "Advanced Micro Devices, Inc."},
        {"0x1af4", "Red Hat, Inc."},
        {"0x15ad", "VMware"},
        {"0x1234", "QEMU"},
        {"0x1a03", "ASPEED Technology, Inc."},
        {"0x102b", "Matrox Electronics Systems Ltd."},
        {"0x5143", "Qualcomm"},
    };
    return names.value(vendorId.toLower(), vendorId);
}

QStringList DiskNames()
{
    QStringList disks;
    for (const QString& name : Entries("/sys/block")) {
        if (name.startsWith("sr") || name.startsWith("fd") || !Exists("/sys/block/" + name + "/device")) {
            continue;
        }
        disks.append(name);
    }
    return disks;
}

QString CpuField(const QByteArray& block, const QByteArray& key)
{
    for (const QByteArray& line : block.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == key) {
            return QString::fromUtf8(line.mid(colon + 1)).simplified();
        }
    }
    return {};
}

QList<WmiPropertyMap> Processors()
{
    const QByteArray cpuinfo = ReadFile("/proc/cpuinfo");
    // One block per logical processor, grouped by physical package.
    QMap<QString, QList<QByteArray>> packages;
    QByteArray block;
    const auto flush = [&packages, &block] {
        if (!CpuField(block, "processor").isEmpty()) {
            packages[CpuField(block, "physical id")].append(block);
        }
        block.clear();
    };
    for (const QByteArray& line : cpuinfo.split('\n')) {
        if (line.trimmed().isEmpty()) {
            flush();
        } else {
            block += line + '\n';
        }
    }
    flush();
    QString maxFreq;
    bool ok = false;
    const qulonglong khz = ReadLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq").toULongLong(&ok);
    if (ok && khz > 0) {
        maxFreq = QString::number(khz / 1000);
    }
    QList<WmiPropertyMap> result;
    for (const QList<QByteArray>& blocks : packages) {
        const QByteArray& first = blocks.first();
        WmiPropertyMap map;
        const QString vendor = CpuField(first, "vendor_id");
        if (!vendor.isEmpty()) {
            map["Manufacturer"] = vendor;
        }
        const QString model = CpuField(first, "model name");
        if (!model.isEmpty()) {
            map["Name"] = model;
        }
        QString cores = CpuField(first, "cpu cores");
        if (cores.isEmpty()) {
            QSet<QString> coreIds;
            for (const QByteArray& block : blocks) {
                coreIds.insert(CpuField(block, "core id"));
            }
            cores = QString::number(coreIds.contains(QString()) ? blocks.size() : coreIds.size());
        }
        map["NumberOfCores"] = cores;
        map["NumberOfLogicalProcessors"] = QString::number(blocks.size());
        QString freq = maxFreq;
        if (freq.isEmpty()) {
            const QString mhz = CpuField(first, "cpu MHz");
            if (!mhz.isEmpty()) {
                freq = mhz.section('.', 0, 0);
            }
        }
        if (!freq.isEmpty()) {
            map["MaxClockSpeed"] = freq;
        }
        result.append(map);
    }
    return result;
}

QList<WmiPropertyMap> VideoControllers()
{
    static const QRegularExpression pattern(QStringLiteral("^card\\d+$"));
    QList<WmiPropertyMap> result;
    for (const QString& card : Entries("/sys/class/drm")) {
        if (!pattern.match(card).hasMatch()) {
            continue;
        }
        const QString device = "/sys/class/drm/" + card + "/device";
        WmiPropertyMap map;
        const QString vendor = ReadLine(device + "/vendor");
        const QString product = ReadLine(device + "/device");
        const QString driver =
            QFileInfo(CurrentProbeEnv().Path(device + "/driver")).symLinkTarget().section('/', -1);
        QString caption;
        if (!vendor.isEmpty()) {
            map["AdapterCompatibility"] = VendorName(vendor);
            caption = VendorName(vendor);
        }
        if (!driver.isEmpty()) {
            map["InstalledDisplayDrivers"] = driver;
            caption += (caption.isEmpty() ? "" : " ") + driver;
        }
        if (!vendor.isEmpty() && !product.isEmpty()) {
            caption += QStringLiteral(" [%1:%2]").arg(vendor.mid(2), product.mid(2));
            map["PNPDeviceID"] =
                QStringLiteral("PCI\\VEN_%1&DEV_%2").arg(vendor.mid(2).toUpper(), product.mid(2).toUpper());
        }
        if (caption.isEmpty()) {
            caption = card;
        }
        map["Caption"] = caption;
        map["Name"] = caption;
        bool ok = false;
        const qulonglong vram = ReadLine(device + "/mem_info_vram_total").toULongLong(&ok);
        if (ok) {
            map["AdapterRAM"] = QString::number(vram);
        }
        result.append(map);
    }
    return result;
}

QList<WmiPropertyMap> DesktopMonitors()
{
    QList<WmiPropertyMap> result;
    for (const Connector& connector : ConnectedConnectors()) {
        WmiPropertyMap map;
        const QString caption = connector.edid.name.empty() ? QStringLiteral("Generic PnP Monitor")
                                                            : QString::fromStdString(connector.edid.name);
        map["Caption"] = caption;
        map["Name"] = caption;
        map["PNPDeviceID"] = "DISPLAY\\" + connector.edid.model + "\\" + connector.name;
        map["ScreenWidth"] = QString::number(connector.width);
        map["ScreenHeight"] = QString::number(connector.height);
        result.append(map);
    }
    return result;
}

QList<WmiPropertyMap> DiskDrives()
{
    QList<WmiPropertyMap> result;
    const QStringList disks = DiskNames();
    for (int i = 0; i < disks.size(); ++i) {
        const QString dir = "/sys/block/" + disks[i];
        WmiPropertyMap map;
        const QString model = ReadLine(dir + "/device/model").simplified();
        map["Index"] = QString::number(i);
        map["Caption"] = model.isEmpty() ? disks[i] : model;
        if (!model.isEmpty()) {
            map["Model"] = model;
        }
        map["Name"] = "/dev/" + disks[i];
        map["DeviceID"] = QStringLiteral("\\\\.\\PHYSICALDRIVE%1").arg(i);
        bool ok = false;
        const qulonglong sectors = ReadLine(dir + "/size").toULongLong(&ok);
        if (ok) {
            map["Size"] = QString::number(sectors * 512);
        }
        result.append(map);
    }
    return result;
}

struct SysDevice
{
    QString description;
    QString friendlyName;
    QString modaliasPath;
};

QList<SysDevice> DevicesOf(int deviceClass)
{
    QList<SysDevice> devices;
    const bool all = deviceClass == DeviceClassAll;
    if (deviceClass == DeviceClassMedia || all) {
        for (const QString& card : Entries("/sys/class/sound")) {
            if (!card.startsWith("card")) {
                continue;
            }
            const QString dir = "/sys/class/sound/" + card;
            devices.append({ReadLine(dir + "/id"), QString(), dir + "/device/modalias"});
        }
        for (const QString& node : Entries("/sys/class/video4linux")) {
            const QString dir = "/sys/class/video4linux/" + node;
            devices.append({ReadLine(dir + "/name"), QString(), dir + "/device/modalias"});
        }
    }
    if (deviceClass == DeviceClassUsb || all) {
        for (const QString& node : Entries("/sys/bus/usb/devices")) {
            const QString dir = "/sys/bus/usb/devices/" + node;
            const QString product = ReadLine(dir + "/product");
            if (product.isEmpty()) {
                continue; // interfaces and hubs without a name
            }
            devices.append(
                {product, (ReadLine(dir + "/manufacturer") + ' ' + product).trimmed(), dir + "/modalias"});
        }
    }
    if (deviceClass == DeviceClassNetwork || all) {
        for (const QString& name : Entries("/sys/class/net")) {
            if (name != QLatin1String("lo")) {
                devices.append({name, QString(), "/sys/class/net/" + name + "/device/modalias"});
            }
        }
    }
    return devices;
}

bool NameMatches(const QString& property, const QString& name)
{
    if (property.compare(name, Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (property.size() == name.size()) {
        return false;
    }
    return property.size() > name.size() ? property.contains(name) : name.contains(property);
}

} // namespace

const ProbeEnv& CurrentProbeEnv()
{
    std::lock_guard guard(g_envLock);
    return EnvStore();
}

void SetProbeEnv(const ProbeEnv& env)
{
    std::lock_guard guard(g_envLock);
    EnvStore() = WithDefaults(env);
}

// ------------------------------------------------------------ monitors

EdidInfo ParseEdid(const QByteArray& edid)
{
    static const QByteArray header = QByteArray::fromHex("00ffffffffffff00");
    EdidInfo info;
    if (edid.size() < 128 || !edid.startsWith(header)) {
        return info;
    }
    const auto byte = [&edid](int i) { return static_cast<quint8>(edid[i]); };
    info.valid = true;
    const quint16 maker = static_cast<quint16>((byte(8) << 8) | byte(9));
    const char letters[] = {char('@' + ((maker >> 10) & 31)), char('@' + ((maker >> 5) & 31)),
                            char('@' + (maker & 31))};
    const quint16 product = static_cast<quint16>(byte(10) | (byte(11) << 8));
    info.model =
        QString::fromLatin1(letters, 3) + QStringLiteral("%1").arg(product, 4, 16, QChar('0')).toUpper();
    info.widthMm = byte(21) * 10;
    info.heightMm = byte(22) * 10;
    // The name block is one of the three descriptors after the preferred
    // timing; the block at 54 always holds that timing.
    for (int offset : {72, 90, 108}) {
        if (byte(offset) == 0 && byte(offset + 1) == 0 && byte(offset + 2) == 0 && byte(offset + 3) == 0xFC) {
            for (int i = offset + 5; i < offset + 5 + 13; ++i) {
                if (byte(i) == 0x0A || byte(i) == 0) {
                    break;
                }
                info.name.push_back(static_cast<char>(byte(i)));
            }
            break;
        }
    }
    return info;
}

void MonitorInfoList::Enumerate()
{
    bool first = true;
    for (const Connector& connector : ConnectedConnectors()) {
        MonitorInfo info;
        info.width = info.mode_width = connector.width;
        info.height = info.mode_height = connector.height;
        info.width_mm = connector.edid.widthMm;
        info.height_mm = connector.edid.heightMm;
        info.monitor_name = connector.edid.name;
        info.monitor_model = connector.edid.model;
        info.connector = connector.name;
        info.is_primary = first;
        first = false;
        m_list.append(info);
    }
}

bool MonitorInfoList::GetAt(int index, MonitorInfo& info) const
{
    if (index < 0 || index >= m_list.size()) {
        return false;
    }
    info = m_list[index];
    return true;
}

// ------------------------------------------------------------ system facts

QString GetOsName(QString& shortName)
{
    const QByteArray release = ReadFile("/etc/os-release");
    const QString kernel = ReadLine("/proc/sys/kernel/osrelease");
    QString longName = ValueOf(release, "PRETTY_NAME");
    if (longName.isEmpty()) {
        longName = ValueOf(release, "NAME");
    }
    if (longName.isEmpty()) {
        longName = QStringLiteral("Linux %1").arg(kernel).trimmed();
    }
    shortName = ValueOf(release, "VERSION_ID");
    if (shortName.isEmpty()) {
        shortName = kernel;
    }
    return longName;
}

bool IsOs64Bit()
{
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
}

QString GetSystemLocaleName()
{
    QString lang = ValueOf(ReadFile("/etc/default/locale"), "LANG");
    if (lang.isEmpty()) {
        lang = ValueOf(ReadFile("/etc/locale.conf"), "LANG");
    }
    if (lang.isEmpty()) {
        lang = QLocale::system().name();
    }
    lang = lang.section('.', 0, 0).section('@', 0, 0);
    if (lang.isEmpty() || lang == QLatin1String("C") || lang == QLatin1String("POSIX")) {
        lang = QStringLiteral("en_US");
    }
    return lang.replace('_', '-');
}

quint32 GetVolumeDiskNumber(const QString& path)
{
    // The mount that holds the path: the longest mount point before it.
    QString device;
    int best = -1;
    for (const QByteArray& line : ReadFile("/proc/mounts").split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2) {
            continue;
        }
        const QString mountPoint = QString::fromUtf8(fields[1]);
        const bool holds = path == mountPoint || mountPoint == QLatin1String("/") ||
                           path.startsWith(mountPoint + QLatin1Char('/'));
        if (holds && mountPoint.size() > best) {
            best = mountPoint.size();
            device = QString::fromUtf8(fields[0]);
        }
    }
    if (!device.startsWith(QLatin1String("/dev/"))) {
        return 0;
    }
    QString name = device.section('/', -1);
    const QStringList disks = DiskNames();
    // A device-mapper volume sits on its first underlying device.
    for (int depth = 0; depth < 4 && name.startsWith(QLatin1String("dm-")); ++depth) {
        const QStringList slaves = Entries("/sys/block/" + name + "/slaves");
        if (slaves.isEmpty()) {
            return 0;
        }
        name = slaves.first();
    }
    for (int i = 0; i < disks.size(); ++i) {
        if (disks[i] == name || Exists("/sys/block/" + disks[i] + "/" + name)) {
            return static_cast<quint32>(i);
        }
    }
    return 0;
}

std::string GetComputerName()
{
    QString name = ReadLine("/proc/sys/kernel/hostname");
    if (name.isEmpty() && CurrentProbeEnv().root.isEmpty()) {
        name = QSysInfo::machineHostName();
    }
    // The NetBIOS room: 15 characters.
    return name.toUtf8().left(15).toStdString();
}

int GetMemoryMiB()
{
    return MachineInfo::MemoryMiBFrom(ReadFile("/proc/meminfo"));
}

// ------------------------------------------------------------ audio, video, ids

AudioEndpointName GetDefaultAudioEndpointName(int flow, int)
{
    AudioEndpointName name;
    name.endpoint_name = CurrentProbeEnv().defaultAudioDevice(flow);
    name.interface_name = name.endpoint_name;
    return name;
}

QString GetAudioEndpointInterfaceName(const QString& endpointName, int flow)
{
    for (const QString& device : CurrentProbeEnv().audioDevices(flow)) {
        if (device.compare(endpointName, Qt::CaseInsensitive) == 0) {
            return device;
        }
    }
    return {};
}

bool EnumVideoCaptureDevices(QStringList& names)
{
    QStringList found;
    for (const QString& node : Entries("/sys/class/video4linux")) {
        const QString dir = "/sys/class/video4linux/" + node;
        const QString index = ReadLine(dir + "/index");
        if (!index.isEmpty() && index != QLatin1String("0")) {
            continue; // metadata nodes of a camera already listed
        }
        const QString name = ReadLine(dir + "/name");
        if (!name.isEmpty()) {
            found.append(name);
        }
    }
    names.append(found);
    return !found.isEmpty();
}

bool GetDeviceHardwareIds(QStringList& ids, const QString& deviceName, int deviceClass)
{
    if (deviceClass < DeviceClassMedia || deviceClass > DeviceClassAll) {
        return false;
    }
    for (const SysDevice& device : DevicesOf(deviceClass)) {
        if (!NameMatches(device.description, deviceName) &&
            (device.friendlyName.isEmpty() || !NameMatches(device.friendlyName, deviceName))) {
            continue;
        }
        const QString modalias = ReadLine(device.modaliasPath);
        if (modalias.isEmpty()) {
            continue;
        }
        ids.append(modalias);
        return true;
    }
    return false;
}

std::string NetworkAdapterHardwareIds(const std::string& description)
{
    QStringList ids;
    const QString name = QString::fromStdString(description);
    if (!GetDeviceHardwareIds(ids, name, DeviceClassNetwork)) {
        ids.clear();
        GetDeviceHardwareIds(ids, name, DeviceClassAll);
    }
    return JoinHardwareIds(ids);
}

std::string JoinHardwareIds(const QStringList& ids)
{
    return ids.join(',').toStdString();
}

// ------------------------------------------------------------ network adapters

bool EnumNetworkAdapters(QList<NetworkAdapterInfo>& adapters)
{
    if (!Exists("/sys/class/net")) {
        return false;
    }
    // Default routes: gateway per interface, and the interface of the best one.
    QMap<QString, QString> gateways;
    QString defaultInterface;
    qlonglong bestMetric = -1;
    const QList<QByteArray> routes = ReadFile("/proc/net/route").split('\n');
    for (int i = 1; i < routes.size(); ++i) {
        const QList<QByteArray> f = routes[i].simplified().split(' ');
        if (f.size() < 7 || f[1] != "00000000") {
            continue;
        }
        bool ok = false;
        const quint32 gateway = f[2].toUInt(&ok, 16);
        const qlonglong metric = f[6].toLongLong();
        if (!ok) {
            continue;
        }
        const QString name = QString::fromLatin1(f[0]);
        if (!gateways.contains(name)) {
            in_addr address = {};
            address.s_addr = gateway; // the table holds it in network order already
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &address, text, sizeof(text));
            gateways[name] = QString::fromLatin1(text);
        }
        if (bestMetric < 0 || metric < bestMetric) {
            bestMetric = metric;
            defaultInterface = name;
        }
    }
    const QMap<QString, QStringList> addresses = CurrentProbeEnv().interfaceAddresses();
    const std::string hostAddress = addresses.value(defaultInterface).value(0).toStdString();

    for (const QString& name : Entries("/sys/class/net")) {
        if (name == QLatin1String("lo")) {
            continue;
        }
        const QString dir = "/sys/class/net/" + name;
        NetworkAdapterInfo info;
        bool ok = false;
        const quint32 index = ReadLine(dir + "/ifindex").toUInt(&ok);
        if (ok) {
            info.index = index;
        }
        info.adapter_name = name.toStdString();
        info.description = info.adapter_name;
        info.ip_address = addresses.value(name).value(0).toStdString();
        info.gateway = gateways.value(name).toStdString();
        info.mac_address = ReadLine(dir + "/address").toUpper().toStdString();
        const quint32 sysType = ReadLine(dir + "/type").toUInt(&ok);
        const bool wireless = Exists(dir + "/wireless") || Exists(dir + "/phy80211");
        if (wireless) {
            info.type = 71;
            info.kind =
                ReadLine(dir + "/operstate") == QLatin1String("up") ? AdapterWirelessUp : AdapterWireless;
        } else if (ok && sysType == 1) {
            info.type = 6;
            info.kind = AdapterEthernet;
        } else {
            info.type = ok ? sysType : 0;
        }
        // Without a default route no adapter is the one in use (an adapter
        // without an address must not match an unknown host address).
        info.is_local_address = !hostAddress.empty() && info.ip_address == hostAddress;
        adapters.append(info);
    }
    return true;
}

} // namespace ns_qz_assistant

namespace ns_qz_assistant {

QList<WmiPropertyMap> FactsOf(const QString& className, bool& known)
{
    known = true;
    if (className == QLatin1String("Win32_BaseBoard") ||
        className == QLatin1String("Win32_ComputerSystemProduct")) {
        const bool board = className == QLatin1String("Win32_BaseBoard");
        const QString vendor =
            ReadLine(board ? "/sys/class/dmi/id/board_vendor" : "/sys/class/dmi/id/sys_vendor");
        const QString name =
            ReadLine(board ? "/sys/class/dmi/id/board_name" : "/sys/class/dmi/id/product_name");
        if (vendor.isEmpty() && name.isEmpty()) {
            return {};
        }
        WmiPropertyMap map;
        if (!vendor.isEmpty()) {
            map[board ? "Manufacturer" : "Vendor"] = vendor;
        }
        if (!name.isEmpty()) {
            map[board ? "Product" : "Name"] = name;
        }
        return {map};
    }
    if (className == QLatin1String("Win32_Processor")) {
        return Processors();
    }
    if (className == QLatin1String("Win32_VideoController")) {
        return VideoControllers();
    }
    if (className == QLatin1String("Win32_DesktopMonitor")) {
        return DesktopMonitors();
    }
    if (className == QLatin1String("Win32_DiskDrive")) {
        return DiskDrives();
    }
    known = false;
    return {};
}

} // namespace ns_qz_assistant
