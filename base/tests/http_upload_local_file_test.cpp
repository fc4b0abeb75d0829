// The local-file uploader: credentials from the back-end stand-in, then the
// upload to its object store, and every way the road can end early.
#include "http/CloudUploadManager.h"
#include "http/CurlNetwork.h"
#include "http/HttpSettings.h"
#include "http/NetworkManager.h"
#include "http/QZUploadLocalFile.h"
#include "tests/helpers/HttpTestSupport.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace httptest;

namespace {

// One emitUploadRes signal. When ok is false, url holds the failure text or nothing.
struct Result
{
    bool ok = false;
    QString url;
    QString ext;
};

// Collects an uploader's signals. It must be created on the test's thread, as the queued results
// are delivered to the thread it lives in.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QList<Result> results; // the test's thread only

    // Connects twice to the same signal. The direct slot notes the emitting thread at once; the
    // queued one adds the result only when the test's thread runs its events. Until then Threads()
    // can be ahead of results.
    void Watch(QZUploadLocalFile* uploader)
    {
        // Queued into this (the test's) thread, whatever thread emits.
        connect(
            uploader, &QZUploadLocalFile::emitUploadRes, this,
            [this](const bool ok, const QString url, const QString ext) {
                results.append({ok, url, ext});
            },
            Qt::QueuedConnection);
        connect(
            uploader, &QZUploadLocalFile::emitUploadRes, this,
            [this](const bool, const QString, const QString) {
                // This slot runs on whichever thread emits, so the list needs the lock, unlike
                // results.
                std::lock_guard g(m_lock);
                m_threads.append(QThread::currentThread());
            },
            Qt::DirectConnection);
    }
    // The threads that emitted, in order.
    QList<QThread*> Threads()
    {
        // Returns a copy made under the lock.
        std::lock_guard g(m_lock);
        return m_threads;
    }

private:
    std::mutex m_lock;
    QList<QThread*> m_threads;
};

// Lets every queued credentials request and upload end, then delivers what
// is left for the test's thread.
void Settle()
{
    // Credentials requests come first because a finished one may queue an upload. Checking the
    // pending count before they are done could find zero too early.
    NetworkManager::GetInstance()->waitForDone(10000);
    testsupport::WaitFor([] { return CloudUploadManager::GetInstance()->PendingCount() == 0; });
    CloudUploadManager::GetInstance()->StopUploadCloudThread();
    // The stop waits for no upload: the one in progress ends after it.
    testsupport::WaitFor([] { return CloudUploadManager::GetInstance()->WorkersAlive() == 0; }, 20000);
    // Signals emitted by the workers are still waiting as events. Without this a late result would
    // be missed and a check for "no result" would prove nothing.
    QCoreApplication::processEvents();
}

// Runs the back end as a separate process that hands out credentials and stores objects on the
// same TLS port. The upload queue and the CA path are shared by the whole process, so both are
// started or set here and undone in TearDown.
class UploadLocalFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLogs();
        const QString certs = TestCertDir();
        ASSERT_FALSE(certs.isEmpty());
        HttpSettings::SetCaBundlePath(certs + "/ca.pem");
        testsupport::BackendProcess::Options options;
        options.tlsCert = certs + "/server.pem";
        options.tlsKey = certs + "/server-key.pem";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        dir = NewTempDir("upload");
        CloudUploadManager::GetInstance()->StartUploadCloudThread();
    }
    void TearDown() override
    {
        // Stopping does not wait, so the workers are given time to end before the CA path is
        // cleared. The back end is a member and goes away later still, after TearDown.
        CloudUploadManager::GetInstance()->StopUploadCloudThread();
        testsupport::WaitFor([] { return CloudUploadManager::GetInstance()->WorkersAlive() == 0; }, 20000);
        HttpSettings::SetCaBundlePath(QString());
    }

    // The credentials URL as the URL table builds it for a signed-in user.
    QString CredentialsUrl(const QString& token) const
    {
        // The ssoToken is a fixed text so that a test can search the logs for it.
        return backend.HttpUrl(
            QStringLiteral("/oss/sts?business_type=pd-classrecord&client_type=1&timestamp=%1"
                           "&relId=10001&type=1&appkey=pc&token=%2&ssoToken=sso-secret")
                .arg(QDateTime::currentSecsSinceEpoch())
                .arg(token));
    }
    QZUploadLocalFile::OssKeyUrlSource Source(const QString& url) const
    {
        // The URL is captured by value, since the uploader calls the source after this function
        // has returned.
        return [url](QString& out) { out = url; };
    }
    // The place on disk where the back end keeps an object, for checking its bytes without going
    // through HTTP.
    QString Stored(const QString& key) const { return backend.DataDir() + "/oss/tavlo-class/" + key; }

    // Gets working credentials directly, without the uploader, for tests that pass settings
    // themselves. The object key is left for the caller to fill in.
    AccConfigInfo FetchCredentials()
    {
        CurlNetwork request;
        const QByteArray url = CredentialsUrl(backend.Token(QStringLiteral("student1"))).toUtf8();
        // ASSERT cannot be used in a function that returns a value. After a failure the fields are
        // empty strings, so the caller has to check access_key_id.
        EXPECT_EQ(request.Get(url.constData(), nullptr, 5000), 0);
        const QJsonObject res =
            QJsonDocument::fromJson(request.GetBodyData()).object().value("res").toObject();
        AccConfigInfo c;
        c.access_key_id = res.value("access_key_id").toString();
        c.access_key_secret = res.value("access_key_secret").toString();
        c.security_token = res.value("security_token").toString();
        c.bucket_name = res.value("bucket_name").toString();
        c.endpoint = res.value("endpoint").toString();
        return c;
    }

    testsupport::BackendProcess backend;
    QString dir;
};

