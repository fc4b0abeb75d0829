// The request layer against a real server on 127.0.0.1.
#include "common/AppPaths.h"
#include "http/CurlHeaderList.h"
#include "http/CurlNetwork.h"
#include "http/HttpSettings.h"
#include "http/RequestLogRedactor.h"
#include "report/RealLogModel.h"
#include "tests/helpers/HttpTestSupport.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "thread/ThreadEnds.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <mutex>

using namespace httptest;

namespace {

// Each test gets a server of its own, so counts and request lists begin empty. A failed ASSERT in
// SetUp keeps the test body from running against a server that did not start. The CA bundle path
// is set by a static call and would outlast the test, so TearDown puts back the empty one.
class CurlNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLogs();
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override { HttpSettings::SetCaBundlePath(QString()); }

    // Gives the UTF-8 bytes by value. Callers take constData() of the temporary inside the call's
    // own expression, which keeps the bytes alive until Get or Post returns; a pointer stored from
    // it would dangle after the statement.
    QByteArray Url(const QString& path) const { return server.Url(path).toUtf8(); }

    HttpTestServer server;
};

TEST_F(CurlNetworkTest, GetAndPostRefuseUrlsThatAreNotHttp)
{
    const char* refused[] = {"ftp://127.0.0.1/x", "HTTP://127.0.0.1/x", "",     "http://a",
                             "https:/",           "file:///etc/passwd", nullptr};
    for (const char* url : refused) {
        CurlNetwork get;
        EXPECT_NE(get.Get(url, nullptr, 1000), 0) << (url ? url : "null");
        EXPECT_TRUE(get.GetBodyData().isEmpty());
        CurlNetwork post;
        EXPECT_NE(post.Post(url, "x", 1, nullptr, 1000), 0) << (url ? url : "null");
    }
    // An empty request list here shows that no refused address led to a request at this server.
    EXPECT_TRUE(server.Requests().isEmpty());
    // The log text is matched letter for letter, spelling included, so a change to the logged
    // wording has to be made here as well. The main log names the check and the address, while the
    // net log names the method that was called.
    EXPECT_TRUE(WaitForMainLog("CurlNetwork::CheckUrlString") &&
                WaitForMainLog("url is not avlid, url=http://a"));
    EXPECT_TRUE(WaitForNetLog("url is error"));
    const QString net = ReadNetLog();
    EXPECT_TRUE(net.contains("CurlNetwork::Get") && net.contains("CurlNetwork::Post"));
}

// The return value speaks of the transfer and not of the HTTP status: 404 and 500 both give 0 with
// their page as the body. A caller that needs the status has to take it from the first header
// line, such as "HTTP/1.1 404".
TEST_F(CurlNetworkTest, ErrorStatusesCompleteWithThePage)
{
    for (int status : {404, 500}) {
        // The status is captured by value because the handler runs later, when a request comes in,
        // and each round needs its own number: "/e404" answers 404 and "/e500" answers 500.
        server.Route(
            "/e" + QByteArray::number(status),
            [status](const HttpTestRequest&, HttpTestConnection& c) { c.Respond(status, "error page"); });
        CurlNetwork get;
        EXPECT_EQ(get.Get(Url(QStringLiteral("/e%1").arg(status)).constData(), nullptr, 5000), 0);
        EXPECT_EQ(get.GetBodyData(), QByteArray("error page"));
        EXPECT_TRUE(get.GetHeaderData().startsWith("HTTP/1.1 " + QByteArray::number(status)));
    }
}

TEST_F(CurlNetworkTest, TimeOutGives28WithThePartialBody)
{
    // The head promises 100 bytes, 11 are sent, and the handler then holds the connection for 5
    // seconds. The client's 400 ms limit therefore runs out in the middle of the body, not while
    // connecting or waiting for the head.
    server.Route("/slow", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.SendHead(200, {{"Content-Length", "100"}});
        c.Send("first bytes");
        c.Pause(5000);
    });
    CurlNetwork get;
    EXPECT_EQ(get.Get(Url("/slow").constData(), nullptr, 400), CURLE_OPERATION_TIMEDOUT);
    // What came before the time ran out stays readable, so a body that is not empty does not mean
    // success; the code has to be looked at first.
    EXPECT_EQ(get.GetBodyData(), QByteArray("first bytes"));
    EXPECT_TRUE(WaitForNetLog("code=28"));
}

