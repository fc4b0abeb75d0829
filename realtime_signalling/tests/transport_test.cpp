// The media access transport against a scripted UDP peer on loopback: the
// access handshake and its limits, keep-alive and its back-off, errors from
// the server and from silence, the payload limit, the close packet, and the
// route trace's rounds over a scripted ICMP layer.
#include "LogCapture.h"
#include "PeerClient.h"
#include "StrellTransportPacket.h"
#include "core/StrellCore.h"
#include "core/StrellSocketObserver.h"
#include "net/StrellIcmp.h"
#include "net/fastrace.h"
#include "session/StrellMediaTransport.h"
#include "testsupport/TestEnv.h"

#include <Poco/Delegate.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketReactor.h>
#include <Poco/Util/Timer.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using strell::MediaTransportState;
using strell::StrellMediaTransport;
using strell::TransportPacket;

namespace {

bool Eventually(const std::function<bool()>& pred, int timeoutMs = 10000)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(timeoutMs));
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool HasLine(const strelltest::LogCapture& log, const std::string& prefix)
{
    for (const std::string& line : log.lines()) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

struct Datagram
{
    TransportPacket packet;
    std::vector<uint8_t> bytes;
    std::string payload() const
    {
        return std::string(reinterpret_cast<const char*>(packet.payload()),
                           static_cast<std::size_t>(packet.payloadLength));
    }
};

// The media server's side: receives and answers in the transport's format.
class ScriptedPeer
{
public:
    ScriptedPeer() : m_socket(Poco::Net::SocketAddress("127.0.0.1", 0), true) {}

    Poco::Net::SocketAddress address() const { return m_socket.address(); }
    // The credential its transport asks for access with.
    const std::string& auth() const { return m_client.auth(); }

    // The next datagram of the given type (others are skipped); false after
    // the time-out.
    bool next(int type, Datagram& out, int timeoutMs = 5000)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(timeoutMs));
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            m_socket.setReceiveTimeout(Poco::Timespan(std::max<long>(1000, static_cast<long>(left))));
            out.bytes.assign(4000, 0);
            int got = 0;
            Poco::Net::SocketAddress from;
            try {
                got = m_socket.receiveFrom(out.bytes.data(), 4000, from);
            } catch (const Poco::TimeoutException&) {
                return false;
            }
            out.bytes.resize(static_cast<std::size_t>(got));
            if (strell::decode(out.packet, out.bytes.data(), out.bytes.size()) &&
                m_client.accept(from, out.packet) && out.packet.type == type) {
                return true;
            }
        }
        return false;
    }

    void send(int type, const std::vector<uint8_t>& payload)
    {
        uint8_t buffer[3100] = {};
        TransportPacket packet(buffer, sizeof buffer);
        packet.type = static_cast<uint8_t>(type);
        packet.payloadLength = static_cast<int>(payload.size());
        std::copy(payload.begin(), payload.end(), packet.payload());
        packet.seq = m_seq++;
        ASSERT_TRUE(strell::encode(packet));
        m_socket.sendTo(buffer, packet.totalLength, m_client.address());
    }

    void sendRaw(const std::vector<uint8_t>& bytes)
    {
        m_socket.sendTo(bytes.data(), static_cast<int>(bytes.size()), m_client.address());
    }

    // A keep-alive reply to a keep-alive: its time echoed, `loss` in byte 12.
    void answerKeepAlive(const Datagram& keepAlive, int payloadLength, uint8_t loss)
    {
        std::vector<uint8_t> payload(static_cast<std::size_t>(payloadLength), 0);
        std::memcpy(payload.data(), keepAlive.packet.payload(), std::min<std::size_t>(8, payload.size()));
        if (payloadLength >= 13) {
            payload[12] = loss;
        }
        send(4, payload);
    }

private:
    Poco::Net::DatagramSocket m_socket;
    strelltest::PeerClient m_client;
    uint32_t m_seq = 0;
};

struct States
{
    std::mutex lock;
    std::vector<MediaTransportState> seen;
    void onState(const void*, MediaTransportState& state)
    {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(state);
    }
    bool has(MediaTransportState state)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(seen.begin(), seen.end(), state) != seen.end();
    }
};