TEST_F(UploadLocalFileTest, CredentialsThenUploadEndToEnd)
{
    // 16 bytes repeated 1000 times, a body of 16000 bytes.
    const QByteArray bytes = QByteArray("\x89PNG screenshot ", 16).repeated(1000);
    ASSERT_TRUE(WriteFile(dir + "/shot.png", bytes));
    Recorder rec;
    QZUploadLocalFile uploader(Source(CredentialsUrl(backend.Token(QStringLiteral("teacher1")))), nullptr);
    rec.Watch(&uploader);

    uploader.UploadLocalFile(dir + "/shot.png", "classroom/900001/shot.png", "ext-1");
    // The wait has to run this thread's events, or the queued result would not reach rec. ASSERT,
    // because the next line takes the first entry.
    ASSERT_TRUE(testsupport::WaitFor([&] { return rec.results.size() == 1; }, 10000))
        << backend.StdErr().toStdString();
    const Result r = rec.results[0];
    EXPECT_TRUE(r.ok) << r.url.toStdString();
    EXPECT_EQ(
        r.url,
        QStringLiteral("https://tavlo-class.127.0.0.1:%1/classroom/900001/shot.png").arg(backend.HttpPort()));
    EXPECT_EQ(r.ext, "ext-1");
    EXPECT_EQ(ReadFile(Stored("classroom/900001/shot.png")), bytes);

    // The store serves the object back.
    CurlNetwork get;
    ASSERT_EQ(get.Get(backend.HttpUrl("/tavlo-class/classroom/900001/shot.png").toUtf8().constData(), nullptr,
                      5000),
              0);
    EXPECT_EQ(get.GetBodyData(), bytes);

    // Waits for the success line before reading the logs, so that the entries checked below are
    // already written.
    ASSERT_TRUE(WaitForMainLog("res:1,url:"));
    const QString mainLog = ReadMainLog();
    const QString netLog = ReadNetLog();
    EXPECT_TRUE(mainLog.contains("file_path:" + dir + "/shot.png"));
    EXPECT_TRUE(mainLog.contains("token=***&ssoToken=***"));
    EXPECT_TRUE(mainLog.contains("\"access_key_secret\":\"***\""));
    // Finding the masked form does not rule out a plain copy elsewhere, so both logs are searched
    // for the real token and the fixed ssoToken as well.
    for (const QString& log : {mainLog, netLog}) {
        EXPECT_FALSE(log.contains(backend.Token(QStringLiteral("teacher1"))));
        EXPECT_FALSE(log.contains("sso-secret"));
    }
}

