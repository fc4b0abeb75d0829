// The emoji catalogue: records from list items, the cache folder's index,
// scan, unpack and clean-up, the manager's thread rule, and the list and
// packages from tavlo-backend.
#include "EmojiDownloader.h"
#include "EmojiObject.h"
#include "QZEmojiManager.h"
#include "ZipFixture.h"
#include "base/ObjectCollection.h"
#include "bus/CallbackDelegate.h"
#include "http/HttpSettings.h"
#include "packages/JsonDocUtil.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Null becomes visible text, so a getter that returned null fails its comparison with a readable
// value and is not mistaken for an empty string.
QString Q(const char16_t* text)
{
    return text != nullptr ? QString::fromUtf16(text) : QStringLiteral("<null>");
}

// Failure shows only in the returned pointer: text that does not parse, and an item that makes no
// record, both give an empty one. Callers must test it before use. The default folder makes paths
// easy to predict, for example "/c/5_V2_X1.emj" for id 5, version 2, variant 1.
com::ComPtr<IEmoji> FromJson(const char* json, const QString& folder = QStringLiteral("/c"))
{
    JsonDocUtil::Document doc;
    if (!JsonDocUtil::ParseUtf8(json, doc)) {
        return {};
    }
    com::ComPtr<IEmoji> record;
    const std::u16string f = folder.toStdU16String();
    CreateEmojiFromJson(doc, record.Put(), f.c_str(), u".emj");
    return record;
}

// The host's owner object.
class Owner : public com::ObjectRoot, public com::IUnknown
{
public:
    using Interfaces = com::InterfaceMap<com::IUnknown>;
};

// Callers pass Get() of the returned temporary, which is released at the end of that statement.
// Whatever needs the owner for longer must hold a reference of its own.
com::ComPtr<com::IUnknown> MakeOwner()
{
    com::ComObject<Owner>* owner = nullptr;
    com::ComObject<Owner>::CreateInstance(&owner);
    return com::ComPtr<com::IUnknown>(owner);
}

// What the manager announced, in order.
class Seen
{
public:
    // The handlers are registered under this object's address, so it must stay in place while it
    // lives. Being local to a test body, it goes before the fixture's manager does, and anything
    // announced during the manager's destruction is not recorded.
    Seen()
    {
        auto* bus = CallbackDelegate::GetInstance();
        bus->RegisterMultiDelegateCallBack(emoji::kOnDownloadStart, this, &Seen::Start);
        bus->RegisterMultiDelegateCallBack(emoji::kOnDownloadComplete, this, &Seen::Complete);
        bus->RegisterMultiDelegateCallBack(emoji::kOnCacheComplete, this, &Seen::Cached);
        bus->RegisterMultiDelegateCallBack(emoji::kOnResponseList, this, &Seen::List);
    }
    // The names must match those registered in the constructor. One left out would leave the bus
    // with a handler for a destroyed object.
    ~Seen()
    {
        for (const char* name : {emoji::kOnDownloadStart, emoji::kOnDownloadComplete, emoji::kOnCacheComplete,
                                 emoji::kOnResponseList}) {
            CallbackDelegate::GetInstance()->UnregisterMultiDelegateCallBack(name, this);
        }
    }
    void Start(quint32 id) { events << QStringLiteral("start %1").arg(id); }
    void Complete(quint32 id) { events << QStringLiteral("complete %1").arg(id); }
    // The id comes first in the text although it is the second parameter: Cached(true, 2) is
    // recorded as "cached 2 1".
    void Cached(bool ok, quint32 id) { events << QStringLiteral("cached %1 %2").arg(id).arg(ok); }
    // List replies stay out of events, so that list counts package events alone. A new reply
    // overwrites the last one; the counter is what tells a test that a further reply has come.
    void List(bool ok, QByteArray body)
    {
        listOk = ok;
        listBody = body;
        ++lists;
    }

    QStringList events;
    int lists = 0;
    bool listOk = false;
    QByteArray listBody;
};

