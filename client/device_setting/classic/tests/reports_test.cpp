// The detection log, the machine facts read from fixture trees, and the
// report upload against a local server.
#include "device_setting/classic/DeviceDetectionLog.h"
#include "device_setting/classic/HardwareInfo.h"
#include "records/QZUser.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates the parent folders first, so fixtures can name deep paths. The assertion only leaves
// this helper, not the test that called it. The file closes on return, so its text is on disk for
// the next read.
void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

// The speaker name holds "&" and "=", and the microphone name "%" and a line break, the characters
// that would break key-value text. Fields not set here keep their defaults, such as position 100
// and connected 1.
DeviceDetectionLogData Sample()
{
    DeviceDetectionLogData d;
    d.type = 0;
    d.speakernum = 2;
    d.speakername = "Speakers & Headphones=A";
    d.speakervol = 80;
    d.micnum = 2;
    d.micname = "Mic 100%\nline";
    d.videonum = 1;
    d.videoname = "Synthetic camera 1";
    d.cpuoccupancy = 12;
    d.memoryoccupancy = 40;
    d.roomid = "ittest_1_2";
    d.networktype = 0;
    return d;
}

// The sample has a room id, yet it must not show up in the line. Names go in unencoded, line break
// included, and the two load figures get a percent sign.
TEST(DetectionLog, LineCarriesEveryFieldButTheRoom)
{
    EXPECT_EQ(
        devicesetting::DetectionLogLine(Sample()),
        "Device Dectected log data:[type:(0), position:(100), detectflow:(1), connected:(1), "
        "speakernum:(2), \tspeakername:(Speakers & Headphones=A), speakervol:(80), micnum:(2), "
        "micname:(Mic 100%\nline), micvol:(0), videonum:(1), videoname:(Synthetic camera 1), cpuinfo:(), "
        "cpuoccupancy:(12%), \tmemorysize:(), memoryoccupancy:(40%), videocardinfo:(), osinfo:(), "
        "networktype:(0)");
}

// Pairs are sorted by key and their values encoded: "%" becomes %25, a line break %0A, "&" %26 and
// "=" %3D, while blanks stay as they are. The room is included here, unlike in the log line.
TEST(DetectionLog, KeyValueTextIsOrderedAndEncoded)
{
    // Without a user the text starts with the connected pair.
    const QString anonymous = devicesetting::DetectionLogText(Sample(), nullptr);
    EXPECT_EQ(
        anonymous,
        "connected=1&cpuinfo=&cpuoccupancy=12&detectflow=1&memoryoccupancy=40&memorysize=&"
        "micname=Mic 100%25%0Aline&micnum=2&micvol=0&networktype=0&osinfo=&position=100&roomid=ittest_1_2&"
        "speakername=Speakers %26 Headphones%3DA&speakernum=2&speakervol=80&type=0&videocardinfo=&"
        "videoname=Synthetic camera 1&videonum=1");
    // Each pair splits cleanly on "&" and "=".
    for (const QString& pair : anonymous.split('&')) {
        // Holds for empty values too: "cpuinfo=" still has its one sign, and a "=" inside a name
        // has been encoded.
        EXPECT_EQ(pair.count('='), 1) << pair.toStdString();
    }
    QZUser user;
    ASSERT_TRUE(user.ParseUserInfo(QJsonObject{{"nickName", "s"},
                                               {"loginName", "s"},
                                               {"userImg", ""},
                                               {"type", "stu"},
                                               {"chatToken", "t"},
                                               {"ssoToken", "t"},
                                               {"relId", qint64(20001)},
                                               {"roleStyle", 0}}));
    const QString signedIn = devicesetting::DetectionLogText(Sample(), &user);
    // A user adds Role from roleStyle, Uid from relId, and client_type. Capitals sort before small
    // letters, so Role and Uid lead, and client_type comes just ahead of connected.
    EXPECT_TRUE(signedIn.startsWith("Role=0&Uid=20001&client_type=1&connected=1&")) << signedIn.toStdString();
}