TEST_F(UploadLocalFileTest, ASecondRequestDoesNotTakeOverTheFirst)
{
    ASSERT_TRUE(WriteFile(dir + "/a.txt", "first file"));
    ASSERT_TRUE(WriteFile(dir + "/b.txt", "second file"));
    Recorder rec;
    QZUploadLocalFile uploader(Source(CredentialsUrl(backend.Token(QStringLiteral("teacher1")))), nullptr);
    rec.Watch(&uploader);
    uploader.UploadLocalFile(dir + "/a.txt", "k/a.txt", "ext-a");
    // Called before any events have run for the first request, so both are under way together.
    // Each must keep its own path, key and extra text.
    uploader.UploadLocalFile(dir + "/b.txt", "k/b.txt", "ext-b");
    ASSERT_TRUE(testsupport::WaitFor([&] { return rec.results.size() == 2; }, 10000));
    for (const Result& r : rec.results) {
        EXPECT_TRUE(r.ok) << r.url.toStdString();
        // The two may finish in either order, so the expected key is picked by the extra text.
        EXPECT_TRUE(r.url.endsWith(r.ext == "ext-a" ? "/k/a.txt" : "/k/b.txt")) << r.url.toStdString();
    }
    // Rules out one request being reported twice, which the count of two alone would accept.
    EXPECT_NE(rec.results[0].ext, rec.results[1].ext);
    EXPECT_EQ(ReadFile(Stored("k/a.txt")), QByteArray("first file"));
    EXPECT_EQ(ReadFile(Stored("k/b.txt")), QByteArray("second file"));
}

TEST_F(UploadLocalFileTest, TheStoreRefusesBadCredentialsAndKeys)
{
    ASSERT_TRUE(WriteFile(dir + "/f.txt", "data"));
    const AccConfigInfo good = FetchCredentials();
    ASSERT_FALSE(good.access_key_id.isEmpty());
    EXPECT_EQ(good.endpoint, QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));

    struct Case
    {
        const char* name;
        std::function<void(AccConfigInfo&)> change;
        const char* code;
    };
    // Each case spoils one field of otherwise good credentials. The numbers 5 and 6 further down
    // depend on the length of this table.
    const Case cases[] = {
        {"secret", [](AccConfigInfo& c) { c.access_key_secret += "x"; }, "SignatureDoesNotMatch"},
        {"id", [](AccConfigInfo& c) { c.access_key_id = "STS.unknown"; }, "InvalidAccessKeyId"},
        {"token", [](AccConfigInfo& c) { c.security_token = "forged"; }, "InvalidSecurityToken"},
        {"key", [](AccConfigInfo& c) { c.object_key = "a/../../escape.txt"; }, "InvalidObjectName"},
        {"bucket", [](AccConfigInfo& c) { c.bucket_name = "other-bucket"; }, "ServerError:404"},
    };
    Recorder rec;
    QZUploadLocalFile uploader;
    rec.Watch(&uploader);
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one spoiled field does not carry over. The key is
        // set before change runs, because the "key" case replaces it.
        AccConfigInfo settings = good;
        settings.object_key = QStringLiteral("refused/%1.txt").arg(c.name);
        c.change(settings);
        uploader.UploadLocalFile2(dir + "/f.txt", settings, c.name);
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return rec.results.size() == 5; }, 10000));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(rec.results[i].ok);
        // Results are matched to cases by index, so uploads must report in the order they were
        // queued.
        EXPECT_EQ(rec.results[i].ext, cases[i].name);
        EXPECT_TRUE(
            rec.results[i].url.startsWith(QStringLiteral("oss PutObject fail,code:%1,").arg(cases[i].code)))
            << rec.results[i].url.toStdString();
    }
    // A refused upload must not leave even its folder behind.
    EXPECT_FALSE(QDir(backend.DataDir() + "/oss/tavlo-class/refused").exists());
    EXPECT_FALSE(QFile::exists(backend.DataDir() + "/escape.txt"));

    // The stand-in is still serving.
    AccConfigInfo settings = good;
    settings.object_key = "after/ok.txt";
    uploader.UploadLocalFile2(dir + "/f.txt", settings, "ok");
    ASSERT_TRUE(testsupport::WaitFor([&] { return rec.results.size() == 6; }, 10000));
    EXPECT_TRUE(rec.results[5].ok) << rec.results[5].url.toStdString();
}

