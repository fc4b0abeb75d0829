// The extended session over a real user agent (not logged in; what it sends
// is recorded) and real media transports towards scripted media servers on
// loopback: the join request and its outcomes, the choice of a path per
// stream type and the confirmation that names it, the switch to another
// path after a failure, the data path, keep-alive and leaving.
#include "Await.h"
#include "LogCapture.h"
#include "PeerClient.h"
#include "StrellTransportPacket.h"
#include "core/StrellCore.h"
#include "mcs.pb.h"
#include "session/StrellUserAgent.h"
#include "session/StrellXSession.h"
#include "strell.pb.h"

#include <Poco/Delegate.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetException.h>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using strell::SessionState;

// A user agent whose envelopes are kept instead of sent.
class RecordingAgent : public strell::StrellUserAgent
{
public:
    RecordingAgent(strell::StrellCore* core, const strell::StrellUserConfig& user)
        : StrellUserAgent(core, user)
    {
    }
    void SendMessage(strell::StrellRefMessage* holder) override { sent.add(*holder->message()); }
    std::vector<StrellMessage> withMethod(int method, const std::string& to = std::string()) const
    {
        std::vector<StrellMessage> out;
        for (const StrellMessage& message : sent.values()) {
            if (message.method() == method && (to.empty() || message.to().key() == to)) {
                out.push_back(message);
            }
        }
        return out;
    }
    strelltest::Recorder<StrellMessage> sent;
};

class TestXSession : public strell::StrellXSession
{
public:
    using StrellXSession::StrellXSession;
    void answer(int code, const JoinXSessionResponse* body, const std::string& rawBody = std::string())
    {
        auto* envelope = new StrellMessage();
        envelope->set_type(StrellMessage_Type_RESPONSE);
        envelope->set_method(StrellMessage_Method_INVITE);
        envelope->set_seq(1);
        envelope->set_code(code);
        envelope->set_sid("sid-7");
        envelope->mutable_from();
        envelope->mutable_to()->set_id(0x77);
        if (body) {
            envelope->set_body(body->SerializeAsString());
        } else if (!rawBody.empty()) {
            envelope->set_body(rawBody);
        }
        strell::ResponsePtr response(new strell::StrellResponse(envelope));
        onJoinResponse(this, response);
    }
    void timeOut() { onJoinTimeout(this); }
};

// A media server: answers every access of the transport as told and keeps
// the data packets it receives.
class MediaPeer
{
public:
    struct Data
    {
        std::string payload;
        uint64_t sessionId = 0;
    };
    // accessResult 0 grants the access, 2 refuses it (the path fails).
    explicit MediaPeer(int accessResult = 0)
        : m_socket(Poco::Net::SocketAddress("127.0.0.1", 0), true), m_accessResult(accessResult)
    {
        m_socket.setReceiveTimeout(Poco::Timespan(0, 20000));
        m_thread = std::thread([this]() { run(); });
    }
    ~MediaPeer()
    {
        m_stop = true;
        m_thread.join();
    }
    int port() const { return m_socket.address().port(); }
    // The credential the join hands out for this server.
    const std::string& auth() const { return m_client.auth(); }
    // The server ends the path (a packet of type 6).
    void fail() { send(6, ""); }
    void send(int type, const std::string& payload)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        uint8_t buffer[3100] = {};
        strell::TransportPacket packet(buffer, sizeof buffer);
        packet.type = static_cast<uint8_t>(type);
        packet.payloadLength = static_cast<int>(payload.size());
        std::copy(payload.begin(), payload.end(), packet.payload());
        packet.seq = m_seq++;
        strell::encode(packet);
        m_socket.sendTo(buffer, packet.totalLength, m_client.address());
    }
    strelltest::Recorder<Data> data;
    // The transport sends these once it is connected.
    strelltest::Recorder<int> keepAlives;

