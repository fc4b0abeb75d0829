// The stand-in's HTTP stop with connections in every state a worker can be
// in: idle between requests, inside a request's head, inside a handler of
// ours that still reads its body, and not yet taken by a worker. The stop
// must end them all long before their idle limit, wait for our handler to
// return, and (under the thread checker) free nothing a worker still uses.
#include "HttpServing.h"
#include "Router.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/StreamCopier.h>
#include <QDir>
#include <QUuid>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kEach = 4;
// Far beyond the test's own bound: only the stop may end a connection.
constexpr int kIdleLimitMs = 120000;

struct SslOnce
{
    SslOnce() { Poco::Net::initializeSSL(); }
    ~SslOnce() { Poco::Net::uninitializeSSL(); }
};

// Our handlers that hold a request, counted as they enter and leave.
struct Held
{
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    int left = 0;
};

class HttpStop : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        static SslOnce ssl;
        m_router.Add("GET", "/quick", [](auto&, Poco::Net::HTTPServerResponse& response) {
            response.setContentLength(2);
            response.send() << "ok";
        });
        m_router.Add("POST", "/held",
                     [this](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                         {
                             std::lock_guard<std::mutex> lock(m_held.mutex);
                             ++m_held.entered;
                         }
                         m_held.changed.notify_all();
                         // The body never comes in whole: this read ends only when the
                         // connection does.
                         std::ostringstream body;
                         Poco::StreamCopier::copyStream(request.stream(), body);
                         {
                             std::lock_guard<std::mutex> lock(m_held.mutex);
                             ++m_held.left;
                         }
                         response.setContentLength(0);
                         response.send();
                     });

        Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(4 * kEach + 2);
        params->setMaxQueued(8 * kEach);
        params->setTimeout(Poco::Timespan(Poco::Timespan::TimeDiff(kIdleLimitMs) * 1000));
        params->setKeepAlive(true);
        params->setKeepAliveTimeout(Poco::Timespan(Poco::Timespan::TimeDiff(kIdleLimitMs) * 1000));
        const Poco::Net::SocketAddress loopback("127.0.0.1", 0);
        std::unique_ptr<Poco::Net::ServerSocket> socket;
        if (Tls()) {
            const QString dir = QDir(testsupport::TempHome())
                                    .filePath("http-stop-" + QUuid::createUuid().toString(QUuid::Id128));
            testsupport::TestCertFiles certs;
            QString error;
            ASSERT_TRUE(testsupport::MakeTestCertificates(dir, "IP:127.0.0.1", &certs, &error))
                << error.toStdString();
            Poco::Net::Context::Ptr context =
                new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, certs.serverKey.toStdString(),
                                       certs.serverCert.toStdString(), "", Poco::Net::Context::VERIFY_NONE);
            socket = std::make_unique<Poco::Net::SecureServerSocket>(loopback, 64, context);
            m_clientContext = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", "",
                                                     Poco::Net::Context::VERIFY_NONE);
        } else {
            socket = std::make_unique<Poco::Net::ServerSocket>(loopback, 64);
        }
        m_port = socket->address().port();
        m_serving = std::make_unique<backend::HttpServing>(m_router, *socket, params, 2, 4 * kEach + 2);
        m_serving->Start();
    }

    bool Tls() const { return GetParam(); }

    std::unique_ptr<Poco::Net::HTTPClientSession> Session() const
    {
        std::unique_ptr<Poco::Net::HTTPClientSession> session;
        if (Tls()) {
            session = std::make_unique<Poco::Net::HTTPSClientSession>("127.0.0.1", m_port, m_clientContext);
        } else {
            session = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", m_port);
        }
        session->setKeepAlive(true);
        session->setTimeout(Poco::Timespan(Poco::Timespan::TimeDiff(testsupport::Patience(10000)) * 1000));
        return session;
    }

    // A session that got one answer and keeps its connection.
    std::unique_ptr<Poco::Net::HTTPClientSession> Answered() const
    {
        auto session = Session();
        Poco::Net::HTTPRequest request("GET", "/quick", Poco::Net::HTTPMessage::HTTP_1_1);
        session->sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::ostringstream body;
        Poco::StreamCopier::copyStream(session->receiveResponse(response), body);
        EXPECT_EQ(body.str(), "ok");
        return session;
    }

    // True when the server's end of the connection is gone: the next read
    // sees its end or an error, not the time-out.
    static bool Ended(Poco::Net::StreamSocket& socket)
    {
        socket.setReceiveTimeout(
            Poco::Timespan(Poco::Timespan::TimeDiff(testsupport::Patience(10000)) * 1000));
        char buffer[256];
        try {
            while (socket.receiveBytes(buffer, sizeof buffer) > 0) {
            }
            return true;
        } catch (const Poco::TimeoutException&) {
            return false;
        } catch (const Poco::Exception&) {
            return true;
        }
    }

    backend::Router m_router;
    Held m_held;
    Poco::Net::Context::Ptr m_clientContext;
    uint16_t m_port = 0;
    std::unique_ptr<backend::HttpServing> m_serving;
};

