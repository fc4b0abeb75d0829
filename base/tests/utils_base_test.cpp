/*
 * Runs the file utilities on real files in temporary folders: unpacking, sizing, emptying, making
 * and copying folders, with a few plain conversions at the end. Packages are put together in
 * memory by MakeZip and written out by WriteAll, so an entry may carry a name or a checksum that
 * an ordinary archiver would not produce. Tree and ReadAll then show what the call under test left
 * on disk.
 */
#include "utils/BaseUtils.h"
#include "utils/FolderHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// The CRC-32 of the zip format, worked out bit by bit: the register starts as all ones and is
// inverted at the end. An unpacker compares it with the stored bytes, so a wrong result here would
// make good packages fail.
quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // Plain char may be signed; without the cast a byte from 0x80 up would be sign-extended
        // and disturb the upper 24 bits.
        crc ^= static_cast<quint8>(byte);
        for (int k = 0; k < 8; ++k) {
            // The subtraction gives all ones when the low bit is set and zero when it is not, so
            // the constant is applied or left out without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Zip fields are little-endian whatever the host is. The length is passed to append because the
// bytes may be zero and have no terminator.
void Put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void Put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// A zip of stored entries, written by hand so that any entry name can be
// tried, hostile ones included.
QByteArray MakeZip(const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    // The file is built in two strands: body takes each local header with its data, central takes
    // the matching directory records, which must come after all the bodies.
    QByteArray body;
    QByteArray central;
    for (const auto& entry : entries) {
        const QByteArray& name = entry.first;
        const QByteArray& data = entry.second;
        // Taken before the header is appended, so that it points at the header's first byte. After
        // a first entry a.txt holding hello, the next one starts at 30 + 5 + 5 = 40.
        const quint32 offset = static_cast<quint32>(body.size());
        const quint32 crc = Crc32(data);
        Put32(body, 0x04034b50);
        Put16(body, 20);
        Put16(body, 1u << 11); // UTF-8 names
        Put16(body, 0);        // stored
        Put16(body, 0);
        Put16(body, 0x21);
        Put32(body, crc);
        // The compressed and the full size are the same, as nothing is compressed.
        Put32(body, static_cast<quint32>(data.size()));
        Put32(body, static_cast<quint32>(data.size()));
        Put16(body, static_cast<quint16>(name.size()));
        Put16(body, 0);
        body += name;
        body += data;

        Put32(central, 0x02014b50);
        Put16(central, 0x0314); // made by Unix
        Put16(central, 20);
        Put16(central, 1u << 11);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, static_cast<quint32>(data.size()));
        Put32(central, static_cast<quint32>(data.size()));
        Put16(central, static_cast<quint16>(name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        // The upper half is the Unix mode: 0x41ED is a folder with 0755, 0x81A4 a plain file with
        // 0644. A trailing slash in the name is what marks a folder.
        Put32(central, name.endsWith('/') ? 0x41ED0010u : 0x81A40000u);
        Put32(central, offset);
        central += name;
    }
    QByteArray zip = body + central;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<quint16>(entries.size()));
    Put16(zip, static_cast<quint16>(entries.size()));
    Put32(zip, static_cast<quint32>(central.size()));
    // The directory begins where the bodies end, so its offset is the size of body.
    Put32(zip, static_cast<quint32>(body.size()));
    Put16(zip, 0);
    return zip;
}

// Makes the parent folders first, so tests can name deep paths directly. ASSERT_TRUE needs a void
// function and returns from this one only; the caller carries on with the test marked as failed.
// The file is closed, and so fully written, on return.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file and an empty one both give an empty array; where the difference matters, test for
// existence as well.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below a folder, relative, sorted.
QStringList Tree(const QString& root)
{
    // Folders appear only through the files in them, so an empty folder leaves no entry.
    QStringList files;
    QDir dir(root);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir()) {
            for (const QString& sub : Tree(info.filePath())) {
                files << info.fileName() + '/' + sub;
            }
        } else {
            files << info.fileName();
        }
    }
    // Sorted after the prefixes are joined on, so the result does not depend on the order in which
    // the folder was listed.
    files.sort();
    return files;
}

} // namespace