private:
    void run()
    {
        uint8_t bytes[4000];
        while (!m_stop) {
            Poco::Net::SocketAddress from;
            int got = 0;
            try {
                got = m_socket.receiveFrom(bytes, sizeof bytes, from);
            } catch (const Poco::Exception&) {
                continue;
            }
            strell::TransportPacket packet;
            if (!strell::decode(packet, bytes, static_cast<std::size_t>(got))) {
                continue;
            }
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (!m_client.accept(from, packet)) {
                    continue;
                }
            }
            if (packet.type == 0) {
                send(0, std::string(1, static_cast<char>(m_accessResult)));
            } else if (packet.type == 4) {
                keepAlives.add(1);
            } else if (packet.type == 10) {
                Data d;
                d.payload.assign(reinterpret_cast<const char*>(packet.payload()),
                                 static_cast<std::size_t>(packet.payloadLength));
                d.sessionId = packet.blocks.empty() ? 0 : packet.blocks.front().number();
                data.add(d);
            }
        }
    }

    Poco::Net::DatagramSocket m_socket;
    const int m_accessResult;
    std::mutex m_lock;
    strelltest::PeerClient m_client;
    uint32_t m_seq = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Seen
{
    void onState(const void*, SessionState& state) { states.add(state); }
    void onData(const void*, strell::DataReceivedArgs& args)
    {
        data.add(std::to_string(args.streamType) + ":" +
                 std::string(reinterpret_cast<const char*>(args.data), static_cast<std::size_t>(args.size)));
    }
    void onEvent(const void*, strell::XSessionEventArgs& args) { events.add(args.param); }
    void onConfig(const void*, strell::XSessionConfigUpdate& update) { configs.add(update.configs); }
    strelltest::Recorder<SessionState> states;
    strelltest::Recorder<std::string> data;
    strelltest::Recorder<int> events;
    strelltest::Recorder<std::map<std::string, std::string>> configs;
};

StreamInfo Stream(int type, int64_t accessId, int port, const std::string& auth, bool coreId = true)
{
    StreamInfo stream;
    stream.set_accessid(accessId);
    stream.set_streamtype(type);
    stream.set_auth(auth);
    stream.set_ip("127.0.0.1");
    stream.set_port(port);
    stream.set_mediaid(100 + type);
    stream.set_sessionid(9000 + type);
    if (coreId) {
        stream.set_coreid(500 + type);
    }
    return stream;
}

StreamInfo Stream(int type, int64_t accessId, const MediaPeer& peer, bool coreId = true)
{
    return Stream(type, accessId, peer.port(), peer.auth(), coreId);
}

void AddCandidate(StreamInfo& stream, int64_t accessId, const MediaPeer& peer)
{
    AccessCandidateInfo* candidate = stream.add_candidates();
    candidate->set_accessid(accessId);
    candidate->set_auth(peer.auth());
    candidate->set_ip("127.0.0.1");
    candidate->set_port(peer.port());
    candidate->set_protocol(0);
}

class XSessionTest : public ::testing::Test
{
protected:
    XSessionTest()
    {
        options.tracerouteIntervalMs = 0;
        options.sessionKeepAliveMs = 50;
        core = std::make_unique<strell::StrellCore>(options);
        log = std::make_unique<strelltest::LogCapture>();
        core->start();
        strell::StrellUserConfig user;
        user.key = "student1";
        agent = new RecordingAgent(core.get(), user);
        session = new TestXSession(agent.get(), "900001");
        session->stateChanged += Poco::delegate(&seen, &Seen::onState);
        session->dataReceived += Poco::delegate(&seen, &Seen::onData);
        session->sessionEvent += Poco::delegate(&seen, &Seen::onEvent);
        session->configUpdated += Poco::delegate(&seen, &Seen::onConfig);
    }
    ~XSessionTest() override
    {
        session->leave();
        session->stateChanged -= Poco::delegate(&seen, &Seen::onState);
        session->dataReceived -= Poco::delegate(&seen, &Seen::onData);
        session->sessionEvent -= Poco::delegate(&seen, &Seen::onEvent);
        session->configUpdated -= Poco::delegate(&seen, &Seen::onConfig);
        session = nullptr;
        agent = nullptr;
        core->stop();
        log.reset();
    }