TEST_F(CurlNetworkTest, DroppedConnectionAndClosedPortFail)
{
    // The connection ends after 4 of the promised 100 bytes. Without the Content-Length the end of
    // the connection would count as the normal end of the body, and libcurl would have no partial
    // file to report.
    server.Route("/drop", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.SendHead(200, {{"Content-Length", "100"}});
        c.Send("part");
        c.Drop();
    });
    CurlNetwork dropped;
    EXPECT_EQ(dropped.Get(Url("/drop").constData(), nullptr, 5000), CURLE_PARTIAL_FILE);
    EXPECT_EQ(dropped.GetBodyData(), QByteArray("part"));

    // Starting a server and stopping it again gives a port number that was just free and has no
    // listener, so the connection is refused at once instead of running into the 5 second limit.
    // The address has to be taken before Stop.
    HttpTestServer closed;
    ASSERT_TRUE(closed.Start());
    const QByteArray url = closed.Url("/x").toUtf8();
    closed.Stop();
    CurlNetwork refused;
    EXPECT_EQ(refused.Get(url.constData(), nullptr, 5000), CURLE_COULDNT_CONNECT);
}

// A program that ends right after its request (a small tool) keeps none of
// OpenSSL's state of the request's thread, whatever the order of that
// thread's last steps and the exit: the probe makes the worst one certain,
// and under the leak checker a kept state fails its exit.
// Both kinds of worker: the request pool's threads and a thread of its own
// (the strategy engine's long poll, which makes its libcurl handles itself).
TEST(CurlThreads, AProgramEndingRightAfterItsRequestKeepsNoneOfTheWorkersOpenSslState)
{
    // The probe is given a port without a listener, so its request fails quickly and no reply is
    // needed for the worker to have used the request layer.
    HttpTestServer closed;
    ASSERT_TRUE(closed.Start());
    const QString port = QString::number(QUrl(closed.Url("/")).port());
    closed.Stop();
    // The mode is handed to the probe as its second argument. The other text is what the probe
    // must print for that mode, which shows that it got as far as its request; an exit code of 0
    // alone would also fit a probe that did nothing.
    const struct
    {
        const char* mode;
        const char* said;
    } workers[] = {{"pool", "the request failed"}, {"poll", "the long poll failed"}};
    for (const auto& worker : workers) {
        // A profile of its own: the poll's host is a setting.
        const QString home = NewTempDir(QStringLiteral("openssl-exit-%1").arg(worker.mode));
        // The system's variables are kept, as the child may need them to start, and the four
        // folders are then replaced. insert() overwrites a value of the same name, so the user's
        // own settings do not reach the probe.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QString::fromLatin1(AppPaths::kCommonDataEnv), home + QStringLiteral("/common"));
        QProcess probe;
        probe.setProcessEnvironment(env);
        // Standard error is merged in, so a checker's report written there shows up in the failure
        // message next to the probe's own lines.
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(testsupport::BinDir() + QStringLiteral("/openssl_exit_probe"), {port, worker.mode});
        ASSERT_TRUE(testsupport::Ended(probe, 20000)) << worker.mode;
        const QString output = QString::fromLocal8Bit(probe.readAll());
        // Checked apart from the exit code, because QProcess gives a meaningful exit code just for
        // a normal exit; after a crash the number says nothing.
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << worker.mode;
        EXPECT_EQ(probe.exitCode(), 0) << worker.mode << ": " << output.toStdString();
        EXPECT_TRUE(output.contains(QString::fromLatin1(worker.said))) << output.toStdString();
    }
}