class TransportTest : public ::testing::Test
{
protected:
    void SetUp() override { options.tracerouteIntervalMs = 0; }
    void TearDown() override
    {
        log.reset();
        if (transport) {
            transport->stop();
            transport->stateChanged -= Poco::delegate(&states, &States::onState);
        }
        transport = nullptr;
        if (core) {
            core->stop();
        }
        timer.cancel(true);
        core.reset();
        strell::SetIcmpLayerFactory(nullptr);
    }

    void make()
    {
        core = std::make_unique<strell::StrellCore>(options);
        log.reset(); // a capture puts back the channel it found
        log = std::make_unique<strelltest::LogCapture>();
        core->start();
        transport = new StrellMediaTransport(0x1234, peer->address(), peer->auth(), core.get(), &timer, true);
        transport->stateChanged += Poco::delegate(&states, &States::onState);
    }

    // Started and accessed; returns the first keep-alive.
    Datagram connect()
    {
        make();
        transport->start();
        Datagram access;
        EXPECT_TRUE(peer->next(0, access));
        peer->send(0, {0});
        Datagram keepAlive;
        EXPECT_TRUE(peer->next(4, keepAlive));
        EXPECT_TRUE(Eventually([this]() { return transport->state() == strell::MEDIA_CONNECTED; }));
        return keepAlive;
    }

    // Made after the core, which sets the logger up anew.
    bool logged(const std::string& prefix) const { return log && HasLine(*log, prefix); }
    std::unique_ptr<strelltest::LogCapture> log;
    strell::StrellCoreOptions options;
    std::unique_ptr<strell::StrellCore> core;
    Poco::Util::Timer timer;
    std::unique_ptr<ScriptedPeer> peer = std::make_unique<ScriptedPeer>();
    States states;
    Poco::AutoPtr<StrellMediaTransport> transport;
};

TEST_F(TransportTest, AccessTryingThenGrantedSendsAKeepAliveAtOnce)
{
    make();
    transport->start();
    Datagram access;
    ASSERT_TRUE(peer->next(0, access));
    EXPECT_TRUE(access.packet.hasExtraBlock);
    EXPECT_EQ(access.packet.extraBlock.value, 0x1234u);
    EXPECT_EQ(access.payload(), peer->auth());
    peer->send(0, {1}); // still trying: the requests go on
    ASSERT_TRUE(peer->next(0, access));
    ASSERT_TRUE(Eventually([this]() { return logged("access remote mpu trying"); }));
    EXPECT_EQ(transport->state(), strell::MEDIA_CONNECTING);
    peer->send(0, {0});
    Datagram keepAlive;
    ASSERT_TRUE(peer->next(4, keepAlive));
    EXPECT_EQ(keepAlive.packet.payloadLength, 13);
    EXPECT_EQ(keepAlive.packet.extraBlock.value, 0x1234u);
    EXPECT_EQ(keepAlive.packet.payload()[12], 0); // answers 0 and 1 came: nothing lost
    ASSERT_TRUE(Eventually([this]() { return states.has(strell::MEDIA_CONNECTED); }));

    // 12 payload bytes are no keep-alive answer; 13 are.
    peer->answerKeepAlive(keepAlive, 12, 0);
    ASSERT_TRUE(Eventually(
        [this]() { return logged("transport 1234 received packet but not keep alive, payload len(12)."); }));
    EXPECT_EQ(transport->getRtt(), -1);
    EXPECT_EQ(transport->getUpLoss(), -1);
    peer->answerKeepAlive(keepAlive, 13, 9);
    ASSERT_TRUE(Eventually([this]() { return transport->getUpLoss() == 9; }));
    EXPECT_GE(transport->getRtt(), 0);
    // A datagram that does not decode changes nothing.
    peer->sendRaw({0x00, 0x40, 0x00});
    ASSERT_TRUE(Eventually([this]() { return logged("error packet len 3..."); }));
    EXPECT_EQ(transport->state(), strell::MEDIA_CONNECTED);
}

