// Records, as seeds of the decoding fuzz target, what a real run against the
// back-end stand-in sends the library: two members of the seed's course
// join an extended session (types 1, 2, 10, with candidates), open their
// media paths, confirm, publish, subscribe, send a message, a BOT100 list
// and type-10 data, and leave. Every envelope the agents receive is written
// as a frame, every datagram a path receives as it came, each after the
// byte that names the class its body is read as (BodyClasses.h).
//
// strell_ua8_seed_recorder FOLDER
#include "BodyClasses.h"
#include "StandInProcess.h"
#include "StrellTransportPacket.h"
#include "core/StrellCore.h"
#include "core/StrellDelegate.h"
#include "mcs.pb.h"
#include "message/StrellFrame.h"
#include "net/StrellTransaction.h"
#include "session/StrellUserAgent.h"

#include <Poco/Delegate.h>
#include <Poco/File.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetException.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A limit of plainMs on the plain build, for this one: a checkers' build
// runs the stand-in and the library several times slower (its ctest passes
// the build's TAVLO_TEST_SLOWDOWN).
int Patience(int plainMs)
{
    const char* given = std::getenv("TAVLO_TEST_SLOWDOWN");
    const int slowdown = given ? std::atoi(given) : 1;
    return slowdown > 1 ? plainMs * slowdown : plainMs;
}

class Store
{
public:
    explicit Store(std::string folder) : m_folder(std::move(folder)) {}

    void envelope(const std::string& what, const StrellMessage& message, unsigned char bodyClass)
    {
        std::string frame;
        if (strell::StrellFrameCutter::encode(message, frame)) {
            write("envelope_" + what, bodyClass, frame);
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stream.empty()) {
                m_streamClass = bodyClass;
            }
            if (m_stream.size() + frame.size() < kLongestInput) {
                m_stream += frame;
            }
        }
    }
    // The envelopes back to back, as one connection delivers them: a seed
    // as long as the fuzzer's inputs may grow, of real content.
    void stream()
    {
        std::string bytes;
        unsigned char bodyClass = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            bytes = m_stream;
            bodyClass = m_streamClass;
        }
        if (!bytes.empty()) {
            write("stream_envelopes", bodyClass, bytes);
        }
    }
    void datagram(const std::string& what, const uint8_t* data, int length)
    {
        write("datagram_" + what, 0,
              std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
    }
    int count() const { return m_count.load(); }

private:
    void write(const std::string& what, unsigned char bodyClass, const std::string& bytes)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "recorded_%03d_", m_count.fetch_add(1));
        std::ofstream out(m_folder + "/" + prefix + what, std::ios::binary);
        out.put(static_cast<char>(bodyClass));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // The decoding run's -max_len, the class byte included.
    static constexpr std::size_t kLongestInput = 4096;

    std::string m_folder;
    std::mutex m_lock;
    std::string m_stream;
    unsigned char m_streamClass = 0;
    std::atomic<int> m_count{0};
};

// One request and its answer (null when none came in time).
class Exchange : public Poco::RefCountedObject
{
public:
    void onResponse(const void*, strell::ResponsePtr& response)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_response = response;
        m_changed.notify_all();
    }
    static strell::ResponsePtr send(strell::StrellUserAgent* agent,
                                    Poco::AutoPtr<strell::StrellRequest> request, int timeoutMs)
    {
        Poco::AutoPtr<Exchange> exchange(new Exchange());
        Poco::AutoPtr<strell::StrellTransaction> transaction =
            strell::StrellTransaction::Create(request.get(), agent);
        transaction->responseEvent += strell::makeDelegate(exchange.get(), &Exchange::onResponse);
        transaction->SendRequest();
        std::unique_lock<std::mutex> guard(exchange->m_lock);
        exchange->m_changed.wait_for(guard, std::chrono::milliseconds(Patience(timeoutMs)),
                                     [&exchange]() { return !exchange->m_response.isNull(); });
        return exchange->m_response;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    strell::ResponsePtr m_response;
};

// The class an extended session reads a pushed request's body as.
unsigned char PushedBodyClass(const std::string& event)
{
    using namespace strellfuzz;
    if (event == "media.xsession.update") {
        return SelectorOf<PublisherUpdate>();
    }
    if (event == "media.config.update") {
        return SelectorOf<XSessionMediaConfig>();
    }
    if (event == "xsession.config.update") {
        return SelectorOf<XSessionConfig>();
    }
    if (event == "x.msg") {
        return SelectorOf<XSessionMessage>();
    }
    if (event == "bot100.notify") {
        return SelectorOf<BOT100Notify>();
    }
    return 0;
}

// What the server pushes to an agent outside a session of its own.
struct Pushed
{
    Store* store = nullptr;
    std::string who;
    void onRequest(const void*, strell::RequestPtr& request)
    {
        store->envelope(who + "_request_" + std::to_string(request->method()), *request->message(),
                        PushedBodyClass(request->event()));
    }
};

