// The manager's registry and list requests: request ids and the sent flag,
// observers that call back in, and the list and packages of tavlo-backend
// over HTTPS on loopback.
#include "CDecorationManager.h"
#include "Decoration.h"
#include "DecorationFixture.h"
#include "bus/CallbackDelegate.h"
#include "com/Result.h"
#include "http/DownloadManager.h"
#include "http/HttpSettings.h"
#include "packages/JsonDocUtil.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using fixture::U16;

namespace {

// The id of the first request that is sent. The last-id getters give kListIdBase until then, and
// the tests count on from here, as kFirstId + 1 for a second query.
constexpr std::uint64_t kFirstId = CDecorationManager::kListIdBase + 1;

// One list reply as its observer got it, with the name of the thread that announced it, so a test
// can check where observers run.
struct Reply
{
    bool ok = false;
    QByteArray body;
    QString thread;
};

// Takes the list replies and the request starts the manager announces.
class Announcements
{
public:
    // The delegate is one for the whole process and knows an observer by its address, so this
    // object hears every manager a test makes, not just the fixture's, and has to stay where it
    // was built.
    Announcements()
    {
        CallbackDelegate::GetInstance()->RegisterMultiDelegateCallBack(decorations::kOnResponseList, this,
                                                                       &Announcements::OnResponseList);
        CallbackDelegate::GetInstance()->RegisterMultiDelegateCallBack(decorations::kOnDownloadStart, this,
                                                                       &Announcements::OnDownloadStart);
    }
    ~Announcements()
    {
        CallbackDelegate::GetInstance()->UnregisterMultiDelegateCallBack(decorations::kOnResponseList, this);
        CallbackDelegate::GetInstance()->UnregisterMultiDelegateCallBack(decorations::kOnDownloadStart, this);
    }
    // Runs on the announcing thread while the test polls from its own, hence the lock. The
    // thread's name is taken here because it can't be told afterwards.
    void OnResponseList(bool ok, const QByteArray& body)
    {
        std::lock_guard<std::mutex> guard(mutex);
        replies.push_back({ok, body, QThread::currentThread()->objectName()});
    }
    void OnDownloadStart(quint64 id)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            starts.push_back(id);
        }
        // Called with the lock released. The observer may send a request, whose start is announced
        // before that call returns and so enters this method again on the same thread, where a
        // std::mutex still held would block it for good.
        if (onStart) {
            onStart();
        }
    }
    // Hands out a copy, so a test can go through the replies while the net thread adds more.
    std::vector<Reply> Replies()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return replies;
    }
    std::vector<quint64> Starts()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return starts;
    }
    // Not covered by the mutex: set it before the first request and clear it when no request can
    // be starting.
    std::function<void()> onStart;

private:
    std::mutex mutex;
    std::vector<Reply> replies;
    std::vector<quint64> starts;
};

// A port that nothing listens on.
QString DeadUrl()
{
    // Listening without a port number lets the system pick a free one. Once the probe is closed a
    // connection there is refused, so the request fails quickly and its reply still comes.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/list").arg(port);
}

// Members end in reverse order: the recorder unregisters first, then the manager ends, and the
// temporary folder goes last, so the manager never outlives its cache folder.
class Manager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        cache = dir.filePath("VideoBeautify") + "/";
    }
    // The answer tells whether the scan found packages, not whether requests can be sent. On the
    // empty folder of most tests it is false, yet the downloader is there afterwards.
    bool Init() { return manager.Init(U16(cache).c_str()); }
    bool Query(const QString& url) { return manager.QueryDecorationList(U16(url).c_str()); }
    bool Confirm(const QString& url) { return manager.ConfirmDownloadDecorate(U16(url).c_str()); }

    QTemporaryDir dir;
    QString cache;
    CDecorationManager manager;
    Announcements seen;
};

// A record without a package on disk, enough for the registry, which goes by its id. The name
// tells two records of the same id apart.
std::shared_ptr<IDecoration> Record(std::uint64_t id, const char16_t* name)
{
    auto record = std::make_shared<CDecoration>();
    record->SetBaseInfo(id, 1, name, name, u"/", u"/", u"", u"/", 0);
    return record;
}

} // namespace