TEST_F(TransportTest, ServerErrorsEndInErrorWithTheirCode)
{
    struct Case
    {
        const char* name;
        bool connected;
        int type;
        std::vector<uint8_t> payload;
        int code;
    };
    const Case cases[] = {
        {"refused", false, 0, {2}, 102},
        {"refused, other form", false, 0, {3}, 102},
        {"rejected path", true, 6, {}, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.connected) {
            connect();
        } else {
            make();
            transport->start();
            Datagram access;
            ASSERT_TRUE(peer->next(0, access));
        }
        peer->send(c.type, c.payload);
        ASSERT_TRUE(Eventually([this]() { return states.has(strell::MEDIA_ERROR); }));
        EXPECT_EQ(transport->errorCode(), c.code);
        // The reactor lets go of it at its next pass.
        ASSERT_TRUE(Eventually([this]() { return logged("media transport 1234 remaining "); }));
        TearDown();
        states.seen.clear();
        peer = std::make_unique<ScriptedPeer>(); // nothing of the last case's transport reaches the next
    }
}

TEST_F(TransportTest, TheServerMayAskForTheAccessAgain)
{
    connect();
    peer->send(3, {});
    Datagram again;
    ASSERT_TRUE(peer->next(0, again));
    EXPECT_EQ(again.payload(), peer->auth());
    EXPECT_EQ(again.packet.extraBlock.value, 0x1234u);
    EXPECT_EQ(transport->state(), strell::MEDIA_CONNECTED);
}

TEST_F(TransportTest, GivesUpAfterTheAccessLimit)
{
    options.mediaAccessIntervalMs = 2;
    make();
    transport->start();
    int requests = 0;
    Datagram access;
    while (peer->next(0, access, 2000)) {
        ++requests;
    }
    EXPECT_EQ(requests, 50);
    EXPECT_TRUE(states.has(strell::MEDIA_ERROR));
    EXPECT_EQ(transport->errorCode(), 101);
}

TEST_F(TransportTest, KeepAliveBacksOffWithoutRepliesAndAReplyRestoresIt)
{
    connect();
    EXPECT_EQ(transport->keepAliveIntervalMs(), 3000);
    ASSERT_TRUE(Eventually([this]() { return transport->keepAliveIntervalMs() == 1000; }, 8000));
    ASSERT_TRUE(Eventually([this]() { return transport->keepAliveIntervalMs() == 500; }, 8000));
    Datagram keepAlive;
    ASSERT_TRUE(peer->next(4, keepAlive));
    peer->answerKeepAlive(keepAlive, 12, 0); // any answer restores the interval
    ASSERT_TRUE(Eventually([this]() { return transport->keepAliveIntervalMs() == 3000; }));
    EXPECT_EQ(transport->state(), strell::MEDIA_CONNECTED);
}

TEST_F(TransportTest, SilenceEndsThePath)
{
    options.mediaKeepAliveMs = 1000;
    options.mediaLossMaxTimes = 3;
    connect();
    ASSERT_TRUE(Eventually([this]() { return states.has(strell::MEDIA_ERROR); }));
    EXPECT_EQ(transport->errorCode(), 104);
    EXPECT_TRUE(logged("transport 1234 ka timeout, now time "));
}

TEST_F(TransportTest, PayloadLimitAndTheClosePacket)
{
    connect();
    std::vector<uint8_t> data(2989, 0x5A);
    strell::OutgoingPacket fits{0, data.data(), 2988};
    transport->sendMedia(fits, true, 77);
    Datagram media;
    ASSERT_TRUE(peer->next(2, media));
    EXPECT_EQ(media.bytes.size(), 3000u);
    ASSERT_EQ(media.packet.blocks.size(), 1u);
    EXPECT_EQ(media.packet.blocks[0].value, 77u);
    strell::OutgoingPacket over{0, data.data(), 2989};
    transport->sendMedia(over, false, 77);
    EXPECT_TRUE(logged("too long data to send"));
    strell::OutgoingPacket flagged{1, data.data(), 10};
    transport->sendData(flagged, 5);
    ASSERT_TRUE(peer->next(10, media));
    EXPECT_EQ(transport->stats().dataPackets[1], 1u);

    transport->stop();
    Datagram close;
    ASSERT_TRUE(peer->next(7, close));
    EXPECT_EQ(close.packet.extraBlock.value, 0x1234u);
    EXPECT_EQ(close.packet.payloadLength, 0);
    EXPECT_EQ(transport->state(), strell::MEDIA_DISCONNECTED);
    EXPECT_FALSE(states.has(strell::MEDIA_DISCONNECTED));
    transport->sendMedia(fits, true, 77);
    EXPECT_TRUE(logged("error state send packet 3"));
}

