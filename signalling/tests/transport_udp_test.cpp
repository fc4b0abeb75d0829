// Datagram transports sharing one socket per local endpoint, and the AV
// transport against relay servers played by plain UDP sockets.
#include "codec/ByteStream.h"
#include "helpers/LogCapture.h"
#include "imora/ImoraSvc.h"
#include "net/AVTransport.h"
#include "net/UdpTransport.h"
#include "task/MainApp.h"
#include "task/ServiceTasks.h"
#include "testsupport/TestEnv.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace QZ::Net;

// A plain UDP socket on 127.0.0.1 with an ephemeral port.
class UdpPeer
{
public:
    UdpPeer()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~UdpPeer() { ::close(fd_); }
    uint16_t port() const { return port_; }

    void sendTo(uint16_t port, const std::vector<uint8_t>& bytes)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    // One datagram within timeoutMs; its sender's port in fromPort.
    bool receive(std::vector<uint8_t>& out, int timeoutMs, uint16_t* fromPort = nullptr)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return false;
        }
        uint8_t buf[4096];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const ssize_t n = ::recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            return false;
        }
        out.assign(buf, buf + n);
        if (fromPort != nullptr) {
            *fromPort = ntohs(from.sin_port);
        }
        return true;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

class Receiver : public sigslot::has_slots
{
public:
    void onData(ITransport*, const uint8_t* data, int length)
    {
        std::lock_guard<std::mutex> guard(lock);
        data_.emplace_back(data, data + length);
    }
    void onState(ITransport*, TransportState state)
    {
        std::lock_guard<std::mutex> guard(lock);
        states.push_back(state);
    }
    void onEvent(AVTransport::Event event)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(event);
    }
    void onMedia(const AVTransport::MediaData& media)
    {
        std::lock_guard<std::mutex> guard(lock);
        media_.push_back(media);
        media_.back().data = nullptr;
        payloads.emplace_back(media.data, media.data + media.length);
    }
    size_t dataCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return data_.size();
    }
    size_t eventCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events.size();
    }

    std::mutex lock;
    std::vector<std::vector<uint8_t>> data_;
    std::vector<TransportState> states;
    std::vector<AVTransport::Event> events;
    std::vector<AVTransport::MediaData> media_;
    std::vector<std::vector<uint8_t>> payloads;
};

// The service threads run while a connection object exists.
class UdpTest : public ::testing::Test
{
protected:
    void SetUp() override { svc_ = CreateImoraSvc(); }
    void TearDown() override
    {
        DestroyImoraSvc(svc_);
        AVTransport::SetTiming(0, 0);
        AVTransport::SetLocalBase("0.0.0.0", AVTransport::kLocalPortBase);
    }
    static UdpTransport* make(uint16_t remotePort, uint16_t localPort = 0)
    {
        return TransportManager::Instance().CreateTransport(NetEndpoint::Make("127.0.0.1", localPort),
                                                            NetEndpoint::Make("127.0.0.1", remotePort));
    }
    ImoraSvcApi::IImoraSvc* svc_ = nullptr;
};