// Confirming sends only while the sent flag is clear, whereas a query goes out either way. The
// steps depend on the flag left by the ones before, so their order matters.
TEST_F(Manager, RequestIdsAndTheSentFlag)
{
    const QString url = DeadUrl();
    EXPECT_FALSE(Query(url)) << "no downloader before Init";
    // A refused request uses up no id.
    EXPECT_EQ(manager.LastQueryId(), CDecorationManager::kListIdBase);
    EXPECT_FALSE(Init());
    EXPECT_FALSE(manager.QueryDecorationList(nullptr));
    EXPECT_EQ(manager.LastQueryId(), CDecorationManager::kListIdBase);
    // The null URL left the flag clear: confirming sends.
    EXPECT_TRUE(Confirm(url));
    // Confirmations and queries count apart: the one sent here and the query below both get
    // kFirstId.
    EXPECT_EQ(manager.LastConfirmId(), kFirstId);
    EXPECT_FALSE(Confirm(url));
    EXPECT_TRUE(Query(url));
    EXPECT_EQ(manager.LastQueryId(), kFirstId);
    // Checked without waiting, since a start is announced before the request call returns. The
    // refused confirmation in between announced none.
    EXPECT_EQ(seen.Starts(), std::vector<quint64>({0, 0}));
    // Both failed; the flag stays set.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return seen.Replies().size() == 2; }, 15000));
    // A failed request is still answered, with false and an empty body, on the net thread.
    for (const Reply& reply : seen.Replies()) {
        EXPECT_FALSE(reply.ok);
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_EQ(reply.thread, "DecorationNetThread");
    }
    EXPECT_FALSE(Confirm(url));

    EXPECT_TRUE(manager.Uninit());
    EXPECT_FALSE(Query(url));
    EXPECT_FALSE(Confirm(url)) << "no downloader after Uninit";
    // That call set the flag again although it sent nothing.
    EXPECT_FALSE(Init());
    EXPECT_FALSE(Confirm(url));
    manager.Uninit();
    EXPECT_FALSE(Init());
    // Unlike a null query, a null confirmation leaves the flag set, so the good URL after it is
    // refused. The last id shows that one confirmation was sent in the whole test.
    EXPECT_FALSE(manager.ConfirmDownloadDecorate(nullptr));
    EXPECT_FALSE(Confirm(url));
    EXPECT_EQ(manager.LastConfirmId(), kFirstId);
}

TEST_F(Manager, RegistryKeepsOneRecordPerIdInAscendingOrder)
{
    std::shared_ptr<IDecoration> out;
    EXPECT_FALSE(manager.GetDecorationByIndex(0, out));
    EXPECT_FALSE(manager.AddDecoration(nullptr, true));
    // Added as 30, 10, 20 and read back by index as 10, 20, 30.
    EXPECT_TRUE(manager.AddDecoration(Record(30, u"c"), false));
    EXPECT_TRUE(manager.AddDecoration(Record(10, u"a"), false));
    EXPECT_TRUE(manager.AddDecoration(Record(20, u"b"), false));
    // Without the replace argument the record already there is kept, as the name "b" shows.
    EXPECT_FALSE(manager.AddDecoration(Record(20, u"kept?"), false));
    ASSERT_TRUE(manager.GetDecorationById(20, out));
    EXPECT_EQ(fixture::Q(out->GetName(0)), "b");
    // The answer tells whether the id was new, not whether the record was stored: this one
    // replaces "b" and still gives false.
    EXPECT_FALSE(manager.AddDecoration(Record(20, u"new"), true));
    ASSERT_TRUE(manager.GetDecorationById(20, out));
    EXPECT_EQ(fixture::Q(out->GetName(0)), "new");
    EXPECT_EQ(manager.GetDecorationCount(), 3u);
    const std::uint64_t ids[] = {10, 20, 30};
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(manager.GetDecorationByIndex(i, out));
        EXPECT_EQ(out->GetId(), ids[i]);
    }
    // Emptied first, so the check below shows that a failed lookup puts nothing into it.
    out.reset();
    EXPECT_FALSE(manager.GetDecorationByIndex(3, out));
    EXPECT_FALSE(manager.GetDecorationById(99, out));
    EXPECT_FALSE(out);
    manager.Uninit();
    EXPECT_EQ(manager.GetDecorationCount(), 0u);
}