// Makes missing parent folders first, so "photos/holiday.png" needs no preparation, and replaces
// an existing file. Empty bytes succeed too, since 0 bytes written equals the size 0.
bool Touch(const QString& path, const QByteArray& bytes = QByteArray("x"))
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(EmojiRecord, ItemsBecomeRecordsWithTheirPaths)
{
    const com::ComPtr<IEmoji> r = FromJson(
        R"({"id":5,"ver":2,"zh_name":"笑","en_name":"Smile","zip_x1_url":"https://a/1","zip_x2_url":"https://a/2"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetId(), 5u);
    EXPECT_EQ(Q(r->GetPackagePath(1)), "/c/5_V2_X1.emj");
    EXPECT_EQ(Q(r->GetPackagePath(2)), "/c/5_V2_X2.emj");
    EXPECT_EQ(Q(r->GetFolder(1)), "/c/5_V2_X1");
    EXPECT_EQ(Q(r->GetCoverPath(1)), "/c/5_V2_X1/cover.png");
    EXPECT_EQ(Q(r->GetName(1)), QStringLiteral("笑"));
    EXPECT_EQ(Q(r->GetName(0)), "Smile");
    // An index that stands for no language falls back to the English name instead of null.
    EXPECT_EQ(Q(r->GetName(7)), "Smile");
    EXPECT_EQ(Q(r->GetZipUrl(2)), "https://a/2");
    // Only variant 2 selects the second address; numbers outside 1 and 2 fall back to the first.
    for (int variant : {0, 1, 3}) {
        EXPECT_EQ(Q(r->GetZipUrl(variant)), "https://a/1") << variant;
    }
    // Another thread is refused.
    std::uint32_t seenId = 99;
    // Both variables start with values a refusal does not give, so the 0 and null checked below
    // prove that the getters really answered.
    const char16_t* seenName = u"x";
    std::thread([&] {
        seenId = r->GetId();
        seenName = r->GetName(0);
    }).join();
    EXPECT_EQ(seenId, 0u);
    EXPECT_EQ(seenName, nullptr);

    struct Row
    {
        const char* json;
        bool made;
        const char* archive;
    };
    // An id may be a number or digits in a string, and a missing version counts as 0, hence
    // "5_V0_X1.emj". An id that is 0, absent or not numeric makes no record, nor does a name of
    // the wrong type, a missing address or a root that is not an object.
    const Row rows[] = {
        {R"({"id":"5","ver":2,"zh_name":"","en_name":"","zip_x1_url":"","zip_x2_url":""})", true,
         "/c/5_V2_X1.emj"},
        {R"({"id":5,"zh_name":"","en_name":"","zip_x1_url":"","zip_x2_url":""})", true, "/c/5_V0_X1.emj"},
        {R"({"id":0,"zh_name":"","en_name":"","zip_x1_url":"","zip_x2_url":""})", false, ""},
        {R"({"zh_name":"","en_name":"","zip_x1_url":"","zip_x2_url":""})", false, ""},
        {R"({"id":"abc","zh_name":"","en_name":"","zip_x1_url":"","zip_x2_url":""})", false, ""},
        {R"({"id":5,"zh_name":"","en_name":7,"zip_x1_url":"","zip_x2_url":""})", false, ""},
        {R"({"id":5,"zh_name":"","en_name":"","zip_x1_url":""})", false, ""},
        {R"([1])", false, ""},
    };
    for (const Row& row : rows) {
        const com::ComPtr<IEmoji> made = FromJson(row.json);
        EXPECT_EQ(static_cast<bool>(made), row.made) << row.json;
        // EXPECT_EQ does not stop the loop, so an unexpectedly empty pointer must not be
        // dereferenced here.
        if (made) {
            EXPECT_EQ(Q(made->GetPackagePath(1)), row.archive) << row.json;
        }
    }
}

TEST(EmojiRecord, CompleteOnlyWithCoverPageAndScript)
{
    QTemporaryDir dir;
    const com::ComPtr<IEmoji> r =
        FromJson(R"({"id":4,"ver":1,"zh_name":"","en_name":"","zip_x1_url":"","zip_x2_url":""})", dir.path());
    ASSERT_TRUE(r);
    const QString folder = Q(r->GetFolder(1));
    EXPECT_FALSE(r->IsUnpacked(1));
    // The files are added one at a time, and the record must stay incomplete after each of them
    // until the script joins them.
    for (const char* file : {"/cover.png", "/html.html"}) {
        ASSERT_TRUE(Touch(folder + file));
        EXPECT_FALSE(r->IsComplete(1)) << file;
    }
    ASSERT_TRUE(Touch(folder + "/html.js"));
    EXPECT_TRUE(r->IsUnpacked(1));
    EXPECT_TRUE(r->IsComplete(1));
    // Variant 2 has a folder of its own, which was never made. Variant 0 does not fall back to
    // variant 1 here, unlike in GetZipUrl.
    EXPECT_FALSE(r->IsComplete(2));
    EXPECT_FALSE(r->IsComplete(0));
}

// The part after the question mark becomes the request body and the part before it the address.
// The result tells whether there was a question mark; without one the address is still filled in.
TEST(EmojiDownloader, ListAddressSplitsAtTheFirstQuestionMark)
{
    QByteArray body;
    QString address;
    EXPECT_TRUE(CEmojiDownloader::SplitUrl(u"https://h/list?a=1&b=2", body, address));
    EXPECT_EQ(address, "https://h/list");
    EXPECT_EQ(body, "a=1&b=2");
    // Cleared so that the emptiness check below does not see text left by the first call.
    body.clear();
    EXPECT_FALSE(CEmojiDownloader::SplitUrl(u"https://h/list", body, address));
    EXPECT_EQ(address, "https://h/list");
    EXPECT_TRUE(body.isEmpty());
    EXPECT_FALSE(CEmojiDownloader::SplitUrl(nullptr, body, address));
}

class EmojiCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash matters, because the tests append file names directly. The folder
        // itself is not made here.
        folder = dir.filePath("emoji") + "/";
    }
    // The result is false on refusal, and several tests rely on that. With no extension given, the
    // manager works with ".emj" names.
    bool Init(const char16_t* extension = nullptr)
    {
        return manager.Initialize(folder.toStdU16String().c_str(), extension);
    }
    com::ComPtr<IEmoji> Record(const char* json) { return FromJson(json, folder); }
    // A missing index and an empty one both read as empty text, so tests that care about the
    // difference check for the file itself.
    QString IndexText() const
    {
        QFile file(folder + "emoji.all");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Members are destroyed in reverse order: the manager goes first, while the temporary folder
    // it works in still exists. Keep the manager declared last.
    QTemporaryDir dir;
    QString folder;
    CQZEmojiManager manager;
};