TEST_F(UdpTest, TransportsOnOneLocalEndpointShareASocketAndFilterByRemote)
{
    UdpPeer a;
    UdpPeer b;
    UdpPeer stranger;
    UdpTransport* ta = make(a.port());
    UdpTransport* tb = make(b.port());
    Receiver ra;
    Receiver rb;
    ta->SignalData.connect(&ra, &Receiver::onData);
    tb->SignalData.connect(&rb, &Receiver::onData);
    ta->SignalState.connect(&ra, &Receiver::onState);
    EXPECT_EQ(ta->Send(reinterpret_cast<const uint8_t*>("x"), 1), -1); // before Open
    ASSERT_TRUE(ta->Open());
    ASSERT_TRUE(tb->Open());
    EXPECT_TRUE(ta->Open()); // already open: nothing changes
    ASSERT_EQ(ta->socket(), tb->socket());
    EXPECT_EQ(RegisteredSocketCount(), 1u);
    const uint16_t shared = ta->socket()->bound_port();

    stranger.sendTo(shared, {9, 9});
    a.sendTo(shared, {1});
    b.sendTo(shared, {2, 2});
    ASSERT_TRUE(testsupport::WaitFor([&]() { return ra.dataCount() == 1 && rb.dataCount() == 1; }));
    EXPECT_EQ(ra.data_[0], (std::vector<uint8_t>{1}));
    EXPECT_EQ(rb.data_[0], (std::vector<uint8_t>{2, 2}));

    const uint8_t hello[3] = {'h', 'i', '!'};
    EXPECT_EQ(ta->Send(hello, 3), 3);
    std::vector<uint8_t> got;
    ASSERT_TRUE(a.receive(got, 2000));
    EXPECT_EQ(got, (std::vector<uint8_t>{'h', 'i', '!'}));

    // Closing one leaves the socket to the other; the last close purges it.
    ta->Close();
    EXPECT_EQ(RegisteredSocketCount(), 1u);
    EXPECT_FALSE(ta->Open());
    b.sendTo(shared, {3});
    ASSERT_TRUE(testsupport::WaitFor([&]() { return rb.dataCount() == 2; }));
    TransportManager::Instance().ReleaseTransport(tb);
    EXPECT_EQ(RegisteredSocketCount(), 0u);
    EXPECT_EQ(ra.states, (std::vector<TransportState>{TransportState::Opening, TransportState::Opened,
                                                      TransportState::Closing, TransportState::Closed}));
    TransportManager::Instance().ReleaseTransport(ta);
}

TEST_F(UdpTest, BindOnATakenPortFailsAndCloses)
{
    UdpPeer holder;
    UdpTransport* t = make(4000, holder.port());
    svctest::LogCapture log;
    EXPECT_FALSE(t->Open());
    EXPECT_EQ(t->GetState(), TransportState::Closed);
    EXPECT_TRUE(log.contains("bind socket to 127.0.0.1:" + std::to_string(holder.port()) + " error"));
    EXPECT_EQ(RegisteredSocketCount(), 0u);
    TransportManager::Instance().ReleaseTransport(t);
}

// A receiver that answers each datagram through the transport it came on,
// as a session answers a keep-alive.
class Answerer : public sigslot::has_slots
{
public:
    explicit Answerer(UdpTransport* transport) : transport_(transport) {}
    void onData(ITransport*, const uint8_t* data, int length)
    {
        transport_->Send(data, length);
        ++answered;
    }
    std::atomic<int> answered{0};

private:
    UdpTransport* transport_;
};

TEST_F(UdpTest, CloseWhileAReceiverAnswersReturns)
{
    UdpPeer peer;
    // The two meet in a few rounds in a hundred.
    for (int round = 0; round < 100; ++round) {
        UdpTransport* t = make(peer.port());
        Answerer answerer(t);
        t->SignalData.connect(&answerer, &Answerer::onData);
        ASSERT_TRUE(t->Open());
        const uint16_t port = t->socket()->bound_port();
        std::atomic<bool> flooding{true};
        std::thread flood([&]() {
            while (flooding) {
                peer.sendTo(port, {1, 2, 3});
            }
        });
        ASSERT_TRUE(testsupport::WaitFor([&]() { return answerer.answered > 20; })) << "round " << round;
        auto done = std::async(std::launch::async, [t]() { t->Close(); });
        const bool returned = done.wait_for(std::chrono::milliseconds(testsupport::Patience(10000))) ==
                              std::future_status::ready;
        flooding = false;
        flood.join();
        if (!returned) {
            // The close waits out the answer, and the answer waits for the close.
            ADD_FAILURE() << "Close did not return in round " << round;
            std::fflush(nullptr);
            std::_Exit(1);
        }
        EXPECT_EQ(t->GetState(), TransportState::Closed);
        TransportManager::Instance().ReleaseTransport(t);
        std::vector<uint8_t> drained;
        while (peer.receive(drained, 0)) {
        }
    }
    EXPECT_EQ(RegisteredSocketCount(), 0u);
}

