/*
 * Builds small /sys and /etc trees in a temporary folder and checks the machine record and device
 * id that CGetDeviceInfo makes from them. ComputeDeviceId hashes the 188-byte record, and
 * GetDeviceId puts a stored id ahead of a computed one. The registry values outlast a single test,
 * so the fixture clears them before each one.
 */
#include "common/Crt.h"
#include "common/DeviceInfo.h"
#include "cpu_id/Cpu.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace setup;

namespace {

// A /sys and an /etc of the test's own.
class DeviceIdTest : public ::testing::Test
{
protected:
    // An id left under either root would be returned by GetDeviceId in place of one computed from
    // this test's tree, so both are deleted.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir().mkpath(Sys() + "/class/net");
        Write(Etc() + "/os-release", "ID=debian\nVERSION_ID=\"12\"\n");
        registry::DeleteKey(registry::Root::CurrentUser, kDeviceIdKey);
        registry::DeleteKey(registry::Root::LocalMachine, kDeviceIdKey);
    }

    QString Sys() const { return root.filePath("sys"); }
    QString Etc() const { return root.filePath("etc"); }

    // The path must contain a slash, as the part before the last one becomes the folder. A failed
    // open ends only this helper; the test goes on.
    static void Write(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(path.left(path.lastIndexOf('/')));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // With wireless false no mark is left at all, so a test can add another kind of mark itself.
    void Adapter(const QString& name, int index, int type, const QByteArray& address, bool wireless)
    {
        const QString dir = Sys() + "/class/net/" + name;
        Write(dir + "/ifindex", QByteArray::number(index) + "\n");
        Write(dir + "/type", QByteArray::number(type) + "\n");
        Write(dir + "/address", address + "\n");
        if (wireless) {
            QDir().mkpath(dir + "/wireless");
        }
    }

    QTemporaryDir root;
};

TEST_F(DeviceIdTest, WiredAndWirelessAdaptersTakeTheirSlots)
{
    // Loopback must take no slot: the checks below find eth0 in the first wired slot, though lo
    // has the lowest index.
    Adapter("lo", 1, 772, "00:00:00:00:00:00", false);
    Adapter("wlan0", 3, 1, "aa:bb:cc:dd:ee:ff", true);
    Adapter("eth0", 2, 1, "02:11:22:33:44:55", false);
    const CGetDeviceInfo info(root.path());
    QByteArray record;
    ASSERT_TRUE(info.BuildMachineRecord(record));
    ASSERT_EQ(record.size(), 188);
    // A slot is the six address bytes and two zero bytes. Three wired slots fill bytes 0 to 23,
    // three wireless ones 24 to 47.
    EXPECT_EQ(record.mid(0, 8), QByteArray::fromHex("0211223344550000"));
    EXPECT_EQ(record.mid(8, 16), QByteArray(16, '\0'));
    EXPECT_EQ(record.mid(24, 8), QByteArray::fromHex("aabbccddeeff0000"));
    EXPECT_EQ(record.mid(32, 16), QByteArray(16, '\0'));
    const QString vendor = QString::fromLatin1(machine::CCPU().VendorString().c_str());
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(record.constData() + 148), vendor.size()),
              vendor);
    EXPECT_EQ(record.mid(180, 8), QByteArray::fromHex("0c00000000000000")); // 12.0

    QString id;
    ASSERT_TRUE(info.ComputeDeviceId(id));
    EXPECT_EQ(id, QString::fromLatin1(QCryptographicHash::hash(record, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(info.GetOSName(), "debian12-64");

    // A new card gives a new fresh id; the stored one stays in use.
    EXPECT_EQ(GetDeviceId(info), id);
    // eth1 takes the second wired slot, bytes 8 to 15, which were zero, so the record and its hash
    // change.
    Adapter("eth1", 4, 1, "02:99:99:99:99:99", false);
    QString fresh;
    ASSERT_TRUE(info.ComputeDeviceId(fresh));
    EXPECT_NE(fresh, id);
    EXPECT_EQ(GetDeviceId(info), id);
    // The first GetDeviceId call stored the id under the machine root; that is why the new card
    // did not change the answer.
    EXPECT_EQ(registry::ReadString(registry::Root::LocalMachine, kDeviceIdKey, kDeviceIdValue), id);
}

// Each kind keeps to its own three slots, taken in name order whatever the
// interface indexes say; a card known as wireless only by its phy80211 link
// is a wireless one; an address that is not six hex bytes takes no slot.
TEST_F(DeviceIdTest, EachKindKeepsToItsSlotsInNameOrder)
{
    // The lowest index of the valid wired cards but the last name: as the fourth of them it finds
    // no slot left.
    Adapter("enp4s0", 2, 1, "02:00:00:00:00:04", false);
    Adapter("enp1s0", 9, 1, "02:00:00:00:00:01", false);
    // Sorts before the enp names, so if it took a slot it would push enp3s0 out.
    Adapter("bad0", 3, 1, "02:00:zz:00:00:00", false);
    Adapter("enp2s0", 5, 1, "02:00:00:00:00:02", false);
    Adapter("enp3s0", 4, 1, "02:00:00:00:00:03", false);
    Adapter("wlp5s0", 1, 1, "aa:00:00:00:00:01", false);
    QDir().mkpath(Sys() + "/class/net/wlp5s0/phy80211");
    const CGetDeviceInfo info(root.path());
    QByteArray record;
    ASSERT_TRUE(info.BuildMachineRecord(record));
    EXPECT_EQ(record.left(48).toHex(), QByteArray("0200000000010000"
                                                  "0200000000020000"
                                                  "0200000000030000"
                                                  "aa00000000010000"
                                                  "0000000000000000"
                                                  "0000000000000000"));
    // A native 64-bit build is never a 32-bit program on a 64-bit system.
    EXPECT_FALSE(info.IsWow64());
}

TEST_F(DeviceIdTest, NoAdapterNoId)
{
    Adapter("lo", 1, 772, "00:00:00:00:00:00", false);
    const CGetDeviceInfo info(root.path());
    // Filled beforehand, so the empty string afterwards shows that a failed call clears it.
    QString id = "stale";
    EXPECT_FALSE(info.ComputeDeviceId(id));
    EXPECT_TRUE(id.isEmpty());
    EXPECT_TRUE(GetDeviceId(info).isEmpty());
    EXPECT_FALSE(CGetDeviceInfo(root.filePath("nothing")).ComputeDeviceId(id));
}

// The user's root is asked before the machine's. A value of the wrong type there falls through to
// the machine's, but an empty string counts as an answer and hides it. Of 200 stored characters
// 127 come back.
TEST_F(DeviceIdTest, StoredIdIsReadAsStoredAndCut)
{
    const CGetDeviceInfo info(root.path()); // no adapters: only a stored id can answer
    registry::WriteString(registry::Root::LocalMachine, kDeviceIdKey, kDeviceIdValue, QString(200, 'a'));
    EXPECT_EQ(GetDeviceId(info), QString(127, 'a'));
    registry::WriteDword(registry::Root::CurrentUser, kDeviceIdKey, kDeviceIdValue,
                         7); // not a string: not found
    EXPECT_EQ(GetDeviceId(info), QString(127, 'a'));
    registry::WriteString(registry::Root::CurrentUser, kDeviceIdKey, kDeviceIdValue, QString());
    EXPECT_EQ(GetDeviceId(info), QString()); // found, empty
}

} // namespace
