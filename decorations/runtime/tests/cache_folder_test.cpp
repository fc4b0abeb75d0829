// The cache folder: archives beside their package folders in a temporary
// folder, scanned, loaded and removed by a manager of the test's own.
#include "CDecorationManager.h"
#include "Decoration.h"
#include "DecorationFixture.h"
#include "com/Result.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using fixture::Package;
using fixture::Q;
using fixture::Single;
using fixture::U16;

namespace {

class CacheFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        cache = dir.filePath("VideoBeautify") + "/";
    }
    QString In(const QString& name) const { return cache + name; }
    bool Archive(const QString& name, const QByteArray& json, bool withCover = true)
    {
        QDir().mkpath(QFileInfo(In(name)).path());
        return zipfixture::WriteZip(In(name), Package(json, {"frame.png"}, withCover));
    }
    bool Init(const QString& text) { return manager.Init(U16(text).c_str()); }
    bool Has(std::uint64_t id)
    {
        std::shared_ptr<IDecoration> out;
        return manager.GetDecorationById(id, out);
    }
    com::HRESULT Load(const QString& archive, std::uint32_t flags, std::shared_ptr<IDecoration>& out)
    {
        return manager.LoadPackage(U16(archive).c_str(), flags, out);
    }
    bool Remove(const QString& folder, int mode)
    {
        return manager.RemoveDecoration(U16(folder).c_str(), mode);
    }

    QTemporaryDir dir;
    QString cache;
    CDecorationManager manager;
};

} // namespace

TEST_F(CacheFolder, InitScansArchivesAndSplitsTheExtension)
{
    // No archives: the folder is made, the answer false, the registry kept.
    EXPECT_FALSE(Init(dir.filePath("VideoBeautify")));
    EXPECT_TRUE(QFileInfo(cache).isDir());
    EXPECT_EQ(manager.GetDecorationCount(), 0u);

    ASSERT_TRUE(Archive("hat.zip", Single(11)));
    ASSERT_TRUE(Archive("nose.pkg", Single(12)));
    EXPECT_TRUE(Init(QString(cache).replace('/', '\\')));
    EXPECT_TRUE(Has(11));
    EXPECT_FALSE(Has(12));
    std::shared_ptr<IDecoration> hat;
    ASSERT_TRUE(manager.GetDecorationById(11, hat));
    EXPECT_EQ(Q(hat->GetFolderPath()), In("hat/"));
    EXPECT_EQ(Q(hat->GetArchivePath()), In("hat.zip"));

    // "?" and another extension: that folder, that extension.
    manager.Uninit();
    EXPECT_TRUE(Init(dir.filePath("VideoBeautify") + "?.pkg"));
    EXPECT_TRUE(Has(12));
    EXPECT_FALSE(Has(11));
    EXPECT_TRUE(Remove(In("nose"), 1));
    EXPECT_FALSE(QFile::exists(In("nose.pkg")));

    // "?" first: the whole text is the folder, the extension stays.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_FALSE(Init(QStringLiteral("?odd.zip")));
    EXPECT_TRUE(QFileInfo(dir.filePath("?odd.zip")).isDir());
    QDir::setCurrent(previous);

    // A folder that cannot be made: false, nothing scanned.
    manager.Uninit();
    ASSERT_TRUE(zipfixture::WriteFile(dir.filePath("plain"), "x"));
    EXPECT_FALSE(Init(dir.filePath("plain/VideoBeautify")));
    EXPECT_EQ(manager.GetDecorationCount(), 0u);
    EXPECT_FALSE(manager.Init(nullptr));
}

