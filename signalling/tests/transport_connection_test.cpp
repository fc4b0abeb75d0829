// The connection object against a real loopback server: socket events,
// sends, the heartbeat exchange, SOCKS 5 proxies and file uploads.
#include "helpers/LoopbackServer.h"
#include "helpers/Socks5Proxy.h"
#include "imora/HeartbeatRecords.h"
#include "testsupport/TestEnv.h"
#include "transport/CImoraSvc.h"
#include "transport/PeerSvc.h"

#include <QDir>
#include <QFile>
#include <ace/Message_Block.h>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using svctest::LoopbackServer;
using svctest::Socks5Proxy;

constexpr uint32_t kLoopback = INADDR_LOOPBACK; // host order

struct TNote
{
    std::string text;
};
IMORA_RECORD(TNote, "TNote", 0x120098, &TNote::text);

std::atomic<uint32_t> g_tick{0};
uint32_t TestTick()
{
    return g_tick.load();
}

class ConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        svc_ = CreateImoraSvc();
        svc_->SetEventCallback(&ConnectionTest::OnEvent, this);
    }
    void TearDown() override
    {
        DestroyImoraSvc(svc_);
        PeerTiming::SetMsPerSecond(1000);
        PeerTiming::SetTickSource(nullptr);
    }

    static int OnEvent(int32_t type, void* data, uint32_t, void* user)
    {
        auto* self = static_cast<ConnectionTest*>(user);
        std::lock_guard<std::mutex> guard(self->lock_);
        if (type == ImoraSvcApi::EventSocketState) {
            self->events_.push_back(*static_cast<uint32_t*>(data));
        } else if (type == ImoraSvcApi::EventPacket) {
            auto* packet = static_cast<SPacket*>(data);
            self->packets_.push_back(packet->head);
        }
        return 0;
    }

    std::vector<uint32_t> events()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }
    size_t packetCount()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return packets_.size();
    }
    bool waitEvent(uint32_t code, int timeoutMs = 5000)
    {
        return testsupport::WaitFor(
            [&]() {
                const auto e = events();
                return std::find(e.begin(), e.end(), code) != e.end();
            },
            timeoutMs);
    }
    bool connectTo(LoopbackServer& server)
    {
        const int r = svc_->Connect(server.port(), kLoopback, 1);
        return (r == 0) && waitEvent(ImoraSvcApi::SocketConnected) && server.waitForClients(1);
    }
    TPeerSvc* peer() { return static_cast<CImoraSvc*>(svc_)->acquire_peer(); }

    ImoraSvcApi::IImoraSvc* svc_ = nullptr;
    std::mutex lock_;
    std::vector<uint32_t> events_;
    std::vector<SPacketHead> packets_;
};

TEST_F(ConnectionTest, EventsOfOpenSendBreakAndClose)
{
    LoopbackServer server;
    TNote note;
    note.text = "hello";
    imora::RecordRef<TNote> body(note);
    SPacket packet;
    packet.body = &body;

    EXPECT_EQ(svc_->SendPacket(&packet), -1); // nothing to send on
    ASSERT_EQ(svc_->Connect(server.port(), kLoopback, 1), 0);
    ASSERT_TRUE(waitEvent(ImoraSvcApi::SocketConnected));
    // Requests go out at once, not behind the acknowledgement of the last.
    TPeerSvc* open = peer();
    ASSERT_NE(open, nullptr);
    int noDelay = 0;
    socklen_t size = sizeof(noDelay);
    ASSERT_EQ(::getsockopt(open->get_handle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0);
    open->release();
    // The first thing on the wire is the heartbeat configuration request.
    ASSERT_TRUE(server.waitForPackets(0x11000C, 1));
    CHBGetConfig_C2S request;
    ASSERT_TRUE(svctest::Unpack(server.packets(0x11000C)[0], request));
    EXPECT_EQ(request.version, 1);

    ASSERT_EQ(svc_->SendPacket(&packet), 0);
    ASSERT_TRUE(server.waitForPackets(0x120098, 1));
    TNote got;
    ASSERT_TRUE(svctest::Unpack(server.packets(0x120098)[0], got));
    EXPECT_EQ(got.text, "hello");

    // Server packets reach the callback; a server close is a break.
    note.text = "back";
    ASSERT_TRUE(server.sendRecord(note, 77));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return packetCount() == 1; }));
    server.closeClient();
    ASSERT_TRUE(waitEvent(ImoraSvcApi::SocketBroken));
    EXPECT_EQ(svc_->SendPacket(&packet), -1);

    // Close with notify reports 4 only with a peer attached.
    ASSERT_TRUE(connectTo(server));
    svc_->Close(1);
    EXPECT_EQ(events().back(), uint32_t(ImoraSvcApi::SocketClosed));
    const size_t before = events().size();
    svc_->Close(1);
    svc_->Close(0);
    EXPECT_EQ(events().size(), before);
    packet.body = nullptr;
}