    bool joined() { return seen.states.waitForValue(strell::SESSION_JOINED); }
    std::vector<std::pair<int64_t, int64_t>> ackPairs(const std::string& key = "900001")
    {
        std::vector<std::pair<int64_t, int64_t>> pairs;
        const std::vector<StrellMessage> acks = agent->withMethod(StrellMessage_Method_ACK, key);
        EXPECT_EQ(acks.size(), 1u);
        if (acks.empty() || !acks.front().has_body()) {
            return pairs;
        }
        XSessionAckBody body;
        EXPECT_TRUE(body.ParseFromString(acks.front().body()));
        for (const auto& pair : body.confirmaccess()) {
            pairs.emplace_back(pair.core(), pair.access());
        }
        return pairs;
    }

    strell::StrellCoreOptions options;
    std::unique_ptr<strell::StrellCore> core;
    std::unique_ptr<strelltest::LogCapture> log;
    Poco::AutoPtr<RecordingAgent> agent;
    Poco::AutoPtr<TestXSession> session;
    Seen seen;
};

TEST_F(XSessionTest, JoinWithoutTypesCompletesAtOnceAndASecondJoinChangesNothing)
{
    session->addSetting("b.setting", "x");
    ASSERT_EQ(session->join(), 0);
    const std::vector<StrellMessage> invites = agent->withMethod(StrellMessage_Method_INVITE);
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0].event(), "media.xsession");
    EXPECT_FALSE(invites[0].has_sid());
    ASSERT_EQ(invites[0].others_size(), 2);
    EXPECT_EQ(invites[0].others(0).name(), "b.setting"); // ascending key order
    EXPECT_EQ(invites[0].others(1).name(), "multi.access.enable");
    EXPECT_EQ(invites[0].others(1).value(), "1");
    JoinXSessionRequest request;
    ASSERT_TRUE(request.ParseFromString(invites[0].body()));
    EXPECT_EQ(request.streamtypes_size(), 0);

    EXPECT_EQ(session->join(), -1); // while joining
    session->answer(0, nullptr);
    ASSERT_TRUE(joined());
    EXPECT_TRUE(ackPairs().empty());
    const StrellMessage ack = agent->withMethod(StrellMessage_Method_ACK).front();
    EXPECT_EQ(ack.sid(), "sid-7");
    EXPECT_EQ(ack.to().id(), 0x77);
    EXPECT_EQ(session->getSid(), "sid-7");

    // Joined: a second join is refused and the session stays joined.
    EXPECT_EQ(session->join(), -1);
    EXPECT_EQ(session->getState(), strell::SESSION_JOINED);
    EXPECT_EQ(session->getError(), 0);
    EXPECT_TRUE(log->has("error state request join 3"));
    EXPECT_EQ(agent->sessionCount(), 1u);

    // Keep-alive on the session's interval, then leave: BYE, no more SKA.
    ASSERT_TRUE(agent->sent.waitFor([](const std::vector<StrellMessage>& sent) {
        return std::count_if(sent.begin(), sent.end(), [](const StrellMessage& m) {
                   return m.method() == StrellMessage_Method_SKA && m.sid() == "sid-7";
               }) >= 2;
    }));
    session->leave();
    EXPECT_EQ(session->getState(), strell::SESSION_LEAVE);
    EXPECT_EQ(agent->sessionCount(), 0u);
    ASSERT_EQ(agent->withMethod(StrellMessage_Method_BYE).size(), 1u);
    const std::size_t skas = agent->withMethod(StrellMessage_Method_SKA, "900001").size();
    session->leave(); // again: nothing sent
    EXPECT_EQ(agent->withMethod(StrellMessage_Method_BYE).size(), 1u);
    // Another session's keep-alives go on while this one stays silent.
    Poco::AutoPtr<TestXSession> probe(new TestXSession(agent.get(), "other"));
    ASSERT_EQ(probe->join(), 0);
    probe->answer(0, nullptr);
    ASSERT_TRUE(agent->sent.waitFor([](const std::vector<StrellMessage>& sent) {
        return std::count_if(sent.begin(), sent.end(), [](const StrellMessage& m) {
                   return m.method() == StrellMessage_Method_SKA && m.to().key() == "other";
               }) >= 2;
    }));
    probe->leave();
    EXPECT_EQ(agent->withMethod(StrellMessage_Method_SKA, "900001").size(), skas);
}