TEST_F(EmojiCache, IndexIsWrittenInIdOrderBesideItsBackup)
{
    EXPECT_FALSE(Init()) << "no owner yet";
    ASSERT_TRUE(manager.SetOwner(MakeOwner().Get()));
    ASSERT_TRUE(Init());
    EXPECT_EQ(manager.CacheFolder(), folder);
    // Archives present: nothing to download, so no downloader is needed.
    for (const char* name : {"9_V1_X1.emj", "4_V3_X1.emj"}) {
        ASSERT_TRUE(Touch(folder + name));
    }
    // Registered; its archive is there, so no download is asked for.
    EXPECT_FALSE(manager.AddEmoji(
        Record(R"({"id":9,"ver":1,"zh_name":"九","en_name":"Nine","zip_x1_url":"u9","zip_x2_url":"w9"})")
            .Get()));
    ASSERT_EQ(manager.UpdateEmojiList(nullptr), com::E_INVALIDARG);
    com::ComPtr<com::IObjectCollection> list;
    ASSERT_EQ(avrt::CreateObjectCollection(list.Put()), com::S_OK);
    // An empty list is no error but changes nothing, which S_FALSE sets apart from the S_OK of the
    // real update below.
    EXPECT_EQ(manager.UpdateEmojiList(list.Get()), com::S_FALSE);
    list->AddObject(
        Record(R"({"id":4,"ver":3,"zh_name":"四","en_name":"Four","zip_x1_url":"u4","zip_x2_url":"w4"})")
            .Get());
    EXPECT_EQ(manager.UpdateEmojiList(list.Get()), com::S_OK);
    const QString first = IndexText();
    // Id 9 was registered before id 4, yet 4 comes first because the registry is a map ordered by
    // id. The text is compared exactly, so the order of the fields within an item is fixed too.
    EXPECT_EQ(first,
              QStringLiteral(R"({"emoji":[{"id":4,"ver":3,"zh_name":"四","en_name":"Four","zip_x1_url":"u4",)"
                             R"("zip_x2_url":"w4"},{"id":9,"ver":1,"zh_name":"九","en_name":"Nine",)"
                             R"("zip_x1_url":"u9","zip_x2_url":"w9"}]})"));
    // A second save keeps the first as the backup.
    ASSERT_EQ(manager.SaveIndex(folder + "emoji.all"), com::S_OK);
    QFile backup(folder + "emoji.all.bk");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(backup.readAll()), first);
    EXPECT_FALSE(QFileInfo::exists(folder + "emoji.all.tmp"));

    // Read back in the same order; roots of another shape read nothing.
    std::vector<com::ComPtr<IEmoji>> loaded;
    ASSERT_EQ(manager.LoadIndex(folder + "emoji.all", loaded), com::S_OK);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->GetId(), 4u);
    // The three cases are an array as root, an "emoji" member that is not an array, and text that
    // is not JSON.
    for (const QByteArray& text : {QByteArray("[]"), QByteArray(R"({"emoji":{}})"), QByteArray("not json")}) {
        ASSERT_TRUE(zipfixture::WriteFile(folder + "other.all", text));
        std::vector<com::ComPtr<IEmoji>> none;
        EXPECT_EQ(manager.LoadIndex(folder + "other.all", none), com::E_FAIL) << text.toStdString();
    }
    // An empty registry removes the index and leaves the backup alone.
    manager.Uninitialize();
    // Uninitialize empties the registry but leaves the index on disk for the next start. The
    // removal comes from the explicit SaveIndex that follows.
    ASSERT_TRUE(QFileInfo::exists(folder + "emoji.all"));
    ASSERT_EQ(manager.SaveIndex(folder + "emoji.all"), com::S_OK);
    EXPECT_FALSE(QFileInfo::exists(folder + "emoji.all"));
    EXPECT_TRUE(QFileInfo::exists(folder + "emoji.all.bk"));
}