// Holds the input thread inside a connect until let go.
class BlockingPeer : public IInputTaskPeer
{
public:
    void add_ref() override {}
    void release() override {}
    int on_connect_asyn() override
    {
        std::unique_lock<std::mutex> guard(lock);
        inside = true;
        changed.notify_all();
        changed.wait(guard, [this]() { return released; });
        return 0;
    }
    int open() override { return 0; }
    int handle_close() override { return 0; }
    int send_mb_syn(ACE_Message_Block*) override { return 0; }
    int start_file_send(const std::wstring&) override { return 0; }
    void waitInside()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this]() { return inside; });
    }
    void letGo()
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
};

// A closed socket is destroyed on the input thread after any receive of its
// own; when the service stops before that thread came to it, the stop must
// still close it (it kept its port and its memory for the rest of the
// process).
TEST_F(UdpTest, SocketClosedJustBeforeTheServiceStopsLetsGoOfItsPort)
{
    UdpPeer peer;
    UdpTransport* t = make(peer.port());
    ASSERT_TRUE(t->Open());
    const uint16_t port = t->socket()->bound_port();
    BlockingPeer busy;
    TInputTask& input = TMainApp::instance().input_task();
    ASSERT_EQ(input.connect_svc_asyn(&busy), 0);
    busy.waitInside();
    t->Close(); // the socket's destruction waits for the input thread
    TransportManager::Instance().ReleaseTransport(t);
    EXPECT_EQ(RegisteredSocketCount(), 0u);
    input.stop(); // the thread's loop ends once the connect returns
    busy.letGo();
    DestroyImoraSvc(svc_);
    svc_ = CreateImoraSvc();

    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0)
        << "port " << port << " still held: " << std::strerror(errno);
    ::close(fd);
}

// ------------------------------------------------------------- AV

std::vector<uint8_t> EnterReply(uint32_t result)
{
    std::vector<uint8_t> r(36, 0);
    r[0] = 0x0A;
    imora::StoreBE(&r[12], result, 4);
    return r;
}

uint32_t CmdOf(const std::vector<uint8_t>& p)
{
    return p.size() >= 12 ? static_cast<uint32_t>(imora::LoadBE(&p[5], 4)) : 0;
}

size_t Drain(UdpPeer& peer, uint32_t cmd, int quietMs)
{
    size_t n = 0;
    std::vector<uint8_t> p;
    while (peer.receive(p, quietMs)) {
        n += CmdOf(p) == cmd ? 1 : 0;
    }
    return n;
}

class AVTest : public UdpTest
{
protected:
    void SetUp() override
    {
        UdpTest::SetUp();
        AVTransport::SetTiming(10, 40);
        AVTransport::SetLocalBase("127.0.0.1", 0);
        av_ = std::make_unique<AVTransport>();
        av_->SignalEvent.connect(&rx_, &Receiver::onEvent);
        av_->SignalMediaData.connect(&rx_, &Receiver::onMedia);
    }
    void TearDown() override
    {
        // Before the service threads (and their reactor) go.
        av_.reset();
        UdpTest::TearDown();
    }
    static AVServer Server(uint16_t port)
    {
        AVServer s;
        s.ip = INADDR_LOOPBACK;
        s.ports.push_back(port);
        return s;
    }
    AVConfig config(std::vector<AVServer> servers, bool video = true)
    {
        AVConfig c;
        c.servers = std::move(servers);
        c.senderId = 0x0102030405060708ull;
        c.mediaTag = 0xCAFE;
        c.roomId = 77;
        c.loginText = "token";
        c.videoMode = video;
        return c;
    }

    Receiver rx_;
    std::unique_ptr<AVTransport> av_;
};