TEST_F(XSessionTest, LeavingFromTheJoinedHandlerStartsNoKeepAlive)
{
    struct Leaver
    {
        void onState(const void*, SessionState& state)
        {
            if (state == strell::SESSION_JOINED) {
                session->leave(); // the session's lock is not held here
            }
        }
        strell::StrellXSession* session = nullptr;
    } leaver;
    leaver.session = session.get();
    session->stateChanged += Poco::delegate(&leaver, &Leaver::onState);
    ASSERT_EQ(session->join(), 0);
    const int held = session->referenceCount(); // the fixture and the join's transaction
    session->answer(0, nullptr);
    session->stateChanged -= Poco::delegate(&leaver, &Leaver::onState);
    EXPECT_EQ(session->getState(), strell::SESSION_LEAVE);
    EXPECT_EQ(session->referenceCount(), held); // no timer task holds it
    ASSERT_EQ(agent->withMethod(StrellMessage_Method_BYE).size(), 1u);

    Poco::AutoPtr<TestXSession> probe(new TestXSession(agent.get(), "other"));
    ASSERT_EQ(probe->join(), 0);
    probe->answer(0, nullptr);
    ASSERT_TRUE(agent->sent.waitFor([](const std::vector<StrellMessage>& sent) {
        return std::count_if(sent.begin(), sent.end(), [](const StrellMessage& m) {
                   return m.method() == StrellMessage_Method_SKA && m.to().key() == "other";
               }) >= 2;
    }));
    probe->leave();
    EXPECT_TRUE(agent->withMethod(StrellMessage_Method_SKA, "900001").empty());
}