TEST_F(EmojiCache, InitializeKeepsIndexedPackagesAndDeletesOnlyItsOwnOthers)
{
    ASSERT_TRUE(manager.SetOwner(MakeOwner().Get()));
    // Id 5: archive and folder. Id 6: archive only, unpacked now. Id 7 in
    // version 3: a variant-2 folder and an archive no index names.
    ASSERT_TRUE(
        Touch(folder + "emoji.all",
              R"({"emoji":[{"id":5,"ver":1,"zh_name":"","en_name":"","zip_x1_url":"","zip_x2_url":""},)"
              R"({"id":6,"ver":1,"zh_name":"","en_name":"","zip_x1_url":"","zip_x2_url":""},)"
              R"({"id":7,"ver":3,"zh_name":"","en_name":"","zip_x1_url":"","zip_x2_url":""}]})"));
    ASSERT_TRUE(Touch(folder + "5_V1_X1.emj"));
    // The archive above is a single byte and no zip, so unpacking it could not bring this file
    // back. It must survive Initialize untouched.
    ASSERT_TRUE(Touch(folder + "5_V1_X1/cover.png"));
    // The upper-case extension checks that case is ignored: the archive must be recognised as id
    // 6's package, unpacked, and not deleted as a stray.
    ASSERT_TRUE(zipfixture::WriteZip(folder + "6_V1_X1.EMJ",
                                     {{"cover.png", "c"}, {"html.html", "<p>"}, {"html.js", "1;"}}));
    ASSERT_TRUE(Touch(folder + "7_V2_X1.emj"));
    ASSERT_TRUE(Touch(folder + "7_V3_X2/cover.png"));
    ASSERT_TRUE(Touch(folder + "emoji.all.bk"));
    ASSERT_TRUE(Touch(folder + "stale.tmp"));
    ASSERT_TRUE(Touch(folder + "notes.txt"));
    ASSERT_TRUE(Touch(folder + "photos/holiday.png"));

    QStringList packages;
    QStringList folders;
    QStringList others;
    // Runs before Initialize, which deletes some of these entries. The scan returns bare names
    // sorted by kind only, so a foreign folder such as "photos" is listed as well; telling own
    // names from others is a separate step.
    ASSERT_EQ(CQZEmojiManager::ScanCacheFolder(folder, ".emj", packages, folders, others), com::S_OK);
    EXPECT_TRUE(packages.contains("6_V1_X1.EMJ"));
    EXPECT_TRUE(others.contains("notes.txt"));
    EXPECT_TRUE(folders.contains("photos"));

    // Must exist before Init, because the start of a download is announced while Initialize is
    // still running.
    Seen seen;
    // Id 7's archive is missing: its download is asked for (the address is
    // empty, so nothing comes back).
    ASSERT_TRUE(Init());
    // The exact match also shows that unpacking id 6 from its local archive announces nothing.
    EXPECT_EQ(seen.events, QStringList({"start 7"}));
    EXPECT_TRUE(QFileInfo::exists(folder + "5_V1_X1/cover.png"));
    EXPECT_TRUE(QFileInfo::exists(folder + "6_V1_X1/html.js"));
    EXPECT_TRUE(QFileInfo::exists(folder + "6_V1_X1.EMJ"));
    // The index names id 7 in version 3, so its version 2 archive is outdated, and the variant 2
    // folder is not one the cache keeps. The other two are leftovers of saving.
    for (const char* gone : {"7_V2_X1.emj", "7_V3_X2", "emoji.all.bk", "stale.tmp"}) {
        EXPECT_FALSE(QFileInfo::exists(folder + gone)) << gone;
    }
    // What is not the cache's own stays.
    EXPECT_TRUE(QFileInfo::exists(folder + "notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(folder + "photos/holiday.png"));
    com::ComPtr<IEmoji> five;
    EXPECT_TRUE(manager.GetEmoji(5, five.Put()));
    EXPECT_FALSE(manager.GetEmoji(0, five.Put()));
    // A known id is not added twice; a lower version is no upgrade.
    EXPECT_FALSE(manager.AddEmoji(
        Record(R"({"id":5,"ver":9,"zh_name":"","en_name":"","zip_x1_url":"","zip_x2_url":""})").Get()));
    // The registered record has version 1, so an equal version is refused; an upgrade needs a
    // higher one.
    EXPECT_FALSE(manager.UpgradeEmoji(
        Record(R"({"id":5,"ver":1,"zh_name":"","en_name":"","zip_x1_url":"","zip_x2_url":""})").Get()));
}

TEST_F(EmojiCache, HostileArchiveUnpacksNothingOutsideItsFolder)
{
    // From "pkg" the first entry would land beside that folder, as "outside.txt" in the temporary
    // directory. The second entry is harmless, yet it must not be left behind either: one bad
    // entry fails the whole archive.
    ASSERT_TRUE(zipfixture::WriteZip(dir.filePath("bad.emj"), {{"../outside.txt", "x"}, {"cover.png", "c"}}));
    EXPECT_EQ(manager.UnpackPackage(dir.filePath("bad.emj"), dir.filePath("pkg")), com::E_FAIL);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pkg")));
}

TEST_F(EmojiCache, AFullCacheLosesOnlyItsOwnFilesAtTheEnd)
{
    ASSERT_TRUE(manager.SetOwner(MakeOwner().Get()));
    ASSERT_TRUE(Init());
    // Made empty so that it adds nothing to the total yet.
    ASSERT_TRUE(Touch(folder + "notes.txt", QByteArray()));
    // Sparse: the size counts, the disk holds nothing.
    QFile big(folder + "1_V1_X1.emj");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // This is 200 * 1024 * 1024 bytes, the whole of kCacheLimitMiB. The file is made after Init,
    // which would have deleted an archive that no index names.
    ASSERT_TRUE(big.resize(209715200));
    big.close();
    EXPECT_EQ(CQZEmojiManager::GetFolderSize(folder), 209715200u);
    ASSERT_TRUE(manager.Uninitialize());
    EXPECT_TRUE(QFileInfo::exists(folder + "1_V1_X1.emj")) << "exactly at the limit";
    // One byte more makes 209715201, just over the limit. Files that are not the cache's own count
    // towards the size but are not deleted to reduce it.
    ASSERT_TRUE(Touch(folder + "notes.txt", "!"));
    ASSERT_TRUE(manager.Uninitialize());
    EXPECT_FALSE(QFileInfo::exists(folder + "1_V1_X1.emj"));
    EXPECT_TRUE(QFileInfo::exists(folder + "notes.txt"));
}

TEST_F(EmojiCache, OtherThreadsAreRefused)
{
    ASSERT_TRUE(manager.SetOwner(MakeOwner().Get()));
    // The results start as the opposite of what is expected, so a call that never ran cannot pass.
    // The owner is already set, which leaves the thread as the only reason for Initialize to
    // refuse.
    bool initialized = true;
    bool queried = true;
    com::HRESULT updated = com::S_OK;
    com::ComPtr<com::IObjectCollection> list;
    ASSERT_EQ(avrt::CreateObjectCollection(list.Put()), com::S_OK);
    std::thread([&] {
        initialized = Init();
        queried = manager.QueryEmojiList(u"https://127.0.0.1/list");
        updated = manager.UpdateEmojiList(list.Get());
    }).join();
    EXPECT_FALSE(initialized);
    EXPECT_FALSE(queried);
    EXPECT_EQ(updated, emoji::kWrongThread);
    EXPECT_FALSE(manager.QueryEmojiList(u"https://127.0.0.1/list")) << "no downloader before Initialize";
}

TEST_F(EmojiCache, TheBackendsListFillsTheCacheOnce)
{
    testsupport::TestCertFiles certs;
    // The certificate must name the address the backend is reached at, and its authority must be
    // set before the first request, or the TLS connection is refused.
    ASSERT_TRUE(testsupport::MakeTestCertificates(dir.filePath("tls"), "IP:127.0.0.1", &certs));
    HttpSettings::SetCaBundlePath(certs.caCert);
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.tlsCert = certs.serverCert;
    options.tlsKey = certs.serverKey;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

    ASSERT_TRUE(manager.SetOwner(MakeOwner().Get()));
    ASSERT_TRUE(Init());
    Seen seen;
    const std::u16string refused =
        backend.HttpUrl(QStringLiteral("/Expression/getEmojiList?token=nobody&ssoToken=&lang=en"))
            .toStdU16String();
    // List requests are numbered from 0x80000000 upwards, far from emoji ids such as 1 to 3, and
    // each query takes the next number.
    const std::uint32_t before = manager.LastListRequestId();
    EXPECT_GE(before, CQZEmojiManager::kListIdBase);
    ASSERT_TRUE(manager.QueryEmojiList(refused.c_str()));
    EXPECT_EQ(manager.LastListRequestId(), before + 1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return seen.lists == 1; }, 15000));
    com::IObjectArray* none = nullptr;
    // The refusal still arrives as a list reply. Whether it counts as a list is decided by parsing
    // its body, which must yield nothing.
    EXPECT_FALSE(manager.ParseEmojiList(seen.listBody.constData(), &none)) << seen.listBody.toStdString();

    const std::u16string url = backend
                                   .HttpUrl(backend.Seeded(QStringLiteral(
                                       "/Expression/getEmojiList?token={token:student1}&ssoToken=&lang=en")))
                                   .toStdU16String();
    ASSERT_TRUE(manager.QueryEmojiList(url.c_str()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return seen.lists == 2; }, 15000));
    ASSERT_TRUE(seen.listOk);
    com::ComPtr<com::IObjectArray> list;
    ASSERT_TRUE(manager.ParseEmojiList(seen.listBody.constData(), list.Put())) << seen.listBody.toStdString();
    std::uint32_t count = 0;
    ASSERT_EQ(list->GetCount(&count), com::S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(manager.UpdateEmojiList(list.Get()), com::S_OK);
    // Three emoji with a start, a complete and a cached event each make 9.
    ASSERT_TRUE(testsupport::WaitFor([&] { return seen.events.size() == 9; }, 20000))
        << seen.events.join(", ").toStdString();
    // Downloads of different ids may interleave, so the order is checked within each id. A missing
    // event has index -1 and breaks the chain of comparisons, and a failed unpack is missing too,
    // since only "cached <id> 1" is looked for.
    for (quint32 id : {1u, 2u, 3u}) {
        const int start = seen.events.indexOf(QStringLiteral("start %1").arg(id));
        const int complete = seen.events.indexOf(QStringLiteral("complete %1").arg(id));
        const int cached = seen.events.indexOf(QStringLiteral("cached %1 1").arg(id));
        EXPECT_TRUE(start >= 0 && start < complete && complete < cached)
            << seen.events.join(", ").toStdString();
        com::ComPtr<IEmoji> record;
        ASSERT_TRUE(manager.GetEmoji(id, record.Put()));
        EXPECT_TRUE(record->IsComplete(1)) << id;
        // This script is not among the three files that make a record complete, so it needs its
        // own check.
        EXPECT_TRUE(QFileInfo::exists(Q(record->GetFolder(1)) + "/libs/emoji-stage.js")) << id;
    }
    EXPECT_EQ(QJsonDocument::fromJson(IndexText().toUtf8()).object().value("emoji").toArray().size(), 3);

    // The next start finds everything in place: nothing is downloaded.
    ASSERT_TRUE(manager.Uninitialize());
    // Cleared between shutdown and restart, so that what remains afterwards comes from the second
    // Initialize alone.
    seen.events.clear();
    ASSERT_TRUE(Init());
    com::ComPtr<com::IObjectArray> all;
    ASSERT_TRUE(manager.GetEmojiList(all.Put()));
    ASSERT_EQ(all->GetCount(&count), com::S_OK);
    EXPECT_EQ(count, 3u);
    // No waiting is needed: Initialize announces the start of a download before it returns, so one
    // would already be recorded here.
    EXPECT_TRUE(seen.events.isEmpty()) << seen.events.join(", ").toStdString();
}
