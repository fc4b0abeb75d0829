// The folder helpers and the ZIP extractor over real archives, good and
// hostile, in a temporary folder.
#include "ZipFixture.h"
#include "packages/PackageFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zipfixture::Entry;

namespace {

// Gives each test a fresh temporary folder with a "cache" folder inside. Archives and targets go
// into the cache, so an entry that climbs one level out still lands where Listing sees it.
class Extraction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        cache = dir.filePath("cache");
        ASSERT_TRUE(QDir().mkpath(cache));
    }
    QString In(const QString& name) const { return cache + QLatin1Char('/') + name; }
    // Everything below the temporary folder, relative to it.
    QStringList Listing() const
    {
        QStringList names;
        // Hidden is needed to see staging folders, whose names begin with a dot, and System to see
        // links that point to nothing.
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            names.append(QDir(dir.path()).relativeFilePath(it.next()));
        }
        names.sort();
        return names;
    }
    QByteArray Read(const QString& path) const
    {
        QFile file(path);
        // The marker keeps a missing file apart from an empty one in comparisons.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    QString cache;
};

} // namespace

TEST_F(Extraction, GoodArchivesLandInTheirFolderWithOrWithoutTheStemFolder)
{
    ASSERT_TRUE(zipfixture::WriteZip(In("flat.zip"), {{"data.json", "{}"}, {"content/a.png", "A"}}));
    // The "nested/" entry equals the stem, so its name becomes empty and it is skipped, while the
    // other two lose the prefix.
    ASSERT_TRUE(zipfixture::WriteZip(
        In("nested.zip"), {{"nested/", ""}, {"nested/data.json", "{}"}, {"nested/content/b.png", "B"}}));
    // Only some entries under the stem: the layout is kept.
    ASSERT_TRUE(zipfixture::WriteZip(In("mixed.zip"), {{"mixed/data.json", "{}"}, {"other.txt", "o"}}));
    // Each stem names both the archive and its target, which is what lets the extractor recognise
    // the common folder.
    for (const char* stem : {"flat", "nested", "mixed"}) {
        QString error;
        EXPECT_TRUE(packages::ExtractArchive(In(QString::fromLatin1(stem) + ".zip"), In(stem),
                                             packages::kDefaultMaxUnpackedBytes, &error))
            << stem << ": " << error.toStdString();
    }
    EXPECT_EQ(Read(In("flat/content/a.png")), "A");
    EXPECT_EQ(Read(In("nested/content/b.png")), "B");
    EXPECT_EQ(Read(In("nested/data.json")), "{}");
    // "other.txt" lies outside the stem folder, so the prefix stays and the name appears twice in
    // the path.
    EXPECT_EQ(Read(In("mixed/mixed/data.json")), "{}");
    EXPECT_EQ(Read(In("mixed/other.txt")), "o");
    // No staging folder is left beside them.
    EXPECT_EQ(QDir(cache).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"flat", "mixed", "nested"}));
    // An existing target is not written into.
    EXPECT_FALSE(
        packages::ExtractArchive(In("flat.zip"), In("flat"), packages::kDefaultMaxUnpackedBytes, nullptr));
}

TEST_F(Extraction, HostileArchivesAreRefusedWholeAndWriteNothingOutside)
{
    const QByteArray good("{}");
    ASSERT_TRUE(zipfixture::WriteZip(In("sample.zip"), {{"data.json", good}, {"content/a.png", "AAAA"}}));
    // The bytes of a working archive, to be cut in half below. A ZIP keeps its directory at the
    // end, so the first half has lost it.
    QByteArray sample = Read(In("sample.zip"));
    // One archive to be refused, built by WriteZip from entries or written as raw bytes when there
    // are none.
    struct Case
    {
        const char* stem;
        std::vector<Entry> entries; // empty: raw is the file
        QByteArray raw;
    };
    // The built archives start with a harmless data.json, so an extractor that checked entries
    // only while writing would leave that file behind. "huge" declares 100 MiB against the limit
    // of 64 MiB and is refused by its declared size.
    const std::vector<Case> cases = {
        {"climb", {{"data.json", good}, {"../escaped.txt", "x"}}, {}},
        {"deepclimb", {{"data.json", good}, {"content/../../escaped.txt", "x"}}, {}},
        {"backslash", {{"data.json", good}, {"..\\escaped.txt", "x"}}, {}},
        {"absolute", {{"data.json", good}, {QFile::encodeName(dir.filePath("abs.txt")), "x"}}, {}},
        {"drive", {{"data.json", good}, {"C:/escaped.txt", "x"}}, {}},
        {"link", {{"data.json", good}, {"content/a.png", "/etc/passwd", true}}, {}},
        {"huge", {{"data.json", good}, {"content/zeros.bin", "", false, 100ll * 1024 * 1024}}, {}},
        {"truncated", {}, sample.left(sample.size() / 2)},
        {"text", {}, "this is no archive\n"},
        {"empty", {}, QByteArray()},
    };
    // Taken after sample.zip was written, so the cache folder and that archive belong to the
    // expected listing.
    const QStringList before = Listing();
    for (const Case& c : cases) {
        const QString archive = In(QString::fromLatin1(c.stem) + ".zip");
        if (c.entries.empty()) {
            ASSERT_TRUE(zipfixture::WriteFile(archive, c.raw));
        } else {
            ASSERT_TRUE(zipfixture::WriteZip(archive, c.entries)) << c.stem;
        }
        QString error;
        EXPECT_FALSE(
            packages::ExtractArchive(archive, In(c.stem), packages::kDefaultMaxUnpackedBytes, &error))
            << c.stem;
        // A refusal must also give its reason.
        EXPECT_FALSE(error.isEmpty()) << c.stem;
        EXPECT_FALSE(QFileInfo::exists(In(c.stem))) << c.stem;
    }
    // The archives of the cases are the only additions allowed, and sorting makes the order match
    // that of Listing.
    QStringList expected = before;
    for (const Case& c : cases) {
        expected.append(QStringLiteral("cache/%1.zip").arg(c.stem));
    }
    expected.sort();
    // Only the archives themselves: no target, no staging folder, nothing
    // escaped.
    EXPECT_EQ(Listing(), expected);
    // The good one beside them still unpacks.
    EXPECT_TRUE(packages::ExtractArchive(In("sample.zip"), In("sample"), packages::kDefaultMaxUnpackedBytes,
                                         nullptr));
    // Shows that the refusals come from the cases themselves, since the uncut sample unpacks under
    // the same limit.
    EXPECT_EQ(Read(In("sample/content/a.png")), "AAAA");
}

