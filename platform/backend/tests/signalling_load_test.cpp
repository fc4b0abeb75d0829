// The stand-in's signalling server under load and abuse: thousands of idle
// connections lock nobody out, garbage on many connections ends only those
// connections, a member that never reads is closed at its queue cap while
// the rest of its class is served in order, connections that never sign in
// or go silent are closed, the connection cap refuses at once, and slow
// HTTP clients do not starve the HTTP side.
#include "../../../signalling/tests/helpers/RawSignallingClient.h"
#include "Backend.h"
#include "SignallingServer.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ConnectRecords.h"
#include "imora/HeartbeatRecords.h"
#include "testsupport/TestEnv.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <QDir>
#include <QUuid>
#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using svctest::RawSignallingClient;

constexpr int64_t kClass = 900001;

// A plain TCP connection to a loopback port; closed when destroyed.
class RawSocket
{
public:
    explicit RawSocket(uint16_t port, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            return;
        }
        if (receiveBuffer > 0) {
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawSocket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool ok() const { return m_fd >= 0; }
    bool send(const std::vector<uint8_t>& bytes) const
    {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    bool send(const std::string& text) const { return send(std::vector<uint8_t>(text.begin(), text.end())); }
    // True once the peer has closed (reads what is left first).
    bool waitClosed(int timeoutMs = 5000) const
    {
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        char sink[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, sink, sizeof(sink), 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET)) {
                return true;
            }
            if (n < 0) {
                return false; // time-out
            }
        }
    }

private:
    int m_fd = -1;
};

class SignallingLoad : public ::testing::Test
{
protected:
    void Start(backend::BackendOptions options)
    {
        const QString dir =
            QDir(testsupport::TempHome()).filePath("load-" + QUuid::createUuid().toString(QUuid::Id128));
        QDir().mkpath(dir);
        options.dataDir = dir.toStdString();
        server = std::make_unique<backend::Backend>(options);
        std::string error;
        ASSERT_TRUE(server->Start(&error)) << error;
    }
    void TearDown() override
    {
        if (server) {
            server->Stop();
        }
    }
    uint16_t port() const { return server->SignallingPort(); }
    size_t connections() const { return server->Signalling()->ConnectionCount(); }
    // The sign-in token the seed drew for the account of uid.
    std::string Token(uint64_t uid) const
    {
        const backend::Account* account = server->Seed().FindByUid(uid);
        return account != nullptr ? account->token : std::string();
    }

    // Signs the uid in on a fresh connection and enters the class.
    std::unique_ptr<RawSignallingClient> Member(uint64_t uid, int receiveBufferBytes = 0)
    {
        auto client = std::make_unique<RawSignallingClient>(port(), receiveBufferBytes);
        EXPECT_EQ(client->signIn(uid, Token(uid)), 0);
        ClassEnter2_C2S enter;
        enter.firstId = kClass;
        enter.classId = kClass;
        EXPECT_TRUE(client->send(enter, 3));
        CClassEnter2_S2C entered;
        EXPECT_TRUE(client->expect(0x130110, entered));
        EXPECT_EQ(entered.result, 0);
        return client;
    }

    static ClassUserDefineData_C2S Data(const std::wstring& value)
    {
        ClassUserDefineData_C2S data;
        data.classId = kClass;
        data.key = 7;
        data.value = value;
        return data;
    }

    std::unique_ptr<backend::Backend> server;
};

TEST_F(SignallingLoad, TwoThousandIdleConnectionsLockNobodyOut)
{
    Start(backend::BackendOptions());
    constexpr size_t kIdle = 2000;
    std::vector<std::unique_ptr<RawSocket>> idle;
    for (size_t i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<RawSocket>(port()));
        ASSERT_TRUE(idle.back()->ok()) << "connection " << i;
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return connections() == kIdle; }, 10000)) << connections();

    RawSignallingClient lbs(port());
    ASSERT_TRUE(lbs.send(CLbsConnect_C2S_V2(), 4));
    CLbsConnect_S2C_V2 servers;
    ASSERT_TRUE(lbs.expect(0x100011, servers));
    EXPECT_EQ(servers.servers.size(), 1u);

    auto teacher = Member(10001);
    auto student = Member(20001);
    ASSERT_TRUE(teacher->send(Data(L"page 3")));
    ClassUserDefineData_S2C relayed;
    ASSERT_TRUE(student->expect(0x13002f, relayed));
    EXPECT_EQ(relayed.uid, 10001);
    EXPECT_EQ(relayed.value, L"page 3");
    EXPECT_EQ(connections(), kIdle + 3);
}