TEST_F(CacheFolder, ScanExtractsOnlyMissingFoldersAndDropsBrokenPackages)
{
    ASSERT_TRUE(Archive("fresh.zip", Single(21)));
    ASSERT_TRUE(Archive("done.zip", Single(22)));
    // Already extracted: its folder is read as it stands.
    ASSERT_TRUE(fixture::WriteFolder(In("done"), Single(23), {"frame.png"}));
    // Archive entries under "<stem>/" land in the package folder itself.
    ASSERT_TRUE(zipfixture::WriteZip(In("nested.zip"), {{"nested/data.json", Single(24)},
                                                        {"nested/thumbnail.png", "t"},
                                                        {"nested/cover.png", "c"},
                                                        {"nested/content/frame.png", "f"}}));
    // Broken packages: archive and folder go.
    ASSERT_TRUE(Archive("nocover.zip", Single(25), false));
    ASSERT_TRUE(Archive("nojson.zip", "not json"));
    ASSERT_TRUE(Archive("bigjson.zip", QByteArray(5 * 1024 * 1024 + 1, ' ')));
    // Archives that do not extract: kept, nothing registered or left.
    ASSERT_TRUE(zipfixture::WriteFile(In("text.zip"), "no archive"));
    ASSERT_TRUE(
        zipfixture::WriteZip(In("climb.zip"), {{"data.json", Single(26)}, {"../../escaped.txt", "x"}}));
    ASSERT_TRUE(zipfixture::WriteZip(
        In("link.zip"), {{"data.json", Single(27)}, {"content/frame.png", "/etc/passwd", true}}));
    // An archive without a stem would have the cache folder as its package.
    ASSERT_TRUE(zipfixture::WriteFile(In(".zip"), "x"));

    EXPECT_TRUE(Init(cache));
    EXPECT_TRUE(Has(21));
    EXPECT_TRUE(Has(23));
    EXPECT_FALSE(Has(22));
    EXPECT_TRUE(Has(24));
    EXPECT_TRUE(QFile::exists(In("nested/data.json")));
    EXPECT_EQ(manager.GetDecorationCount(), 3u);
    for (const char* gone : {"nocover", "nojson", "bigjson"}) {
        EXPECT_FALSE(QFileInfo::exists(In(gone))) << gone;
        EXPECT_FALSE(QFileInfo::exists(In(QString::fromLatin1(gone) + ".zip"))) << gone;
    }
    for (const char* kept : {"text", "climb", "link"}) {
        EXPECT_FALSE(QFileInfo::exists(In(kept))) << kept;
        EXPECT_TRUE(QFileInfo::exists(In(QString::fromLatin1(kept) + ".zip"))) << kept;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("escaped.txt")));
    EXPECT_EQ(QDir(cache).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"done", "fresh", "nested"}));

    // A rescan replaces the records of the same ids.
    std::shared_ptr<IDecoration> before;
    ASSERT_TRUE(manager.GetDecorationById(21, before));
    EXPECT_TRUE(Init(cache));
    std::shared_ptr<IDecoration> after;
    ASSERT_TRUE(manager.GetDecorationById(21, after));
    EXPECT_NE(before, after);
    EXPECT_EQ(manager.GetDecorationCount(), 3u);
    // The old record stays valid for its holder.
    EXPECT_EQ(Q(before->GetName(0)), "Hat");
}