TEST_F(Extraction, ContentLimitCountsEveryEntry)
{
    // Each entry alone is below 1000 bytes, so only the sum of 1200 can exceed that limit.
    ASSERT_TRUE(zipfixture::WriteZip(In("two.zip"),
                                     {{"a.bin", QByteArray(600, 'a')}, {"b.bin", QByteArray(600, 'b')}}));
    EXPECT_FALSE(packages::ExtractArchive(In("two.zip"), In("two"), 1000, nullptr));
    EXPECT_FALSE(QFileInfo::exists(In("two")));
    // A sum equal to the limit is accepted. This call also needs the failed one to have left no
    // target, as an existing one would be refused.
    EXPECT_TRUE(packages::ExtractArchive(In("two.zip"), In("two"), 1200, nullptr));
}

TEST_F(Extraction, DeleteDirectoryTreeRemovesLinksNotTheirTargets)
{
    // Lies beside the cache, outside the tree to be deleted, and holds a file and a subfolder that
    // must both survive.
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside + "/sub"));
    ASSERT_TRUE(zipfixture::WriteFile(outside + "/keep.txt", "keep"));
    ASSERT_TRUE(QDir().mkpath(In("pkg/content")));
    ASSERT_TRUE(zipfixture::WriteFile(In("pkg/content/a.png"), "a"));
    // One link to a folder and one to a file: following the first would empty "outside", following
    // the second would remove keep.txt.
    ASSERT_TRUE(QFile::link(outside, In("pkg/content/folderlink")));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", In("pkg/filelink")));
    packages::DeleteDirectoryTree(In("pkg"));
    EXPECT_FALSE(QFileInfo::exists(In("pkg")));
    EXPECT_EQ(Read(outside + "/keep.txt"), "keep");
    EXPECT_TRUE(QFileInfo(outside + "/sub").isDir());

    // A link as the folder itself: only the link goes.
    ASSERT_TRUE(QFile::link(outside, In("linked")));
    packages::DeleteDirectoryTree(In("linked"));
    // isSymLink() looks at the link itself rather than at the folder it points to, which still
    // exists.
    EXPECT_FALSE(QFileInfo(In("linked")).isSymLink());
    EXPECT_EQ(Read(outside + "/keep.txt"), "keep");
}

TEST_F(Extraction, EnsureDirectoryMakesFoldersAndParentsOfFiles)
{
    // The trailing slash must not matter, and all three levels are missing beforehand.
    EXPECT_TRUE(packages::EnsureDirectory(In("a/b/c/"), false));
    EXPECT_TRUE(QFileInfo(In("a/b/c")).isDir());
    // Backslashes separate folders here too: the path is read as "d/e/file.txt", and only "d/e" is
    // made, not the file.
    EXPECT_TRUE(packages::EnsureDirectory(In("d\\e\\file.txt"), true));
    EXPECT_TRUE(QFileInfo(In("d/e")).isDir());
    EXPECT_FALSE(QFileInfo::exists(In("d/e/file.txt")));
    EXPECT_FALSE(packages::EnsureDirectory(QString(), false));
    ASSERT_TRUE(zipfixture::WriteFile(In("plain"), "x"));
    // A plain file already holds the name, so no folder can stand there; the next check needs a
    // folder below that file, which fails as well.
    EXPECT_FALSE(packages::EnsureDirectory(In("plain"), false));
    EXPECT_FALSE(packages::EnsureDirectory(In("plain/below"), false));
}