TEST_F(ConnectionTest, SecondConnectClosesTheFirstSilently)
{
    LoopbackServer server;
    ASSERT_TRUE(connectTo(server));
    ASSERT_TRUE(svc_->Connect(server.port(), kLoopback, 1) == 0);
    ASSERT_TRUE(server.waitForClients(2));
    // The reactor closed the first peer before it opened the second, so no
    // break of the first can follow the second connected event.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return events().size() == 2; }));
    EXPECT_EQ(events(), (std::vector<uint32_t>{2, 2}));
}

TEST_F(ConnectionTest, FailedConnectsReportEventOne)
{
    // A port nobody listens on.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    const int r = svc_->Connect(ntohs(addr.sin_port), kLoopback, 1);
    EXPECT_TRUE(r == 0 || r == -1);
    EXPECT_TRUE(waitEvent(ImoraSvcApi::SocketConnectFailed));

    // No address at all, and a name that gives none: never a connect to
    // 0.0.0.0 (this machine).
    {
        std::lock_guard<std::mutex> guard(lock_);
        events_.clear();
    }
    EXPECT_EQ(svc_->Connect(4000, 0, 1), -1);
    EXPECT_EQ(events(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(svc_->ConnectHost(4000, "", 1), -1);
    EXPECT_EQ(events(), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(svc_->ConnectHost(4000, nullptr, 1), -1);
}

TEST_F(ConnectionTest, ConnectHostResolvesLocalhost)
{
    LoopbackServer server;
    ASSERT_EQ(svc_->ConnectHost(server.port(), "localhost", 1), 0);
    EXPECT_TRUE(waitEvent(ImoraSvcApi::SocketConnected));
}

TEST_F(ConnectionTest, DestroyWhileConnectedReportsClosed)
{
    LoopbackServer server;
    ASSERT_TRUE(connectTo(server));
    auto* second = CreateImoraSvc();
    DestroyImoraSvc(svc_);
    EXPECT_EQ(events().back(), uint32_t(ImoraSvcApi::SocketClosed));
    EXPECT_TRUE(server.waitForClientClosed());
    svc_ = second;
}

TEST_F(ConnectionTest, SendWhileThePeerIsReplacedNeitherCrashesNorHangs)
{
    LoopbackServer server;
    ASSERT_TRUE(connectTo(server));
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&]() {
        TNote note;
        note.text = "x";
        imora::RecordRef<TNote> body(note);
        while (!stop) {
            SPacket packet;
            packet.body = &body;
            if (svc_->SendPacket(&packet) == 0) {
                sent++;
            }
            packet.body = nullptr;
        }
    });
    for (size_t i = 0; i < 20; ++i) {
        svc_->Connect(server.port(), kLoopback, 1);
        testsupport::WaitFor([&]() { return events().size() >= i + 2; }, 2000);
        // Give the sender a connected window now and then.
        if (i % 5 == 4) {
            testsupport::WaitFor([&]() { return sent.load() > 0; }, 500);
        }
    }
    stop = true;
    sender.join();
    EXPECT_GT(sent.load(), 0);
    EXPECT_TRUE(server.waitForClients(21));
}

TEST_F(ConnectionTest, FullOutputQueueRefusesAndReportsTheDrop)
{
    // A listening socket that never accepts: the kernel completes the
    // connect, nobody reads.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(fd, 1);
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ASSERT_EQ(svc_->Connect(ntohs(addr.sin_port), kLoopback, 1), 0);
    ASSERT_TRUE(waitEvent(ImoraSvcApi::SocketConnected));

    CFTransSaveToDisk big;
    big.data.assign(1 << 20, 0x5A);
    imora::RecordRef<CFTransSaveToDisk> body(big);
    int refused = 0;
    for (int i = 0; i < 80 && refused == 0; ++i) {
        SPacket packet;
        packet.body = &body;
        if (svc_->SendPacket(&packet) == -1) {
            refused++;
        }
        packet.body = nullptr;
        if (i % 8 == 7) {
            // Let the reactor write and queue what was posted.
            testsupport::WaitFor([]() { return false; }, 50);
        }
    }
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(events().empty());
    EXPECT_EQ(events().back(), uint32_t(ImoraSvcApi::SocketConnected));
    ::close(fd);
}

// ------------------------------------------------------------- heartbeat

TEST_F(ConnectionTest, HeartbeatConfigExchangeChangesTheSchedule)
{
    PeerTiming::SetMsPerSecond(10); // 60 s -> 600 ms
    PeerTiming::SetTickSource(&TestTick);
    g_tick = 100; // within the dead time all along
    LoopbackServer server;
    server.answerHeartbeatConfig(7, 20, 40, 90);
    ASSERT_TRUE(connectTo(server));
    ASSERT_TRUE(server.waitForPackets(0x11000D, 1));
    CHBUploadConfig upload;
    ASSERT_TRUE(svctest::Unpack(server.packets(0x11000D)[0], upload));
    EXPECT_EQ(upload.echo, 7);
    TPeerSvc* p = peer();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return p->hb_send_interval() == 20; }));
    EXPECT_EQ(p->hb_check_interval(), 40u);
    EXPECT_EQ(p->dead_time(), 90u);
    p->release();

    // First heartbeat 60 "s" after the change, then every 20 "s"; the
    // counter runs on from one heartbeat to the next.
    ASSERT_TRUE(server.waitForPackets(0x110001, 3, 5000));
    const auto beats = server.packets(0x110001);
    EXPECT_EQ(beats[1].head.context, beats[0].head.context + 1);
    EXPECT_EQ(beats[2].head.context, beats[1].head.context + 1);
    EXPECT_EQ(events(), (std::vector<uint32_t>{2}));
}