// The refusal is a failed upload to its caller, with the stand-in's reason
// in the log; nothing is queued.
TEST_F(UploadLocalFileTest, UnknownTokenQueuesNothingAndReportsTheFailure)
{
    ASSERT_TRUE(WriteFile(dir + "/f.txt", "data"));
    Recorder rec;
    QZUploadLocalFile uploader(Source(CredentialsUrl("not-a-session")), nullptr);
    rec.Watch(&uploader);
    uploader.UploadLocalFile(dir + "/f.txt", "k/f.txt", "ext");
    ASSERT_TRUE(WaitForMainLog("invalid token"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return rec.results.size() == 1; }));
    EXPECT_FALSE(rec.results[0].ok);
    // Only once requests and workers have ended do the checks for a single result and no stored
    // file mean anything.
    Settle();
    EXPECT_EQ(rec.results.size(), 1);
    EXPECT_FALSE(QFile::exists(Stored("k/f.txt")));
}

TEST(UploadLocalFileLocal, EarlyEndsOfTheCredentialsRequest)
{
    EnsureLogs();
    HttpTestServer server;
    server.Route("/page",
                 [](const HttpTestRequest&, HttpTestConnection& c) { c.Respond(404, "<html>gone</html>"); });
    // Status 200 with an empty access key id: the answer parses but is unusable, so it is logged
    // as a data error and no signal follows.
    server.Route("/nokey", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(200, R"({"res": {"access_key_id": "", "bucket_name": "bkt"}})");
    });
    ASSERT_TRUE(server.Start());
    // Started and stopped just to obtain a port on which nothing listens any more, for the case of
    // a failed connection.
    HttpTestServer closed;
    ASSERT_TRUE(closed.Start());
    const QString deadUrl = closed.Url("/sts");
    closed.Stop();
    const QString dir = NewTempDir("early");
    ASSERT_TRUE(WriteFile(dir + "/f.txt", "x"));
    CloudUploadManager::GetInstance()->StartUploadCloudThread();

    struct Case
    {
        QString url;
        QString logged;
        bool emits;
    };
    // A request that fails is both logged and emitted; an unusable answer or an empty URL is only
    // logged.
    const Case cases[] = {
        // An error page is a failure the uploader hears, with its status.
        {server.Url("/page"), "error:HTTP 404 Not Found: <html>gone</html>", true},
        {server.Url("/nokey"), "\"bucket_name\": \"bkt\"}}] data error", false},
        {QString(), "url is not avlid, url=", false},
        {deadUrl, "oss_url[" + deadUrl + "] error", true},
    };
    for (const auto& c : cases) {
        Recorder rec;
        QZUploadLocalFile uploader([url = c.url](QString& out) { out = url; }, nullptr);
        rec.Watch(&uploader);
        uploader.UploadLocalFile(dir + "/f.txt", "k/f.txt", "ext");
        EXPECT_TRUE(WaitForMainLog(c.logged)) << c.logged.toStdString();
        if (c.emits) {
            ASSERT_TRUE(testsupport::WaitFor([&] { return rec.results.size() == 1; }));
            EXPECT_FALSE(rec.results[0].ok);
            EXPECT_TRUE(rec.results[0].url.isEmpty());
            // On this path the extra text given to UploadLocalFile does not come back, so a
            // receiver cannot use it to tell which request failed.
            EXPECT_TRUE(rec.results[0].ext.isEmpty());
        }
        Settle();
        // Settle has stopped the workers, so they are started again for the next case.
        CloudUploadManager::GetInstance()->StartUploadCloudThread();
        // Counted again after settling, to catch a second signal or one from a case that should
        // stay silent.
        EXPECT_EQ(rec.results.size(), c.emits ? 1 : 0) << c.url.toStdString();
    }
    CloudUploadManager::GetInstance()->StopUploadCloudThread();

    // Without a source of its own the URL table is asked; with nobody
    // signed in it gives no URL, so nothing is requested or reported.
    {
        Recorder rec;
        QZUploadLocalFile plain;
        rec.Watch(&plain);
        // The empty-URL case above has already logged this line, so the test waits for one more
        // than the present count instead of for the text itself.
        const int refusals = ReadMainLog().count("url is not avlid, url=");
        plain.UploadLocalFile(dir + "/f.txt", "k/f.txt", "ext");
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return ReadMainLog().count("url is not avlid, url=") == refusals + 1; }));
        NetworkManager::GetInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
        EXPECT_TRUE(rec.results.isEmpty());
    }

    // Missing file path or key: only the first log line, no request.
    const int before = server.Requests().size();
    // The source gives a URL that works, so a request sent in spite of the missing argument would
    // raise the server's count.
    QZUploadLocalFile uploader([&](QString& out) { out = server.Url("/page"); }, nullptr);
    uploader.UploadLocalFile(QString(), "k", "e");
    uploader.UploadLocalFile(dir + "/f.txt", QString(), "e");
    NetworkManager::GetInstance()->waitForDone(5000);
    EXPECT_EQ(server.Requests().size(), before);
}

