// The decoration packages on disk (real zips in a temporary folder) and the
// list query against the back-end stand-in.
#include "bus/CallbackDelegate.h"
#include "decorations/DecorationManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<QByteArray, QByteArray>>;

// Stores entry names exactly as given, which lets the tests put paths such as ../escaped.png into
// an archive.
bool WriteZip(const QString& path, const Entries& entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        return false;
    }
    bool ok = true;
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        // Once a step has failed, the remaining entries are skipped.
        ok = ok &&
             zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, bytes.constData(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands on the left so that it runs even when ok is false; the other way round a
    // failed entry would leave the archive open.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The smallest package the tests load. The image is listed as star.png but stored below content.
const Entries kPackage = {{"thumbnail.png", "t"},
                          {"cover.png", "c"},
                          {"data.json", R"({"single":{"image":["star.png"]}})"},
                          {"content/star.png", "s"}};

// The temporary string lives until the end of the full expression, so c_str() of the result may be
// passed straight into a call but not kept.
std::wstring Wide(const QString& text)
{
    return text.toStdWString();
}

// The manager is one object shared by the whole process. Each test points it at a new temporary
// folder, so packages of an earlier test do not get in the way.
class DecorationFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/VideoBeautify");
        // Also creates the folder, which does not exist yet; the tests write their archives into
        // it right afterwards.
        ASSERT_TRUE(manager.SetCacheFolder(Wide(folder).c_str()));
    }
    QString In(const QString& name) const { return folder + QLatin1Char('/') + name; }

    QTemporaryDir dir;
    QString folder;
    IDecorationManager& manager = DecorationObjManager::InstanceDecorationManager();
};

} // namespace

// The name becomes a folder name, so separators, spaces, percent signs and two dots in a row are
// refused, as is the empty name. Single dots, dashes, underscores and digits pass.
TEST(DecorationNames, OnlyPlainNamesPass)
{
    for (const char* name : {"sticker", "star_1", "a.b-c", "Sticker2"}) {
        EXPECT_TRUE(decorations::IsPlainName(QString::fromLatin1(name))) << name;
    }
    for (const char* name : {"", "..", "a..b", "../x", "a/b", "a\\b", "a b", "x%2F", "名字"}) {
        // Read as UTF-8 because the last name is not ASCII.
        EXPECT_FALSE(decorations::IsPlainName(QString::fromUtf8(name))) << name;
    }
}

TEST_F(DecorationFolder, LoadsAPackageIntoTheFolderOfItsBaseName)
{
    ASSERT_TRUE(WriteZip(In("star.zip"), kPackage));
    ASSERT_TRUE(QDir().mkpath(In("star/stale")));
    std::shared_ptr<IDecoration> loaded;
    ASSERT_EQ(manager.LoadDecorationPackage(Wide(In("star.zip")).c_str(), 0, loaded), com::S_OK);
    ASSERT_TRUE(loaded);
    // The name comes from the file name star.zip; data.json holds none.
    EXPECT_EQ(loaded->GetName(), "star");
    EXPECT_TRUE(QFile::exists(In("star/content/star.png")));
    EXPECT_TRUE(QFile::exists(In("star/cover.png")));
    // The folder was replaced, not merged.
    EXPECT_FALSE(QDir(In("star/stale")).exists());
    // Loading alone only returns the record. Adding it is the step after which the manager is
    // asked for it by name.
    EXPECT_TRUE(manager.AddDecoration(loaded, true));
    EXPECT_TRUE(manager.HasDecoration("star"));

    // A fresh start finds it again.
    ASSERT_TRUE(manager.SetCacheFolder(Wide(folder).c_str()));
    EXPECT_TRUE(manager.HasDecoration("star"));

    // This mode removes the unpacked folder, the archive beside it and the entry in the manager,
    // as the three checks below confirm.
    EXPECT_TRUE(
        manager.RemoveDecorationFolder(Wide(In("star")).c_str(), IDecorationManager::RemoveFolderAndZip));
    EXPECT_FALSE(QDir(In("star")).exists());
    EXPECT_FALSE(QFile::exists(In("star.zip")));
    EXPECT_FALSE(manager.HasDecoration("star"));
}

// The error codes differ by cause: bad arguments, a place outside the package folder and a failed
// load can be told apart by the caller.
TEST_F(DecorationFolder, RefusesWhatItMustNotLoad)
{
    ASSERT_TRUE(WriteZip(In("star.zip"), kPackage));
    ASSERT_TRUE(WriteZip(dir.path() + QStringLiteral("/outside.zip"), kPackage));
    // The temporary QFile closes at the end of the statement and leaves an empty file, which
    // exists but is no archive.
    QFile(In("broken.zip")).open(QIODevice::WriteOnly);
    struct Case
    {
        const char* what;
        QString path;
        int reserved;
        bool outSet;
        com::HRESULT expected;
    };
    // outside.zip holds the same valid package as star.zip, so only its location can be the reason
    // for E_ABORT.
    const std::vector<Case> cases = {
        {"reserved not 0", In("star.zip"), 1, false, com::E_INVALIDARG},
        {"missing zip", In("none.zip"), 0, false, com::E_INVALIDARG},
        {"out already set", In("star.zip"), 0, true, com::E_FAIL},
        {"zip outside the folder", dir.path() + QStringLiteral("/outside.zip"), 0, false, com::E_ABORT},
        {"not a zip", In("broken.zip"), 0, false, com::E_FAIL},
    };
    for (const Case& c : cases) {
        std::shared_ptr<IDecoration> out;
        if (c.outSet) {
            // Fills the holder through a load that succeeds, so the E_FAIL that follows is due to
            // the filled holder and not to the archive.
            ASSERT_EQ(manager.LoadDecorationPackage(Wide(In("star.zip")).c_str(), 0, out), com::S_OK);
        }
        EXPECT_EQ(manager.LoadDecorationPackage(Wide(c.path).c_str(), c.reserved, out), c.expected) << c.what;
    }
    std::shared_ptr<IDecoration> out;
    EXPECT_EQ(manager.LoadDecorationPackage(nullptr, 0, out), com::E_FAIL);
    // A refused archive must not leave a folder behind, since the next start looks through the
    // package folder.
    EXPECT_FALSE(QDir(In("broken")).exists());
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/outside")).exists());
}