TEST_F(ConnectionTest, ZeroHeartbeatFiguresAreRaised)
{
    PeerTiming::SetMsPerSecond(10);
    LoopbackServer server;
    server.answerHeartbeatConfig(1, 0, 1, 0);
    ASSERT_TRUE(connectTo(server));
    TPeerSvc* p = peer();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return p->hb_check_interval() == 5; }));
    EXPECT_EQ(p->hb_send_interval(), 5u);
    EXPECT_EQ(p->dead_time(), 5u);
    p->release();
}

TEST_F(ConnectionTest, SilentServerIsClosedAfterTheDeadTime)
{
    PeerTiming::SetMsPerSecond(10);
    PeerTiming::SetTickSource(&TestTick);
    g_tick = 100; // past 0: nothing delivered yet counts as silence from 0
    LoopbackServer server;
    ASSERT_TRUE(connectTo(server));
    // A packet at a tick just before the counter wraps...
    g_tick = 0xFFFFFF00u;
    TNote note;
    ASSERT_TRUE(server.sendRecord(note));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return packetCount() == 1; }));
    // ...and a clock past the wrap: 512 ms of silence, within 600.
    g_tick = 0x100;
    ASSERT_TRUE(server.waitForPackets(0x110001, 3, 5000)); // the first check ran meanwhile
    EXPECT_EQ(events(), (std::vector<uint32_t>{2}));
    g_tick = 0x100 + 700;
    EXPECT_TRUE(waitEvent(ImoraSvcApi::SocketBroken, 3000));
    EXPECT_TRUE(server.waitForClientClosed());
}

// ------------------------------------------------------------- SOCKS 5