// Each kind of broken input on many connections at once; signed-in members
// keep being served and the broken connections end.
TEST_F(SignallingLoad, GarbageEndsOnlyItsOwnConnections)
{
    backend::BackendOptions options;
    options.loginTimeoutMs = 500; // the truncated ones end by this
    Start(options);
    auto teacher = Member(10001);
    auto student = Member(20001);

    std::mt19937 random(7);
    auto randomBytes = [&](size_t size) {
        std::vector<uint8_t> out(size);
        for (uint8_t& b : out) {
            b = static_cast<uint8_t>(random());
        }
        return out;
    };
    const std::vector<uint8_t> login = svctest::EncodePacket(CConnect_C2S(), 1);
    ClassUserDefineData_C2S big = Data(std::wstring(200, L'x'));
    const std::vector<uint8_t> data = svctest::EncodePacket(big, 2);
    std::vector<std::vector<uint8_t>> kinds;
    kinds.push_back(randomBytes(64));        // random bytes
    std::vector<uint8_t> impossible = login; // a length far beyond the limit
    impossible[2] = 0x7F;
    kinds.push_back(impossible);
    std::vector<uint8_t> badCipher = data; // a body that does not decrypt
    for (size_t i = badCipher.size() - 16; i < badCipher.size(); ++i) {
        badCipher[i] ^= 0x5A;
    }
    kinds.push_back(badCipher);
    kinds.push_back(std::vector<uint8_t>(data.begin(), data.begin() + data.size() / 2)); // truncated body
    std::vector<uint8_t> counts = data; // counts and lengths past the bytes
    for (size_t i = 40; i < 48 && i < counts.size(); ++i) {
        counts[i] = 0xFF;
    }
    kinds.push_back(counts);
    kinds.push_back(std::vector<uint8_t>(login.begin(), login.begin() + 3)); // half a header

    constexpr int kPerKind = 50;
    std::vector<std::unique_ptr<RawSocket>> broken;
    for (int round = 0; round < kPerKind; ++round) {
        for (const auto& bytes : kinds) {
            broken.push_back(std::make_unique<RawSocket>(port()));
            ASSERT_TRUE(broken.back()->ok());
            broken.back()->send(bytes);
        }
        ASSERT_TRUE(teacher->send(Data(L"round " + std::to_wstring(round))));
    }
    for (int round = 0; round < kPerKind; ++round) {
        ClassUserDefineData_S2C relayed;
        ASSERT_TRUE(student->expect(0x13002f, relayed)) << round;
        EXPECT_EQ(relayed.value, L"round " + std::to_wstring(round));
    }
    for (auto& socket : broken) {
        EXPECT_TRUE(socket->waitClosed());
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return connections() == 2; })) << connections();
    ASSERT_TRUE(student->send(Data(L"still here")));
    ClassUserDefineData_S2C back;
    ASSERT_TRUE(teacher->expect(0x13002f, back));
    EXPECT_EQ(back.value, L"still here");
}

