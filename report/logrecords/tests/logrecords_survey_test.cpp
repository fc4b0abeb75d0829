// The device survey and its probes on fixture trees, and once on this
// machine.
#include "LogRecordImpls.h"
#include "LogRecordsTestSupport.h"
#include "logrecords/DevInfoLogType.h"
#include "logrecords/SysResLogType.h"

#include <QDebug>
#include <gtest/gtest.h>

using namespace ns_qz_assistant;
using logrecords_test::Edid;
using logrecords_test::FixtureTree;
using logrecords_test::RecordingChannel;

namespace {

// Each test edits the fixture tree and the hooks in tree.env, calls Survey(), and compares the
// fields of the record's Impl() with what the files say. The constructor describes one complete
// Linux machine without graphics, monitor, network, sound or camera entries; tests add those with
// the helpers below or remove files to reach the fallbacks.
class SurveyTest : public ::testing::Test
{
protected:
    SurveyTest()
    {
        tree.Write("/sys/class/dmi/id/board_vendor", "LENOVO\n");
        tree.Write("/sys/class/dmi/id/product_name", "20XW0055GE\n");
        // Two logical processors share physical id 0 with 4 cores, so the expected core count is
        // 4, neither 2 nor 8. The current clock of 1200 MHz differs from the maximum below,
        // 4700000 kHz, which is the one reported, as 4700.
        tree.Write("/proc/cpuinfo",
                   "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) "
                   "i7-1165G7 @ 2.80GHz\nphysical id\t: 0\ncpu cores\t: 4\ncpu MHz\t\t: 1200.000\n\n"
                   "processor\t: 1\nvendor_id\t: GenuineIntel\nphysical id\t: 0\ncpu cores\t: 4\n\n");
        tree.Write("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4700000\n");
        // Reported in whole MiB: 16314572 / 1024 is 15932.2, which gives 15932.
        tree.Write("/proc/meminfo", "MemTotal:       16314572 kB\n");
        tree.Write("/etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n");
        tree.Write("/etc/default/locale", "LANG=zh_CN.UTF-8\n");
        // Longer than the 15 characters that are kept: the survey reports "a-very-long-hos".
        tree.Write("/proc/sys/kernel/hostname", "a-very-long-host-name\n");
        tree.Write("/sys/block/nvme0n1/device/model", "Samsung SSD 980 1TB    \n");
        // The partition is a directory below its disk. That ties the root mount /dev/nvme0n1p2 to
        // nvme0n1 and so to the model above, whose trailing spaces are dropped.
        tree.Mkdir("/sys/block/nvme0n1/nvme0n1p2");
        tree.Write("/sys/block/sda/device/model", "USB Disk\n");
        tree.Mkdir("/sys/block/sda/sda1");
        tree.Mkdir("/sys/block/loop0");
        tree.Write("/proc/mounts", "/dev/nvme0n1p2 / ext4 rw 0 0\n/dev/sda1 /media/usb vfat rw 0 0\n");
    }

    // Adds display card n. The driver's name is the last part of the link's target, and without
    // vram no memory file exists, for which the tests expect a graphic_memory of 0.
    void Card(int n, const char* vendor, const char* device, const char* driver, const char* vram = nullptr)
    {
        const QString dir = QStringLiteral("/sys/class/drm/card%1/device").arg(n);
        tree.Write(dir + "/vendor", vendor);
        tree.Write(dir + "/device", device);
        tree.Link(dir + "/driver", QStringLiteral("/sys/bus/pci/drivers/%1").arg(driver));
        if (vram) {
            tree.Write(dir + "/mem_info_vram_total", vram);
        }
    }
    // Adds a connected output. mode may hold several lines, and the first is the one expected as
    // the display size.
    void Connector(const QString& name, const QByteArray& edid, const char* mode = "1920x1080\n")
    {
        tree.Write("/sys/class/drm/" + name + "/status", "connected\n");
        tree.Write("/sys/class/drm/" + name + "/edid", edid);
        tree.Write("/sys/class/drm/" + name + "/modes", mode);
    }
    // Wired and wireless adapters both get type 1; only the wireless directory tells them apart. A
    // null modalias leaves out the device directory altogether, as for the virtual docker0.
    void Adapter(const QString& name, const char* mac, bool wireless, const char* modalias)
    {
        const QString dir = "/sys/class/net/" + name;
        tree.Write(dir + "/type", "1\n");
        tree.Write(dir + "/address", QByteArray(mac) + "\n");
        tree.Write(dir + "/operstate", "up\n");
        if (wireless) {
            tree.Mkdir(dir + "/wireless");
        }
        if (modalias) {
            tree.Write(dir + "/device/modalias", QByteArray(modalias) + "\n");
        }
    }
    // The survey runs inside the DevInfoLogType constructor, so files and hooks must be in place
    // before this call. Apply() comes first to put the hooks set on tree.env into effect. A second
    // call replaces record and destroys the old one, which leaves references from an earlier call
    // dangling.
    DevInfoLogTypeImpl& Survey()
    {
        tree.Apply();
        record = std::make_unique<DevInfoLogType>(&channel.model);
        return *record->Impl();
    }

