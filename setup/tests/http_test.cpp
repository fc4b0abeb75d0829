/*
 * Runs the setup's HTTP client, its reference-counted objects and the TCP sockets below them
 * against scripted servers on the loopback address. A test queues its answers on a ScriptedPeer
 * first, then opens and sends, and afterwards compares the parsed answer or the bytes the peer
 * took in. The fixture empties what requests share within the process, the proxy variables and the
 * cookie jar, before each of its tests. The status test runs a real backend instead and reads the
 * file it leaves; the socket tests at the end do without the fixture.
 */
#include "ScriptedPeer.h"
#include "common/http/HttpObject.h"
#include "common/http/SocketHttp.h"
#include "testsupport/BackendProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace setup;
using setuptest::ScriptedPeer;

namespace {

// The zero length ends the answer at its header, so the client has no body to wait for and the
// connection can carry the next request.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

// No proxy from the machine's environment unless a test sets one.
class HttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
            saved.emplace_back(name, qgetenv(name));
            qunsetenv(name);
        }
        // The jar outlives the request objects; a cookie left by one test would otherwise add a
        // line to the exact requests another compares.
        ClearCookieJar();
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            // A null value means the variable was not set; putting it back as an empty one would
            // leave a change behind.
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        }
    }

    // Hands out one reference, which the caller gives back with Release. EXPECT and not ASSERT,
    // since a fatal check needs a void function; after a failure the pointer may be null.
    static IHttp* NewRequest()
    {
        IHttp* http = nullptr;
        EXPECT_EQ(CreateHttpObject(kHttpObjectRequest, reinterpret_cast<void**>(&http)), 0);
        return http;
    }

    std::vector<std::pair<const char*, QByteArray>> saved;
};

TEST_F(HttpTest, RequestsGoOutByteForByte)
{
    ScriptedPeer peer;
    peer.Add(kOk);
    peer.Add(kOk);
    IHttp* http = NewRequest();
    ASSERT_EQ(http->Open(QString::fromStdString(peer.Url(""))), 0); // no path
    ASSERT_EQ(http->SendGet(1), 0);
    EXPECT_EQ(http->GetStatusCode(), 200);
    // Set before the second Open and still sent after it, so Open does not drop the caller's
    // headers.
    http->SetHeaders("X-Step: 1\r\n");
    // Space, backslash, bar, caret, brackets and angle signs become percent escapes; the é goes
    // out as its two raw UTF-8 bytes, and ? and = stay.
    ASSERT_EQ(http->Open(QString::fromStdString(peer.Url("/a b\\c|d^[e]<f>é?q=1"))), 0);
    ASSERT_EQ(http->SendPost(1), 0);
    http->Release(); // closes the connection without a Close

    const std::string ua = CSocketHttp::BuildUserAgent();
    ASSERT_TRUE(ua.find("Linux") != std::string::npos) << ua;
    const std::vector<std::string> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nUser-Agent: " + ua +
                               "\r\nConnection: Keep-Alive\r\n\r\n");
    // The POST carries neither the Accept line of the GET nor a Content-Length, and the caller's
    // line comes last.
    EXPECT_EQ(requests[1],
              "POST /a%20b%5Cc%7Cd%5E%5Be%5D%3Cf%3E\xC3\xA9?q=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: " +
                  ua + "\r\nConnection: Keep-Alive\r\nX-Step: 1\r\n\r\n");
}

TEST_F(HttpTest, EscapingStopsAtItsLimit)
{
    const QString url = "http://h/" + QString(3000, 'a');
    EXPECT_EQ(EscapeHttpUrl(url).size(), 2047);
    // 9 + 2035 characters make 2044; the first %20 brings them to 2047, the limit, and a second
    // would need 2050. An escape goes in whole or not at all.
    const QString spaces = "http://h/" + QString(2035, 'a') + "  ";
    EXPECT_EQ(EscapeHttpUrl(spaces), "http://h/" + QString(2035, 'a') + "%20"); // the second would not fit
}