// What a transport hands on, each packet's bytes as they were at its call.
struct Received
{
    std::mutex lock;
    std::vector<std::string> payloads;
    void onPacket(const void*, strell::DataPacket& packet)
    {
        std::lock_guard<std::mutex> guard(lock);
        payloads.emplace_back(reinterpret_cast<const char*>(packet.data),
                              static_cast<std::size_t>(packet.size));
    }
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> guard(lock);
        return payloads;
    }
};

// Sizes that differ from one packet to the next: a packet read over a
// longer one shows the other's tail.
std::vector<uint8_t> BurstPayload(int i)
{
    std::vector<uint8_t> bytes(static_cast<std::size_t>(8 + (i * 389) % 600), static_cast<uint8_t>(i));
    std::memcpy(bytes.data(), &i, sizeof i);
    return bytes;
}

TEST_F(TransportTest, ABurstIsHandedOnInOrderUntilItsClosePacket)
{
    connect();
    Received received;
    transport->packetReceived += Poco::delegate(&received, &Received::onPacket);
    struct Unsubscribe
    {
        Poco::AutoPtr<StrellMediaTransport> transport;
        Received* received;
        ~Unsubscribe() { transport->packetReceived -= Poco::delegate(received, &Received::onPacket); }
    } unsubscribe{transport, &received};
    // More than one readable notice reads, then the close packet, then what
    // comes after it.
    const int before = 3 * StrellMediaTransport::kDatagramsPerWakeUp + 5;
    std::vector<std::string> expected;
    for (int i = 0; i < before; ++i) {
        const std::vector<uint8_t> payload = BurstPayload(i);
        expected.emplace_back(payload.begin(), payload.end());
        peer->send(i % 2 == 0 ? 1 : 2, payload);
    }
    peer->send(6, {});
    for (int i = before; i < before + 10; ++i) {
        peer->send(1, BurstPayload(i));
    }
    ASSERT_TRUE(Eventually([this]() { return transport->state() == strell::MEDIA_ERROR; }));
    EXPECT_EQ(transport->errorCode(), 103);
    const std::vector<std::string> got = received.taken();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], expected[i]) << "packet " << i;
    }
}

// A stopped path is let go by the reactor through its one observer, with
// nothing more from the peer.
TEST_F(TransportTest, AStoppedPathIsLetGoByTheReactor)
{
    connect();
    transport->stop();
    ASSERT_TRUE(Eventually([this]() { return logged("media transport 1234 remaining "); }));
}

// What one socket observer hears, by notice.
struct Heard
{
    std::atomic<int> readable{0};
    std::atomic<int> timeout{0};
    std::atomic<int> idle{0};
    std::atomic<int> shutdown{0};
    void onReadable(const Poco::AutoPtr<Poco::Net::ReadableNotification>&) { ++readable; }
    void onTimeout(const Poco::AutoPtr<Poco::Net::TimeoutNotification>&) { ++timeout; }
    void onIdle(const Poco::AutoPtr<Poco::Net::IdleNotification>&) { ++idle; }
    void onShutdown(const Poco::AutoPtr<Poco::Net::ShutdownNotification>&) { ++shutdown; }
    int all() const { return readable + timeout + idle + shutdown; }
};

typedef strell::StrellSocketObserver<Heard> HeardObserver;

HeardObserver ObserverOf(Heard& heard)
{
    return HeardObserver(heard, &Heard::onReadable, &Heard::onTimeout, &Heard::onIdle, &Heard::onShutdown);
}

