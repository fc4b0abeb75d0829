// The cloud upload queue against a local TLS store: order, stop, restart.
#include "http/CloudUploadManager.h"
#include "http/HttpSettings.h"
#include "tests/helpers/HttpTestSupport.h"
#include "testsupport/TestEnv.h"

#include <QStringList>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace httptest;

namespace {

// One callback's arguments as the queue passed them, plus the moment they arrived. On failure url
// holds the error text, not an address. atMs comes from the store's clock so that it can be set
// against a request's receivedMs.
struct Outcome
{
    bool ok = false;
    QString url;
    QString ext;
    qint64 atMs = 0;
};

class UploadQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLogs();
        const QString certs = TestCertDir();
        ASSERT_FALSE(certs.isEmpty());
        store = std::make_unique<HttpTestServer>(certs + "/server.pem", certs + "/server-key.pem");
        // The end of the object key picks the answer, so a test chooses the behaviour by naming
        // its item. A held slow.txt falls through to the 200 once released, and so it counts as a
        // successful upload.
        store->RouteDefault([this](const HttpTestRequest& r, HttpTestConnection& c) {
            if (r.path.endsWith("/slow.txt")) {
                // Held until the test lets it go.
                while (!release && c.Pause(10)) {
                }
            }
            // The Code, Message and RequestId given here come back in the text that
            // ARefusedItemReportsAndTheNextOneStillGoes compares.
            if (r.path.endsWith("/refused.txt")) {
                c.Respond(
                    403,
                    "<Error><Code>AccessDenied</Code><Message>no</Message><RequestId>R</RequestId></Error>");
                return;
            }
            c.Respond(200, QByteArray());
        });
        ASSERT_TRUE(store->Start());
        HttpSettings::SetCaBundlePath(certs + "/ca.pem");
        dir = NewTempDir("queue");
        ASSERT_TRUE(WriteFile(dir + "/f.txt", "file"));
    }
    void TearDown() override
    {
        // Must come first: a test that ended early may still have slow.txt held, and its worker
        // could not finish before the wait below.
        release = true;
        queue.StopUploadCloudThread();
        // Their callbacks reach this fixture.
        EXPECT_TRUE(testsupport::WaitFor([&] { return queue.WorkersAlive() == 0; }, 20000));
        HttpSettings::SetCaBundlePath(QString());
    }

    // Every item sends the same small file; just the key and ext differ. Needs the started store,
    // because the endpoint carries its port.
    UploadInfo Item(const QString& key, const QString& ext)
    {
        UploadInfo info;
        info.file_path = dir + "/f.txt";
        info.ext_info = ext;
        info.acc_config.access_key_id = "id";
        info.acc_config.access_key_secret = "secret";
        info.acc_config.security_token = "token";
        info.acc_config.bucket_name = "bkt";
        info.acc_config.endpoint = QStringLiteral("127.0.0.1:%1").arg(store->Port());
        info.acc_config.object_key = key;
        // The parameter ext hides the function's own ext, so what is recorded is the value the
        // queue hands back, which proves that it travelled with the item.
        info.callback = [this](bool ok, QString url, QString ext) {
            std::lock_guard g(lock);
            outcomes.append({ok, url, ext, HttpTestServer::NowMs()});
        };
        return info;
    }
    int OutcomeCount()
    {
        std::lock_guard g(lock);
        return outcomes.size();
    }
    // Returns a copy taken under the lock, so a test can index it while a callback may still be
    // appending.
    QList<Outcome> Outcomes()
    {
        std::lock_guard g(lock);
        return outcomes;
    }

    // Before the store: its threads read it until the store has stopped.
    std::atomic<bool> release{false};
    std::unique_ptr<HttpTestServer> store;
    QString dir;
    CloudUploadManager queue;
    // Members are destroyed in reverse order, so outcomes and lock go before queue. TearDown
    // therefore has to see every worker gone first, or a late callback would use a dead mutex.
    std::mutex lock;
    QList<Outcome> outcomes;
};

TEST_F(UploadQueueTest, ItemsQueuedBeforeStartGoInOrderWithAPauseBetween)
{
    queue.UploadFileToCloud(Item("one.txt", "e1"));
    queue.UploadFileToCloud(Item("two.txt", "e2"));
    queue.UploadFileToCloud(Item("three.txt", "e3"));
    EXPECT_EQ(queue.PendingCount(), 3u);
    queue.StartUploadCloudThread();
    ASSERT_TRUE(testsupport::WaitFor([&] { return OutcomeCount() == 3; }));

    const auto results = Outcomes();
    const auto requests = store->Requests();
    ASSERT_EQ(requests.size(), 3);
    const QStringList keys{"one.txt", "two.txt", "three.txt"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(results[i].ok);
        EXPECT_EQ(results[i].ext, QStringLiteral("e%1").arg(i + 1));
        // The reported address puts the bucket in the host name, while the request that reached
        // the store has it as the first part of the path.
        EXPECT_EQ(results[i].url,
                  QStringLiteral("https://bkt.127.0.0.1:%1/%2").arg(store->Port()).arg(keys[i]));
        EXPECT_EQ(requests[i].path, "/bkt/" + keys[i].toUtf8());
        if (i > 0) {
            // Measured from the previous callback to the arrival of the next request, for i = 1
            // requests[1].receivedMs - results[0].atMs. It is a lower bound, so a slow machine
            // does not break it.
            EXPECT_GE(requests[i].receivedMs - results[i - 1].atMs, 45);
        }
    }
}