// The arguments are idle and total at the baseline, then idle and total now. From 100/1000 to
// 150/1100, idle grew by 50 of 100, so the load is 50. No growth in the total gives 0 instead of a
// division by zero, and an idle count that went backwards also gives 0.
TEST(DetectionLog, CpuLoadIsTheAverageSinceTheBaseline)
{
    EXPECT_EQ(devicesetting::CpuLoadPercent(100, 1000, 100, 1000), 0);
    EXPECT_EQ(devicesetting::CpuLoadPercent(100, 1000, 150, 1100), 50);
    EXPECT_EQ(devicesetting::CpuLoadPercent(100, 1000, 100, 1300), 100);
    EXPECT_EQ(devicesetting::CpuLoadPercent(100, 1000, 90, 1300), 0);
}

// The temporary folder plays the part of the file system's root: CGetDeviceInfo takes it as a
// prefix for /sys, /proc and /etc, so results don't depend on the machine running the test.
class Facts : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    // Mimics one adapter's folder under /sys/class/net. An adapter counts as wireless because a
    // "wireless" folder exists, whatever its name or type number.
    void Link(const char* name, const char* type, const char* mac, bool wireless)
    {
        const QString folder = root.path() + "/sys/class/net/" + name;
        WriteFile(folder + "/type", type);
        WriteFile(folder + "/address", mac);
        if (wireless) {
            QDir().mkpath(folder + "/wireless");
        }
    }
    QTemporaryDir root;
};

// Of five adapters three get a slot. The loopback has type 772 instead of 1, and the last one's
// address can't be parsed; neither may use up a slot.
TEST_F(Facts, AdaptersFillWiredAndWirelessSlots)
{
    Link("lo", "772", "00:00:00:00:00:00\n", false);
    Link("enp1s0", "1", "00:1a:2b:3c:4d:5e\n", false);
    Link("enp2s0", "1", "00:1a:2b:3c:4d:5f\n", false);
    Link("wlp3s0", "1", "aa:bb:cc:dd:ee:ff\n", true);
    Link("broken0", "1", "not a mac\n", false);
    HardWare::CGetDeviceInfo facts(root.path());
    HardWare::DEVICEINFO info;
    ASSERT_TRUE(facts.GetMacAddresses(&info));
    EXPECT_EQ(HardWare::CGetDeviceInfo::MacText(info), "00-1A-2B-3C-4D-5E");
    // The last byte tells the second wired adapter, ending in 5f, from the first, ending in 5e.
    EXPECT_EQ(info.wired[1][5], 0x5f);
    EXPECT_EQ(info.wireless[0][0], 0xaa);
    // The third wired slot stays zero, which shows that the unreadable address was skipped and not
    // stored in part.
    EXPECT_EQ(info.wired[2][0], 0);

    QTemporaryDir wifiOnly;
    const QString folder = wifiOnly.path() + "/sys/class/net/wlan0";
    WriteFile(folder + "/type", "1");
    WriteFile(folder + "/address", "aa:bb:cc:dd:ee:ff");
    QDir().mkpath(folder + "/wireless");
    HardWare::DEVICEINFO only;
    // Finding only a wireless adapter still counts as success, but MacText reports the first wired
    // slot, so its text is all zeros.
    ASSERT_TRUE(HardWare::CGetDeviceInfo(wifiOnly.path()).GetMacAddresses(&only));
    EXPECT_EQ(HardWare::CGetDeviceInfo::MacText(only), "00-00-00-00-00-00");

    HardWare::DEVICEINFO none;
    // A root without the network folder finds no adapter, and the call reports failure.
    EXPECT_FALSE(HardWare::CGetDeviceInfo(root.path() + "/nowhere").GetMacAddresses(&none));
}