TEST_P(HttpStop, EndsEveryConnectionAndWaitsForOurHandlers)
{
    ASSERT_TRUE(m_serving);
    std::vector<std::unique_ptr<Poco::Net::HTTPClientSession>> idle, halfHead, held;
    std::vector<Poco::Net::StreamSocket> untaken;
    for (int i = 0; i < kEach; ++i) {
        idle.push_back(Answered());
        // The worker already read this connection's first request, so it
        // is inside the next one's head when the stop comes.
        halfHead.push_back(Answered());
        const std::string head = "GET /quick HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        halfHead.back()->socket().sendBytes(head.data(), static_cast<int>(head.size()));
        held.push_back(Session());
        Poco::Net::HTTPRequest request("POST", "/held", Poco::Net::HTTPMessage::HTTP_1_1);
        request.setContentLength(1000);
        std::ostream& body = held.back()->sendRequest(request);
        body << "a=b";
        body.flush();
    }
    {
        std::unique_lock<std::mutex> lock(m_held.mutex);
        ASSERT_TRUE(m_held.changed.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(10000)),
                                            [this] { return m_held.entered == kEach; }))
            << m_held.entered << " of " << kEach << " held requests reached their handler";
    }
    // Connected last, and nothing sent: a worker may or may not have taken
    // it (TLS: its handshake not begun) when the stop comes.
    for (int i = 0; i < kEach; ++i) {
        untaken.emplace_back(Poco::Net::SocketAddress("127.0.0.1", m_port));
    }
    EXPECT_GE(m_serving->OpenConnections(), 3 * kEach);

    const auto begun = std::chrono::steady_clock::now();
    m_serving->Stop();
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun)
            .count();
    EXPECT_LT(tookMs, testsupport::Patience(10000)) << "the stop waited for the connections' idle limit";
    {
        std::lock_guard<std::mutex> lock(m_held.mutex);
        EXPECT_EQ(m_held.left, kEach) << "the stop returned while a handler of ours still ran";
    }
    EXPECT_EQ(m_serving->OpenConnections(), 0);

    struct Kind
    {
        const char* name;
        std::vector<Poco::Net::StreamSocket*> sockets;
    };
    std::vector<Kind> kinds{{"idle", {}}, {"half a head", {}}, {"held in a handler", {}}, {"untaken", {}}};
    for (int i = 0; i < kEach; ++i) {
        kinds[0].sockets.push_back(&idle[i]->socket());
        kinds[1].sockets.push_back(&halfHead[i]->socket());
        kinds[2].sockets.push_back(&held[i]->socket());
        kinds[3].sockets.push_back(&untaken[i]);
    }
    for (Kind& kind : kinds) {
        for (Poco::Net::StreamSocket* socket : kind.sockets) {
            EXPECT_TRUE(Ended(*socket)) << kind.name << ": the connection outlived the stop";
        }
    }
    m_serving->Stop(); // again: nothing
}

INSTANTIATE_TEST_SUITE_P(Transports, HttpStop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Tls" : "Plain";
                         });

} // namespace