TEST_F(Manager, AnObserverOfTheStartMaySendARequest)
{
    const QString url = DeadUrl();
    EXPECT_FALSE(Init());
    std::atomic<bool> again{true};
    seen.onStart = [&]() {
        // Only the first start sends another request. Without the exchange each nested query would
        // announce a start and send the next one without end.
        if (again.exchange(false)) {
            EXPECT_TRUE(Query(url));
        }
    };
    std::atomic<bool> done{false};
    // The query runs on a thread of its own, so that a deadlock becomes a failed test instead of a
    // hanging one.
    std::thread caller([&]() {
        EXPECT_TRUE(Query(url));
        done = true;
    });
    const bool finished = testsupport::WaitFor([&]() { return done.load(); }, 10000);
    if (!finished) {
        // A deadlocked thread can't be joined, and destroying it while joinable would end the
        // program.
        caller.detach();
        FAIL() << "the request deadlocked in its start observer";
    }
    caller.join();
    EXPECT_EQ(seen.Starts().size(), 2u);
    EXPECT_EQ(manager.LastQueryId(), kFirstId + 1);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return seen.Replies().size() == 2; }, 15000));
    // The callback refers to locals of this test, while the recorder belongs to the fixture and
    // outlives them.
    seen.onStart = nullptr;
}

// An observer of the reply releases the downloader that announces it, on
// the downloader's own thread, and asks again after a new Init.
class ReleasingObserver
{
public:
    explicit ReleasingObserver(CDecorationManager& manager, QString cache)
        : m_manager(manager), m_cache(cache)
    {
        CallbackDelegate::GetInstance()->RegisterMultiDelegateCallBack(decorations::kOnResponseList, this,
                                                                       &ReleasingObserver::OnResponseList);
    }
    ~ReleasingObserver()
    {
        CallbackDelegate::GetInstance()->UnregisterMultiDelegateCallBack(decorations::kOnResponseList, this);
    }
    void OnResponseList(bool, const QByteArray&)
    {
        // Only the first reply renews the downloader. The second, from the renewed one, is just
        // counted, or the test would go round for ever.
        if (++calls == 1) {
            // This runs inside the announcement, on the net thread that Uninit gives up, so an
            // Uninit that joined that thread would wait for itself.
            m_manager.Uninit();
            m_manager.Init(U16(m_cache).c_str());
            m_manager.QueryDecorationList(U16(DeadUrl()).c_str());
        }
    }
    std::atomic<int> calls{0};

private:
    CDecorationManager& m_manager;
    const QString m_cache;
};

TEST_F(Manager, AReplyObserverMayReleaseAndRenewTheDownloader)
{
    ReleasingObserver observer(manager, cache);
    EXPECT_FALSE(Init());
    ASSERT_TRUE(Query(DeadUrl()));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return observer.calls.load() == 2; }, 20000));
    // Ids go on across Uninit and Init: the renewed downloader's first query is the manager's
    // second.
    EXPECT_EQ(manager.LastQueryId(), kFirstId + 1);
}

TEST_F(Manager, UninitDuringARequestAnnouncesNothing)
{
    // A server that takes the request and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection,
                     [&]() { held.push_back(silent.nextPendingConnection()); });
    EXPECT_FALSE(Init());
    ASSERT_TRUE(Query(QStringLiteral("http://127.0.0.1:%1/list").arg(silent.serverPort())));
    // The request has to have reached the server before Uninit, or the test would only show that
    // an unsent request stays silent.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !held.empty(); }, 10000));
    manager.Uninit();
    // The connection ends: the transport fails while nobody is bound.
    for (QTcpSocket* socket : held) {
        socket->abort();
    }
    silent.close();
    // A later request is the fence: only its reply arrives.
    EXPECT_FALSE(Init());
    ASSERT_TRUE(Query(DeadUrl()));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !seen.Replies().empty(); }, 15000));
    // Give a stray reply of the first request the same chance to arrive.
    ASSERT_TRUE(Query(DeadUrl()));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return seen.Replies().size() >= 2; }, 15000));
    // Two replies for the two later requests; a third could only be the first request's.
    EXPECT_EQ(seen.Replies().size(), 2u);
}