TEST_F(AVTest, SilentServerGetsTwentyOneRequestsThenTheNextServerIsTried)
{
    UdpPeer silent;
    UdpPeer second;
    const AVConfig c = config({Server(silent.port()), Server(second.port())});
    ASSERT_EQ(av_->Config(&c), 0);
    ASSERT_EQ(av_->Connect(), 0);
    std::vector<uint8_t> first;
    ASSERT_TRUE(second.receive(first, 3000));
    EXPECT_EQ(CmdOf(first), 0x150050u);
    EXPECT_EQ(Drain(silent, 0x150050, 50), 21u);
    // The request body: sender, room, login text with its NUL.
    ASSERT_EQ(first.size(), 32u + 6u);
    EXPECT_EQ(imora::LoadBE(&first[12], 8), 0x0102030405060708ull);
    EXPECT_EQ(imora::LoadBE(&first[20], 8), 77u);
    EXPECT_EQ(imora::LoadBE(&first[28], 4), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&first[32])), "token");

    // Out of servers: ConnectFailed, and nothing more is sent.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return rx_.eventCount() == 1; }, 3000));
    EXPECT_EQ(rx_.events[0], AVTransport::ConnectFailed);
    EXPECT_EQ(Drain(second, 0x150050, 100), 19u);
    EXPECT_EQ(av_->Connect(), -1); // every server was tried
}

TEST_F(AVTest, EnteredRoomKeepsAliveMovesMediaAndLeaves)
{
    UdpPeer relay;
    const AVConfig c = config({Server(relay.port())}, false);
    ASSERT_EQ(av_->Config(&c), 0);
    ASSERT_EQ(av_->Connect(), 0);
    std::vector<uint8_t> p;
    uint16_t client = 0;
    ASSERT_TRUE(relay.receive(p, 2000, &client));
    EXPECT_EQ(CmdOf(p), 0x150020u);

    {
        svctest::LogCapture log;
        relay.sendTo(client, EnterReply(3)); // refused: requests go on
        ASSERT_TRUE(relay.receive(p, 2000));
        EXPECT_EQ(CmdOf(p), 0x150020u);
    }
    relay.sendTo(client, EnterReply(0));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return rx_.eventCount() == 1; }));
    EXPECT_EQ(rx_.events[0], AVTransport::Entered);
    EXPECT_EQ(av_->GetState(), 2);

    // Keep-alives every period.
    size_t keepAlives = 0;
    while (keepAlives < 2 && relay.receive(p, 2000)) {
        if (CmdOf(p) == 0x150022u) {
            EXPECT_EQ(p.size(), 20u);
            keepAlives++;
        }
    }
    EXPECT_EQ(keepAlives, 2u);

    // Media both ways; an empty payload is dropped.
    std::vector<uint8_t> payload(2021, 0x42);
    EXPECT_EQ(av_->SendMarkedData(payload.data(), 2021), 2021);
    payload.push_back(0x42);
    EXPECT_EQ(av_->SendPlainData(payload.data(), 2022), -1);
    EXPECT_EQ(av_->SendPlainData(payload.data(), 0), -1);
    bool sawMedia = false;
    while (!sawMedia && relay.receive(p, 2000)) {
        if (CmdOf(p) == 0x150023u) {
            sawMedia = true;
            EXPECT_EQ(p.size(), 27u + 2021u);
            EXPECT_EQ(p[24], 1);
            EXPECT_EQ(imora::LoadBE(&p[20], 4), 0xCAFEu);
        }
    }
    EXPECT_TRUE(sawMedia);

    std::vector<uint8_t> empty(27, 0);
    empty[0] = 0x0A;
    imora::StoreBE(&empty[5], 0x150023, 4);
    relay.sendTo(client, empty);
    std::vector<uint8_t> media = empty;
    imora::StoreBE(&media[12], 99, 8);
    imora::StoreBE(&media[20], 5, 4);
    media[24] = 1;
    imora::StoreBE(&media[25], 3, 2);
    media.insert(media.end(), {7, 8, 9});
    relay.sendTo(client, media);
    ASSERT_TRUE(testsupport::WaitFor([&]() {
        std::lock_guard<std::mutex> guard(rx_.lock);
        return !rx_.payloads.empty();
    }));
    {
        std::lock_guard<std::mutex> guard(rx_.lock);
        ASSERT_EQ(rx_.payloads.size(), 1u);
        EXPECT_EQ(rx_.payloads[0], (std::vector<uint8_t>{7, 8, 9}));
        EXPECT_EQ(rx_.media_[0].senderId, 99u);
        EXPECT_EQ(rx_.media_[0].mediaTag, 5u);
        EXPECT_TRUE(rx_.media_[0].marked);
    }

    av_->Disconnect();
    EXPECT_EQ(av_->GetState(), 3);
    size_t leaves = 0;
    while (relay.receive(p, 200)) {
        leaves += CmdOf(p) == 0x150021u ? 1 : 0;
    }
    EXPECT_EQ(leaves, 1u);
}

