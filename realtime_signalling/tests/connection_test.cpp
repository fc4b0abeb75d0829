// The signalling connection over real loopback sockets: a scripted peer on
// the other end writes frames in pieces, in bulk, too long or undecodable,
// and the connection's events, state and error codes are read back.
#include "Await.h"
#include "LogCapture.h"
#include "core/StrellCore.h"
#include "net/StrellConnection.h"

#include <Poco/Delegate.h>
#include <Poco/NObserver.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketNotification.h>
#include <Poco/Net/SocketReactor.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Util/Timer.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <time.h>

namespace {

using strell::ConnectionState;
using strell::StrellConnection;

StrellMessage Envelope(int64_t seq, int method = StrellMessage_Method_NOTIFY)
{
    StrellMessage message;
    message.set_type(StrellMessage_Type_REQUEST);
    message.set_method(static_cast<StrellMessage_Method>(method));
    message.set_seq(seq);
    message.mutable_from()->set_key("a");
    message.mutable_to()->set_key("b");
    return message;
}

// An envelope whose encoding is exactly `size` bytes.
StrellMessage EnvelopeOfSize(int64_t seq, std::size_t size)
{
    StrellMessage message = Envelope(seq);
    std::size_t body = size > 64 ? size - 64 : 0;
    for (int i = 0; i < 8; ++i) {
        message.set_body(std::string(body, 'x'));
        const std::size_t now = message.ByteSizeLong();
        if (now == size) {
            break;
        }
        body = body + size - now;
    }
    return message;
}

std::string Frame(const StrellMessage& message)
{
    std::string out;
    EXPECT_TRUE(strell::StrellFrameCutter::encode(message, out));
    return out;
}

// Processor time of this process, in milliseconds.
long ProcessCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// A socket of the test's own on the connection's reactor, polled for reading
// (nothing ever arrives), so that the reactor runs its rounds and hands this
// socket each round's time-out pass, which comes after the round's other
// handlers and before the round lets go of the sockets its poll returned.
// After hold(), the next pass holds the socket thread until release(); the
// pass after that notes how many references the watched connection has left
// and waits for letGo(). From letGo() to the round's end the two threads
// share relaxed counters alone, so that the checker sees no order from what
// the test does meanwhile to the rest of the round.
class RoundGate
{
public:
    explicit RoundGate(Poco::Net::SocketReactor& reactor) : m_reactor(reactor)
    {
        m_socket.bind(Poco::Net::SocketAddress("127.0.0.1", 0));
        m_reactor.addEventHandler(m_socket, m_readable);
        m_reactor.addEventHandler(m_socket, m_timeout);
    }
    // Once the socket thread has ended: a handler taken away while the
    // reactor may be notifying it is freed by the reactor's copy.
    ~RoundGate()
    {
        m_reactor.removeEventHandler(m_socket, m_timeout);
        m_reactor.removeEventHandler(m_socket, m_readable);
    }

    void hold()
    {
        m_gone.store(false, std::memory_order_relaxed);
        m_step.store(kHold);
    }
    void release(StrellConnection* watched)
    {
        m_watched = watched;
        m_step.store(kWatch);
        m_released.add(1);
    }
    void letGo() { m_gone.store(true, std::memory_order_relaxed); }
    // Whether a pass after the watching one began, that round being over.
    bool watchedRoundEnded() const
    {
        const auto ended = [this] {
            return m_passes.load(std::memory_order_relaxed) > m_watchPass.load(std::memory_order_relaxed);
        };
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(5000));
        while (!ended() && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
        }
        return ended();
    }

    strelltest::Recorder<int> held;
    strelltest::Recorder<int> references; // the watched one's, in the watching pass

private:
    enum Step
    {
        kIdle,
        kHold,
        kWatch
    };

    void onReadable(const Poco::AutoPtr<Poco::Net::ReadableNotification>&) {}
    void onTimeout(const Poco::AutoPtr<Poco::Net::TimeoutNotification>&)
    {
        const int pass = m_passes.fetch_add(1, std::memory_order_relaxed) + 1;
        const int step = m_step.load();
        if (step == kHold) {
            held.add(++m_holds);
            m_released.waitForCount(static_cast<std::size_t>(m_holds));
        } else if (step == kWatch) {
            m_step.store(kIdle);
            m_watchPass.store(pass, std::memory_order_relaxed);
            references.add(m_watched->referenceCount());
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(5000));
            while (!m_gone.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < end) {
                std::this_thread::yield();
            }
        }
    }

    Poco::Net::SocketReactor& m_reactor;
    Poco::Net::DatagramSocket m_socket;
    std::atomic<int> m_step{kIdle};
    std::atomic<int> m_passes{0};
    std::atomic<int> m_watchPass{1 << 30};
    std::atomic<bool> m_gone{false};
    strelltest::Recorder<int> m_released;
    int m_holds = 0; // socket thread only
    StrellConnection* m_watched = nullptr;
    Poco::NObserver<RoundGate, Poco::Net::ReadableNotification> m_readable{*this, &RoundGate::onReadable};
    Poco::NObserver<RoundGate, Poco::Net::TimeoutNotification> m_timeout{*this, &RoundGate::onTimeout};
};