// Entries that would land outside the package folder refuse the whole zip,
// and nothing of it stays behind.
TEST_F(DecorationFolder, ZipEntriesThatLeaveTheFolderAreRefused)
{
    // Four ways out: straight up, up after first going down into content, an absolute path, and
    // the backslash form.
    for (const QByteArray& evil : {QByteArray("../escaped.png"), QByteArray("content/../../escaped.png"),
                                   QByteArray("/tmp/escaped.png"), QByteArray("..\\escaped.png")}) {
        QFile::remove(In("evil.zip"));
        // The valid entries come first and the bad one last, so a loader that checked entries only
        // while unpacking would have written files by then.
        Entries entries = kPackage;
        entries.emplace_back(evil, "x");
        ASSERT_TRUE(WriteZip(In("evil.zip"), entries)) << evil.constData();
        std::shared_ptr<IDecoration> out;
        EXPECT_EQ(manager.LoadDecorationPackage(Wide(In("evil.zip")).c_str(), 0, out), com::E_FAIL)
            << evil.constData();
        EXPECT_FALSE(out);
        EXPECT_FALSE(QDir(In("evil")).exists()) << evil.constData();
        // From the folder evil, ../escaped.png ends up here. The second detour,
        // content/../../escaped.png, leads to the same place; the check after this one covers one
        // level higher.
        EXPECT_FALSE(QFile::exists(In("escaped.png"))) << evil.constData();
        EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/escaped.png"))) << evil.constData();
    }
}

// The folder keep lies beside the package folder and must survive every call.
TEST_F(DecorationFolder, RemovesOnlyPlainFoldersOfThePackageFolder)
{
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/keep")));
    EXPECT_FALSE(manager.RemoveDecorationFolder(Wide(dir.path() + QStringLiteral("/keep")).c_str(), 1));
    // This path begins with the package folder and still leads to keep, so comparing the beginning
    // of the text would not be enough.
    EXPECT_FALSE(manager.RemoveDecorationFolder(Wide(In("../keep")).c_str(), 1));
    EXPECT_FALSE(manager.RemoveDecorationFolder(Wide(In("old")).c_str(), 2));
    EXPECT_FALSE(manager.RemoveDecorationFolder(nullptr, 1));
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/keep")).exists());
}

namespace {

// Takes the list replies announced on the HTTP client's threads.
struct ListReplies
{
    ListReplies()
    {
        // The mutex and the list are already built when the constructor body runs, so a reply may
        // arrive right after registering.
        CallbackDelegate::GetInstance()->RegisterMultiDelegateCallBack(decorations::kOnResponseList, this,
                                                                       &ListReplies::OnResponseList);
    }
    ~ListReplies()
    {
        // Happens before the members are destroyed, so later replies no longer go to this object.
        CallbackDelegate::GetInstance()->UnregisterMultiDelegateCallBack(decorations::kOnResponseList, this);
    }
    void OnResponseList(bool ok, const QByteArray& body)
    {
        std::lock_guard<std::mutex> guard(mutex);
        replies.emplace_back(ok, body);
    }
    // Returns a copy made under the lock, so the caller can look at it while further replies come
    // in.
    std::vector<std::pair<bool, QByteArray>> Taken()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return replies;
    }
    std::mutex mutex;
    std::vector<std::pair<bool, QByteArray>> replies;
};

} // namespace

TEST(DecorationList, RepliesComeThroughTheCallbackListAndFailuresAreEmpty)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    // The list query belongs to another interface of the same manager object, reached by a cast
    // that must not give null.
    auto* helper = dynamic_cast<IDecorationHelper*>(&DecorationObjManager::InstanceDecorationManager());
    ASSERT_NE(helper, nullptr);
    // Registered before the first query, so no reply is lost. Being declared after the back end,
    // it is also destroyed before it.
    ListReplies replies;

    // An unknown token still gets the service's answer.
    helper->QueryDecorationList(
        Wide(backend.HttpUrl(QStringLiteral("/QzConf/getQzVideoDressInfo?relId=1&token=nobody"))).c_str());
    // Waiting for this reply before sending the next queries makes sure that it is the one at
    // index 0.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return replies.Taken().size() == 1; }, 15000));
    EXPECT_TRUE(replies.Taken()[0].first);
    EXPECT_TRUE(replies.Taken()[0].second.contains("\"code\"")) << replies.Taken()[0].second.constData();

    // Nothing listens on a port just freed: a failure with an empty body.
    QTcpServer probe;
    // Listening without a port number lets the system choose a free one, which is known to be
    // closed after the call to close.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    helper->QueryDecorationList(Wide(QStringLiteral("http://127.0.0.1:%1/list").arg(port)).c_str());
    // Not an http(s) address: answered at once, as a failure.
    helper->QueryDecorationList(L"file:///etc/passwd");
    ASSERT_TRUE(testsupport::WaitFor([&]() { return replies.Taken().size() == 3; }, 15000));
    // The two failures may arrive in either order, so both are held to the same expectations.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_FALSE(replies.Taken()[i].first);
        EXPECT_TRUE(replies.Taken()[i].second.isEmpty());
    }
}