TEST_F(ConnectionTest, ProxyVariants)
{
    // The 6 s handshake bound becomes 1.2 s: short for the silent proxy, long
    // enough for a real handshake on a loaded machine.
    PeerTiming::SetMsPerSecond(200);
    struct Case
    {
        Socks5Proxy::Mode mode;
        const char* user;
        const char* password;
        uint32_t event;
    };
    const Case cases[] = {
        {Socks5Proxy::Mode::NoAuth, "", "", ImoraSvcApi::SocketConnected},
        {Socks5Proxy::Mode::UserPass, "alice", "s3cret", ImoraSvcApi::SocketConnected},
        {Socks5Proxy::Mode::SplitReply, "", "", ImoraSvcApi::SocketConnected},
        {Socks5Proxy::Mode::DomainReply, "", "", ImoraSvcApi::SocketConnected},
        {Socks5Proxy::Mode::UserPass, "alice", "wrong", ImoraSvcApi::SocketConnectFailed},
        {Socks5Proxy::Mode::RejectMethods, "", "", ImoraSvcApi::SocketConnectFailed},
        {Socks5Proxy::Mode::Garbage, "", "", ImoraSvcApi::SocketConnectFailed},
        {Socks5Proxy::Mode::RefuseConnect, "", "", ImoraSvcApi::SocketConnectFailed},
        {Socks5Proxy::Mode::Silent, "", "", ImoraSvcApi::SocketConnectFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        LoopbackServer server;
        server.answerHeartbeatConfig(1, 15, 30, 60);
        Socks5Proxy proxy(c.mode, "alice", "s3cret");
        {
            std::lock_guard<std::mutex> guard(lock_);
            events_.clear();
        }
        svc_->SetProxy(c.user, c.password, kLoopback, proxy.port());
        ASSERT_EQ(svc_->Connect(server.port(), kLoopback, 1), 0);
        if (c.mode == Socks5Proxy::Mode::Silent) {
            // Connected to the proxy but not yet to the server: nothing goes out.
            TNote note;
            imora::RecordRef<TNote> body(note);
            SPacket packet;
            packet.body = &body;
            EXPECT_EQ(svc_->SendPacket(&packet), -1);
            packet.body = nullptr;
        }
        ASSERT_TRUE(testsupport::WaitFor([&]() { return !events().empty(); }, 5000));
        EXPECT_EQ(events().front(), c.event);
        if (c.event == ImoraSvcApi::SocketConnected) {
            EXPECT_EQ(proxy.requestedPort(), server.port());
            // The stream behind the proxy works both ways.
            EXPECT_TRUE(server.waitForPackets(0x11000D, 1));
            EXPECT_EQ(proxy.requestedAddress(), kLoopback);
        }
        if (c.mode == Socks5Proxy::Mode::UserPass) {
            EXPECT_EQ(proxy.greeting(), (std::vector<uint8_t>{5, 1, 2}));
            EXPECT_EQ(proxy.seenUser(), "alice");
            EXPECT_EQ(proxy.seenPassword(), c.password);
        } else if (c.mode == Socks5Proxy::Mode::NoAuth) {
            EXPECT_EQ(proxy.greeting(), (std::vector<uint8_t>{5, 1, 0}));
        }
        svc_->Close(0);
    }
    // Port 0 switches the proxy off even with an address.
    LoopbackServer direct;
    svc_->SetProxy("alice", "s3cret", kLoopback, 0);
    {
        std::lock_guard<std::mutex> guard(lock_);
        events_.clear();
    }
    ASSERT_TRUE(connectTo(direct));
}

TEST_F(ConnectionTest, SilentProxyLeavesTheReactorFree)
{
    Socks5Proxy silent(Socks5Proxy::Mode::Silent);
    LoopbackServer server;
    svc_->SetProxy("", "", kLoopback, silent.port());
    ASSERT_EQ(svc_->Connect(server.port(), kLoopback, 1), 0);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return silent.greeting().size() == 3; }));

    // The handshake waits up to 6 s; another connection opens meanwhile.
    auto* other = CreateImoraSvc();
    std::atomic<uint32_t> otherEvent{0};
    other->SetEventCallback(
        [](int32_t type, void* data, uint32_t, void* user) {
            if (type == ImoraSvcApi::EventSocketState) {
                static_cast<std::atomic<uint32_t>*>(user)->store(*static_cast<uint32_t*>(data));
            }
            return 0;
        },
        &otherEvent);
    ASSERT_EQ(other->Connect(server.port(), kLoopback, 1), 0);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return otherEvent.load() == 2; }, 2000));
    EXPECT_TRUE(events().empty());
    DestroyImoraSvc(other);
}