// The connection with its events recorded, on a running core.
class ConnectionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strell::StrellCoreOptions options;
        options.connectTimeoutMs = 300;
        m_core.reset(new strell::StrellCore(options));
        m_core->start();
    }
    void TearDown() override
    {
        if (m_connection) {
            m_connection->close();
            m_connection = nullptr;
        }
        m_core->stop();
        m_timer.cancel(true);
    }

    void Make(const Poco::Net::SocketAddress& address)
    {
        m_connection = new StrellConnection(address, m_core.get(), &m_timer);
        m_connection->stateChanged += Poco::delegate(this, &ConnectionFixture::OnState);
        m_connection->requestReceived += Poco::delegate(this, &ConnectionFixture::OnRequest);
    }
    void OnState(const void*, ConnectionState& state) { states.add(state); }
    void OnRequest(const void*, strell::RequestPtr& request) { seqs.add(request->message()->seq()); }

    // Accepts the connection's socket on the peer side.
    Poco::Net::StreamSocket Accept()
    {
        EXPECT_TRUE(m_listener.poll(Poco::Timespan(10, 0), Poco::Net::Socket::SELECT_READ));
        Poco::Net::StreamSocket peer = m_listener.acceptConnection();
        peer.setReceiveTimeout(Poco::Timespan(10, 0));
        return peer;
    }

    // What the peer reads until `count` frames arrived.
    std::vector<StrellMessage> ReadFrames(Poco::Net::StreamSocket& peer, std::size_t count)
    {
        strell::StrellFrameCutter cutter;
        std::vector<StrellMessage> out;
        std::vector<char> buffer(70000);
        while (out.size() < count) {
            const int n = peer.receiveBytes(buffer.data(), static_cast<int>(buffer.size()));
            if (n <= 0) {
                break;
            }
            cutter.append(buffer.data(), static_cast<std::size_t>(n));
            std::unique_ptr<StrellMessage> envelope;
            while (cutter.next(envelope) == strell::StrellFrameCutter::Result::Frame) {
                out.push_back(*envelope);
            }
        }
        return out;
    }

    void SendRaw(Poco::Net::StreamSocket& peer, const std::string& bytes)
    {
        peer.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
    }

    std::unique_ptr<strell::StrellCore> m_core;
    Poco::Util::Timer m_timer;
    Poco::Net::ServerSocket m_listener{Poco::Net::SocketAddress("127.0.0.1", 0)};
    Poco::AutoPtr<StrellConnection> m_connection;
    strelltest::Recorder<ConnectionState> states;
    strelltest::Recorder<int64_t> seqs;
};