// Uninit, on the thread the room calls it from, waits not for the net
// thread's end: a thread still busy (a reply handled on a busy machine)
// ends after it, on its own, with its downloader; the next Init has a net
// thread of its own.
TEST_F(Manager, UninitWaitsNotForTheNetThreadsEnd)
{
    // The count covers all downloaders of the process, so the test compares it with this starting
    // value.
    const int before = CDecorationNetClient::Living();
    Init();
    QThread* net = manager.NetThread();
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(CDecorationNetClient::Living(), before + 1);
    // Shared with the call queued on the net thread, which may still be waiting on it if a failed
    // check ends this test early. The future is made from the promise, so the promise has to be
    // declared first.
    struct Held
    {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> busy{false};
    };
    auto held = std::make_shared<Held>();
    auto* busy = new QObject;
    busy->moveToThread(net);
    // Direct, so the object is deleted on the net thread as it finishes; its event loop has ended
    // by then and would take no queued call.
    QObject::connect(
        net, &QThread::finished, busy, [busy] { delete busy; }, Qt::DirectConnection);
    QMetaObject::invokeMethod(
        busy,
        [held] {
            held->busy = true;
            // The wait has a limit, so the net thread gets free even when the test fails before it
            // releases it.
            held->released.wait_for(std::chrono::milliseconds(testsupport::Patience(5000)));
        },
        Qt::QueuedConnection);
    // Uninit has to meet a thread that is really blocked; with an idle one it would be quick in
    // any case.
    ASSERT_TRUE(testsupport::WaitFor([&] { return held->busy.load(); }, 3000));
    QElapsedTimer uninit;
    uninit.start();
    EXPECT_TRUE(manager.Uninit());
    // The release comes only after this check, so an Uninit that waited for the thread would have
    // sat out the whole hold.
    EXPECT_LT(uninit.elapsed(), 1000) << "Uninit waited for the net thread's end";
    EXPECT_EQ(manager.NetThread(), nullptr);
    EXPECT_EQ(CDecorationNetClient::Living(), before + 1) << "the downloader went before its thread's end";
    held->release.set_value();
    ASSERT_TRUE(testsupport::WaitFor([&] { return CDecorationNetClient::Living() == before; }, 5000));

    Init();
    ASSERT_TRUE(Query(DeadUrl()));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !seen.Replies().empty(); }, 15000));
    EXPECT_EQ(seen.Replies()[0].thread, "DecorationNetThread");
}

// Uninit waits not for a reply's announcement either: an observer busy with
// the list on the net thread (a slow machine's parse) held the caller's
// Uninit until it was done. That reply goes on; none comes after.
TEST_F(Manager, UninitWaitsNotForAReplyBeingAnnounced)
{
    struct Held
    {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> calls{0};
        void OnResponseList(bool, const QByteArray&)
        {
            // Blocks the net thread inside the first announcement only.
            if (++calls == 1) {
                released.wait_for(std::chrono::milliseconds(testsupport::Patience(5000)));
            }
        }
    } held;
    CallbackDelegate::GetInstance()->RegisterMultiDelegateCallBack(decorations::kOnResponseList, &held,
                                                                   &Held::OnResponseList);
    EXPECT_FALSE(Init());
    ASSERT_TRUE(Query(DeadUrl()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.calls.load() == 1; }, 15000));
    QElapsedTimer uninit;
    uninit.start();
    EXPECT_TRUE(manager.Uninit());
    EXPECT_LT(uninit.elapsed(), 1000) << "Uninit waited for the reply's observer";
    EXPECT_FALSE(Query(DeadUrl()));
    held.release.set_value();
    // The recorder gets this reply whether it is called before or after the blocked observer,
    // which has been released by now.
    ASSERT_TRUE(testsupport::WaitFor([&] { return seen.Replies().size() == 1; }, 5000));
    // The observer is a local, so it has to be unregistered before the test returns.
    CallbackDelegate::GetInstance()->UnregisterMultiDelegateCallBack(decorations::kOnResponseList, &held);
    EXPECT_EQ(held.calls.load(), 1);
}

// The room's model and the decoration runtime both initialise the one
// manager: the second Init must not drop the first one's query.
TEST_F(Manager, ASecondInitKeepsTheReplyOfAQueryOnItsWay)
{
    Init();
    ASSERT_TRUE(Query(DeadUrl()));
    Init();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !seen.Replies().empty(); }, 15000));
}