TEST_F(CacheFolder, LoadPackageResults)
{
    std::shared_ptr<IDecoration> out;
    ASSERT_TRUE(Archive("hat.zip", Single(31)));
    // Before Init there is no cache folder to extract into.
    EXPECT_EQ(Load(In("hat.zip"), 0, out), com::E_FAIL);
    EXPECT_FALSE(Init(dir.filePath("elsewhere")));
    EXPECT_TRUE(Init(cache));
    manager.Uninit();

    EXPECT_EQ(manager.LoadPackage(nullptr, 0, out), com::E_FAIL);
    EXPECT_EQ(Load(In("hat.zip"), 1, out), com::E_INVALIDARG);
    EXPECT_EQ(Load(In("none.zip"), 0, out), com::E_INVALIDARG);
    std::shared_ptr<IDecoration> held = std::make_shared<CDecoration>();
    EXPECT_EQ(Load(In("hat.zip"), 0, held), com::E_FAIL);

    ASSERT_EQ(Load(In("hat.zip"), 0, out), com::S_OK);
    EXPECT_EQ(out->GetId(), 31u);
    // Not registered until AddDecoration.
    EXPECT_FALSE(Has(31));
    EXPECT_TRUE(manager.AddDecoration(out, true));
    EXPECT_TRUE(Has(31));

    // Outside the cache folder: refused when its name is also inside.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("downloads")));
    ASSERT_TRUE(zipfixture::WriteZip(dir.filePath("downloads/hat.zip"), Package(Single(32), {"frame.png"})));
    out.reset();
    EXPECT_EQ(Load(dir.filePath("downloads/hat.zip"), 0, out), com::E_ABORT);
    // Else it is extracted into cache folder + stem.
    ASSERT_TRUE(
        zipfixture::WriteZip(dir.filePath("downloads/glasses.zip"), Package(Single(33, 6), {"frame.png"})));
    ASSERT_EQ(Load(dir.filePath("downloads/glasses.zip"), 0, out), com::S_OK);
    EXPECT_EQ(Q(out->GetFolderPath()), In("glasses/"));
    EXPECT_TRUE(QFile::exists(In("glasses/content/frame.png")));

    // A package that does not read: E_FAIL, the archive kept.
    ASSERT_TRUE(Archive("broken.zip", "[]"));
    out.reset();
    EXPECT_EQ(Load(In("broken.zip"), 0, out), com::E_FAIL);
    EXPECT_FALSE(out);
    EXPECT_TRUE(QFile::exists(In("broken.zip")));
    // One that does not extract replaces nothing with half a package.
    ASSERT_TRUE(zipfixture::WriteZip(In("hat.zip"), {{"data.json", Single(31)}, {"../x", "x"}}));
    EXPECT_EQ(Load(In("hat.zip"), 0, out), com::E_FAIL);
    EXPECT_FALSE(QFileInfo::exists(In("hat")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
}

TEST_F(CacheFolder, RemoveDecorationDeletesOnlyPackagesOfTheCacheFolder)
{
    ASSERT_TRUE(Archive("hat.zip", Single(41)));
    ASSERT_TRUE(Archive("glasses.zip", Single(42)));
    EXPECT_TRUE(Init(cache));
    ASSERT_TRUE(Has(41));

    EXPECT_FALSE(Remove(In("hat"), 0));
    EXPECT_FALSE(Remove(In("hat"), 2));
    EXPECT_TRUE(QFileInfo(In("hat")).isDir());
    EXPECT_TRUE(Has(41));
    // "\" stands for "/".
    EXPECT_TRUE(Remove(In("hat").replace('/', '\\'), 1));
    EXPECT_FALSE(QFileInfo::exists(In("hat")));
    EXPECT_FALSE(QFileInfo::exists(In("hat.zip")));
    EXPECT_FALSE(Has(41));
    EXPECT_TRUE(Has(42));

    // Without data.json both go all the same.
    ASSERT_TRUE(QFile::remove(In("glasses/data.json")));
    EXPECT_TRUE(Remove(In("glasses/"), 1));
    EXPECT_FALSE(QFileInfo::exists(In("glasses")));
    EXPECT_FALSE(QFileInfo::exists(In("glasses.zip")));

    // Anything not directly inside the cache folder is refused.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("keep/inner")));
    ASSERT_TRUE(QDir().mkpath(In("pkg/inner")));
    const QString home = QDir::homePath();
    for (const QString& path : {dir.filePath("keep"), In("../keep"), In(""), In("."), In(".."),
                                In("pkg/inner"), home, QStringLiteral("/"), QString()}) {
        EXPECT_FALSE(Remove(path, 1)) << path.toStdString();
    }
    EXPECT_FALSE(manager.RemoveDecoration(nullptr, 1));
    EXPECT_TRUE(QFileInfo(dir.filePath("keep/inner")).isDir());
    EXPECT_TRUE(QFileInfo(In("pkg/inner")).isDir());
    EXPECT_TRUE(QFileInfo(home).isDir());

    // A link in a package goes, what it points to stays.
    ASSERT_TRUE(QDir().mkpath(In("linked")));
    ASSERT_TRUE(QFile::link(dir.filePath("keep"), In("linked/out")));
    EXPECT_TRUE(Remove(In("linked"), 1));
    EXPECT_TRUE(QFileInfo(dir.filePath("keep/inner")).isDir());
}