// A member that never reads fills its queue and is closed there; the others
// get every message, in order, meanwhile, and hear that it left.
TEST_F(SignallingLoad, AMemberThatNeverReadsIsClosedAtItsCap)
{
    backend::BackendOptions options;
    options.writeQueueBytes = 65536;
    Start(options);
    auto teacher = Member(10001);
    auto reader = Member(20001);
    auto sleeper = Member(20002, 4096); // never reads again
    ASSERT_EQ(server->Signalling()->SessionsOf(20002).size(), 1u);

    // Past the sleeper's small receive window, the server's send buffer at
    // its largest and the queue cap.
    const std::wstring filler(2000, L'z');
    const size_t packetBytes = svctest::EncodePacket(Data(L"0:" + filler), 0).size();
    const int messages = static_cast<int>((8u << 20) / packetBytes) + 1;

    int received = 0;
    uint64_t leftUid = 0;
    std::string fault;
    std::thread drain([&] {
        svctest::RawPacket packet;
        while (received < messages && reader->read(packet, 10000)) {
            if (packet.head.cmd_id == 0x130014) {
                ClassLeaveNotify left;
                svctest::DecodePacket(packet, left);
                leftUid = left.uid;
                continue;
            }
            if (packet.head.cmd_id != 0x13002f) {
                continue; // the sleeper's enter notice
            }
            ClassUserDefineData_S2C relayed;
            if (!svctest::DecodePacket(packet, relayed) ||
                relayed.value.substr(0, relayed.value.find(L':')) != std::to_wstring(received)) {
                fault = "message " + std::to_string(received) + " out of order";
                return;
            }
            ++received;
        }
    });
    for (int i = 0; i < messages; ++i) {
        if (!teacher->send(Data(std::to_wstring(i) + L":" + filler))) {
            break;
        }
    }
    drain.join();
    EXPECT_EQ(fault, "");
    EXPECT_EQ(received, messages);
    EXPECT_TRUE(server->Signalling()->SessionsOf(20002).empty());
    if (leftUid == 0) {
        ClassLeaveNotify left;
        ASSERT_TRUE(reader->expect(0x130014, left));
        leftUid = left.uid;
    }
    EXPECT_EQ(leftUid, 20002u);
}

// Connections that never sign in and signed-in members that go silent are
// closed; a silent member leaves its class with the usual notice.
TEST_F(SignallingLoad, UnsignedAndSilentConnectionsAreClosed)
{
    backend::BackendOptions options;
    options.loginTimeoutMs = 300;
    options.clientDeadMs = 600;
    Start(options);
    RawSocket idle(port());
    ASSERT_TRUE(idle.ok());
    auto teacher = Member(10001);
    auto silent = Member(20001);
    EXPECT_TRUE(idle.waitClosed());

    // The teacher keeps beating; the student says nothing more.
    ClassLeaveNotify left;
    bool told = false;
    for (int beat = 0; beat < 50 && !told; ++beat) {
        ASSERT_TRUE(teacher->send(CHeartBeatV2()));
        told = teacher->expect(0x130014, left, nullptr, 100);
    }
    ASSERT_TRUE(told);
    EXPECT_EQ(left.uid, 20001u);
    EXPECT_TRUE(silent->waitClosed());
    EXPECT_EQ(server->Signalling()->SessionsOf(10001).size(), 1u);
}

TEST_F(SignallingLoad, ConnectionsBeyondTheCapAreRefusedAtOnce)
{
    backend::BackendOptions options;
    options.maxConnections = 4;
    Start(options);
    std::vector<std::unique_ptr<RawSocket>> open;
    for (int i = 0; i < 4; ++i) {
        open.push_back(std::make_unique<RawSocket>(port()));
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return connections() == 4; }));
    RawSocket refused(port());
    EXPECT_TRUE(refused.waitClosed(2000));
    open.pop_back();
    ASSERT_TRUE(testsupport::WaitFor([&] { return connections() == 3; }));
    RawSignallingClient client(port());
    EXPECT_EQ(client.signIn(20001, Token(20001)), 0);
}

// Slow HTTP clients hold a worker each only until the request time-out.
TEST_F(SignallingLoad, SlowHttpClientsDoNotStarveOthers)
{
    backend::BackendOptions options;
    options.httpThreads = 4;
    options.httpTimeoutMs = 300;
    Start(options);
    std::vector<std::unique_ptr<RawSocket>> slow;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(std::make_unique<RawSocket>(server->HttpPort()));
        ASSERT_TRUE(slow.back()->ok());
        slow.back()->send(std::string("GET /Lesson/getEnterClassDetail?")); // and nothing more
    }
    Poco::Net::HTTPClientSession session("127.0.0.1", server->HttpPort());
    session.setTimeout(Poco::Timespan(5, 0));
    Poco::Net::HTTPRequest request("GET", "/no/such/route", Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    session.receiveResponse(response); // throws on the time-out
    EXPECT_EQ(response.getStatus(), Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
    for (auto& socket : slow) {
        EXPECT_TRUE(socket->waitClosed());
    }
}

} // namespace