// The two Inits come from two threads (the room's model on the GUI thread,
// the runtime on the media thread): neither may drop the other's query.
TEST_F(Manager, InitsOnTwoThreadsKeepTheReplyOfAQuery)
{
    const QString url = DeadUrl();
    constexpr int kRounds = 400;
    for (int round = 0; round < kRounds; ++round) {
        // A new manager each round, so both threads run into its very first Init; the many rounds
        // give them the chance to overlap in different ways.
        CDecorationManager fresh;
        const std::u16string folder = U16(cache);
        std::thread media([&]() { fresh.Init(folder.c_str()); });
        fresh.Init(folder.c_str());
        // Sent while the other thread's Init may still be running. If that one made a new
        // downloader, this query's reply would be lost and the wait below would fail.
        ASSERT_TRUE(fresh.QueryDecorationList(U16(url).c_str()));
        media.join();
        // The recorder keeps the replies of earlier rounds, so round 0 waits for one reply and
        // round 399 for 400.
        ASSERT_TRUE(testsupport::WaitFor(
            [&]() { return seen.Replies().size() == static_cast<std::size_t>(round + 1); }, 15000))
            << "round " << round;
        fresh.Uninit();
    }
}

namespace {

// Downloads into the cache folder as the room's decoration model does.
class Downloads : public QObject
{
    Q_OBJECT

public:
    std::map<quint64, bool> done;

public slots:
    // The item's id travels with the download as user data, so answers are matched whatever order
    // they come in.
    void OnDownloadResponse(unsigned long, bool ok, QString, QVariant userData)
    {
        done[userData.toULongLong()] = ok;
    }
};

struct ListedItem
{
    quint64 id = 0;
    QString zipUrl;
};

// Goes through the groups under res.data and collects the items of each group's own data array.
// Text that doesn't parse or has no groups gives an empty list.
std::vector<ListedItem> ListedItems(const QByteArray& body)
{
    std::vector<ListedItem> items;
    JsonDocUtil::Document doc;
    if (!JsonDocUtil::ParseUtf8(body.constData(), doc, body.size())) {
        return items;
    }
    const JsonDocUtil::Value& groups = JsonDocUtil::Member(JsonDocUtil::Member(doc, u"res"), u"data");
    if (!groups.IsArray()) {
        return items;
    }
    for (const JsonDocUtil::Value& group : groups.GetArray()) {
        const JsonDocUtil::Value& data = JsonDocUtil::Member(group, u"data");
        // A group without a data array goes through the outer array only to give both branches one
        // type, and the check inside leaves at once, so it adds nothing.
        for (const JsonDocUtil::Value& item : data.IsArray() ? data.GetArray() : groups.GetArray()) {
            if (!data.IsArray()) {
                break;
            }
            std::u16string url;
            JsonDocUtil::GetString(url, item, u"zip_url", nullptr);
            items.push_back(
                {JsonDocUtil::GetUInt64(JsonDocUtil::Member(item, u"id")), QString::fromStdU16String(url)});
        }
    }
    return items;
}

} // namespace