// OpenSSL's first setup is not safe against another thread's first use of
// OpenSSL, and the media framework's plug-ins use it on the media layer's
// own thread: the client begins that start and its first requests together
// after the first paint. The probe does the same in a fresh process, a few
// times over; under the thread checker a race between them fails here.
TEST(CurlThreads, ATlsRequestAndTheMediaLayersStartBegunTogether)
{
    const QString certs = TestCertDir();
    ASSERT_FALSE(certs.isEmpty());
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.tlsCert = certs + "/server.pem";
    options.tlsKey = certs + "/server-key.pem";
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    const QString url = backend.HttpUrl(QStringLiteral("/Qz/MyLesson/getTrailBookList?appoint_id=1"));
    // Guards the point of the test: over plain http the probe's request would not touch OpenSSL,
    // and the rounds would pass without trying the two starts together.
    ASSERT_TRUE(url.startsWith(QLatin1String("https://"))) << url.toStdString();
    // OpenSSL's first setup happens once per process, so a second request inside one probe would
    // find it done. Each round therefore starts a new process to get another chance at the
    // overlap.
    for (int round = 0; round < 3; ++round) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        // The CA file goes along with the address because the backend's certificate comes from the
        // test CA, which the system store does not know.
        probe.start(testsupport::BinDir() + QStringLiteral("/tls_media_probe"), {url, certs + "/ca.pem"});
        ASSERT_TRUE(testsupport::Ended(probe, 30000)) << round;
        const QString output = QString::fromLocal8Bit(probe.readAll());
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << round;
        EXPECT_EQ(probe.exitCode(), 0) << round << ": " << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("the request was answered; the media layer started")))
            << output.toStdString();
    }
}

TEST_F(CurlNetworkTest, PostSendsBodyAndHeadersAndLogsNullForNoBody)
{
    server.Route("/post",
                 [](const HttpTestRequest& r, HttpTestConnection& c) { c.Respond(200, "got " + r.body); });
    // The list serves both posts below and has to outlive them: libcurl keeps the pointer to a
    // header list and does not copy its entries.
    CurlHeaderList headers({"Content-Type: application/json", "X-Trace: 42"});
    CurlNetwork post;
    const QByteArray body = R"({"k":"v"})";
    EXPECT_EQ(post.Post(Url("/post").constData(), body.constData(), body.size(), headers.get(), 5000), 0);
    EXPECT_EQ(post.GetBodyData(), "got " + body);
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests()[0].method, QByteArray("POST"));
    EXPECT_EQ(server.Requests()[0].Header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(server.Requests()[0].Header("X-Trace"), QByteArray("42"));

    // A null pointer with length 0 is a valid post with an empty body: the server answers "got "
    // with nothing after it. The n=1 in the address tells this request's log block from that of
    // the first post, whose body was not null.
    CurlNetwork empty;
    EXPECT_EQ(empty.Post(Url("/post?n=1").constData(), nullptr, 0, headers.get(), 5000), 0);
    EXPECT_EQ(empty.GetBodyData(), QByteArray("got "));
    // The text spans three fields, so it pins their order and separators as well as the word null
    // that stands in for the missing body.
    EXPECT_TRUE(WaitForNetLog("/post?n=1, \nlpData=null, \niTimeOutMs=5000,"));
}

// The same address is asked for by both methods. Get goes on to "/to" and returns its page; Post
// stops at the 302, returns 0 and hands over the "moved" page, so its caller has to deal with a
// redirect itself.
TEST_F(CurlNetworkTest, RedirectsAreFollowedByGetOnly)
{
    server.Route("/from", [this](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(302, "moved", {{"Location", server.Url("/to").toUtf8()}});
    });
    server.Route("/to", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(200, "final", {{"X-Final", "1"}});
    });
    CurlNetwork get;
    EXPECT_EQ(get.Get(Url("/from").constData(), nullptr, 5000), 0);
    EXPECT_EQ(get.GetBodyData(), QByteArray("final"));
    // The headers of both replies are kept one after the other, so the first status line belongs
    // to the redirect and not to the final page. Code that reads the status of a followed Get must
    // look at the last block.
    EXPECT_TRUE(get.GetHeaderData().contains("HTTP/1.1 302"));
    EXPECT_TRUE(get.GetHeaderData().contains("X-Final: 1"));

    CurlNetwork post;
    EXPECT_EQ(post.Post(Url("/from").constData(), "x", 1, nullptr, 5000), 0);
    EXPECT_EQ(post.GetBodyData(), QByteArray("moved"));
    // One visit in all, made by the Get; a second would mean that the Post had followed the
    // redirect too.
    EXPECT_EQ(server.CountFor("/to"), 1);
}

// The page points at itself, so the chain has no end of its own. The 500 ms limit keeps the test
// short whatever limit applies to the number of redirects.
TEST_F(CurlNetworkTest, RedirectLoopEndsWithAnError)
{
    server.Route("/loop", [this](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(302, "", {{"Location", server.Url("/loop").toUtf8()}});
    });
    CurlNetwork get;
    const int code = get.Get(Url("/loop").constData(), nullptr, 500);
    // Its end may also meet the test server closing a connection of the loop
    // (a receive error): any failure, never a success.
    EXPECT_NE(code, CURLE_OK) << code;
}