TEST_F(HttpTest, ProxySettings)
{
    struct Case
    {
        const char* value;
        bool found;
        const char* host;
        int port;
    };
    // In a list the http entry counts and the name's case does not. Port 80 stands in when none is
    // given, and scheme, user, password and final slash are dropped.
    const Case cases[] = {
        {"http=P:8080;https=Q:443", true, "P", 8080},
        {"HTTP=p2:81", true, "p2", 81},
        {"proxyhost", true, "proxyhost", 80},
        {"http://user:pw@proxy.example:3128/", true, "proxy.example", 3128},
        {"", false, "", 0},
        {"http=", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(ParseProxySetting(c.value, &host, &port), c.found) << c.value;
        if (c.found) {
            EXPECT_EQ(host, c.host) << c.value;
            EXPECT_EQ(port, c.port) << c.value;
        }
    }
}

TEST_F(HttpTest, RefusedProxyFallsBackToTheServerWithTheWholeUrl)
{
    ScriptedPeer peer;
    peer.Add(kOk);
    int closedPort = 0;
    {
        // The peer listens on this port only until the end of the block, so a later connection to
        // it finds nobody there and is refused.
        ScriptedPeer gone;
        closedPort = gone.Port();
    }
    qputenv("http_proxy",
            QByteArray("http=127.0.0.1:") + QByteArray::number(closedPort) + ";https=127.0.0.1:1");
    CSocketHttp http(CSocketHttp::SocketKind::NonBlocking);
    const QString url = QString::fromStdString(peer.Url("/x?y=1"));
    ASSERT_EQ(http.Open(url), 0);
    EXPECT_TRUE(http.UsesProxy());
    ASSERT_EQ(http.SendGet(true), 0);
    const std::string request = peer.Requests().at(0);
    // rfind from position 0 can only match at the start, so a result of 0 means the request begins
    // with this text. The whole URL stays in the request line although it reached the server
    // itself.
    EXPECT_EQ(request.rfind("GET " + url.toStdString() + " HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Proxy-Connection: Keep-Alive\r\n"), std::string::npos);

    // A working proxy gets the whole URL of another host; no_proxy skips it.
    ScriptedPeer proxy;
    proxy.Add(kOk);
    // http was made before this change and follows it, so the proxy setting is not fixed by the
    // constructor.
    qputenv("http_proxy", QByteArray::fromStdString(proxy.Url("/")));
    ASSERT_EQ(http.Open("http://packages.example.test/p"), 0);
    ASSERT_EQ(http.SendGet(true), 0);
    EXPECT_EQ(proxy.Requests().at(0).rfind(
                  "GET http://packages.example.test/p HTTP/1.1\r\nHost: packages.example.test\r\n", 0),
              0u);
    ScriptedPeer direct;
    direct.Add(kOk);
    qputenv("no_proxy", "example.org,localhost");
    ASSERT_EQ(http.Open(QStringLiteral("http://localhost:%1/p").arg(direct.Port())), 0);
    EXPECT_FALSE(http.UsesProxy());
    ASSERT_EQ(http.SendGet(true), 0);
    EXPECT_EQ(direct.Requests().at(0).rfind("GET /p HTTP/1.1\r\nHost: localhost\r\n", 0), 0u);
}

TEST_F(HttpTest, ResponseHeaderParsing)
{
    ScriptedPeer peer;
    peer.Add(
        "HTTP/1.1 206 Partial Content\r\nContent-Encoding:   GZIP\r\nContent-Type: text/html; "
        "charset=UTF-8\r\n"
        "Location: /next\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nContent-Length: 4\r\n\r\nbody");
    peer.Add("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n");
    peer.Add("Content-Length: 3\r\n\r\nabc"); // no status line
    peer.Add("HTTP/1.1 200 OK\r\nX-Long: " + std::string(11000, 'a') + "\r\n\r\nBODY");
    CSocketHttp http(CSocketHttp::SocketKind::Blocking);

    ASSERT_EQ(http.Open(QString::fromStdString(peer.Url("/first"))), 0);
    ASSERT_EQ(http.SendGet(true), 0);
    EXPECT_EQ(http.GetStatusCode(), 206);
    EXPECT_TRUE(http.IsGzip());
    EXPECT_TRUE(http.IsUtf8Charset());
    EXPECT_FALSE(http.IsChunked());
    EXPECT_EQ(http.GetContentLength(), 4u);
    // A Location header alone is no redirect: with status 206 this is false, while GetLocation
    // still gives the target.
    EXPECT_FALSE(http.IsRedirect());
    QString location;
    ASSERT_EQ(http.GetLocation(&location), 0);
    // The port stays: a relative target names the same server.
    EXPECT_EQ(location, QString::fromStdString(peer.Url("/next")));
    int64_t modified = 0;
    ASSERT_EQ(http.GetLastModified(&modified), 0);
    // The header's date as seconds since 1970 in UTC, whatever the machine's own time zone.
    EXPECT_EQ(modified, 784111777);
    QString value;
    int count = 100;
    EXPECT_EQ(http.GetHeaderValue("content-type:", &value, &count), 0);
    EXPECT_EQ(value, "text/html; charset=UTF-8");
    EXPECT_EQ(http.GetHeaderValue("X-Missing:", &value, &count), com::E_NOTIMPL);
    char body[8] = {};
    EXPECT_EQ(http.Receive(body, 4), 4);
    EXPECT_STREQ(body, "body");

    IHttp* request = NewRequest();
    ASSERT_EQ(request->Open(QString::fromStdString(peer.Url("/chunked"))), 0);
    ASSERT_EQ(request->SendGet(1), 0);
    EXPECT_EQ(request->IsChunked(), 1);
    char text[32] = {};
    // Chunks of 4 and 5 bytes give 9: ReadBody leaves out the size lines and the line ends.
    EXPECT_EQ(request->ReadBody(text, sizeof text), 9);
    EXPECT_STREQ(text, "Wikipedia");
    request->Release();

    ASSERT_EQ(http.Open(QString::fromStdString(peer.Url("/bare"))), 0);
    ASSERT_EQ(http.SendGet(true), 0);
    EXPECT_EQ(http.GetStatusCode(), 0);

    ASSERT_EQ(http.Open(QString::fromStdString(peer.Url("/long"))), 0);
    ASSERT_EQ(http.SendGet(true), 0);
    // The header runs past 11000 bytes and is kept to 10240, so the status, which comes first, is
    // still read.
    EXPECT_EQ(http.ResponseHeader().size(), 10240u);
    EXPECT_EQ(http.GetStatusCode(), 200);
    char after[4] = {};
    EXPECT_EQ(http.Receive(after, 4), 4);
    EXPECT_EQ(std::string(after, 4), "aaaa"); // the rest of the header was not consumed
}

// A host that trickles its answer a byte at a time holds a request no
// longer than its time-out, however many bytes it sends.
TEST_F(HttpTest, OneDeadlineForTheWholeResponseHeader)
{
    ScriptedPeer peer;
    const std::string reply = "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(200, 's') + "\r\n\r\n";
    peer.AddTrickled(reply, 30); // about 7 s for the whole header
    CSocketHttp http(CSocketHttp::SocketKind::Blocking);
    http.SetTimeout(800);
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(http.Open(QString::fromStdString(peer.Url("/status"))), 0);
    http.SendGet(true);
    // 229 bytes at 30 ms each take 6.9 s. A time-out counted anew for each byte would never run
    // out, and the request would last beyond the 4 s allowed here.
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_LT(http.ResponseHeader().size(), reply.size());
}

TEST_F(HttpTest, ChunkSizeLines)
{
    struct Case
    {
        const char* line;
        int size;
    };
    // Sizes are hexadecimal and must fit an int: 7fffffff passes, ffffffff does not. An extension
    // after the size is refused, as is a long run of zeros even though its value is 1; an empty
    // line counts as 0.
    const Case cases[] = {
        {"1A\r\n", 26},
        {"1a;name=value\r\n", -1},
        {"\r\n", 0},
        {"ffffffff\r\n", -1},
        {"7fffffff\r\n", 0x7fffffff},
        {"123456789\r\n", -1},
        {"zz\r\n", -1},
        {"000000000000000000000000000001\r\n", -1},
        {"10", -1}, // the peer hangs up before the line ends
    };
    ScriptedPeer peer;
    for (const Case& c : cases) {
        peer.Add(std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + c.line);
    }
    for (const Case& c : cases) {
        // A new client for each case, since an unfinished body would be left in the stream of the
        // last one.
        CSocketHttp http(CSocketHttp::SocketKind::NonBlocking);
        ASSERT_EQ(http.Open(QString::fromStdString(peer.Url("/c"))), 0);
        ASSERT_EQ(http.SendGet(true), 0);
        EXPECT_EQ(http.ReadChunkSize(), c.size) << c.line;
    }
}

TEST_F(HttpTest, ObjectsRefuseWhatTheyCannotDo)
{
    void* out = nullptr;
    EXPECT_EQ(CreateHttpObject(7, &out), com::E_FAIL);
    EXPECT_EQ(CreateHttpObject(0, nullptr), com::E_POINTER);
    IHttp* http = NewRequest();
    EXPECT_EQ(http->SendPost(1), com::E_FAIL);
    EXPECT_EQ(http->GetLocation(nullptr), com::E_FAIL);
    EXPECT_EQ(http->GetStatusCode(), 0);
    EXPECT_EQ(http->Receive(nullptr, 0), 0);
    EXPECT_LT(http->Open("https://127.0.0.1:1/"), 0); // no TLS here
    EXPECT_LT(http->Open("http://127.0.0.1:99999/"), 0);
    EXPECT_LT(http->Open(QString()), 0);
    IHttpCookie* cookie = nullptr;
    EXPECT_EQ(http->QueryInterface(HttpInterface::Cookie, reinterpret_cast<void**>(&cookie)), 0);
    cookie->Release();
    http->Release();

    IHttpData* data = CreateHttpData();
    ASSERT_EQ(data->Allocate(4), 0);
    EXPECT_EQ(data->SetData("abcd", 4), 0);
    // Eight bytes do not fit the four allocated: the call fails and leaves the earlier content as
    // it was.
    EXPECT_EQ(data->SetData("too long", 8), com::E_FAIL);
    EXPECT_EQ(std::string(data->GetData(), 4), "abcd");
    EXPECT_EQ(data->GetData()[5], '\0');
    EXPECT_EQ(data->Allocate(0), com::E_FAIL);
    data->Release();
}

// A download's worker takes and lets go of references to its object and its
// data beside the caller: a count that loses one frees the object under a
// thread still using it, or never frees it.
TEST_F(HttpTest, ReferencesTakenOnManyThreadsAllCount)
{
    const std::vector<std::pair<const char*, std::function<IHttpUnknown*()>>> makers = {
        {"request", [] { return static_cast<IHttpUnknown*>(NewRequest()); }},
        {"download",
         [] {
             IHttpUnknown* object = nullptr;
             EXPECT_EQ(CreateHttpObject(kHttpObjectDownload, reinterpret_cast<void**>(&object)), 0);
             return object;
         }},
        {"data", [] { return static_cast<IHttpUnknown*>(CreateHttpData()); }},
    };
    constexpr int kThreads = 4;
    constexpr int kRounds = 100000;
    for (const auto& [name, make] : makers) {
        IHttpUnknown* object = make();
        ASSERT_NE(object, nullptr) << name;
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                ++ready;
                // Every thread waits until all have started, so that their rounds overlap; without
                // it the first could finish before the last begins.
                while (ready.load() < kThreads) {
                }
                for (int i = 0; i < kRounds; ++i) {
                    object->AddRef();
                    object->Release();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // The maker's one reference is all that should remain: AddRef gives 2, then the releases 1
        // and 0, the last of which frees the object.
        EXPECT_EQ(object->AddRef(), 2u) << name;
        EXPECT_EQ(object->Release(), 1u) << name;
        EXPECT_EQ(object->Release(), 0u) << name;
    }
}

TEST_F(HttpTest, CookiesGoBackToTheirHost)
{
    ScriptedPeer peer;
    peer.Add("HTTP/1.1 200 OK\r\nSet-Cookie: session=abc; Path=/\r\nSet-Cookie: lang=en\r\nContent-Length: "
             "0\r\n\r\n");
    peer.Add(kOk);
    IHttp* http = NewRequest();
    IHttpCookie* cookie = nullptr;
    http->QueryInterface(HttpInterface::Cookie, reinterpret_cast<void**>(&cookie));
    // The interface belongs to the same object as http, so the store switched on here serves the
    // two requests below.
    cookie->SetCookieStore(1);
    ASSERT_EQ(http->Open(QString::fromStdString(peer.Url("/login"))), 0);
    ASSERT_EQ(http->SendGet(1), 0);
    ASSERT_EQ(http->Open(QString::fromStdString(peer.Url("/next"))), 0);
    ASSERT_EQ(http->SendGet(1), 0);
    cookie->Release();
    http->Release();
    // lang names no Path and still comes back for /next; the order is not the one in which the
    // cookies arrived.
    EXPECT_NE(peer.Requests().at(1).find("\r\nCookie: lang=en; session=abc\r\n"), std::string::npos)
        << peer.Requests().at(1);
}

TEST_F(HttpTest, StatusRequestsOnThePlainPort)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.extraArgs = QStringList{"--plain-http-port", "0"};
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    ASSERT_NE(backend.PlainHttpPort(), 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1/Qz/NewQzStat/").arg(backend.PlainHttpPort());
    struct Case
    {
        QString path;
        int status;
    };
    const Case cases[] = {
        {"install?version=2019.05.15.001&buildversion=5.2.0.16&status=start", 200},
        {"install?version=2019.05.15.001&buildversion=5.2.0.16&status=finished", 200},
        {"install?version=2019.05.15.001&buildversion=5.2.0.16&status=made_up", 400},
        {"install?version=2019.05.15.001&buildversion=5.2.0.16", 400},
        {"uninstall?version=2019.05.15.001&buildversion=5.2.0.16", 200},
    };
    for (const Case& c : cases) {
        // The installer's own sequence: socket mode 0, open, POST, release.
        IHttp* http = NewRequest();
        http->SetSocketMode(0);
        ASSERT_EQ(http->Open(base + c.path), 0);
        ASSERT_EQ(http->SendPost(1), 0);
        EXPECT_EQ(http->GetStatusCode(), c.status) << c.path.toStdString();
        http->Release();
    }
    QFile f(backend.DataDir() + "/install_status.jsonl");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Three lines for five requests: the two answered with 400 leave nothing.
    EXPECT_EQ(f.readAll(),
              "{\"buildversion\":\"5.2.0.16\",\"kind\":\"install\",\"status\":\"start\",\"version\":\"2019."
              "05.15.001\"}\n"
              "{\"buildversion\":\"5.2.0.16\",\"kind\":\"install\",\"status\":\"finished\",\"version\":"
              "\"2019.05.15.001\"}\n"
              "{\"buildversion\":\"5.2.0.16\",\"kind\":\"uninstall\",\"version\":\"2019.05.15.001\"}\n");
}

} // namespace

namespace {

TEST(TcpipSocket, ResolveConnectAndWaits)
{
    CTcpipSocketSync sync;
    EXPECT_EQ(sync.Resolve("127.0.0.1"), 0);
    uint32_t address = 0;
    EXPECT_EQ(sync.GetAddress(&address), nullptr); // a dotted address needs no name service
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(sync.Resolve("localhost"), 0);
    ASSERT_NE(sync.GetAddress(nullptr), nullptr);
    EXPECT_STREQ(sync.GetAddress(nullptr), "127.0.0.1");
    EXPECT_EQ(sync.Resolve(""), com::E_INVALIDARG);

    // A peer that never reads: a blocking send-all gives 0 after its time-out
    // although part of the data went out.
    ScriptedPeer silent;
    silent.AddSilent();
    silent.AddSilent();
    ASSERT_EQ(sync.Create(), 0);
    ASSERT_EQ(sync.Connect(silent.Port(), 300, "127.0.0.1"), 0);
    // 64 MiB, far more than the socket buffers of both ends hold, so the send has to stall.
    const std::string big(64 * 1024 * 1024, 'x');
    EXPECT_EQ(sync.SendAll(big.data(), static_cast<int>(big.size()), 300), 0);
    sync.Close();

    // An abort from another thread ends the non-blocking wait within a step.
    CTcpipSocketAsync async;
    ASSERT_EQ(async.Create(), 0);
    ASSERT_EQ(async.Connect(silent.Port(), -1, "127.0.0.1"), 0);
    std::thread aborter([&] {
        // The abort may land before or after the wait begins; ReceiveAll has to give 0 either way.
        std::this_thread::yield();
        async.Abort();
    });
    char byte = 0;
    EXPECT_EQ(async.ReceiveAll(&byte, 1, -1), 0);
    // Joined before Close, so that Abort never meets a closed socket.
    aborter.join();
    async.Close();
}

TEST(TcpipSocket, ReceiveAllKeepsWhatArrivedBeforeTheHangUp)
{
    ScriptedPeer peer;
    peer.Add("HTTP/1.1 200 OK\r\n\r\nabc");
    CTcpipSocketAsync socket;
    ASSERT_EQ(socket.Create(), 0);
    ASSERT_EQ(socket.Connect(peer.Port(), 5000, "127.0.0.1"), 0);
    const char request[] = "GET / HTTP/1.1\r\n\r\n";
    ASSERT_EQ(socket.SendAll(request, sizeof request - 1, 5000), static_cast<int>(sizeof request - 1));
    char buffer[64] = {};
    // 64 bytes were asked for; 15 of the status line, 4 line-end bytes and 3 of body make 22,
    // returned once the peer hangs up.
    EXPECT_EQ(socket.ReceiveAll(buffer, sizeof buffer, 5000), 22);
    EXPECT_STREQ(buffer, "HTTP/1.1 200 OK\r\n\r\nabc");
    socket.Close();
}

} // namespace