// Goes through the fixture files one after another in the same root. Each WriteFile replaces the
// earlier text, so the order of the blocks matters.
TEST_F(Facts, OsNameMemoryAndLoadsFromTheFixtures)
{
    struct Case
    {
        const char* osRelease;
        const char* name;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12\"\nID=debian\nVERSION_ID=\"12\"\n", "debian12-64"},
        {"ID=ubuntu\nVERSION_ID=\"22.04\"\n", "ubuntu22-64"},
        {"ID=arch\n", "arch-64"},
        {"ID=\"bad id; rm\"\nVERSION_ID=1\n", "other"},
        {"", "other"},
    };
    // The name is the id, the major version and the width: "22.04" gives ubuntu22-64, and without
    // a version the number is left out. An id with blanks or a semicolon is refused as "other". No
    // machine file exists yet during this loop.
    for (const Case& c : cases) {
        WriteFile(root.path() + "/etc/os-release", c.osRelease);
        EXPECT_EQ(HardWare::CGetDeviceInfo(root.path()).GetOSName(), c.name) << c.osRelease;
    }
    // The system's width is the kernel's machine's; this program itself is
    // never a 32-bit one under a 64-bit system.
    const Case machines[] = {{"x86_64", "debian12-64"},
                             {"aarch64", "debian12-64"},
                             {"i686", "debian12-32"},
                             {"armv7l", "debian12-32"}};
    WriteFile(root.path() + "/etc/os-release", "ID=debian\nVERSION_ID=\"12\"\n");
    // The Case type is used again with another meaning: osRelease now holds the machine name that
    // goes into the arch file.
    for (const Case& c : machines) {
        WriteFile(root.path() + "/proc/sys/kernel/arch", QByteArray(c.osRelease) + "\n");
        const HardWare::CGetDeviceInfo facts(root.path());
        EXPECT_EQ(facts.GetOSName(), c.name) << c.osRelease;
        EXPECT_FALSE(facts.IsWow64()) << c.osRelease;
    }
    QFile::remove(root.path() + "/proc/sys/kernel/arch");
    WriteFile(root.path() + "/proc/meminfo",
              "MemTotal:        8388608 kB\nMemFree: 1 kB\nMemAvailable:    2097152 kB\n");
    HardWare::CGetDeviceInfo facts(root.path());
    // The file counts in kB and the method returns bytes: 8388608 kB divided down to MiB is 8192.
    EXPECT_EQ(facts.GetTotalPhysMemory() / 1048576, 8192u);
    // Used is total less available: 8388608 - 2097152 is 6291456, or 75 percent. Taking MemFree, 1
    // kB here, would give almost 100.
    EXPECT_EQ(facts.MemoryLoadPercent(), 75);
    WriteFile(root.path() + "/proc/stat", "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    const HardWare::CpuTimes times = facts.ReadCpuTimes();
    // The sum of the first line: 100 + 0 + 100 + 700 + 100. The line for cpu0 must not be added.
    EXPECT_EQ(times.total, 1000u);
    // Idle is the fourth and fifth figure together, 700 idle plus 100 waiting for input and
    // output.
    EXPECT_EQ(times.idle, 800u);
    WriteFile(root.path() + "/proc/meminfo", "garbage");
    // The same object gives a new answer after the file changed, so the file is read on each call.
    // Text without the expected entries gives 0, not an error.
    EXPECT_EQ(facts.MemoryLoadPercent(), 0);
    WriteFile(root.path() + "/proc/stat", "intr 1 2 3\n");
    EXPECT_EQ(facts.ReadCpuTimes().total, 0u);
}

TEST(Cpu, BrandDropsLeadingBlanksAndStopsAtTheEnd)
{
    QByteArray bytes("      Example CPU @ 3.0GHz");
    // Fills the text up to the 48 bytes of a brand with zero bytes; reading has to stop at the
    // first of them.
    bytes.append(QByteArray(48 - bytes.size(), '\0'));
    EXPECT_EQ(HardWare::CCPU::BrandFrom(bytes.constData(), size_t(bytes.size())), "Example CPU @ 3.0GHz");
    // A brand of blanks only has nothing left once the leading ones are dropped.
    EXPECT_EQ(HardWare::CCPU::BrandFrom(QByteArray(48, ' ').constData(), 48), "");
    // A brand of all 48 bytes has no end byte: it is read to the 48th.
    const std::string full(48, 'x');
    EXPECT_EQ(HardWare::CCPU::BrandFrom(full.c_str(), 64), full);
    // Reads the processor the test runs on, so only the vendor text's length of 12 and a count
    // above zero can be checked, not exact values.
    const HardWare::CCPU cpu;
    EXPECT_EQ(cpu.VendorString().size(), 12u);
    EXPECT_GT(cpu.GetProcessorCount(), 0);
}

} // namespace