TEST_F(UploadQueueTest, StopReturnsAtOnceFinishesTheRunningItemAfterAndDropsTheWaitingOnes)
{
    queue.StartUploadCloudThread();
    queue.UploadFileToCloud(Item("slow.txt", "running"));
    // Once the store has the request, slow.txt is running and no longer pending. Without this wait
    // the count of 2 below could be 3.
    ASSERT_TRUE(testsupport::WaitFor([&] { return store->CountFor("/bkt/slow.txt") == 1; }));
    queue.UploadFileToCloud(Item("a.txt", "waiting1"));
    queue.UploadFileToCloud(Item("b.txt", "waiting2"));
    EXPECT_EQ(queue.PendingCount(), 2u);

    // The stop (a board's end, on the window's thread) waits for no upload.
    auto stopped = std::async(std::launch::async, [&] { queue.StopUploadCloudThread(); });
    const bool returned =
        stopped.wait_for(std::chrono::milliseconds(testsupport::Patience(2000))) == std::future_status::ready;
    EXPECT_EQ(queue.PendingCount(), 0u);
    EXPECT_EQ(queue.WorkersAlive(), 1) << "the worker ends after its item";
    // Released after the checks above, which need the upload still in progress, and before get(),
    // which could otherwise wait forever on a stop that blocks.
    release = true;
    stopped.get();
    EXPECT_TRUE(returned) << "the stop waited for the upload in progress";
    // With the worker gone as well, no request for a.txt or b.txt can still follow, so the counts
    // below are final.
    ASSERT_TRUE(testsupport::WaitFor([&] { return OutcomeCount() == 1 && queue.WorkersAlive() == 0; }));

    const auto results = Outcomes();
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].ext, "running");
    EXPECT_EQ(store->Requests().size(), 1);
}

TEST_F(UploadQueueTest, RestartsAreSafeAndItemsWaitForTheNextStart)
{
    queue.StartUploadCloudThread();
    queue.StartUploadCloudThread(); // ignored, no second worker
    queue.StopUploadCloudThread();
    queue.StopUploadCloudThread();

    queue.UploadFileToCloud(Item("later.txt", "later"));
    EXPECT_EQ(queue.PendingCount(), 1u);
    queue.StartUploadCloudThread();
    ASSERT_TRUE(testsupport::WaitFor([&] { return OutcomeCount() == 1; }));
    EXPECT_EQ(Outcomes()[0].ext, "later");
    queue.StopUploadCloudThread();

    // Stop discards what waits while no worker runs.
    queue.UploadFileToCloud(Item("dropped.txt", "dropped"));
    queue.StopUploadCloudThread();
    queue.StartUploadCloudThread();
    queue.UploadFileToCloud(Item("after.txt", "after"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return OutcomeCount() == 2; }));
    EXPECT_EQ(Outcomes()[1].ext, "after");
    // Items go in order, so after.txt having finished shows that dropped.txt was not merely late.
    EXPECT_EQ(store->CountFor("/bkt/dropped.txt"), 0);
}

TEST_F(UploadQueueTest, ARefusedItemReportsAndTheNextOneStillGoes)
{
    UploadInfo quiet = Item("quiet.txt", "quiet");
    // An item without a callback must still be sent and must not end the worker. It leaves no
    // outcome, hence two outcomes for three items; the store's count shows that it went.
    quiet.callback = nullptr;
    queue.UploadFileToCloud(quiet);
    queue.UploadFileToCloud(Item("refused.txt", "bad"));
    queue.UploadFileToCloud(Item("fine.txt", "good"));
    queue.StartUploadCloudThread();
    ASSERT_TRUE(testsupport::WaitFor([&] { return OutcomeCount() == 2; }));
    const auto results = Outcomes();
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].url, "oss PutObject fail,code:AccessDenied,message:no,requestId:R");
    EXPECT_EQ(results[0].ext, "bad");
    EXPECT_TRUE(results[1].ok);
    EXPECT_EQ(store->CountFor("/bkt/quiet.txt"), 1);
}

TEST_F(UploadQueueTest, StopFromAnItemCallbackDoesNotDeadlock)
{
    UploadInfo item = Item("one.txt", "one");
    std::atomic<bool> called{false};
    // Replaces the fixture's callback, so one.txt adds no Outcome and three.txt is the first
    // recorded. A stop that waited for the running item would here wait for itself; called is set
    // after it, so seeing it true proves that the stop returned.
    item.callback = [&](bool, QString, QString) {
        queue.StopUploadCloudThread();
        called = true;
    };
    queue.UploadFileToCloud(item);
    queue.UploadFileToCloud(Item("two.txt", "two"));
    queue.StartUploadCloudThread();
    ASSERT_TRUE(testsupport::WaitFor([&] { return called.load(); }));
    EXPECT_EQ(queue.PendingCount(), 0u);

    // The worker ended by itself; a new start gets a new one.
    queue.StartUploadCloudThread();
    queue.UploadFileToCloud(Item("three.txt", "three"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return OutcomeCount() == 1; }));
    EXPECT_EQ(Outcomes()[0].ext, "three");
    EXPECT_EQ(store->CountFor("/bkt/two.txt"), 0);
}

} // namespace