TEST_F(ConnectionFixture, FramesAreCutWhateverTheReadsLookLike)
{
    Make(m_listener.address());
    m_connection->connect();
    Poco::Net::StreamSocket peer = Accept();
    ASSERT_TRUE(states.waitForValue(strell::CONNECTED));

    // One frame in three pieces, the length alone first.
    const std::string first = Frame(Envelope(1));
    SendRaw(peer, first.substr(0, 2));
    SendRaw(peer, first.substr(2, 3));
    SendRaw(peer, first.substr(5));
    ASSERT_TRUE(seqs.waitForCount(1));
    // Two frames and the head of a third in one write, the rest later.
    const std::string third = Frame(Envelope(4));
    SendRaw(peer, Frame(Envelope(2)) + Frame(Envelope(3)) + third.substr(0, 2));
    ASSERT_TRUE(seqs.waitForCount(3));
    SendRaw(peer, third.substr(2));
    ASSERT_TRUE(seqs.waitForCount(4));
    // The largest envelope the length field can say.
    SendRaw(peer, Frame(EnvelopeOfSize(5, 65535)));
    ASSERT_TRUE(seqs.waitForCount(5));
    EXPECT_EQ(seqs.values(), (std::vector<int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(m_connection->state(), strell::CONNECTED);
}

// The events of one connection.
struct Watch
{
    void OnState(const void*, ConnectionState& state) { states.add(state); }
    void OnRequest(const void*, strell::RequestPtr& request) { seqs.add(request->message()->seq()); }
    strelltest::Recorder<ConnectionState> states;
    strelltest::Recorder<int64_t> seqs;
};

TEST_F(ConnectionFixture, AnUndecodableEnvelopeClosesAndWhatFollowsIsNotDispatched)
{
    strelltest::LogCapture log;
    // A zero length and three bytes of garbage both fail to decode.
    for (const std::string& bad : {std::string("\x00\x00", 2), std::string("\x00\x03\xff\xff\xff", 5)}) {
        SCOPED_TRACE(bad.size());
        Watch watch;
        Poco::AutoPtr<StrellConnection> connection(
            new StrellConnection(m_listener.address(), m_core.get(), &m_timer));
        connection->stateChanged += Poco::delegate(&watch, &Watch::OnState);
        connection->requestReceived += Poco::delegate(&watch, &Watch::OnRequest);
        connection->connect();
        Poco::Net::StreamSocket peer = Accept();
        ASSERT_TRUE(watch.states.waitForValue(strell::CONNECTED));
        SendRaw(peer, Frame(Envelope(1)) + bad + Frame(Envelope(2)));
        ASSERT_TRUE(watch.states.waitForValue(strell::DISCONNECTED));
        EXPECT_TRUE(log.has("parse incoming message error"));
        EXPECT_EQ(watch.seqs.values(), std::vector<int64_t>{1});
        EXPECT_EQ(connection->errorCode(), 0);
        // The peer sees the end of the stream.
        char byte;
        EXPECT_EQ(peer.receiveBytes(&byte, 1), 0);
        connection->stateChanged.clear();
        connection->requestReceived.clear();
    }
}

TEST_F(ConnectionFixture, SendsQueuedBeforeTheConnectGoOutAndLargeOnesAreRefused)
{
    strelltest::LogCapture log;
    Make(m_listener.address());
    Poco::AutoPtr<strell::StrellRequest> early =
        strell::CreateStrellRequest(StrellMessage_Method_NOTIFY, "early");
    early->message()->mutable_from()->set_key("a");
    m_connection->SendMessage(early.get());
    Poco::AutoPtr<strell::StrellRequest> large =
        strell::CreateStrellRequest(StrellMessage_Method_NOTIFY, "big");
    large->message()->mutable_from()->set_key("a");
    large->message()->mutable_to()->set_key("b");
    // 65536 bytes cannot be said in the length field; 65535 can.
    large->message()->CopyFrom(EnvelopeOfSize(9, 65536));
    m_connection->SendMessage(large.get());
    EXPECT_TRUE(log.has("send message error,serialize error"));
    m_connection->connect();
    Poco::Net::StreamSocket peer = Accept();
    large->message()->CopyFrom(EnvelopeOfSize(10, 65535));
    m_connection->SendMessage(large.get());
    const std::vector<StrellMessage> got = ReadFrames(peer, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].event(), "early");
    EXPECT_EQ(got[1].ByteSizeLong(), 65535u);

    m_connection->close();
    m_connection->SendMessage(large.get());
    EXPECT_TRUE(log.has("send message failed ,connection state error"));
}

TEST_F(ConnectionFixture, KeepAlivesStayOutOfTheDebugDump)
{
    strelltest::LogCapture log(Poco::Message::PRIO_DEBUG);
    Make(m_listener.address());
    m_connection->connect();
    Poco::Net::StreamSocket peer = Accept();
    ASSERT_TRUE(states.waitForValue(strell::CONNECTED));
    for (int method : {StrellMessage_Method_KA, StrellMessage_Method_SKA, StrellMessage_Method_NOTIFY}) {
        Poco::AutoPtr<strell::StrellRequest> request = strell::CreateStrellRequest(method, "");
        request->message()->mutable_from()->set_key("a");
        m_connection->SendMessage(request.get());
        SendRaw(peer, Frame(Envelope(20 + method, method)));
    }
    ASSERT_EQ(ReadFrames(peer, 3).size(), 3u);
    ASSERT_TRUE(seqs.waitForCount(3));
    int sent = 0;
    int received = 0;
    for (const std::string& line : log.lines()) {
        sent += line == ">>>>>>>>>>";
        received += line == "<<<<<<<<<<";
    }
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(received, 1);
}

TEST_F(ConnectionFixture, RefusedConnectIsAnErrorWithItsCode)
{
    Poco::Net::SocketAddress closed;
    {
        Poco::Net::ServerSocket gone(Poco::Net::SocketAddress("127.0.0.1", 0));
        closed = gone.address();
    }
    Make(closed);
    m_connection->connect();
    ASSERT_TRUE(states.waitForValue(strell::ERROR));
    EXPECT_EQ(m_connection->errorCode(), 201);
    EXPECT_EQ(states.values(), (std::vector<ConnectionState>{strell::CONNECTING, strell::ERROR}));

    strelltest::LogCapture log;
    m_connection->connect();
    EXPECT_TRUE(log.has("failed to connect,error state 4"));
    // Leaving ERROR is not told.
    m_connection->close();
    EXPECT_EQ(m_connection->state(), strell::DISCONNECTED);
    EXPECT_EQ(states.values().size(), 2u);
}

TEST_F(ConnectionFixture, ATimedOutConnectEndsAndALateAcceptDoesNotReviveIt)
{
    // A listener whose queue is full: the next connect hangs in its
    // handshake.
    Poco::Net::ServerSocket full;
    full.bind(Poco::Net::SocketAddress("127.0.0.1", 0));
    full.listen(0);
    Poco::Net::StreamSocket filler;
    filler.connect(full.address());
    Make(full.address());
    m_connection->connect();
    ASSERT_TRUE(states.waitForValue(strell::ERROR, 5000));
    EXPECT_EQ(m_connection->errorCode(), 202);
    // Room in the queue again: a connect still running would complete now.
    Poco::Net::StreamSocket first = full.acceptConnection();
    EXPECT_FALSE(full.poll(Poco::Timespan(0, 500000), Poco::Net::Socket::SELECT_READ));
    EXPECT_EQ(m_connection->state(), strell::ERROR);
    EXPECT_EQ(states.values(), (std::vector<ConnectionState>{strell::CONNECTING, strell::ERROR}));
}

// A connected socket with nothing to send must not wake the reactor: it waits
// for "writable" only while bytes are queued (it once spun a core in every class).
TEST_F(ConnectionFixture, AnIdleConnectionLeavesTheReactorAsleep)
{
    Make(m_listener.address());
    m_connection->connect();
    Poco::Net::StreamSocket peer = Accept();
    ASSERT_TRUE(states.waitForValue(strell::CONNECTED));
    // The writable road once more, with a send that goes out.
    Poco::AutoPtr<strell::StrellRequest> request =
        strell::CreateStrellRequest(StrellMessage_Method_NOTIFY, "one");
    request->message()->mutable_from()->set_key("a");
    m_connection->SendMessage(request.get());
    ASSERT_EQ(ReadFrames(peer, 1).size(), 1u);

    // A second of a quiet link, this thread waiting for the peer's socket:
    // the process's time is the core's threads' (the socket thread's above all).
    const long before = ProcessCpuMs();
    EXPECT_FALSE(peer.poll(Poco::Timespan(1, 0), Poco::Net::Socket::SELECT_READ));
    const long used = ProcessCpuMs() - before;
    EXPECT_LT(used, 100) << "the library's threads ran " << used << " ms in a second of an idle connection";
    EXPECT_EQ(m_connection->state(), strell::CONNECTED);
}

TEST_F(ConnectionFixture, APeerThatClosesIsALossWithCode201)
{
    Make(m_listener.address());
    m_connection->connect();
    {
        Poco::Net::StreamSocket peer = Accept();
        ASSERT_TRUE(states.waitForValue(strell::CONNECTED));
        peer.close();
    }
    ASSERT_TRUE(states.waitForValue(strell::DISCONNECTED));
    EXPECT_EQ(m_connection->errorCode(), 201);
}

// A close hands the teardown to the socket thread, which runs it in a later
// round of the reactor; the owner's reference can then be the last one and
// go on the owner's thread (or a timer's) while that round still holds the
// socket its poll returned. The connection must end cleanly there, and its
// peer see the link closed.
TEST_F(ConnectionFixture, TheLastReferenceGoesOnAnotherThreadWhileTheReactorHoldsTheSocket)
{
    RoundGate gate(m_core->reactor());
    for (int attempt = 1; attempt <= 3; ++attempt) {
        gate.hold();
        ASSERT_TRUE(gate.held.waitForCount(static_cast<std::size_t>(attempt)));
        // Made, connected and closed while the socket thread waits: the next
        // round finds the socket writable (its connect done) and tears it down.
        Poco::AutoPtr<StrellConnection> connection(
            new StrellConnection(m_listener.address(), m_core.get(), nullptr));
        connection->connect();
        Poco::Net::StreamSocket peer = Accept();
        connection->close();
        gate.release(connection.get());
        ASSERT_TRUE(gate.references.waitForCount(static_cast<std::size_t>(attempt)));
        const int left = gate.references.values().back();
        connection = nullptr;
        gate.letGo();
        ASSERT_TRUE(gate.watchedRoundEnded());
        ASSERT_EQ(left, 1) << "the reactor's round had not torn the connection down";
        char byte = 0;
        EXPECT_EQ(peer.receiveBytes(&byte, 1), 0) << "the peer still has an open link";
    }
    m_core->stop();
}

} // namespace