// The one observer of a path's socket takes the four notices a path acts
// on, each to its own handler, and accepts neither writable nor error
// notices: the reactor polls a socket for what its observers accept, and a
// datagram socket, always writable, would wake it without end.
TEST(StrellSocketObserver, EachNoticeToItsHandlerAndNoneThatWouldWakeTheReactorWithoutEnd)
{
    Poco::Net::SocketReactor reactor;
    struct Case
    {
        const char* name;
        Poco::AutoPtr<Poco::Net::SocketNotification> notice;
        bool accepted;
        std::atomic<int> Heard::*counter;
    };
    Case cases[] = {
        {"readable", new Poco::Net::ReadableNotification(&reactor), true, &Heard::readable},
        {"time-out", new Poco::Net::TimeoutNotification(&reactor), true, &Heard::timeout},
        {"idle", new Poco::Net::IdleNotification(&reactor), true, &Heard::idle},
        {"shutdown", new Poco::Net::ShutdownNotification(&reactor), true, &Heard::shutdown},
        {"writable", new Poco::Net::WritableNotification(&reactor), false, nullptr},
        {"error", new Poco::Net::ErrorNotification(&reactor), false, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Heard heard;
        const HeardObserver observer = ObserverOf(heard);
        EXPECT_EQ(observer.accepts(c.notice.get()), c.accepted);
        observer.notify(c.notice.get());
        EXPECT_EQ(heard.all(), c.accepted ? 1 : 0);
        if (c.counter != nullptr) {
            EXPECT_EQ((heard.*c.counter).load(), 1);
        }
    }

    // The reactor keeps a copy and takes it out by likeness to ours; once
    // taken out (disabled), the copy calls nothing more.
    Heard heard;
    Heard other;
    const HeardObserver observer = ObserverOf(heard);
    std::unique_ptr<Poco::AbstractObserver> copy(observer.clone());
    EXPECT_TRUE(copy->equals(observer));
    EXPECT_FALSE(ObserverOf(other).equals(observer));
    copy->disable();
    copy->notify(cases[0].notice.get());
    EXPECT_EQ(heard.all(), 0);
    observer.notify(cases[0].notice.get());
    EXPECT_EQ(heard.readable.load(), 1);
}

// A reactor that counts its passes with a socket ready.
class CountingReactor : public Poco::Net::SocketReactor
{
public:
    explicit CountingReactor(const Poco::Timespan& timeout) : Poco::Net::SocketReactor(timeout) {}
    void onBusy() override { ++busy; }
    std::atomic<int> busy{0};
};

// On a real reactor and a real socket: the one observer hears the reactor's
// time-outs while nothing comes and each datagram as it comes, and the
// reactor sleeps in between: polled for writing, a datagram socket would
// have it busy without end.
TEST(StrellSocketObserver, OnARealReactorTimeOutsWhileQuietADatagramWhenItComesAndNoBusyLoop)
{
    CountingReactor reactor(Poco::Timespan(0, 20 * 1000));
    Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), true);
    struct Reading : Heard
    {
        Poco::Net::DatagramSocket* socket = nullptr;
        void onData(const Poco::AutoPtr<Poco::Net::ReadableNotification>& n)
        {
            char buffer[64];
            socket->receiveBytes(buffer, sizeof buffer);
            onReadable(n);
        }
    } heard;
    heard.socket = &socket;
    const strell::StrellSocketObserver<Reading> observer(heard, &Reading::onData, &Heard::onTimeout,
                                                         &Heard::onIdle, &Heard::onShutdown);
    reactor.addEventHandler(socket, observer);
    std::thread loop([&reactor]() { reactor.run(); });
    struct Stop
    {
        CountingReactor& reactor;
        std::thread& loop;
        ~Stop()
        {
            reactor.stop();
            loop.join();
        }
    } stop{reactor, loop};
    ASSERT_TRUE(Eventually([&heard]() { return heard.timeout >= 3; }));
    EXPECT_EQ(heard.readable.load(), 0);
    EXPECT_EQ(reactor.busy.load(), 0);
    Poco::Net::DatagramSocket sender;
    for (int i = 1; i <= 3; ++i) {
        sender.sendTo("x", 1, socket.address());
        ASSERT_TRUE(Eventually([&heard, i]() { return heard.readable >= i; }));
    }
    const int timeouts = heard.timeout;
    ASSERT_TRUE(Eventually([&heard, timeouts]() { return heard.timeout >= timeouts + 3; }));
    EXPECT_EQ(heard.readable.load(), 3);
    // One busy pass a datagram, perhaps another for a notice still pending.
    EXPECT_LE(reactor.busy.load(), 6);
    reactor.removeEventHandler(socket, observer);
}

