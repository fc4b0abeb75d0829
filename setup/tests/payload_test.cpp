// The installer's payload: packing a tree, the trailer and its digest, and
// unpacking hostile or damaged archives with nothing landing outside the
// target. Archives are made in the test with libarchive's 7z writer.
#include "common/Payload.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// One archive member to write. A plain file is the default; the content is used for files only and
// the link target for symbolic links only.
struct Entry
{
    QByteArray name;
    mode_t type = AE_IFREG;
    QByteArray content;
    QByteArray link; // for AE_IFLNK
};

// Writes the entries in the given order and with their names unchecked, which is what makes
// hostile archives possible. Stored mode keeps file contents as they are in the archive, so a test
// can find and damage them; otherwise LZMA2 compresses them.
bool Write7z(const QString& path, const std::vector<Entry>& entries, bool store = true)
{
    archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    // The option belongs to the 7z writer, so it has to follow the choice of format and come
    // before the archive is opened.
    archive_write_set_format_option(a, "7zip", "compression", store ? "store" : "lzma2");
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 0644);
        if (e.type == AE_IFLNK) {
            archive_entry_set_symlink(entry, e.link.constData());
        }
        // Only files carry data; folders, links and devices are declared with size 0.
        archive_entry_set_size(entry, e.type == AE_IFREG ? e.content.size() : 0);
        // After a failure the remaining entries are no longer written, but the loop goes on so
        // that each entry is freed.
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if (e.type == AE_IFREG && !e.content.isEmpty()) {
            ok = ok && archive_write_data(a, e.content.constData(), e.content.size()) == e.content.size();
        }
        archive_entry_free(entry);
    }
    // Closing writes the 7z header, so its result counts too. It stands first in the condition so
    // that it also runs after an earlier failure.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Lists hidden names and also dead links, pipes and devices, so that leftovers of a failed unpack
// show up. Sorting makes the result independent of the order the file system gives.
QStringList TreeOf(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        names << QDir(folder).relativeFilePath(it.next());
    }
    names.sort();
    return names;
}

// A file that can't be opened reads as empty, so comparing with non-empty content also proves that
// the file exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Flips the byte at offset (negative: from the end).
void FlipByte(const QString& path, qint64 offset)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // An offset of -10 in a file of 200 bytes gives 190, the tenth byte from the end.
    const qint64 at = offset < 0 ? f.size() + offset : offset;
    f.seek(at);
    char c = 0;
    f.getChar(&c);
    // Reading moved the position on by one, so it has to be set back to overwrite the same byte.
    f.seek(at);
    // XOR with a value other than zero changes the byte whatever it was.
    f.putChar(static_cast<char>(c ^ 0x5a));
}

// Looks through the process's own descriptors in /proc, each a link to the file it has open. The
// kernel shows resolved paths, so the wanted path is resolved as well; the file must exist for
// that.
bool ProcessHoldsOpen(const QString& path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd :
         QDir("/proc/self/fd").entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (fd.symLinkTarget() == wanted) {
            return true;
        }
    }
    return false;
}

// What one unpack returned and what it told its callbacks, in order. The result starts at -1 to
// tell a code that was set from one that was not.
struct Unpacked
{
    bool ok = false;
    int result = -1;
    std::vector<std::pair<int, QString>> reports;
    QStringList shown;
    std::vector<std::pair<int, int>> progress;
};

// Runs the unpacker with callbacks that only record. A count of -1 lets it count the archive's
// entries itself; another value is passed on as the total.
Unpacked Unpack(const QString& archive, const QString& target, int64_t count = -1)
{
    Unpacked u;
    setup::UnzipOptions options;
    options.entryCount = count;
    options.report = [&u](int code, const QString& text) { u.reports.emplace_back(code, text); };
    options.showMessage = [&u](const QString& text) { u.shown << text; };
    options.progress = [&u](int i, int n) { u.progress.emplace_back(i, n); };
    u.ok = setup::Unzip7zip(archive, target, options, &u.result);
    return u;
}

// Target and outside folder lie side by side in one temporary folder, so a name that climbs out of
// the target lands where the test can see it.
class PayloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_target = m_dir.filePath("target");
        m_outside = m_dir.filePath("outside");
        ASSERT_TRUE(QDir().mkpath(m_target));
        ASSERT_TRUE(QDir().mkpath(m_outside));
        m_archive = m_dir.filePath("a.7z");
    }
    QTemporaryDir m_dir;
    QString m_target;
    QString m_outside;
    QString m_archive;
};