TEST_F(CurlNetworkTest, FormPartsArriveAsTheServerSeesThem)
{
    const QString dir = NewTempDir("form");
    const QString file = dir + "/report.txt";
    ASSERT_TRUE(WriteFile(file, "file contents"));
    server.Route("/form", [](const HttpTestRequest&, HttpTestConnection& c) { c.Respond(200, "ok"); });

    // The type is a plain int so that the list below can also carry a 7, a value the form code
    // does not turn into a part.
    auto part = [](const QString& name, const QByteArray& value, int type) {
        auto p = std::make_shared<POST_FORM_INFO>();
        p->name = name;
        p->value = value;
        p->type = type;
        return p;
    };
    // The length is given because the bytes hold a zero: built from the plain literal, the array
    // would stop after "bin" and the test could not show that a stream part goes out whole.
    const QByteArray streamed("bin\0ary", 7);
    PostFormParts parts = {
        part("text", QByteArray("up to\0 here", 11), POST_FORM_INFO::kCopyContents),
        part("upload", file.toUtf8(), POST_FORM_INFO::kFile),
        part("raw", streamed, POST_FORM_INFO::kStream),
        part("skipped", "never sent", 7),
        part("password", "hunter2", POST_FORM_INFO::kCopyContents),
    };
    CurlNetwork form;
    EXPECT_EQ(form.PostForm(Url("/form").constData(), parts, nullptr, false, 5000), 0);
    EXPECT_EQ(form.GetBodyData(), QByteArray("ok"));
    ASSERT_EQ(server.Requests().size(), 1);
    const auto received = ParseMultipart(server.Requests()[0]);
    // Five parts go in and four arrive, since the one of type 7 is left out without failing the
    // form.
    ASSERT_EQ(received.size(), 4u);
    // The same kind of zero byte has two outcomes. A copied part ends at it, so 11 bytes shrink to
    // the 5 of "up to", while the stream part keeps all 7. Binary data therefore has to travel as
    // kStream.
    EXPECT_EQ(received.at("text").data, QByteArray("up to"));
    EXPECT_EQ(received.at("upload").data, QByteArray("file contents"));
    // The server sees just the last piece of the path; the local folder is not given away.
    EXPECT_EQ(received.at("upload").fileName, QByteArray("report.txt"));
    EXPECT_EQ(received.at("raw").data, streamed);
    EXPECT_EQ(received.count("skipped"), 0u);

    // The left-out part is still listed; the secret part's value is not.
    ASSERT_TRUE(WaitForNetLog("key=skipped, value=never sent,type=7"));
    const QString log = ReadNetLog();
    EXPECT_TRUE(log.contains("key=password, value=***,type=4"));
    EXPECT_FALSE(log.contains("hunter2"));
}

TEST_F(CurlNetworkTest, FormReplyHeadersReplaceTheBodyAndEmptyPartsLogNull)
{
    server.Route("/form", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(200, "body", {{"X-Id", "abc"}});
    });
    CurlNetwork form;
    // The fourth argument asks for the reply's headers, which then take the place of the body in
    // GetBodyData(). The empty part list is allowed and is logged as null.
    EXPECT_EQ(form.PostForm(Url("/form?h=1").constData(), {}, nullptr, true, 5000), 0);
    EXPECT_TRUE(form.GetBodyData().startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(form.GetBodyData().contains("X-Id: abc"));
    // This works because no header of the reply holds the word "body"; a header added to the route
    // must keep it that way.
    EXPECT_FALSE(form.GetBodyData().contains("body"));
    ASSERT_TRUE(WaitForNetLog("/form?h=1, \nparam=null,"));
    EXPECT_TRUE(ReadNetLog().contains("returndata=HTTP/1.1 200"));
}

