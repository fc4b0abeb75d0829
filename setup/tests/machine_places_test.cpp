// What the installer reads of the machine, from files the test writes: the
// firmware's chassis type for the tablet flag, and the mounts table for
// the other places a silent install short of room may take.
#include "MachinePlaces.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace {

// Truncating matters because the chassis test writes the same path again and again: "3\n" after
// "32" must leave nothing of the longer text. The file is closed on return, so the code under test
// sees all the bytes.
bool Write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

TEST(MachinePlaces, TheChassisTypeSaysTablet)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("chassis_type");
    // 29 and 33 pin both ends of the range 30 to 32. The line break is optional, and empty or
    // non-numeric text counts as no tablet.
    const std::pair<const char*, bool> cases[] = {
        {"30\n", true},  {"31\n", true},  {"32", true}, {"3\n", false},      {"10\n", false},
        {"29\n", false}, {"33\n", false}, {"", false},  {"tablet\n", false},
    };
    for (const auto& [text, tablet] : cases) {
        ASSERT_TRUE(Write(path, text));
        EXPECT_EQ(setup::IsTabletPC(path), tablet) << text;
    }
    EXPECT_FALSE(setup::IsTabletPC(dir.filePath("missing")));
}

TEST(MachinePlaces, OnlyWritableBlockDeviceMountsAndTheRoomiestOfThem)
{
    QTemporaryDir dir;
    for (const char* name : {"a", "b c", "ro", "locked", "tmp"}) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(name)));
    }
    // Mode 0500 lets the owner list and enter the folder but not write to it.
    ASSERT_TRUE(testsupport::SetFolderMode(dir.filePath("locked"), 0500));
    const QByteArray root = QFile::encodeName(dir.path());
    // Each row but the first two under /dev fails for one reason: no block device, mounted
    // read-only, folder not writable, folder missing, or too few fields. The tmp folder exists and
    // is writable, so only its tmpfs source keeps it out. The mounts table writes a space as \040,
    // which has to be decoded to find "b c".
    const QByteArray table = "proc /proc proc rw,nosuid 0 0\n"
                             "/dev/sda1 " +
                             root +
                             "/a ext4 rw,relatime 0 0\n"
                             "/dev/sdb1 " +
                             root +
                             "/b\\040c ext4 rw 0 0\n"
                             "/dev/sdc1 " +
                             root +
                             "/ro ext4 ro,relatime 0 0\n"
                             "/dev/sdd1 " +
                             root +
                             "/locked ext4 rw 0 0\n"
                             "tmpfs " +
                             root +
                             "/tmp tmpfs rw 0 0\n"
                             "/dev/sde1 " +
                             root +
                             "/gone ext4 rw 0 0\n"
                             "short line\n";
    ASSERT_TRUE(Write(dir.filePath("mounts"), table));
    QStringList expected = {dir.filePath("a"), dir.filePath("b c")};
    if (::geteuid() == 0) {
        expected << dir.filePath("locked"); // root writes anywhere
    }
    const QStringList mounts = setup::WritableMounts(dir.filePath("mounts"));
    // Compares the order too: places come back in the order of the table.
    EXPECT_EQ(mounts, expected);
    EXPECT_TRUE(setup::WritableMounts(dir.filePath("no-such-table")).isEmpty());

    // Free MiB of each place; a place missing here cannot be asked.
    std::map<QString, uint64_t> freeMiB;
    // Holds the map by reference, so refilling it for each row changes the answers. It answers in
    // bytes while the map and the limit of 50 are in MiB: 500 becomes 524288000.
    const auto freeSpace = [&](const QString& path, uint64_t* bytes) {
        const auto it = freeMiB.find(path);
        if (it == freeMiB.end()) {
            return false;
        }
        *bytes = it->second * 1048576;
        return true;
    };
    const QString a = dir.filePath("a");
    const QString bc = dir.filePath("b c");
    struct Case
    {
        uint64_t a, bc;
        bool askA;
        QString expected;
    };
    // On a tie at 300 the later place wins. Exactly 50 is enough, 49 is not, and with no place
    // large enough the result is empty. In the last row the first place can't be asked, so its 900
    // doesn't count and the second wins with 60.
    for (const Case& c : {Case{500, 80, true, a}, Case{80, 500, true, bc}, Case{300, 300, true, bc},
                          Case{49, 20, true, QString()}, Case{50, 20, true, a}, Case{900, 60, false, bc}}) {
        freeMiB.clear();
        if (c.askA) {
            freeMiB[a] = c.a;
        }
        freeMiB[bc] = c.bc;
        EXPECT_EQ(setup::RoomiestMount({a, bc}, freeSpace, 50), c.expected) << c.a << " " << c.bc;
    }
    EXPECT_TRUE(setup::RoomiestMount({}, freeSpace, 50).isEmpty());
}