TEST_F(Manager, TheBackendListAndItsPackagesRegisterWithTheirIds)
{
    // HTTPS on loopback, trusted through the client's CA setting.
    testsupport::TestCertFiles certs;
    ASSERT_TRUE(testsupport::MakeTestCertificates(dir.filePath("tls"), "IP:127.0.0.1", &certs));
    // The setting is process-wide and has to be made before the first request, or the test
    // server's certificate would not be accepted.
    HttpSettings::SetCaBundlePath(certs.caCert);
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.tlsCert = certs.serverCert;
    options.tlsKey = certs.serverKey;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    // Also makes the cache folder that the downloads below are written into.
    EXPECT_FALSE(Init());
    const QString url = backend.HttpUrl(backend.Seeded(QStringLiteral(
        "/QzConf/getQzVideoDressInfo?relId=10001&token={token:teacher1}&lang=En&classId=900001")));
    // As the room's model does: from a short-lived worker it leaves behind.
    std::thread([&]() { manager.QueryDecorationList(U16(url).c_str()); }).detach();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return seen.Replies().size() == 1; }, 15000));
    const Reply reply = seen.Replies().front();
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.thread, "DecorationNetThread");
    const std::vector<ListedItem> items = ListedItems(reply.body);
    ASSERT_FALSE(items.empty()) << reply.body.constData();
    EXPECT_TRUE(url.startsWith("https://")) << url.toStdString();
    EXPECT_TRUE(items.front().zipUrl.startsWith("https://")) << items.front().zipUrl.toStdString();

    Downloads downloads;
    std::map<int, int> styles; // overlay style: frames
    std::map<int, std::uint32_t> rates;
    for (const ListedItem& item : items) {
        // Each archive keeps its file name from the URL and lies directly in the cache folder, so
        // its package folder becomes cache folder plus stem.
        const QString name = QUrl(item.zipUrl).fileName();
        DownloadManager::GetInstance()->DownloadToFile(item.zipUrl, cache + name, 10000, 0, &downloads,
                                                       QVariant::fromValue(item.id), false);
    }
    // The map is keyed by id, so this also needs the listed ids to differ: two items sharing one
    // would leave it short.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return downloads.done.size() == items.size(); }, 30000));
    for (const ListedItem& item : items) {
        EXPECT_TRUE(downloads.done[item.id]) << item.zipUrl.toStdString();
        // New for each item, because LoadPackage refuses a pointer that already holds a record.
        std::shared_ptr<IDecoration> record;
        const QString archive = cache + QUrl(item.zipUrl).fileName();
        ASSERT_EQ(manager.LoadPackage(U16(archive).c_str(), 0, record), com::S_OK) << archive.toStdString();
        EXPECT_EQ(record->GetId(), item.id);
        manager.AddDecoration(record, true);
        // Every single and every part of a suit has all its pictures.
        std::vector<std::shared_ptr<IDecorationSingle>> placed;
        // Null for a single; it is used only when the kind is 2.
        auto suit = std::dynamic_pointer_cast<IDecorationSuit>(record);
        if (record->GetKind() == 2) {
            std::shared_ptr<IDecorationSingle> part;
            // GetChild gives false past the last part, which ends the loop.
            for (std::uint32_t i = 0; suit->GetChild(i, part); ++i) {
                placed.push_back(part);
            }
            EXPECT_EQ(placed.size(), 2u);
        } else {
            EXPECT_EQ(record->GetKind(), 1);
            placed.push_back(std::dynamic_pointer_cast<IDecorationSingle>(record));
        }
        for (const auto& single : placed) {
            std::shared_ptr<IFrameSequence> frames;
            ASSERT_TRUE(single->GetFrameSequence(frames));
            ASSERT_GT(frames->GetFrameCount(), 0);
            // The package's stated number of frames has to match the paths really kept. The cast
            // is sound because the count was just found to be above zero.
            EXPECT_EQ(frames->GetStoredFrameCount(), static_cast<std::uint32_t>(frames->GetFrameCount()));
            for (std::uint32_t i = 0; i < frames->GetStoredFrameCount(); ++i) {
                EXPECT_TRUE(QFileInfo(fixture::Q(frames->GetFramePath(i))).isFile()) << i;
            }
            // Frames add up over all items of a style, while the rate below is that of the last
            // one seen. Two ten-frame items of style 5 would give 20 and fail the check for 10.
            styles[single->GetOverlayKind()] += frames->GetFrameCount();
            rates[single->GetOverlayKind()] = frames->GetFrameRate();
        }
        // Each archive lies beside its package folder.
        EXPECT_TRUE(QFileInfo(archive).isFile());
        EXPECT_TRUE(QFileInfo(fixture::Q(record->GetFolderPath()) + "data.json").isFile());
    }
    EXPECT_EQ(manager.GetDecorationCount(), items.size());
    // The default set: hats, glasses, a static scene, an award and a nose of
    // ten frames at 10 a second.
    for (const int style : {5, 6, 7, 8, 10}) {
        // Looking up a style that never came adds it with 0, so a missing one fails here by its
        // number.
        EXPECT_GT(styles[style], 0) << style;
    }
    EXPECT_EQ(styles[5], 10);
    EXPECT_EQ(rates[5], 10u);
    // A rescan finds them all again.
    manager.Uninit();
    // Uninit emptied the registry, so these records come from the folder alone. Init is true this
    // time because there are archives to scan.
    EXPECT_TRUE(Init());
    EXPECT_EQ(manager.GetDecorationCount(), items.size());

    // Another account's token: the stand-in's refusal, passed on as it came.
    ASSERT_TRUE(Query(backend.HttpUrl(
        backend.Seeded(QStringLiteral("/QzConf/getQzVideoDressInfo?relId=10001&token={token:student1}")))));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return seen.Replies().size() == 2; }, 15000));
    // True means that the server answered, not that it granted the request; the refusal has to be
    // read from the body.
    EXPECT_TRUE(seen.Replies()[1].ok);
    EXPECT_TRUE(seen.Replies()[1].body.contains("10401")) << seen.Replies()[1].body.constData();
}

#include "manager_test.moc"