// ------------------------------------------------------------- files

class FileUploadTest : public ConnectionTest
{
protected:
    std::wstring makeFile(const QString& name, int size)
    {
        const QString path = QDir(testsupport::TempHome()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(i * 7 + size);
        }
        f.write(bytes);
        f.close();
        return path.toStdWString();
    }
};

TEST_F(FileUploadTest, PiecesOfAtMostHalfAMebibyte)
{
    LoopbackServer server;
    ASSERT_TRUE(connectTo(server));
    struct Case
    {
        int size;
        std::vector<uint64_t> pieces;
    };
    const Case cases[] = {
        {524289, {524288, 1}},
        {1048576, {524288, 524288}},
        {0, {}},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        const std::wstring path = makeFile(QString("report.final.%1.txt").arg(c.size), c.size);
        ASSERT_EQ(svc_->PostBuffer(path.c_str()), 0);
        if (c.pieces.empty()) {
            continue;
        }
        seen += c.pieces.size();
        ASSERT_TRUE(server.waitForPackets(0x200001, seen, 10000));
        const auto all = server.packets(0x200001);
        uint64_t offset = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            CFTransSaveToDisk piece;
            ASSERT_TRUE(svctest::Unpack(all[seen - c.pieces.size() + i], piece));
            EXPECT_EQ(piece.name, QString("report.final.%1.txt").arg(c.size).toStdString());
            EXPECT_EQ(piece.size, uint64_t(c.size));
            EXPECT_EQ(piece.offset, offset);
            ASSERT_EQ(piece.data.size(), c.pieces[i]);
            EXPECT_EQ(piece.data[0], static_cast<uint8_t>(offset * 7 + c.size));
            offset += piece.data.size();
        }
    }
    // The empty file above sent nothing, a missing one sends nothing: the
    // next piece is the tail file's.
    ASSERT_EQ(svc_->PostBuffer(L"/no/such/file.bin"), 0);
    const std::wstring tail = makeFile("tail.bin", 10);
    ASSERT_EQ(svc_->PostBuffer(tail.c_str()), 0);
    ASSERT_TRUE(server.waitForPackets(0x200001, seen + 1));
    const auto all = server.packets(0x200001);
    ASSERT_EQ(all.size(), seen + 1);
    CFTransSaveToDisk last;
    ASSERT_TRUE(svctest::Unpack(all.back(), last));
    EXPECT_EQ(last.name, "tail.bin");
}

TEST_F(FileUploadTest, QueuedUploadsFollowEachOtherAtOnce)
{
    LoopbackServer server;
    ASSERT_TRUE(connectTo(server));
    const std::wstring first = makeFile("first.bin", 700000);
    const std::wstring second = makeFile("second.bin", 1000);
    ASSERT_EQ(svc_->PostBuffer(first.c_str()), 0);
    ASSERT_EQ(svc_->PostBuffer(second.c_str()), 0);
    // Nothing else is sent, so no later drain would start the second one.
    ASSERT_TRUE(server.waitForPackets(0x200001, 3, 10000));
    const auto all = server.packets(0x200001);
    std::vector<std::string> names;
    for (const auto& p : all) {
        CFTransSaveToDisk piece;
        ASSERT_TRUE(svctest::Unpack(p, piece));
        names.push_back(piece.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"first.bin", "first.bin", "second.bin"}));
}

TEST_F(FileUploadTest, RefusedWhenNotConnected)
{
    EXPECT_EQ(svc_->PostBuffer(L"/tmp/x"), -1);
}

} // namespace