// Echo answers after `delayMs` each; the path's end is at hop 2.
class SlowLayer : public strell::IcmpEchoLayer
{
public:
    explicit SlowLayer(int delayMs) : m_delayMs(delayMs) {}
    bool open(int, int&) override { return true; }
    Kind kind() const override { return Kind::Raw; }
    bool echo(const sockaddr_storage& destination, int ttl, const uint8_t*, std::size_t, int,
              strell::IcmpReply& reply, int&) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
        reply.from = destination;
        reply.status = ttl >= 2 ? strell::ICMP_ECHO_REPLY : strell::ICMP_TTL_EXPIRED_TRANSIT;
        reply.address = ttl >= 2 ? strell::AddressText(destination) : "10.9.9.9";
        if (ttl < 2) {
            reply.from = sockaddr_storage{};
        }
        reply.rttMs = 2.0;
        return true;
    }

private:
    int m_delayMs;
};

TEST_F(TransportTest, TracerouteRoundsAndTheirReport)
{
    struct Case
    {
        int interval;
        const char* line;
    };
    for (const Case& c :
         {Case{0, "[startTracerouteTimer] transport 1234 traceroute disabled."},
          Case{20, "[startTracerouteTimer] transport 1234 initialDelayMs: 20 intervalMs: 20 ."},
          Case{30, "[startTracerouteTimer] transport 1234 initialDelayMs: 30 intervalMs: 30 ."},
          Case{60000000,
               "[startTracerouteTimer] transport 1234 initialDelayMs: 30 intervalMs: 60000000 ."}}) {
        strell::StrellCoreOptions o;
        o.tracerouteIntervalMs = c.interval;
        strell::StrellCore idle(o);
        strelltest::LogCapture lines;
        strell::SetIcmpLayerFactory([]() { return std::make_unique<SlowLayer>(0); });
        Poco::AutoPtr<StrellMediaTransport> t(
            new StrellMediaTransport(0x1234, peer->address(), peer->auth(), &idle, nullptr, true));
        EXPECT_TRUE(lines.has(c.line)) << c.interval;
        t->stop();
    }

    // A round slower than the interval: the next run is skipped; its report
    // is compact JSON in key order.
    strell::SetIcmpLayerFactory([]() { return std::make_unique<SlowLayer>(20); });
    options.tracerouteIntervalMs = 20;
    make();
    ASSERT_TRUE(
        Eventually([this]() { return logged("transport 1234 traceroute still running, skip this round."); }));
    ASSERT_TRUE(Eventually([this]() { return !transport->tracerouteResult().empty(); }));
    const std::string report = transport->tracerouteResult();
    EXPECT_EQ(report.rfind(
                  "{\"dest_ip\":\"127.0.0.1\",\"hops\":[{\"probes\":[{\"hostname\":\"\",\"ip\":\"10.9.9.9\","
                  "\"rtt_ms\":2,\"timeout\":false}",
                  0),
              0u)
        << report;
    EXPECT_NE(report.find("\"num_hops\":2,\"probes_sent\":6,\"reached\":true"), std::string::npos) << report;
    EXPECT_NE(report.find("\"target\":\"127.0.0.1\""), std::string::npos);

    // A stop mid-round waits for the round's current echo and frees it all.
    strell::SetIcmpLayerFactory([]() { return std::make_unique<SlowLayer>(300); });
    const auto before = std::chrono::steady_clock::now();
    transport->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

} // namespace