// The reactor delivers a datagram into the AV transport while another thread
// disconnects it: neither may wait for the other (both once held a lock the
// other needed, and the class hung).
TEST_F(AVTest, DisconnectWhileMediaArrivesReturns)
{
    UdpPeer relay;
    const AVConfig c = config({Server(relay.port())}, false);
    std::vector<uint8_t> media(27, 0);
    media[0] = 0x0A;
    imora::StoreBE(&media[5], 0x150023, 4);
    imora::StoreBE(&media[12], 99, 8);
    media[24] = 1;
    imora::StoreBE(&media[25], 3, 2);
    media.insert(media.end(), {7, 8, 9});
    auto mediaCount = [&]() {
        std::lock_guard<std::mutex> guard(rx_.lock);
        return rx_.payloads.size();
    };
    for (int round = 0; round < 12; ++round) {
        av_ = std::make_unique<AVTransport>();
        av_->SignalEvent.connect(&rx_, &Receiver::onEvent);
        av_->SignalMediaData.connect(&rx_, &Receiver::onMedia);
        ASSERT_EQ(av_->Config(&c), 0);
        ASSERT_EQ(av_->Connect(), 0);
        std::vector<uint8_t> p;
        uint16_t client = 0;
        // Past the last round's leave and keep-alives, to this round's enter request.
        do {
            ASSERT_TRUE(relay.receive(p, 2000, &client)) << "round " << round;
        } while (CmdOf(p) != 0x150020u);
        const size_t events = rx_.eventCount();
        relay.sendTo(client, EnterReply(0));
        ASSERT_TRUE(testsupport::WaitFor([&]() { return rx_.eventCount() > events; }));

        std::atomic<bool> flooding{true};
        std::thread flood([&]() {
            while (flooding) {
                relay.sendTo(client, media);
            }
        });
        struct Join
        {
            std::atomic<bool>& flag;
            std::thread& thread;
            ~Join()
            {
                flag = false;
                thread.join();
            }
        } join{flooding, flood};
        const size_t before = mediaCount();
        ASSERT_TRUE(testsupport::WaitFor([&]() { return mediaCount() > before + 50; })) << "round " << round;
        auto done = std::async(std::launch::async, [&]() { av_->Disconnect(); });
        if (done.wait_for(std::chrono::milliseconds(testsupport::Patience(10000))) !=
            std::future_status::ready) {
            // The disconnect and the reactor wait for each other: nothing can end them.
            ADD_FAILURE() << "Disconnect did not return in round " << round;
            std::fflush(nullptr);
            std::_Exit(1);
        }
        EXPECT_EQ(av_->GetState(), 3);
        {
            std::lock_guard<std::mutex> guard(rx_.lock);
            rx_.payloads.clear();
            rx_.media_.clear();
        }
    }
}