TEST(BaseUtilsUnzip, NormalPackage)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("page.zip");
    // css/ has an entry of its own while img/a/ has none, so the unpacker must make missing
    // parents itself. The last name is not ASCII and relies on the UTF-8 flag.
    WriteAll(package, MakeZip({{"index.html", "<html>hi</html>"},
                               {"css/", ""},
                               {"css/site.css", "body{}"},
                               {"img/a/b.png", QByteArray(5000, '\x7f')},
                               {QByteArray("\xe6\x96\x87.txt"), "utf8 name"}}));
    const QString target = dir.filePath("out/page");
    ASSERT_TRUE(BaseUtils::GetInstance()->UnzipPackage(package, target));
    EXPECT_EQ(Tree(target), QStringList({"css/site.css", "img/a/b.png", "index.html",
                                         QString::fromUtf8("\xe6\x96\x87.txt")}));
    EXPECT_EQ(ReadAll(target + "/index.html"), "<html>hi</html>");
    EXPECT_EQ(ReadAll(target + "/img/a/b.png"), QByteArray(5000, '\x7f'));
}

// Nothing may land outside the target folder; such a package is refused
// as a whole, before anything is written.
TEST(BaseUtilsUnzip, HostilePackagesAreRefused)
{
    // Backslashes and drive letters count as path syntax on Linux too, though the file system
    // there would take them as ordinary characters.
    const std::vector<QByteArray> hostile = {"../escape.txt",  "a/../../escape.txt", "/tmp/abs_escape.txt",
                                             "..\\escape.txt", "C:/escape.txt",      ".."};
    for (const QByteArray& name : hostile) {
        QTemporaryDir dir;
        const QString package = dir.filePath("evil.zip");
        // The good entry comes first: unpacking that checked names one by one while writing would
        // leave it behind.
        WriteAll(package, MakeZip({{"good.txt", "first"}, {name, "evil"}}));
        // The target lies one level down, so ../escape.txt would land in root/escape.txt, still
        // inside the temporary folder, where it can be looked for.
        const QString target = dir.filePath("root/target");
        EXPECT_FALSE(BaseUtils::GetInstance()->UnzipPackage(package, target)) << name.constData();
        EXPECT_FALSE(QFile::exists(dir.filePath("root/escape.txt"))) << name.constData();
        EXPECT_FALSE(QFile::exists(target + "/good.txt")) << name.constData();
    }
    EXPECT_FALSE(QFile::exists("/tmp/abs_escape.txt"));
}

TEST(BaseUtilsUnzip, LinkInsideTargetDoesNotCarryWritesOut)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside");
    QDir().mkpath(outside);
    const QString target = dir.filePath("target");
    QDir().mkpath(target);
    // The entry name sub/x.txt is harmless as text; only a look at the disk shows that sub leads
    // elsewhere.
    ASSERT_TRUE(QFile::link(outside, target + "/sub"));
    WriteAll(dir.filePath("p.zip"), MakeZip({{"sub/x.txt", "x"}}));
    EXPECT_FALSE(BaseUtils::GetInstance()->UnzipPackage(dir.filePath("p.zip"), target));
    EXPECT_FALSE(QFile::exists(outside + "/x.txt"));
}

TEST(BaseUtilsUnzip, BrokenInput)
{
    QTemporaryDir dir;
    EXPECT_FALSE(BaseUtils::GetInstance()->UnzipPackage(dir.filePath("missing.zip"), dir.filePath("t")));
    WriteAll(dir.filePath("junk.zip"), "this is not a zip file at all");
    EXPECT_FALSE(BaseUtils::GetInstance()->UnzipPackage(dir.filePath("junk.zip"), dir.filePath("t")));
    // A stored entry whose bytes do not match its checksum.
    QByteArray zip = MakeZip({{"a.txt", "hello"}});
    // hello becomes jello at the same length, so the structure stays whole and only the checksum
    // disagrees. The bytes can be found because they are stored uncompressed.
    zip[zip.indexOf("hello")] = 'j';
    WriteAll(dir.filePath("crc.zip"), zip);
    EXPECT_FALSE(BaseUtils::GetInstance()->UnzipPackage(dir.filePath("crc.zip"), dir.filePath("t2")));
}