bool Until(const std::function<bool()>& pred, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(Patience(timeoutMs));
    while (!pred()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct Path
{
    std::unique_ptr<Poco::Net::DatagramSocket> socket;
    int64_t accessId = 0;
    int64_t coreId = 0;
    int type = 0;
    bool accessed = false;
};

// Sends one datagram and records whatever comes back within a moment.
void Roundtrip(Store& store, Path& path, strell::TransportPacket& packet, const std::string& what)
{
    if (!strell::encode(packet)) {
        return;
    }
    path.socket->sendBytes(packet.buffer, packet.totalLength);
    uint8_t reply[3000];
    try {
        const int length = path.socket->receiveBytes(reply, sizeof reply);
        if (length > 0) {
            store.datagram(what, reply, length);
            if (packet.type == 0 && length >= 5 && reply[4] == 0) {
                path.accessed = true;
            }
        }
    } catch (const Poco::TimeoutException&) {
    }
}

void OpenPath(Store& store, Path& path, const std::string& auth, const std::string& ip, int port)
{
    path.socket = std::make_unique<Poco::Net::DatagramSocket>(Poco::Net::SocketAddress("127.0.0.1", 0), true);
    path.socket->connect(Poco::Net::SocketAddress(ip, static_cast<Poco::UInt16>(port)));
    path.socket->setReceiveTimeout(Poco::Timespan(0, 1000 * Patience(500)));
    uint8_t buffer[256] = {};
    strell::TransportPacket access(buffer, sizeof buffer);
    access.type = 0;
    access.hasExtraBlock = true;
    access.extraBlock = strell::ValueBlock::FromNumber(static_cast<uint64_t>(path.accessId));
    access.payloadLength = static_cast<int>(std::min<std::size_t>(auth.size(), 200));
    std::memcpy(access.payload(), auth.data(), static_cast<std::size_t>(access.payloadLength));
    Roundtrip(store, path, access, "access_type" + std::to_string(path.type));
    uint8_t ka[64] = {};
    strell::TransportPacket keepAlive(ka, sizeof ka);
    keepAlive.type = 4;
    keepAlive.seq = 1;
    keepAlive.payloadLength = 13;
    const int64_t now = Clock::now().time_since_epoch().count();
    std::memcpy(keepAlive.payload(), &now, 8);
    Roundtrip(store, path, keepAlive, "keepalive_type" + std::to_string(path.type));
}

struct Member
{
    Poco::AutoPtr<strell::StrellUserAgent> agent;
    Pushed pushed;
    std::string sid;
    int64_t peerId = 0;
    std::vector<Path> paths;
};

Poco::AutoPtr<strell::StrellRequest> InSession(Member& member, int method, const std::string& event,
                                               const google::protobuf::Message* body = nullptr)
{
    Poco::AutoPtr<strell::StrellRequest> request =
        body ? member.agent->CreateRequest(method, event, *body) : member.agent->CreateRequest(method, event);
    request->message()->mutable_to()->set_key("900001");
    request->message()->mutable_to()->set_id(member.peerId);
    request->message()->set_sid(member.sid);
    return request;
}

// bodyClass: what the asking side reads the answer's body as.
void Record(Store& store, const std::string& what, const strell::ResponsePtr& response,
            unsigned char bodyClass = 0)
{
    if (response) {
        store.envelope(what, *response->message(), bodyClass);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: strell_ua8_seed_recorder FOLDER\n");
        return 2;
    }
    Poco::File(argv[1]).createDirectories();
    Store store(argv[1]);
    strellbench::StandInProcess backend;
    std::string error;
    if (!backend.start(&error, R"({"candidates": 1, "noCoreId": [2]})")) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    strell::StrellCoreOptions options;
    options.tracerouteIntervalMs = 0;
    strell::StrellCore core(options);
    core.start();
    Member members[2];
    const char* keys[2] = {"student1", "student2"};
    for (int i = 0; i < 2; ++i) {
        strell::StrellUserConfig user;
        user.key = keys[i];
        user.password = backend.password(keys[i]);
        user.lbsAddresses = "127.0.0.1:" + std::to_string(backend.rtsig);
        members[i].agent = new strell::StrellUserAgent(&core, user);
        members[i].pushed.store = &store;
        members[i].pushed.who = keys[i];
        members[i].agent->requestEvent += Poco::delegate(&members[i].pushed, &Pushed::onRequest);
        strell::StrellUserAgent* agent = members[i].agent.get();
        agent->Login();
        if (!Until([agent]() { return agent->GetState() == strell::UA_STATE_LBS_ADDR_READY; }, 10000) ||
            agent->Login() != 0 ||
            !Until([agent]() { return agent->GetState() == strell::UA_STATE_LOGINED; }, 10000)) {
            std::fprintf(stderr, "%s did not sign in\n", keys[i]);
            core.stop();
            return 1;
        }
    }

    for (int i = 0; i < 2; ++i) {
        Member& member = members[i];
        JoinXSessionRequest join;
        for (const int type : {1, 2, 10}) {
            join.add_streamtypes(type);
        }
        join.set_ip("127.0.0.1");
        Poco::AutoPtr<strell::StrellRequest> invite =
            member.agent->CreateRequest(StrellMessage_Method_INVITE, "media.xsession", join);
        invite->message()->mutable_to()->set_key("900001");
        StrellHeader* multi = invite->message()->add_others();
        multi->set_name("multi.access.enable");
        multi->set_value("1");
        strell::ResponsePtr joined = Exchange::send(member.agent.get(), invite, 10000);
        Record(store, std::string(keys[i]) + "_join", joined, strellfuzz::SelectorOf<JoinXSessionResponse>());
        JoinXSessionResponse* body = joined ? joined->getBody<JoinXSessionResponse>() : nullptr;
        if (!body) {
            std::fprintf(stderr, "%s: no usable join answer\n", keys[i]);
            continue;
        }
        member.sid = joined->sid();
        member.peerId = joined->message()->to().id();
        for (const StreamInfo& stream : body->streams()) {
            Path main;
            main.accessId = stream.accessid();
            main.coreId = stream.coreid();
            main.type = stream.streamtype();
            OpenPath(store, main, stream.auth(), stream.ip(), stream.port());
            member.paths.push_back(std::move(main));
            for (const AccessCandidateInfo& candidate : stream.candidates()) {
                Path extra;
                extra.accessId = candidate.accessid();
                extra.type = stream.streamtype();
                OpenPath(store, extra, candidate.auth(), candidate.ip(), candidate.port());
            }
        }
        XSessionAckBody ack;
        for (const Path& path : member.paths) {
            if (path.accessed && path.coreId != 0) {
                XSessionAckBody_CoreAndAccess* pair = ack.add_confirmaccess();
                pair->set_core(path.coreId);
                pair->set_access(path.accessId);
            }
        }
        Poco::AutoPtr<strell::StrellRequest> confirm =
            InSession(member, StrellMessage_Method_ACK, "media.xsession", &ack);
        member.agent->SendMessage(confirm.get());
    }

    // Publish, subscribe, a message, a BOT100 list: answered or not, what
    // comes back is recorded.
    PublishStream publish;
    for (const int type : {1, 2, 10}) {
        publish.add_streamtypes(type);
    }
    Record(store, "publish",
           Exchange::send(
               members[0].agent.get(),
               InSession(members[0], StrellMessage_Method_INFO, "media.xsession.publish", &publish), 2000));
    SubscribePublisher subscribe;
    PublisherInfo* from = subscribe.add_publishers();
    from->set_key("student1");
    for (const int type : {1, 2, 10}) {
        from->add_streamtypes(type);
    }
    Record(store, "subscribe",
           Exchange::send(
               members[1].agent.get(),
               InSession(members[1], StrellMessage_Method_INFO, "media.xsession.subscribe", &subscribe),
               2000));
    XSessionMessage text;
    text.set_type(1);
    text.set_content("hello \"student2\"\n");
    Poco::AutoPtr<strell::StrellRequest> message =
        InSession(members[0], StrellMessage_Method_NOTIFY, "x.msg", &text);
    StrellHeader* to = message->message()->add_others();
    to->set_name("to");
    to->set_value("student2");
    Record(store, "msg", Exchange::send(members[0].agent.get(), message, 2000));
    BOT100Action list;
    list.set_action("list");
    Record(store, "bot100",
           Exchange::send(members[0].agent.get(),
                          InSession(members[0], StrellMessage_Method_BOT100, "bot100.action", &list), 2000),
           strellfuzz::SelectorOf<BOT100Action>());

    // Type-10 data from the first member to the second.
    for (Path& path : members[0].paths) {
        if (path.type == 10 && path.accessed) {
            uint8_t buffer[128] = {};
            strell::TransportPacket data(buffer, sizeof buffer);
            data.type = 10;
            data.payloadLength = 16;
            std::memset(data.payload(), 0x5A, 16);
            data.blocks.push_back(strell::ValueBlock::FromNumber(1));
            strell::encode(data);
            path.socket->sendBytes(buffer, data.totalLength);
        }
    }
    for (Path& path : members[1].paths) {
        if (path.type == 10 && path.accessed) {
            uint8_t reply[3000];
            try {
                const int length = path.socket->receiveBytes(reply, sizeof reply);
                store.datagram("data_type10", reply, length);
            } catch (const Poco::TimeoutException&) {
            }
        }
    }

    Record(store, "bye",
           Exchange::send(members[0].agent.get(),
                          InSession(members[0], StrellMessage_Method_BYE, "media.xsession"), 2000));
    // What the other member is told of it.
    const int before = store.count();
    Until([&store, before]() { return store.count() > before; }, 1000);
    for (Member& member : members) {
        member.agent->requestEvent -= Poco::delegate(&member.pushed, &Pushed::onRequest);
        member.agent->Logout();
    }
    core.stop();
    store.stream();
    std::printf("%d seeds recorded in %s\n", store.count(), argv[1]);
    return store.count() > 0 ? 0 : 1;
}