TEST_F(XSessionTest, FailedJoins)
{
    struct Case
    {
        const char* name;
        std::vector<int> types;
        int code;
        bool body;           // an empty JoinXSessionResponse
        const char* rawBody; // bytes that do not decode
        bool timeout;
        int error;
    };
    const Case cases[] = {
        {"refused", {1}, 403, false, nullptr, false, 5003},
        {"types asked, no body", {1, 2}, 0, false, nullptr, false, 5004},
        {"types asked, no streams", {1}, 0, true, nullptr, false, 5004},
        {"types asked, body does not decode", {1}, 0, false, "\xff\xff\xff", false, 5004},
        {"no answer", {1}, 0, false, nullptr, true, 5002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Poco::AutoPtr<TestXSession> x(new TestXSession(agent.get(), "room"));
        x->setMediaTypes(c.types);
        ASSERT_EQ(x->join(), 0);
        if (c.timeout) {
            x->timeOut();
        } else {
            JoinXSessionResponse empty;
            x->answer(c.code, c.body ? &empty : nullptr, c.rawBody ? c.rawBody : "");
        }
        EXPECT_EQ(x->getState(), strell::SESSION_ERROR);
        EXPECT_EQ(x->getError(), c.error);
        // Late answers and time-outs change nothing.
        x->timeOut();
        x->answer(0, nullptr);
        EXPECT_EQ(x->getError(), c.error);
        EXPECT_EQ(x->join(), -1);
        x->leave();
        EXPECT_EQ(x->getState(), strell::SESSION_ERROR);
    }
    EXPECT_TRUE(agent->withMethod(StrellMessage_Method_ACK).empty());
    EXPECT_TRUE(agent->withMethod(StrellMessage_Method_BYE).empty());
}

TEST_F(XSessionTest, TheAckNamesTheChosenAccessesUntilOneWithoutCore)
{
    struct Case
    {
        const char* name;
        bool core1;
        bool core2;
        std::vector<std::pair<int64_t, int64_t>> pairs;
    };
    const Case cases[] = {
        {"both", true, true, {{501, 0x11}, {502, 0x12}}},
        {"type 1 without core", false, true, {}},
        {"type 2 without core", true, false, {{501, 0x11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaPeer audio;
        MediaPeer video;
        MediaPeer candidate;
        Poco::AutoPtr<TestXSession> x(new TestXSession(agent.get(), c.name));
        Seen local;
        x->stateChanged += Poco::delegate(&local, &Seen::onState);
        x->setMediaTypes({2, 1});
        ASSERT_EQ(x->join(), 0);
        JoinXSessionResponse body;
        *body.add_streams() = Stream(1, 0x11, audio, c.core1);
        StreamInfo v = Stream(2, 0x12, video, c.core2);
        AddCandidate(v, 0x12, video); // its own access: no transport
        AddCandidate(v, 0x22, candidate);
        *body.add_streams() = v;
        x->answer(0, &body);
        ASSERT_TRUE(local.states.waitForValue(strell::SESSION_JOINED));
        EXPECT_EQ(ackPairs(c.name), c.pairs);
        EXPECT_EQ(x->chosenAccess(2), 0x12); // the main path, the candidate stays spare
        const std::string port = std::to_string(audio.port());
        EXPECT_EQ(x->info("amps", "-"), "127.0.0.1:" + port);
        EXPECT_EQ(x->info("vmps", "-"), "127.0.0.1:" + std::to_string(video.port()) +
                                            "|127.0.0.1:" + std::to_string(candidate.port()));
        EXPECT_EQ(x->info("smps", "-"), "");
        const auto streams = x->localStreams();
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams.at(2).streamId, 102);
        x->leave();
        x->stateChanged -= Poco::delegate(&local, &Seen::onState);
    }
}

TEST_F(XSessionTest, DataGoesOnTheChosenPathStampedAndComesBackOnlyWhenJoined)
{
    MediaPeer peer10;
    session->setMediaTypes({10});
    const strell::OutgoingPacket before{0, reinterpret_cast<const uint8_t*>("early"), 5};
    session->sendData(before, 10); // not joined: dropped
    ASSERT_EQ(session->join(), 0);
    JoinXSessionResponse body;
    *body.add_streams() = Stream(10, 0x10, peer10);
    *body.add_streams() = Stream(2, 0x12, 0, "auth"); // no usable address: left out
    session->answer(0, &body);
    ASSERT_TRUE(joined());
    EXPECT_EQ(session->localStreams().size(), 1u);
    EXPECT_EQ(session->info("smps", "-"), "127.0.0.1:" + std::to_string(peer10.port()));

    const strell::OutgoingPacket packet{1, reinterpret_cast<const uint8_t*>("frame-1"), 7};
    session->sendData(packet, 10);
    session->sendData(packet, 1); // no path of that type
    ASSERT_TRUE(peer10.data.waitForCount(1));
    EXPECT_EQ(peer10.data.values().front().payload, "frame-1");
    EXPECT_EQ(peer10.data.values().front().sessionId, 9010u);

    peer10.send(10, "back-1");
    ASSERT_TRUE(seen.data.waitForCount(1));
    EXPECT_EQ(seen.data.values().front(), "10:back-1");
}

TEST_F(XSessionTest, AFailedMainPathGivesWayToAConnectedCandidate)
{
    // While joining: the main path is refused, its connected candidate is
    // chosen and named in the ACK.
    MediaPeer refusing(2);
    MediaPeer spare;
    MediaPeer other;
    session->setMediaTypes({10});
    ASSERT_EQ(session->join(), 0);
    JoinXSessionResponse body;
    StreamInfo stream = Stream(10, 0x10, refusing);
    AddCandidate(stream, 0x20, spare);
    AddCandidate(stream, 0x30, other);
    *body.add_streams() = stream;
    session->answer(0, &body);
    ASSERT_TRUE(joined());
    const auto pairs = ackPairs();
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_TRUE(pairs[0].second == 0x20 || pairs[0].second == 0x30);
    const int64_t first = session->chosenAccess(10);
    MediaPeer& chosen = first == 0x20 ? spare : other;
    MediaPeer& remaining = first == 0x20 ? other : spare;
    ASSERT_TRUE(remaining.keepAlives.waitForCount(1)); // connected too

    // Joined: the chosen path fails, the other connected one takes over with
    // four empty packets, and data goes on there.
    chosen.fail();
    ASSERT_TRUE(remaining.data.waitForCount(4));
    for (const auto& d : remaining.data.values()) {
        EXPECT_TRUE(d.payload.empty());
        EXPECT_EQ(d.sessionId, 9010u);
    }
    EXPECT_EQ(session->chosenAccess(10), first == 0x20 ? 0x30 : 0x20);
    EXPECT_EQ(session->getState(), strell::SESSION_JOINED);
    const strell::OutgoingPacket packet{0, reinterpret_cast<const uint8_t*>("after"), 5};
    session->sendData(packet, 10);
    EXPECT_TRUE(remaining.data.waitFor([](const std::vector<MediaPeer::Data>& data) {
        return std::any_of(data.begin(), data.end(),
                           [](const MediaPeer::Data& d) { return d.payload == "after"; });
    }));

    // The last one fails: nothing can take over (the server's end is 5008).
    remaining.fail();
    ASSERT_TRUE(seen.states.waitForValue(strell::SESSION_ERROR));
    EXPECT_EQ(session->getError(), 5008);
}

TEST_F(XSessionTest, AllMainPathsRefusedEndsTheJoinAfterTheLastOne)
{
    MediaPeer refusing1(2);
    MediaPeer refusing2(2);
    session->setMediaTypes({1, 2});
    ASSERT_EQ(session->join(), 0);
    JoinXSessionResponse body;
    *body.add_streams() = Stream(1, 0x11, refusing1);
    *body.add_streams() = Stream(2, 0x12, refusing2);
    session->answer(0, &body);
    ASSERT_TRUE(seen.states.waitForValue(strell::SESSION_ERROR));
    EXPECT_EQ(session->getError(), 5005);
    EXPECT_TRUE(log->has("main transport 11 error(102) on joining."));
    EXPECT_TRUE(log->has("main transport 12 error(102) on joining."));
    EXPECT_TRUE(agent->withMethod(StrellMessage_Method_ACK).empty());
}

TEST_F(XSessionTest, TheJoinTakesOverTheServersConfigurations)
{
    JoinXSessionResponse body;
    for (const auto& entry : {std::make_pair("a", "1"), std::make_pair("b", "2"), std::make_pair("a", "3")}) {
        StrellEntry* e = body.mutable_configs()->add_configs();
        e->set_key(entry.first);
        e->set_value(entry.second);
    }
    XSessionMediaConfig* media = body.mutable_mediaconfig();
    XSessionCallConfig* call = media->mutable_callconfig(); // start above max: refused
    call->set_minbitrate(100);
    call->set_maxbitrate(200);
    call->set_startbitrate(300);
    call->set_reservebitrate(0);
    XSessionVideoConfig* camera = media->mutable_cameraconfig();
    camera->set_minbitrate(100);
    camera->set_maxbitrate(900);
    camera->set_startbitrate(500);
    camera->set_targetbitrate(600);
    camera->set_width(640);
    camera->set_height(480);
    camera->set_qp(30);
    camera->set_maxframerate(15);
    camera->set_enforceminbitrate(true);
    camera->set_enable(true);
    ASSERT_EQ(session->join(), 0);
    session->answer(0, &body);
    ASSERT_TRUE(joined());
    EXPECT_EQ(seen.events.values(), std::vector<int>{1});
    const std::map<std::string, std::string> expected{{"a", "3"}, {"b", "2"}};
    EXPECT_EQ(seen.configs.values(), (std::vector<std::map<std::string, std::string>>{expected}));
    EXPECT_EQ(session->configs(), expected);
    strell::CallConfigRecord callRecord;
    EXPECT_FALSE(session->callConfig(callRecord));
    EXPECT_TRUE(log->has("call bitrate config error"));
    strell::VideoConfigRecord cameraRecord;
    ASSERT_TRUE(session->cameraConfig(cameraRecord));
    EXPECT_EQ(cameraRecord.width, 640);
    EXPECT_TRUE(cameraRecord.enforceMinBitrate);
    strell::VideoConfigRecord captureRecord;
    EXPECT_FALSE(session->captureConfig(captureRecord));
}

} // namespace
