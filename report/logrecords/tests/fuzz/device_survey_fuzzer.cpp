// The device record's readers of the machine's files (processor, memory,
// system, disks, graphics cards, monitors and their EDID, network), on any
// contents, then its JSON writer. The input is the files' contents in the
// order of kFiles, each ended by "\n@@\n"; they are written under a probe
// root of the run's own, removed at its end.
#include "logrecords/DevInfoLogType.h"
#include "logrecords/DeviceProbes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace ns_qz_assistant;

namespace {

const char* const kFiles[] = {
    "/proc/cpuinfo",
    "/proc/meminfo",
    "/etc/os-release",
    "/etc/default/locale",
    "/proc/mounts",
    "/proc/net/route",
    "/sys/class/drm/card0-HDMI-A-1/edid",
    "/sys/class/drm/card0-HDMI-A-1/modes",
    "/sys/class/drm/card0/device/vendor",
    "/sys/class/drm/card0/device/mem_info_vram_total",
    "/sys/class/dmi/id/board_vendor",
    "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq",
    "/sys/block/nvme0n1/device/model",
    "/sys/class/net/eth0/address",
    "/sys/class/net/eth0/device/modalias",
};

struct ProbeRoot
{
    ProbeRoot()
    {
        if (!dir.isValid()) {
            std::abort();
        }
        ProbeEnv env;
        env.root = dir.path();
        env.interfaceAddresses = [] { return QMap<QString, QStringList>{{"eth0", {"192.168.1.20"}}}; };
        env.defaultAudioDevice = [](int) { return QStringLiteral("Speakers"); };
        env.audioDevices = [](int) { return QStringList{"Speakers"}; };
        env.freeSpaceBytes = [](const QString&) { return quint64(1) << 34; };
        env.primaryScreenSize = [] { return QSize(1920, 1080); };
        SetProbeEnv(env);
        Write("/sys/class/drm/card0-HDMI-A-1/status", "connected\n");
        Write("/sys/class/drm/card0/device/device", "0x9a49\n");
        Write("/sys/class/net/eth0/type", "1\n");
        Write("/sys/class/net/eth0/operstate", "up\n");
        QDir().mkpath(dir.path() + "/sys/block/nvme0n1/nvme0n1p2");
        QFile::link(dir.path() + "/sys/bus/pci/drivers/i915",
                    dir.path() + "/sys/class/drm/card0/device/driver");
    }
    void Write(const QString& path, const QByteArray& bytes) const
    {
        const QString full = dir.path() + path;
        QDir().mkpath(full.section('/', 0, -2));
        QFile file(full);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::abort();
        }
    }
    QTemporaryDir dir;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ProbeRoot root;
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    int at = 0;
    for (const char* path : kFiles) {
        const int end = at < 0 ? -1 : input.indexOf("\n@@\n", at);
        root.Write(path, at < 0 ? QByteArray() : input.mid(at, end < 0 ? -1 : end - at));
        at = end < 0 ? -1 : end + 4;
    }
    DevInfoLogType record;
    if (IBaseReadWrite* writer = record.GetRW()) {
        writer->Write();
    }
    return 0;
}