// The two calls name their parts differently: PostFile sends the file as "file", PostFileAndData
// as "zip_file" together with "session_id" and "req". Both add "reqformat" with the value "plain".
// These names are what a server reads, so a change to one of them breaks the upload.
TEST_F(CurlNetworkTest, FileFormsSendTheirFixedParts)
{
    const QString dir = NewTempDir("files");
    ASSERT_TRUE(WriteFile(dir + "/a.log", "log data"));
    ASSERT_TRUE(WriteFile(dir + "/b.zip", "zip data"));
    server.Route("/file", [](const HttpTestRequest&, HttpTestConnection& c) { c.Respond(200, "ok"); });

    CurlNetwork one;
    EXPECT_EQ(one.PostFile(Url("/file").constData(), (dir + "/a.log").toUtf8().constData(), 5000), 0);
    CurlNetwork two;
    EXPECT_EQ(two.PostFileAndData(Url("/file").constData(), (dir + "/b.zip").toUtf8().constData(), "sess-1",
                                  "{\"r\":1}", 5000),
              0);
    // The posts ran one after the other, so the first entry belongs to PostFile and the second to
    // PostFileAndData.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    const auto first = ParseMultipart(requests[0]);
    EXPECT_EQ(first.at("reqformat").data, QByteArray("plain"));
    EXPECT_EQ(first.at("file").data, QByteArray("log data"));
    EXPECT_EQ(first.at("file").fileName, QByteArray("a.log"));
    const auto second = ParseMultipart(requests[1]);
    EXPECT_EQ(second.at("reqformat").data, QByteArray("plain"));
    EXPECT_EQ(second.at("zip_file").data, QByteArray("zip data"));
    EXPECT_EQ(second.at("session_id").data, QByteArray("sess-1"));
    EXPECT_EQ(second.at("req").data, QByteArray("{\"r\":1}"));

    // A missing file fails the transfer instead of sending an empty part.
    CurlNetwork missing;
    EXPECT_NE(missing.PostFile(Url("/file").constData(), (dir + "/none.log").toUtf8().constData(), 5000), 0);
}

TEST_F(CurlNetworkTest, LogBlockCarriesRequestAndResponseButNoSecrets)
{
    // The secrets lie in three places: the address, a request header and the JSON reply. The
    // bucket name and uid are there to show that ordinary values are still readable in the log.
    server.Route("/sts", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(200,
                  R"({"res":{"access_key_secret":"S3CR3T","security_token":"T0K3N","bucket_name":"bk"}})");
    });
    CurlHeaderList headers({"Authorization: Bearer abc.def"});
    CurlNetwork get;
    ASSERT_EQ(get.Get(Url("/sts?token=tk-123&ssoToken=sso-9&uid=5").constData(), headers.get(), 5000), 0);
    // The caller gets the reply untouched.
    EXPECT_TRUE(get.GetBodyData().contains("S3CR3T"));

    // Waits for the closing mark of the block, since the log is read once and the checks below
    // need the parts before it to be written.
    ASSERT_TRUE(WaitForNetLog("===end"));
    const QString log = ReadNetLog();
    EXPECT_TRUE(log.contains(
        "\n===start=============================================================\nrequestTime="));
    EXPECT_TRUE(log.contains("token=***&ssoToken=***&uid=5"));
    EXPECT_TRUE(log.contains("\"access_key_secret\":\"***\""));
    EXPECT_TRUE(log.contains("\"bucket_name\":\"bk\""));
    EXPECT_TRUE(log.contains("; \ncode=0; \nreturndata="));
    EXPECT_TRUE(log.contains("DebugInfo:"));
    // The address appears a second time, in the trace of the headers sent, and has to be masked
    // there as well as in the block's own address field. The body received is replaced in the
    // trace by a fixed word.
    EXPECT_TRUE(log.contains("HEADEROUT=GET /sts?token=***"));
    EXPECT_TRUE(log.contains("DATAIN=NoPrintData"));
    EXPECT_TRUE(log.contains("===end=============================================================\n\n\n"));
    // The last check looks for the secret values themselves, so it also catches one that leaks in
    // a place the checks above do not name.
    for (const char* secret : {"tk-123", "sso-9", "S3CR3T", "T0K3N", "abc.def"}) {
        EXPECT_FALSE(log.contains(secret)) << secret;
    }
}