TEST_F(PayloadTest, UnpacksGoodArchivesAndRefusesHostileOnesLeavingTheTargetUntouched)
{
    struct Case
    {
        const char* label;
        std::vector<Entry> entries;
        bool ok;
        QStringList tree; // the target afterwards
    };
    // The same outside path serves as the link's target and as the start of the absolute name, so
    // both escapes would show up in one folder.
    const QByteArray outsideLink = QFile::encodeName(QDir(m_dir.path()).filePath("outside"));
    const QByteArray absolute = outsideLink + "/abs.txt";
    // In the parent reference case the harmless ok.txt comes first and still must not arrive: one
    // bad entry refuses the whole archive. A leading "./" is dropped, so "./x/w.txt" arrives as
    // x/w.txt beside the folder made for x/y/z.txt.
    const std::vector<Case> cases = {
        {"empty", {}, true, {}},
        {"folders only", {{"a", AE_IFDIR, {}, {}}, {"a/b", AE_IFDIR, {}, {}}}, true, {"a", "a/b"}},
        {"nested names without folder entries",
         {{"x/y/z.txt", AE_IFREG, "zz", {}}, {"./x/w.txt", AE_IFREG, "ww", {}}},
         true,
         {"x", "x/w.txt", "x/y", "x/y/z.txt"}},
        {"parent reference", {{"ok.txt", AE_IFREG, "1", {}}, {"../x", AE_IFREG, "evil", {}}}, false, {}},
        {"inner parent reference", {{"a/../../x", AE_IFREG, "evil", {}}}, false, {}},
        {"absolute name", {{absolute, AE_IFREG, "evil", {}}}, false, {}},
        {"link then a file through it",
         {{"l", AE_IFLNK, {}, outsideLink}, {"l/f", AE_IFREG, "evil", {}}},
         false,
         {}},
        {"control character", {{"a\nb", AE_IFREG, "x", {}}}, false, {}},
        {"fifo", {{"p", AE_IFIFO, {}, {}}}, false, {}},
        {"device", {{"d", AE_IFCHR, {}, {}}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with an empty target, as the tree is compared whole.
        QDir(m_target).removeRecursively();
        QDir().mkpath(m_target);
        QFile::remove(m_archive);
        ASSERT_TRUE(Write7z(m_archive, c.entries));
        const Unpacked u = Unpack(m_archive, m_target);
        EXPECT_EQ(u.ok, c.ok);
        EXPECT_EQ(TreeOf(m_target), c.tree);
        EXPECT_TRUE(TreeOf(m_outside).isEmpty());
        // Both parent references lead here: "../x" and "a/../../x" taken from the target each name
        // x in the folder above it.
        EXPECT_FALSE(QFile::exists(m_dir.filePath("x")));
        if (c.ok) {
            EXPECT_TRUE(u.reports.empty());
            // One progress call for each entry, folders included, so the empty archive makes none.
            EXPECT_EQ(u.progress.size(), c.entries.size());
            EXPECT_EQ(u.result, setup::kUnzipOk);
        } else {
            // A refusal is told once, however many entries the archive has.
            ASSERT_EQ(u.reports.size(), 1u);
            EXPECT_EQ(u.reports[0].first, 123);
            EXPECT_EQ(u.shown, QStringList{"创建文件失败"});
        }
        // The archive must be closed after a refusal as well as after success.
        EXPECT_FALSE(ProcessHoldsOpen(m_archive));
    }
}

TEST_F(PayloadTest, NestedContentArrivesWhole)
{
    ASSERT_TRUE(Write7z(
        m_archive, {{"x/y/z.txt", AE_IFREG, "zz", {}}, {"top.bin", AE_IFREG, QByteArray(200000, 'q'), {}}},
        false));
    // A writable file in the way is replaced; the read-only one in the next test is not.
    ASSERT_TRUE(WriteFile(m_target + "/top.bin", "old"));
    const Unpacked u = Unpack(m_archive, m_target);
    ASSERT_TRUE(u.ok);
    EXPECT_EQ(ReadAll(m_target + "/x/y/z.txt"), "zz");
    EXPECT_EQ(ReadAll(m_target + "/top.bin"), QByteArray(200000, 'q'));
    EXPECT_EQ(TreeOf(m_target), (QStringList{"top.bin", "x", "x/y", "x/y/z.txt"})); // no staging left
}

TEST_F(PayloadTest, DamageIsReportedWithItsCodeAndNothingIsWritten)
{
    // 14 bytes repeated 64 times are 896, so the offset of 100 used below falls well inside this
    // content.
    const QByteArray content = QByteArray("payload-bytes-").repeated(64);
    // A flipped byte in a stored file's data: the CRC check fails.
    ASSERT_TRUE(Write7z(m_archive, {{"a.txt", AE_IFREG, "first", {}}, {"b.txt", AE_IFREG, content, {}}}));
    // Works only because the archive is stored uncompressed. Offset 0 can't occur, as a 7z file
    // starts with its signature.
    const int at = ReadAll(m_archive).indexOf(content);
    ASSERT_GT(at, 0);
    FlipByte(m_archive, at + 100);
    Unpacked u = Unpack(m_archive, m_target);
    EXPECT_FALSE(u.ok);
    EXPECT_EQ(u.result, setup::kUnzipCrcError);
    ASSERT_FALSE(u.reports.empty());
    // Looks at the last report, since the test allows others before it.
    EXPECT_EQ(u.reports.back().first, 32);
    EXPECT_EQ(u.reports.back().second, "解压到内存错误码 (3)");
    // The undamaged a.txt comes first in the archive and still isn't left in the target.
    EXPECT_TRUE(TreeOf(m_target).isEmpty());

    // A damaged header (it sits at the end of a 7z archive).
    ASSERT_TRUE(Write7z(m_archive, {{"a.txt", AE_IFREG, "first", {}}}));
    FlipByte(m_archive, -10);
    u = Unpack(m_archive, m_target);
    EXPECT_FALSE(u.ok);
    ASSERT_EQ(u.reports.size(), 1u);
    EXPECT_EQ(u.reports[0], std::make_pair(29, QString("解析归档头失败")));
    EXPECT_EQ(u.shown, QStringList{"解析归档头失败"});
    EXPECT_FALSE(ProcessHoldsOpen(m_archive));
    EXPECT_TRUE(TreeOf(m_target).isEmpty());

    // Not there at all.
    u = Unpack(m_dir.filePath("none.7z"), m_target);
    EXPECT_FALSE(u.ok);
    ASSERT_FALSE(u.reports.empty());
    EXPECT_EQ(u.reports[0], std::make_pair(28, QString("压缩文件不存在")));

    // A read-only file in the way is refused and keeps its content.
    ASSERT_TRUE(Write7z(m_archive, {{"new.txt", AE_IFREG, "n", {}}, {"ro.txt", AE_IFREG, "new", {}}}));
    ASSERT_TRUE(WriteFile(m_target + "/ro.txt", "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(m_target + "/ro.txt").constData(), 0444), 0);
    // On Linux, replacing a file by a rename needs write permission on the folder, not on the
    // file. The mode alone therefore doesn't stop every way of replacing it, and a change to how
    // files are put in place has to keep this refusal.
    u = Unpack(m_archive, m_target);
    EXPECT_FALSE(u.ok);
    ASSERT_FALSE(u.reports.empty());
    EXPECT_EQ(u.reports[0], std::make_pair(123, QString("创建文件失败")));
    EXPECT_EQ(ReadAll(m_target + "/ro.txt"), "old");
    // The new.txt entry had nothing in its way but is left out too: the unpack is all or nothing.
    EXPECT_EQ(TreeOf(m_target), QStringList{"ro.txt"});
}

TEST_F(PayloadTest, ProgressOf200EntriesCountedByTheArchive)
{
    const QString tree = m_dir.filePath("tree");
    for (int i = 0; i < 200; ++i) {
        // Names run from f000 to f199, padded to three digits, and each file holds its own number.
        ASSERT_TRUE(
            WriteFile(QStringLiteral("%1/f%2").arg(tree).arg(i, 3, 10, QChar('0')), QByteArray::number(i)));
    }
    setup::PackStats stats;
    QString error;
    ASSERT_TRUE(setup::PackTree(tree, m_archive, 1, &stats, &error)) << error.toStdString();
    // Only the files count; the packed folder itself gets no entry.
    EXPECT_EQ(stats.entries, 200u);
    const Unpacked u = Unpack(m_archive, m_target); // no count given: counted
    ASSERT_TRUE(u.ok);
    std::vector<std::pair<int, int>> posted; // (entry, percent) the window would get
    for (const auto& p : u.progress) {
        EXPECT_EQ(p.second, 200);
        const int percent = setup::UnzipProgressPercent(p.first, p.second);
        // Keeps only values above 10. Entry 25 of 200 gives exactly 10 and is dropped, entry 26
        // gives 11 and is the first kept.
        if (percent > 10) {
            posted.emplace_back(p.first, percent);
        }
    }
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front(), std::make_pair(26, 11));
    // The last entry is reported as 199, not 200, and stays at 89 percent.
    EXPECT_EQ(posted.back(), std::make_pair(199, 89));
    EXPECT_EQ(setup::UnzipProgressPercent(25, 200), 10);
    EXPECT_EQ(ReadAll(m_target + "/f123"), "123");
}

TEST_F(PayloadTest, PackedTreeRoundTripsThroughTheTrailer)
{
    const QString tree = m_dir.filePath("tree");
    QString why;
    ASSERT_TRUE(QDir().mkpath(tree + "/5.2.0.16/bin"));
    ASSERT_TRUE(testsupport::WriteProgram(tree + "/5.2.0.16/bin/QZClient", "#!/bin/sh\necho hi\n", &why,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther))
        << why.toStdString();
    ASSERT_TRUE(WriteFile(tree + "/5.2.0.16/lib/libx.so.1", "lib"));
    // The target is relative and lies in the same folder, so the link stays inside the tree and
    // may be packed.
    ASSERT_EQ(::symlink("libx.so.1", QFile::encodeName(tree + "/5.2.0.16/lib/libx.so").constData()), 0);
    ASSERT_TRUE(QDir().mkpath(tree + "/5.2.0.16/empty"));
    setup::PackStats stats;
    QString error;
    ASSERT_TRUE(setup::PackTree(tree, m_archive, 1, &stats, &error)) << error.toStdString();
    EXPECT_EQ(stats.entries, 7u); // 4 folders, 2 files, the link as a file
    // 18 bytes of script, 3 of the library, and the same 3 again because the link is packed as a
    // copy of what it points to.
    EXPECT_EQ(stats.unpackedBytes, 18u + 3u + 3u);

    const QString program = m_dir.filePath("program");
    const QString setupFile = m_dir.filePath("QZSetup");
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape. One byte and twelve characters make 13.
    ASSERT_TRUE(WriteFile(program, QByteArray("\x7f"
                                              "ELF-stand-in",
                                              13)));
    ASSERT_TRUE(setup::AttachPayload(program, m_archive, stats, setupFile, &error)) << error.toStdString();
    setup::PayloadTrailer trailer;
    ASSERT_TRUE(setup::ReadPayloadTrailer(setupFile, &trailer));
    // The payload starts right behind the 13 bytes of the program.
    EXPECT_EQ(trailer.offset, 13u);
    EXPECT_EQ(trailer.entries, 7u);
    EXPECT_EQ(trailer.size, static_cast<uint64_t>(QFileInfo(m_archive).size()));

    const QString copied = m_dir.filePath("Active.7z");
    ASSERT_EQ(setup::WritePayloadFile(setupFile, copied), 0);
    EXPECT_EQ(ReadAll(copied), ReadAll(m_archive));
    // Passes the trailer's entry count, where the progress test lets the unpacker count.
    const Unpacked u = Unpack(copied, m_target, static_cast<int64_t>(trailer.entries));
    ASSERT_TRUE(u.ok);
    EXPECT_EQ(ReadAll(m_target + "/5.2.0.16/lib/libx.so"), "lib");
    EXPECT_FALSE(QFileInfo(m_target + "/5.2.0.16/lib/libx.so").isSymLink());
    // The executable permission has to survive both packing and unpacking, or the installed
    // program couldn't be started.
    EXPECT_TRUE(QFileInfo(m_target + "/5.2.0.16/bin/QZClient").isExecutable());
    EXPECT_TRUE(QFileInfo(m_target + "/5.2.0.16/empty").isDir());

    // A link out of the tree is not packed.
    ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(tree + "/out").constData()), 0);
    EXPECT_FALSE(setup::PackTree(tree, m_dir.filePath("b.7z"), 1, &stats, &error));
    // The message has to name the entry that stopped the packing.
    EXPECT_TRUE(error.contains("out")) << error.toStdString();

    // No trailer, a trailer that does not fit, a flipped payload byte.
    EXPECT_EQ(setup::WritePayloadFile(program, copied), 121);
    const QByteArray whole = ReadAll(setupFile);
    // Takes out the 15 bytes from 5 to 19 and leaves the end as it was. The trailer is still
    // there, but the offset and size it gives no longer match the shorter file.
    ASSERT_TRUE(WriteFile(m_dir.filePath("cut"), whole.mid(0, 5) + whole.mid(20)));
    EXPECT_EQ(setup::WritePayloadFile(m_dir.filePath("cut"), copied), 121);
    // Offset 40 is byte 27 of the payload. Sizes still fit, so only the digest can tell, and the
    // code differs from that of a bad trailer.
    FlipByte(setupFile, 40);
    EXPECT_EQ(setup::WritePayloadFile(setupFile, copied), 122);
    // The earlier success had written this file, so failing must also clear away an older copy.
    EXPECT_FALSE(QFile::exists(copied));
}

} // namespace