TEST(UploadLocalFileLocal, GivenSettingsAreCheckedOnTheOwnerThread)
{
    EnsureLogs();
    Recorder rec;
    QZUploadLocalFile uploader;
    rec.Watch(&uploader);
    AccConfigInfo settings;
    settings.object_key = "k.txt";

    // No key: nothing at all. No access key id: a refusal with the extra info.
    AccConfigInfo noKey;
    uploader.UploadLocalFile2("/tmp/f.txt", noKey, "silent");
    // Called from a second thread, while the uploader belongs to the test's thread. The join
    // ensures that the call has returned before results is checked.
    std::thread other([&] { uploader.UploadLocalFile2("/tmp/f.txt", settings, "from-worker"); });
    other.join();
    EXPECT_TRUE(rec.results.isEmpty()); // posted, not run yet
    ASSERT_TRUE(testsupport::WaitFor([&] { return rec.results.size() == 1; }));
    EXPECT_FALSE(rec.results[0].ok);
    EXPECT_TRUE(rec.results[0].url.isEmpty());
    // The call without a key was made first, so a result from it would be at the front; finding
    // "from-worker" there shows it gave none.
    EXPECT_EQ(rec.results[0].ext, "from-worker");
    // The direct slot noted the thread that emitted: the check ran on the owner's thread, not on
    // the caller's. value(0) gives null for an empty list, so a missing entry fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(rec.Threads().value(0), QThread::currentThread());
    EXPECT_TRUE(WaitForMainLog("[Info] AccessKeyId is empty"));
    EXPECT_EQ(CloudUploadManager::GetInstance()->PendingCount(), 0u);
}

TEST(UploadLocalFileLocal, ADestroyedUploaderIsNotCalledBack)
{
    EnsureLogs();
    const QString certs = TestCertDir();
    ASSERT_FALSE(certs.isEmpty());
    HttpSettings::SetCaBundlePath(certs + "/ca.pem");
    // Shared between the test and the store's handler, hence atomic. Declared before the store, it
    // also outlives the handler that refers to it.
    std::atomic<bool> release{false};
    HttpTestServer store(certs + "/server.pem", certs + "/server-key.pem");
    store.RouteDefault([&](const HttpTestRequest&, HttpTestConnection& c) {
        // Holds the answer back until the test releases it, or until Pause returns false, so the
        // handler does not have to wait for release alone.
        while (!release && c.Pause(10)) {
        }
        c.Respond(200, QByteArray());
    });
    ASSERT_TRUE(store.Start());
    const QString dir = NewTempDir("gone");
    ASSERT_TRUE(WriteFile(dir + "/f.txt", "x"));

    Recorder rec;
    // On the heap so that it can be destroyed in the middle of an upload.
    auto* uploader = new QZUploadLocalFile;
    rec.Watch(uploader);
    AccConfigInfo settings;
    settings.access_key_id = "id";
    settings.access_key_secret = "s";
    settings.bucket_name = "bkt";
    settings.endpoint = QStringLiteral("127.0.0.1:%1").arg(store.Port());
    settings.object_key = "k.txt";
    uploader->StartUploadThread();
    uploader->UploadLocalFile2(dir + "/f.txt", settings, "ext");
    // Once the request has arrived the upload is certainly in progress, and the held answer keeps
    // it so during the delete.
    ASSERT_TRUE(testsupport::WaitFor([&] { return store.Requests().size() == 1; }));
    delete uploader;
    // Released only after the delete, so the answer cannot come in while the uploader still
    // exists.
    release = true;
    CloudUploadManager::GetInstance()->StopUploadCloudThread();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.results.isEmpty());
    // There is no fixture here to restore the process-wide CA path.
    HttpSettings::SetCaBundlePath(QString());
}

} // namespace

#include "http_upload_local_file_test.moc"