// A transfer that completes with status 500 is no failure here; one that runs out of time is. The
// good transfer goes first, so a report about it would be counted at the end along with the one
// expected.
TEST_F(CurlNetworkTest, OnlyFailedTransfersAreReported)
{
    // Guards the list, which the sender may fill on another thread while this one waits and reads.
    std::mutex lock;
    QStringList sent;
    // The sender belongs to a single process-wide object but refers to two locals of this test. It
    // therefore has to be taken out again before they go, and it is set before Init so that no
    // report can go elsewhere.
    RealLogModel::GetInstance()->SetTextLogSender([&](int, const QString& envelope) {
        std::lock_guard g(lock);
        sent << envelope;
    });
    RealLogModel::GetInstance()->Init();
    server.Route("/500", [](const HttpTestRequest&, HttpTestConnection& c) { c.Respond(500, "oops"); });
    server.Route("/slow", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.SendHead(200, {{"Content-Length", "10"}});
        c.Pause(5000);
    });
    CurlNetwork ok;
    EXPECT_EQ(ok.Get(Url("/500").constData(), nullptr, 5000), 0);
    CurlNetwork failed;
    EXPECT_EQ(failed.Get(Url("/slow?token=hidden&chatToken=chat-hidden&at=ticket-hidden").constData(),
                         nullptr, 300),
              CURLE_OPERATION_TIMEDOUT);

    ASSERT_TRUE(testsupport::WaitFor([&] {
        std::lock_guard g(lock);
        return !sent.isEmpty();
    }));
    // The order matters for the count: UnInit first, then the wait for the threads to finish, then
    // the sender's removal. Counting before that could miss a second report that was still queued.
    RealLogModel::GetInstance()->UnInit();
    // What was queued still goes out, to this test's sender.
    ASSERT_TRUE(threadends::Finish(testsupport::Patience(5000)));
    RealLogModel::GetInstance()->SetTextLogSender({});
    std::lock_guard g(lock);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains("net_request_error"));
    EXPECT_TRUE(sent[0].contains("net_error_info"));
    EXPECT_TRUE(sent[0].contains("/slow?token=***&chatToken=***&at=***"));
    // Each of the three secret values contains "hidden", so this one check covers them all.
    EXPECT_FALSE(sent[0].contains("hidden"));
    EXPECT_FALSE(sent[0].contains("/500"));
}

// Has no ready-made server, unlike the plain fixture, because the certificate is chosen per server
// and one test needs two. The CA path is cleared afterwards so that a trusted test CA does not
// carry over into the next test.
class CurlTlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLogs();
        certs = TestCertDir();
        ASSERT_FALSE(certs.isEmpty());
    }
    void TearDown() override { HttpSettings::SetCaBundlePath(QString()); }
    QString certs;
};

// Three requests differ in one thing at a time: no known CA, the right CA, and the right CA with a
// certificate for another name. The first and last fail with the same code, so the code alone does
// not tell a caller which check refused.
TEST_F(CurlTlsTest, ServerCertificateAndHostNameAreVerified)
{
    HttpTestServer tls(certs + "/server.pem", certs + "/server-key.pem");
    ASSERT_TRUE(tls.Start());
    tls.Route("/hello",
              [](const HttpTestRequest&, HttpTestConnection& c) { c.Respond(200, "secure hello"); });
    const QByteArray url = tls.Url("/hello").toUtf8();

    // Not trusted: the system store knows nothing of the test CA.
    CurlNetwork untrusted;
    EXPECT_EQ(untrusted.Get(url.constData(), nullptr, 5000), CURLE_PEER_FAILED_VERIFICATION);

    HttpSettings::SetCaBundlePath(certs + "/ca.pem");
    CurlNetwork trusted;
    EXPECT_EQ(trusted.Get(url.constData(), nullptr, 5000), 0);
    EXPECT_EQ(trusted.GetBodyData(), QByteArray("secure hello"));

    // Trusted CA, but a certificate for another host.
    const QString other = NewTempDir("other-host");
    testsupport::TestCertFiles files;
    ASSERT_TRUE(testsupport::MakeTestCertificates(other, "DNS:files.example.test", &files));
    HttpTestServer wrongHost(files.serverCert, files.serverKey);
    ASSERT_TRUE(wrongHost.Start());
    // The CA has to be the one that signed this second certificate. With the earlier CA still set
    // the request would fail for lack of trust, and the host name check would not be what is
    // tested.
    HttpSettings::SetCaBundlePath(files.caCert);
    CurlNetwork mismatch;
    EXPECT_EQ(mismatch.Get(wrongHost.Url("/hello").toUtf8().constData(), nullptr, 5000),
              CURLE_PEER_FAILED_VERIFICATION);
    // The check fails during the handshake, before the request is sent, so neither the path nor
    // the headers reach a host with the wrong name.
    EXPECT_EQ(wrongHost.CountFor("/hello"), 0);
}