TEST(BaseUtilsFolders, DeleteFolderKeepsTheFolderAndSizeCounts)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("Cache");
    WriteAll(root + "/a.bin", QByteArray(100, 'a'));
    WriteAll(root + "/.hidden", QByteArray(10, 'h'));
    WriteAll(root + "/sub/deep/b.bin", QByteArray(1000, 'b'));
    const QString outside = dir.filePath("keep.bin");
    WriteAll(outside, QByteArray(7, 'k'));
    ASSERT_TRUE(QFile::link(outside, root + "/link"));
    // This link leads to the folder above Cache: a walk that followed it would come round to Cache
    // again, and a delete would reach keep.bin.
    ASSERT_TRUE(QFile::link(dir.path(), root + "/dirlink"));

    BaseUtils* utils = BaseUtils::GetInstance();
    // 100 + 10 + 1000, with the hidden file included.
    EXPECT_EQ(utils->GetDirSize(root), 1110u); // links are not followed
    EXPECT_EQ(utils->GetDirSize(dir.filePath("missing")), 0u);

    EXPECT_TRUE(utils->DeleteFolder(root));
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_TRUE(Tree(root).isEmpty());
    EXPECT_EQ(ReadAll(outside), "kkkkkkk"); // what the links pointed at stays
    EXPECT_EQ(utils->GetDirSize(root), 0u);

    // QDir takes an empty path as the current folder, so this case protects the working folder's
    // content.
    EXPECT_FALSE(utils->DeleteFolder(""));
    EXPECT_FALSE(utils->DeleteFolder(dir.filePath("missing")));
}

TEST(BaseUtilsFolders, FolderHelper)
{
    QTemporaryDir dir;
    EXPECT_FALSE(FolderHelper::MakeDirExist(static_cast<const char*>(nullptr), false));
    EXPECT_FALSE(FolderHelper::MakeDirExist("", true));
    // Kept in a variable because constData points into it and is used after this statement.
    const QByteArray file = QFile::encodeName(dir.filePath("Tavlo/config/new_tok.dat"));
    // With true the last part is a file name, so only the folders above it are made; with false
    // the whole path is a folder.
    EXPECT_TRUE(FolderHelper::MakeDirExist(file.constData(), true));
    EXPECT_TRUE(QFileInfo(dir.filePath("Tavlo/config")).isDir());
    EXPECT_FALSE(QFile::exists(dir.filePath("Tavlo/config/new_tok.dat")));
    EXPECT_TRUE(FolderHelper::MakeDirExist(QFile::encodeName(dir.filePath("a/b/c")).constData(), false));
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
    WriteAll(dir.filePath("plain"), "x");
    // A plain file stands where a folder is needed, so nothing can be made below it.
    EXPECT_FALSE(FolderHelper::MakeDirExist(QFile::encodeName(dir.filePath("plain/sub")).constData(), false));

    // CopyDir replaces existing files only when asked.
    WriteAll(dir.filePath("src/Strategy.json"), "new");
    WriteAll(dir.filePath("src/deep/Condition.json"), "cond");
    WriteAll(dir.filePath("dst/Strategy.json"), "mine");
    // The folders are merged: a file that is already there is skipped, which still counts as
    // success, and the missing deep folder is added.
    EXPECT_TRUE(FolderHelper::CopyDir(dir.filePath("src"), dir.filePath("dst"), false));
    EXPECT_EQ(ReadAll(dir.filePath("dst/Strategy.json")), "mine");
    EXPECT_EQ(ReadAll(dir.filePath("dst/deep/Condition.json")), "cond");
    EXPECT_TRUE(FolderHelper::CopyDir(dir.filePath("src"), dir.filePath("dst"), true));
    EXPECT_EQ(ReadAll(dir.filePath("dst/Strategy.json")), "new");
    EXPECT_FALSE(FolderHelper::CopyDir(dir.filePath("nosuch"), dir.filePath("dst2"), true));

    FolderHelper::SYSTEMVERSION version;
    EXPECT_TRUE(FolderHelper::GetSystemVersion(&version));
    EXPECT_GT(version.dwMajorVersion, 0u);
    EXPECT_EQ(version.dwReserved, 0u);
    EXPECT_FALSE(FolderHelper::GetSystemVersion(nullptr));
}

TEST(BaseUtilsMisc, DigitsAndScreen)
{
    // Both digit sets turn into ASCII, 0, 1 and 9 from the one at U+0660 and 4 and 5 from the one
    // at U+06F0; other characters pass unchanged.
    EXPECT_EQ(BaseUtils::ArNumToInterNum(QString::fromUtf8("\xd9\xa0\xd9\xa1\xd9\xa9-\xdb\xb4\xdb\xb5x9")),
              "019-45x9");

    // No GUI in this process: no screen, neutral ratio.
    EXPECT_EQ(BaseUtils::GetInstance()->GetScreenDevicePixelRatioDPI(nullptr, false), 1.0);
    EXPECT_EQ(BaseUtils::GetInstance()->GetScreenDevicePixelRatioDPI(nullptr, true), 1.0);
    EXPECT_TRUE(BaseUtils::GetInstance()->GetScreenRect().isNull());
}
