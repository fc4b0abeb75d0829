#pragma once

#include "common/QZExport.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <string>

// Facts about this machine for the device-information and system-resource
// records: monitors from the DRM connectors' EDID, system facts from
// os-release, uname and /proc, audio and camera names, hardware ids from
// sysfs modalias, network adapters, and a facts query that answers the
// class and property names the device survey asks for.
//
// Every file is read under the probe root ("" is the real "/"); tests point
// it at a fixture tree and replace the few facts that are not files.
//
// Threads: set the environment before any probe runs; the probes keep no
// state and may run on any thread.
namespace ns_qz_assistant {

struct QZ_API ProbeEnv
{
    QString root;
    // IPv4 address of each interface by name, first address first; default:
    // getifaddrs.
    std::function<QMap<QString, QStringList>()> interfaceAddresses;
    // Name of the default audio device of the flow (0 playback, 1 recording)
    // and every device name of it; default: Qt Multimedia.
    std::function<QString(int flow)> defaultAudioDevice;
    std::function<QStringList(int flow)> audioDevices;
    // Free bytes on the file system holding the path; default statvfs.
    std::function<quint64(const QString& path)> freeSpaceBytes;
    // Primary screen size when no monitor is listed; default: Qt's primary
    // screen when a GUI application runs, else 0 x 0.
    std::function<QSize()> primaryScreenSize;

    QString Path(const QString& absolute) const { return root + absolute; }
};

QZ_API const ProbeEnv& CurrentProbeEnv();
// Parts left empty take their default.
QZ_API void SetProbeEnv(const ProbeEnv& env);

// ------------------------------------------------------------ monitors

struct QZ_API EdidInfo
{
    bool valid = false;
    std::string name; // display product name, empty when none
    int widthMm = 0;  // 0 without a valid block
    int heightMm = 0;
    QString model; // maker code + product number, e.g. "DEL4099"
};
// Fewer than 128 bytes or a wrong header give an invalid, empty record.
QZ_API EdidInfo ParseEdid(const QByteArray& edid);

struct QZ_API MonitorInfo
{
    int pos_x = 0;
    int pos_y = 0;
    quint32 width = 0;
    quint32 height = 0;
    int width_mm = 0;
    int height_mm = 0;
    std::string monitor_name;
    QString monitor_model;
    bool is_primary = false;
    quint32 mode_width = 0;
    quint32 mode_height = 0;
    QString connector; // e.g. "card0-HDMI-A-1"
};

class QZ_API MonitorInfoList
{
public:
    void Clear() { m_list.clear(); }
    // Appends one entry per connected DRM connector, in card and connector
    // order; the first one is the primary one.
    void Enumerate();
    int GetCount() const { return m_list.size(); }
    bool GetAt(int index, MonitorInfo& info) const;

private:
    QVector<MonitorInfo> m_list;
};

// ------------------------------------------------------------ system facts

// Long and short name of the operating system ("Debian GNU/Linux 12
// (bookworm)", "12"); the kernel release stands in for a missing version.
QZ_API QString GetOsName(QString& shortName);
QZ_API bool IsOs64Bit();
// "zh-CN" form of the system locale.
QZ_API QString GetSystemLocaleName();
// Index of the disk holding the path's file system among the listed disks
// (the facts query's Win32_DiskDrive order); 0 when unknown.
QZ_API quint32 GetVolumeDiskNumber(const QString& path);
// The computer name, cut to 15 characters.
QZ_API std::string GetComputerName();
// Physical memory in whole MiB; 0 when unknown.
QZ_API int GetMemoryMiB();

// ------------------------------------------------------------ audio, video, ids

struct QZ_API AudioEndpointName
{
    QString interface_name;
    QString endpoint_name;
};
enum AudioFlow
{
    AudioPlayback = 0,
    AudioRecording = 1,
};
enum AudioRole
{
    AudioConsole = 0,
    AudioCommunications = 1,
};
enum DeviceClass
{
    DeviceClassMedia = 0,
    DeviceClassUsb = 1,
    DeviceClassNetwork = 2,
    DeviceClassAll = 3,
};

// Both roles name the same device here.
QZ_API AudioEndpointName GetDefaultAudioEndpointName(int flow, int role);
QZ_API QString GetAudioEndpointInterfaceName(const QString& endpointName, int flow);
// Appends the name of each camera (the first node of each video4linux
// device); false when there is none.
QZ_API bool EnumVideoCaptureDevices(QStringList& names);
// Appends the modalias of the first device of the class whose description
// or name matches; true when one was found.
QZ_API bool GetDeviceHardwareIds(QStringList& ids, const QString& deviceName, int deviceClass);
// The network adapter's ids: the network class first, then every class.
QZ_API std::string NetworkAdapterHardwareIds(const std::string& description);
// Ids joined with ",".
QZ_API std::string JoinHardwareIds(const QStringList& ids);

// ------------------------------------------------------------ network adapters

enum AdapterKind
{
    AdapterOther = 0,
    AdapterEthernet = 1,
    AdapterWireless = 2,
    AdapterWirelessUp = 3,
};

struct QZ_API NetworkAdapterInfo
{
    quint32 index = 0xFFFFFFFFu;
    std::string adapter_name;
    std::string description;
    std::string ip_address;
    std::string mac_address;
    std::string gateway;
    quint32 type = 0; // 6 Ethernet, 71 wireless, else the sysfs type
    int kind = AdapterOther;
    bool is_local_address = false;
};

// One record per adapter but the loopback, in name order. The host address
// is the source address of the default route (the address of the interface
// that carries it). False, nothing appended, when the adapters cannot be
// listed.
QZ_API bool EnumNetworkAdapters(QList<NetworkAdapterInfo>& adapters);

// ------------------------------------------------------------ facts query

using WmiPropertyMap = QMap<QString, QString>;

class WmiQueryer;

class QZ_API WmiResultSet
{
public:
    explicit WmiResultSet(WmiQueryer* queryer) : m_queryer(queryer) {}
    bool Next(WmiPropertyMap& map);
    int GetCount() const;
    bool Reset();

private:
    WmiQueryer* m_queryer = nullptr;
    int m_next = 0;
};

// Answers "Win32_BaseBoard", "Win32_ComputerSystemProduct",
// "Win32_Processor", "Win32_VideoController", "Win32_DesktopMonitor" and
// "Win32_DiskDrive" from DMI, cpuinfo and cpufreq, the DRM cards and
// connectors, and the block devices; any other class has no instances.
class QZ_API WmiQueryer
{
public:
    WmiQueryer();
    bool QueryFirst(const QString& className, WmiPropertyMap& map);
    WmiResultSet& Query(const QString& className);

    // The instances of a class, as the query answers them.
    static QList<WmiPropertyMap> Instances(const QString& className);

private:
    friend class WmiResultSet;
    QList<WmiPropertyMap> m_result;
    bool m_lastQueryOk = false;
    WmiResultSet m_set;
};

} // namespace ns_qz_assistant