// One masker for every form a secret travels in; the keys stay visible.
TEST(RequestLogRedactor, MasksSecretValuesAndKeepsKeys)
{
    // The first field just labels a failure message; each text goes through the same Redact call,
    // which is not told what form it is in.
    struct Case
    {
        const char* form;
        const char* in;
        const char* out;
    };
    // Keys match whole and in either case: "TOKEN" is masked, while "mytoken", "tokens" and
    // "format", which holds "at", are left alone. An empty value stays empty. In an address a
    // value runs to the next "&", so "p%26ss" goes as one; a blank ends it too, which leaves "
    // word" behind. In JSON an escaped quote does not end the value, and the number 731904 becomes
    // the string "***".
    const Case cases[] = {
        // Addresses: the account, student web-service and phone sign-in ones.
        {"address", "https://h/p?token=abc&uid=1", "https://h/p?token=***&uid=1"},
        {"address", "https://h/Login/login?user_name=bob&password=p%26ss&version=1&ssoToken=",
         "https://h/Login/login?user_name=bob&password=***&version=1&ssoToken="},
        {"address", "https://stu/Lesson/getEnterClassDetail?appointId=7&chatToken=ct-1&tsign=ABC",
         "https://stu/Lesson/getEnterClassDetail?appointId=7&chatToken=***&tsign=***"},
        {"address", "https://h/client/qz/reg?at=T&mobile=1&mobile_code=99&sign=abc&t=5",
         "https://h/client/qz/reg?at=***&mobile=***&mobile_code=***&sign=***&t=5"},
        {"address", "?TOKEN=abc&ChatToken=x", "?TOKEN=***&ChatToken=***"},
        {"address", "?mytoken=abc&tokens=2&format=a&chat=1&sms_code=1",
         "?mytoken=abc&tokens=2&format=a&chat=1&sms_code=1"},
        {"address", "https://h/x?relId=1&type=tea", "https://h/x?relId=1&type=tea"},
        // Form bodies.
        {"form", "a=1&ssoToken=x%20y&b=2", "a=1&ssoToken=***&b=2"},
        {"form", "user=a&password=p@ss word", "user=a&password=*** word"},
        {"form", "pwdToken=d41d8&loginName=bob", "pwdToken=***&loginName=bob"},
        // JSON bodies: sign-in replies and credentials, strings and numbers.
        {"json", R"({"access_key_secret": "s\"x", "n": 1})", R"({"access_key_secret": "***", "n": 1})"},
        {"json", R"({"security_token":"t","access_key_id":"id"})",
         R"({"security_token":"***","access_key_id":"***"})"},
        {"json", R"({"res":{"userInfo":{"chatToken":"c","pwdToken":"p","ssoToken":"s","relId":5}}})",
         R"({"res":{"userInfo":{"chatToken":"***","pwdToken":"***","ssoToken":"***","relId":5}}})"},
        {"json", R"({"res":{"at":"ticket-1"},"mobile_code": 731904, "code":0})",
         R"({"res":{"at":"***"},"mobile_code": "***", "code":0})"},
        // Header lines, sent or received.
        {"header", "HEADEROUT=GET / HTTP/1.1\r\nAuthorization: OSS id:sig\r\nHost: h\r\n",
         "HEADEROUT=GET / HTTP/1.1\r\nAuthorization: ***\r\nHost: h\r\n"},
        {"header", "x-oss-security-token: abc\nCookie: a=b", "x-oss-security-token: ***\nCookie: ***"},
        {"header", "HEADEROUT=POST /Lesson/x?chatToken=ct-2 HTTP/1.1\r\n",
         "HEADEROUT=POST /Lesson/x?chatToken=*** HTTP/1.1\r\n"},
        {"text", "nothing secret here", "nothing secret here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RequestLogRedactor::Redact(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << c.form << ": " << c.in;
    }
    // The keys are given bare, without "=" or quotes. "PASSWORD" shows that the case of a key does
    // not matter here either.
    for (const char* key : {"chatToken", "pwdToken", "at", "mobile_code", "PASSWORD"}) {
        EXPECT_TRUE(RequestLogRedactor::IsSecretKey(key)) << key;
    }
    EXPECT_TRUE(RequestLogRedactor::IsSecretKey("mobile"));
    EXPECT_FALSE(RequestLogRedactor::IsSecretKey("uid"));
}

} // namespace