TEST_F(AVTest, ConfigurationErrorsAndOversizedLogin)
{
    svctest::LogCapture log;
    EXPECT_EQ(av_->Connect(), -1);
    EXPECT_TRUE(log.contains("failed to connect,config first!"));
    EXPECT_EQ(av_->Config(nullptr), -1);
    AVConfig none = config({});
    EXPECT_EQ(av_->Config(&none), -1);
    EXPECT_TRUE(log.contains("no server ip"));

    AVServer portless;
    portless.ip = INADDR_LOOPBACK;
    UdpPeer relay;
    AVConfig c = config({portless, Server(relay.port())});
    c.loginText.assign(96, 'x'); // too large for the request
    ASSERT_EQ(av_->Config(&c), 0);
    EXPECT_EQ(av_->Connect(), -1);
    EXPECT_TRUE(log.contains("no server port to connect"));
    ASSERT_EQ(av_->Connect(), 0); // goes on with the next server
    std::vector<uint8_t> p;
    EXPECT_FALSE(relay.receive(p, 100));
}

// The two datagram readers the reactor's receive goes through, on the
// datagrams a peer or a receive can make: cut short, past the buffer or
// past one receive, and whole.
TEST(DatagramReaders, RefuseTruncatedAndOversizedDatagramsAndReadWholeOnes)
{
    uint8_t buffer[2048] = {};
    struct UdpCase
    {
        const char* name;
        long received;
        int length;
    };
    const UdpCase udpCases[] = {{"failed receive", -1, -1},
                                {"count past the buffer", 2049, -1},
                                {"empty", 0, 0},
                                {"whole buffer", 2048, 2048}};
    for (const UdpCase& c : udpCases) {
        SCOPED_TRACE(c.name);
        const Datagram d = ReadDatagram(buffer, sizeof(buffer), c.received, 0x7F000001u, 51000);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.port, c.length < 0 ? 0 : 51000);
    }

    // Head (0x0A, command), sender, tag, kind, payload length, payload.
    auto media = [](size_t declared, size_t payload, size_t trailing) {
        std::vector<uint8_t> m(27 + payload + trailing, 0x5A);
        std::memset(m.data(), 0, 27);
        m[0] = 0x0A;
        imora::StoreBE(m.data() + 5, 0x150053, 4);
        imora::StoreBE(m.data() + 12, 0x0102030405060708ull, 8);
        imora::StoreBE(m.data() + 20, 0x11223344u, 4);
        m[24] = 1;
        imora::StoreBE(m.data() + 25, declared, 2);
        return m;
    };
    std::vector<uint8_t> reply(36, 0);
    reply[0] = 0x0A;
    std::vector<uint8_t> refusedReply = reply;
    refusedReply[15] = 1;
    using R = AVTransport::Received;
    struct AVCase
    {
        const char* name;
        int state;
        std::vector<uint8_t> datagram;
        R::Kind kind;
    };
    const AVCase avCases[] = {
        {"reply whole", 1, reply, R::EnteredRoom},
        {"reply cut short", 1, std::vector<uint8_t>(reply.begin(), reply.end() - 1), R::Refused},
        {"reply with a result", 1, refusedReply, R::Refused},
        {"reply past one receive", 1, std::vector<uint8_t>(2049, 0), R::Refused},
        {"media head cut short", 2, std::vector<uint8_t>(26, 0), R::Refused},
        {"media payload cut short", 2, media(10, 9, 0), R::Refused},
        {"media past one receive", 2, media(2021, 2021, 1), R::Refused},
        {"media empty", 2, media(0, 0, 0), R::Nothing},
        {"media largest", 2, media(2021, 2021, 0), R::Media},
        {"media with trailing bytes", 2, media(10, 10, 5), R::Media},
        {"not connecting", 0, reply, R::Nothing},
    };
    for (const AVCase& c : avCases) {
        SCOPED_TRACE(c.name);
        const R r = AVTransport::ReadDatagram(c.state, c.datagram.data(), c.datagram.size());
        EXPECT_EQ(r.kind, c.kind);
        if (r.kind == R::Media) {
            EXPECT_EQ(r.media.data, c.datagram.data() + 27);
            EXPECT_EQ(static_cast<size_t>(r.media.length), imora::LoadBE(c.datagram.data() + 25, 2));
            EXPECT_EQ(r.media.senderId, 0x0102030405060708ull);
            EXPECT_EQ(r.media.mediaTag, 0x11223344u);
            EXPECT_TRUE(r.media.marked);
        }
    }
}

} // namespace