    // Destruction runs in reverse order: record goes before the channel whose model it was given,
    // and the tree goes last.
    FixtureTree tree;
    RecordingChannel channel;
    std::unique_ptr<DevInfoLogType> record;
};

} // namespace

TEST_F(SurveyTest, SystemFacts)
{
    // The value needs more than 32 bits (the limit is 4294967295), so a narrowing anywhere on the
    // way to system_disk_freespace would show.
    tree.env.freeSpaceBytes = [](const QString&) { return quint64(123456789012); };
    const DevInfoLogTypeImpl& r = Survey();
    EXPECT_EQ(r.machine_name, "a-very-long-hos");
    EXPECT_EQ(r.machine_id, "unkown");
    EXPECT_EQ(r.os, "Linux");
    EXPECT_EQ(r.os_version, "12");
    EXPECT_EQ(r.language, "zh-CN");
    EXPECT_EQ(r.system_manufacturer, "LENOVO");
    EXPECT_EQ(r.system_model, "20XW0055GE");
    EXPECT_EQ(r.cpu_manufacture, "GenuineIntel");
    EXPECT_EQ(r.cpu_model, "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
    EXPECT_EQ(r.cpu_cores, 4);
    EXPECT_EQ(r.cpu_freq, 4700);
    EXPECT_EQ(r.memory, 15932);
    EXPECT_EQ(r.system_disk_model, "Samsung SSD 980 1TB");
    EXPECT_EQ(r.system_disk_freespace, 123456789012u);
    EXPECT_EQ(r.graphic_chip, "");
    EXPECT_EQ(r.graphic_memory, 0);
    // The device facts went to the channel.
    channel.model.SendTextLog("x", "k", "{}", false);
    ASSERT_TRUE(channel.WaitFor(1));
    // The record sent was just {}, so this key can only have been added by the channel, from the
    // facts the survey handed to its model.
    EXPECT_EQ(channel.At(0).value("device_cpu_model").toString(), "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
}

TEST_F(SurveyTest, MalformedFactsGiveTheFallbacks)
{
    // Fallbacks differ by field: texts become "unkown", core count and frequency -1, but memory 0.
    // The cpu directory is removed too, since its maximum frequency would otherwise still be
    // found.
    tree.Write("/proc/cpuinfo", "garbage without fields\n\x01\x02\n");
    tree.Remove("/sys/devices/system/cpu");
    tree.Remove("/sys/class/dmi");
    tree.Write("/proc/meminfo", "MemTotal: lots\n");
    tree.Write("/proc/mounts", "/dev/sda1 / ext4 rw 0 0\n"); // the root on the second disk
    const DevInfoLogTypeImpl& r = Survey();
    EXPECT_EQ(r.cpu_manufacture, "unkown");
    EXPECT_EQ(r.cpu_model, "unkown");
    EXPECT_EQ(r.cpu_cores, -1);
    EXPECT_EQ(r.cpu_freq, -1);
    EXPECT_EQ(r.system_manufacturer, "unkown");
    EXPECT_EQ(r.memory, 0);
    // Only the mount table changed, so this shows that the disk is found through the root mount
    // and not by its place in the listing.
    EXPECT_EQ(r.system_disk_model, "USB Disk");
}

TEST_F(SurveyTest, GraphicsAdapterChoice)
{
    // With two cards the expected one is card1: the AMD card over the Intel one, and the second of
    // two Intel cards. Memory is in MiB: 2147483648 / 1048576 = 2048.
    const struct
    {
        const char* name;
        const char* secondVendor;
        const char* secondDriver;
        const char* vram;
        const char* maker;
        const char* chipPart;
        int memory;
    } cases[] = {
        {"intel plus discrete", "0x1002", "amdgpu", "2147483648", "Advanced Micro Devices, Inc.", "amdgpu",
         2048},
        {"intel only", nullptr, nullptr, nullptr, "Intel Corporation", "i915 [8086:9a49]", 0},
        {"two intel", "0x8086", "xe", nullptr, "Intel Corporation", "xe [8086:9a49]", 0},
    };
    for (const auto& c : cases) {
        // Cards from the previous case would otherwise remain, and "intel only" would still find
        // the amdgpu card.
        tree.Remove("/sys/class/drm");
        Card(0, "0x8086", "0x9a49", "i915");
        if (c.secondVendor) {
            // Both cards carry the same device number, so in the "two intel" case the driver name
            // alone tells which was chosen.
            Card(1, c.secondVendor, "0x9a49", c.secondDriver, c.vram);
        }
        const DevInfoLogTypeImpl& r = Survey();
        EXPECT_EQ(r.graphic_manufacturer, c.maker) << c.name;
        EXPECT_NE(r.graphic_chip.find(c.chipPart), std::string::npos) << c.name << ": " << r.graphic_chip;
        EXPECT_EQ(r.graphic_memory, c.memory) << c.name;
    }
}

TEST_F(SurveyTest, EdidParsing)
{
    // Edid() takes the name, the byte offset of its descriptor and the size in cm, so 52 becomes
    // 520 mm. A name ends at a line feed or after 13 characters. One placed at offset 54 is not
    // picked up, yet the width still is. A block of 127 bytes or with a wrong header gives
    // neither.
    const struct
    {
        const char* name;
        QByteArray edid;
        std::string monitorName;
        int widthMm;
    } cases[] = {
        {"name at 90 with a line feed", Edid("DELL U2419H\n  ", 90, 52, 32), "DELL U2419H", 520},
        {"13 characters whole", Edid("ABCDEFGHIJKLMNOP", 72, 52, 32), "ABCDEFGHIJKLM", 520},
        {"name only at 54", Edid("HIDDEN", 54, 52, 32), "", 520},
        {"under 128 bytes", Edid("DELL", 90, 52, 32).left(127), "", 0},
        {"bad header", QByteArray(128, '\x01'), "", 0},
    };
    for (const auto& c : cases) {
        const EdidInfo info = ParseEdid(c.edid);
        EXPECT_EQ(info.name, c.monitorName) << c.name;
        EXPECT_EQ(info.widthMm, c.widthMm) << c.name;
    }
    // The model does not depend on the name descriptor: a monitor named "X" still gives DEL4099.
    EXPECT_EQ(ParseEdid(Edid("X", 90, 52, 32)).model, "DEL4099");
    EXPECT_EQ(ParseEdid(Edid("X", 90, 52, 32)).heightMm, 320);
}

TEST_F(SurveyTest, MonitorAndScreen)
{
    Connector("card0-DP-1", Edid("DELL U2419H\n", 90, 52, 32), "2560x1440\n1920x1080\n");
    Connector("card0-HDMI-A-1", Edid("OTHER", 90, 60, 34));
    tree.Write("/sys/class/drm/card0-DP-2/status", "disconnected\n");
    const DevInfoLogTypeImpl& r = Survey();
    EXPECT_EQ(r.display_width, 2560);
    EXPECT_EQ(r.display_height, 1440);
    // The diagonal in inches: 520 by 320 mm gives about 610.6 mm, and divided by 25.4 that is
    // 24.04, reported as 24.
    EXPECT_EQ(r.monitor_size, 24);
    // The survey puts the descriptor name into both fields, not the DEL4099 form that ParseEdid
    // gives as model.
    EXPECT_EQ(r.monitor_model, "DELL U2419H");
    EXPECT_EQ(r.monitor_name, "DELL U2419H");

    MonitorInfoList list;
    list.Enumerate();
    // The disconnected card0-DP-2 is not counted, so the valid indexes are 0 and 1.
    ASSERT_EQ(list.GetCount(), 2);
    MonitorInfo info;
    EXPECT_FALSE(list.GetAt(-1, info));
    EXPECT_FALSE(list.GetAt(2, info));
    ASSERT_TRUE(list.GetAt(1, info));
    EXPECT_FALSE(info.is_primary);
    EXPECT_EQ(info.monitor_name, "OTHER");
}

TEST_F(SurveyTest, NoMonitorTakesTheScreenSize)
{
    // The tree has no display outputs, so the size comes from this hook, while the monitor texts
    // stay empty rather than "unkown".
    tree.env.primaryScreenSize = [] { return QSize(1280, 800); };
    const DevInfoLogTypeImpl& r = Survey();
    EXPECT_EQ(r.display_width, 1280);
    EXPECT_EQ(r.display_height, 800);
    EXPECT_EQ(r.monitor_model, "");
    EXPECT_EQ(r.monitor_name, "");
    EXPECT_EQ(r.monitor_size, 0);
}

TEST_F(SurveyTest, NetworkAdapterInUse)
{
    Adapter("enp3s0", "00:1a:2b:3c:4d:5e", false, "pci:v00008086d000015F3sv");
    Adapter("wlp2s0", "aa:bb:cc:dd:ee:ff", true, "pci:v00008086d00002723sv");
    Adapter("docker0", "02:42:00:00:00:01", false, nullptr);
    tree.Write("/proc/net/route", "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                                  "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\n"
                                  "enp3s0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\n"
                                  "enp3s0\t0000000A\t00000000\t0001\t0\t0\t100\t000000FF\n");
    // Both adapters carry the default route's source address: the later one wins.
    tree.env.interfaceAddresses = [] {
        return QMap<QString, QStringList>{
            {"enp3s0", {"10.0.0.5"}}, {"wlp2s0", {"10.0.0.5"}}, {"docker0", {"172.17.0.1"}}};
    };
    {
        // The reference is kept inside this block because the later Survey() destroys the record
        // it belongs to.
        const DevInfoLogTypeImpl& r = Survey();
        EXPECT_EQ(r.network_device, "wlp2s0");
        EXPECT_EQ(r.network_type, "wifi");
        EXPECT_EQ(r.local_ip, "10.0.0.5");
        EXPECT_EQ(r.gateway_addr, "192.168.1.1");
        EXPECT_EQ(r.mac_addr, "AA:BB:CC:DD:EE:FF");
        EXPECT_EQ(r.network_device_id, "pci:v00008086d00002723sv");
    }
    QList<NetworkAdapterInfo> adapters;
    ASSERT_TRUE(EnumNetworkAdapters(adapters));
    ASSERT_EQ(adapters.size(), 3);
    // The list comes in name order: docker0, enp3s0, wlp2s0. The indexes below rely on that.
    EXPECT_EQ(adapters[0].adapter_name, "docker0");
    EXPECT_EQ(adapters[0].kind, AdapterEthernet);
    EXPECT_FALSE(adapters[0].is_local_address);
    EXPECT_EQ(adapters[1].kind, AdapterEthernet);
    EXPECT_EQ(adapters[1].gateway, "10.0.0.1");
    EXPECT_EQ(adapters[1].mac_address, "00:1A:2B:3C:4D:5E");

    // One resource record is used before and after the route is removed, so the second check also
    // shows that an update overwrites the earlier id instead of keeping it.
    SysResLogType resources(SysResLogType::Sampler::None);
    resources.UpdateUsedNetworkName();
    EXPECT_NE(resources.GetText().find("\"network_device\": \"pci:v00008086d00002723sv\""),
              std::string::npos);

    // No default route: no adapter is the one in use.
    tree.Remove("/proc/net/route");
    const DevInfoLogTypeImpl& r = Survey();
    EXPECT_EQ(r.network_device, "unkown");
    EXPECT_EQ(r.network_device_id, "unkown");
    EXPECT_EQ(r.network_type, "");
    EXPECT_EQ(r.local_ip, "");
    resources.UpdateUsedNetworkName();
    EXPECT_NE(resources.GetText().find("\"network_device\": \"unkown\""), std::string::npos);
}

TEST_F(SurveyTest, AudioAndCameraDevices)
{
    // Flow 0 is playback. Every other flow returns nothing, which sets up a machine without a
    // recording device.
    tree.env.defaultAudioDevice = [](int flow) {
        return flow == 0 ? QString("Speakers (HDA Intel PCH)") : QString();
    };
    tree.env.audioDevices = [](int flow) {
        return flow == 0 ? QStringList{"Speakers (HDA Intel PCH)", "HDMI Output"} : QStringList();
    };
    tree.Write("/sys/class/sound/card0/id", "PCH\n");
    tree.Write("/sys/class/sound/card0/device/modalias", "pci:v00008086d0000A0C8\n");
    // Not const, and kept for the whole test: the Update calls below change this same object, so r
    // shows their effect.
    DevInfoLogTypeImpl& r = Survey();
    EXPECT_EQ(r.sound_device, "Speakers (HDA Intel PCH)");
    EXPECT_EQ(r.sound_device_id, "pci:v00008086d0000A0C8"); // "PCH" inside the name
    EXPECT_TRUE(r.default_sound_playback);
    // No default recording device: empty name, both flags set.
    EXPECT_EQ(r.sound_capture_device, "");
    EXPECT_TRUE(r.default_sound_recording);
    EXPECT_TRUE(r.default_voice_recording);
    // No camera: the fields stay.
    EXPECT_EQ(r.video_capture_device, "");

    // The name is compared with the default device without regard to case, so the flags stay set.
    // "HDMI Output" exists but is not the default, which clears the playback flag.
    record->UpdateSpeakerStatus("speakers (hda intel pch)");
    EXPECT_TRUE(r.default_sound_playback);
    EXPECT_TRUE(r.default_voice_playback);
    record->UpdateSpeakerStatus("HDMI Output");
    EXPECT_FALSE(r.default_sound_playback);
    EXPECT_EQ(record->GetPlaySoundDevName(), "HDMI Output");

    record->UpdateVCamStatus("Named Cam");
    // Without a name the call looks for a camera itself. None exists yet, so "Named Cam" must
    // survive.
    record->UpdateVCamStatus();
    EXPECT_EQ(record->GetVideoCaptureDevName(), "Named Cam");
    // One camera shows up as two video nodes with the same name. Only the node with index 0 is
    // listed, so cameras has a single entry.
    tree.Write("/sys/class/video4linux/video0/name", "Integrated Camera: Integrated C\n");
    tree.Write("/sys/class/video4linux/video0/index", "0\n");
    tree.Write("/sys/class/video4linux/video1/name", "Integrated Camera: Integrated C\n");
    tree.Write("/sys/class/video4linux/video1/index", "1\n");
    tree.Write("/sys/class/video4linux/video0/device/modalias", "usb:v04F2pB6D9\n");
    QStringList cameras;
    ASSERT_TRUE(EnumVideoCaptureDevices(cameras));
    EXPECT_EQ(cameras, QStringList{"Integrated Camera: Integrated C"});
    record->UpdateVCamStatus();
    EXPECT_EQ(r.video_capture_device_id, "usb:v04F2pB6D9");
}

TEST(DeviceIds, NameMatchRules)
{
    FixtureTree tree;
    tree.Write("/sys/class/net/Eth0/device/modalias", "pci:eth\n");
    tree.Write("/sys/class/net/wlan0/device/modalias", "pci:wlan\n");
    const struct
    {
        const char* name;
        int deviceClass;
        const char* id; // null: nothing found
    } cases[] = {
        {"ETH0", DeviceClassNetwork, "pci:eth"},         // same length, another case
        {"Eth0 adapter", DeviceClassNetwork, "pci:eth"}, // the longer contains the shorter
        {"eth0 adapter", DeviceClassNetwork, nullptr},   // but only in the same case
        {"wlan0", DeviceClassAll, "pci:wlan"},
        {"wlan0", DeviceClassMedia, nullptr},
        {"wlan0", 4, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh list for each case, so that an id found earlier cannot satisfy a later one.
        QStringList ids;
        EXPECT_EQ(GetDeviceHardwareIds(ids, c.name, c.deviceClass), c.id != nullptr) << c.name;
        EXPECT_EQ(ids.join(','), c.id ? QString(c.id) : QString()) << c.name;
    }
    EXPECT_EQ(JoinHardwareIds({"a", "b"}), "a,b");
    EXPECT_EQ(JoinHardwareIds({}), "");
}

// What a user sees on this machine: the survey of the real system, logged.
TEST(SurveyOnThisMachine, LogsTheDeviceText)
{
    // An empty environment makes the probes read the real system instead of a fixture tree.
    SetProbeEnv({});
    RecordingChannel channel;
    DevInfoLogType record(&channel.model);
    const std::string text = record.GetText();
    qInfo().noquote() << QString::fromStdString(text);
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    // Values vary between machines, so only what holds on any Linux system is checked: the number
    // of keys, some memory and the system name.
    EXPECT_EQ(object.size(), 39);
    EXPECT_GT(object.value("memory").toInt(), 0);
    EXPECT_EQ(object.value("os").toString(), "Linux");
}
