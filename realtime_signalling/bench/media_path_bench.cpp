// Media packets of 1000 bytes from one media session to another (two users
// in this process, through the C interface) via the stand-in's media
// server, beside two bare datagram sockets that make their accesses by hand
// (the same grant, access and join the sessions make) and send the same
// pre-encoded type-1 packets through the same server. Each round sends a
// burst and waits for it at the other end; counters: delivered packets per
// second and the p50/p95 latency. Prints the throughput ratio at the end
// (target at least 0.6).
#include "StrellTransportPacket.h"
#include "core/StrellDelegate.h"
#include "mcs.pb.h"
#include "net/StrellTransaction.h"
#include "session/StrellUserAgent.h"
#include "strell/strell_api.h"

#include <Poco/File.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetException.h>
#include <Poco/Path.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/TemporaryFile.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPacket = 1000;
constexpr int kBurst = 100;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Arrivals at the receiving end: each packet carries its send time.
struct Arrivals
{
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    std::vector<double> latencyUs;

    void add(const uint8_t* data, int length)
    {
        if (length < 8) {
            return;
        }
        int64_t sent = 0;
        std::memcpy(&sent, data, 8);
        std::lock_guard<std::mutex> guard(lock);
        ++count;
        latencyUs.push_back(static_cast<double>(NowNs() - sent) / 1000.0);
        changed.notify_all();
    }
    bool waitFor(int target, int timeoutMs)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                [&]() { return count >= target; });
    }
    void reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        count = 0;
        latencyUs.clear();
    }
};

Arrivals g_sessionArrivals;
std::atomic<int> g_joined{0};
std::atomic<int> g_updates{0};
std::atomic<int> g_loggedIn{0};
std::map<std::string, double> g_rate;

void OnUserState(strell_user* user, int state)
{
    if (state == 5) {
        strell_user_login(user);
    } else if (state == 2) {
        ++g_loggedIn;
    }
}

void OnSessionState(strell_session*, int state)
{
    if (state == 2) {
        ++g_joined;
    }
}

void OnUpdate(strell_session*, const strell_media_update*)
{
    ++g_updates;
}

void OnData(strell_session* session, const void* data, int len, int)
{
    if (session->user_data == 2) {
        g_sessionArrivals.add(static_cast<const uint8_t*>(data), len);
    }
}

bool Until(const std::function<bool()>& pred, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One request of the agent and its answer.
class Exchange : public Poco::RefCountedObject
{
public:
    void onResponse(const void*, strell::ResponsePtr& response)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_response = response;
        m_changed.notify_all();
    }
    strell::ResponsePtr send(strell::StrellUserAgent* agent, Poco::AutoPtr<strell::StrellRequest> request)
    {
        Poco::AutoPtr<strell::StrellTransaction> transaction =
            strell::StrellTransaction::Create(request.get(), agent);
        transaction->responseEvent += strell::makeDelegate(this, &Exchange::onResponse);
        transaction->SendRequest();
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_for(guard, std::chrono::seconds(10), [this]() { return !m_response.isNull(); });
        return m_response;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    strell::ResponsePtr m_response;
};

// A bare path: one granted audio access on a datagram socket, accessed by
// hand and joined to `session`.
struct BarePath
{
    Poco::Net::DatagramSocket socket{Poco::Net::SocketAddress("127.0.0.1", 0), true};
    int64_t accessId = 0;

    bool open(strell::StrellUserAgent* agent, const std::string& session, uint16_t mediaPort)
    {
        MediaAccessRequest ask;
        ask.set_ip("127.0.0.1");
        ask.add_types(AUDIO);
        Poco::AutoPtr<strell::StrellRequest> request =
            agent->CreateRequest(StrellMessage_Method_SERVICE, "get.media.access", ask);
        Poco::AutoPtr<Exchange> grant(new Exchange());
        strell::ResponsePtr granted = grant->send(agent, request);
        MediaAccessResponse* body = granted ? granted->getBody<MediaAccessResponse>() : nullptr;
        if (!body || body->mpus_size() < 1) {
            return false;
        }
        accessId = body->mpus(0).access().accessid();
        const std::string auth = body->mpus(0).auth();
        socket.connect(Poco::Net::SocketAddress("127.0.0.1", mediaPort));
        socket.setReceiveBufferSize(1048576); // as the transports have it
        socket.setSendBufferSize(1048576);
        socket.setReceiveTimeout(Poco::Timespan(5, 0));
        uint8_t buffer[200] = {};
        strell::TransportPacket access(buffer, sizeof buffer);
        access.type = 0;
        access.hasExtraBlock = true;
        access.extraBlock = strell::ValueBlock::FromNumber(static_cast<uint64_t>(accessId));
        access.payloadLength = static_cast<int>(auth.size());
        std::memcpy(access.payload(), auth.data(), auth.size());
        strell::encode(access);
        socket.sendBytes(buffer, access.totalLength);
        uint8_t reply[64];
        if (socket.receiveBytes(reply, sizeof reply) < 5 || reply[4] != 0) {
            return false;
        }
        JoinSessionRequest join;
        join.set_role(0);
        Access* item = join.add_accesslist();
        item->set_accessid(accessId);
        item->set_type(AUDIO);
        Poco::AutoPtr<strell::StrellRequest> invite =
            agent->CreateRequest(StrellMessage_Method_INVITE, "media.session", join);
        invite->message()->mutable_to()->set_key(session);
        Poco::AutoPtr<Exchange> joined(new Exchange());
        strell::ResponsePtr answer = joined->send(agent, invite);
        return answer && answer->isOk();
    }
};

// tavlo-backend in a data folder of its own; its ready line names the ports.
class StandIn
{
public:
    ~StandIn()
    {
        if (m_handle) {
            Poco::Process::requestTermination(m_handle->id());
            m_handle->wait();
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
        Poco::File(m_data).remove(true);
    }
    bool start(std::string* error)
    {
        m_data = Poco::TemporaryFile::tempName();
        Poco::File(m_data).createDirectories();
        m_handle = std::make_unique<Poco::ProcessHandle>(Poco::Process::launch(
            TAVLO_BACKEND_PATH, std::vector<std::string>{"--data", m_data}, nullptr, &m_out, nullptr));
        m_stream = std::make_unique<Poco::PipeInputStream>(m_out);
        std::string line;
        while (std::getline(*m_stream, line)) {
            try {
                Poco::JSON::Object::Ptr ready =
                    Poco::JSON::Parser().parse(line).extract<Poco::JSON::Object::Ptr>();
                if (ready && ready->has("rtsigMedia")) {
                    rtsig = ready->getValue<int>("rtsig");
                    media = ready->getValue<int>("rtsigMedia");
                    // Whatever it prints later must not fill the pipe.
                    m_reader = std::thread([this]() {
                        std::string rest;
                        while (std::getline(*m_stream, rest)) {
                        }
                    });
                    return true;
                }
            } catch (const Poco::Exception&) {
            }
        }
        *error = "tavlo-backend ended before its ready line";
        return false;
    }
    int rtsig = 0;
    int media = 0;

private:
    std::string m_data;
    Poco::Pipe m_out;
    std::unique_ptr<Poco::ProcessHandle> m_handle;
    std::unique_ptr<Poco::PipeInputStream> m_stream;
    std::thread m_reader;
};

struct World
{
    StandIn backend;
    strell_user* users[2] = {nullptr, nullptr};
    strell_session* sessions[2] = {nullptr, nullptr};
    BarePath bare[2];
    std::string error;

    bool start()
    {
        if (!backend.start(&error)) {
            return false;
        }
        strell_core_init(nullptr, 3, &OnUserState, nullptr, &OnSessionState, &OnUpdate, &OnData, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        strell_core_run();
        const char* keys[2] = {"student1", "student2"};
        for (int i = 0; i < 2; ++i) {
            strell_user_config config{};
            config.key = keys[i];
            config.password = std::string(keys[i]) + "-pass";
            config.lbs_addresses = "127.0.0.1:" + std::to_string(backend.rtsig);
            config.resolve_timeout_s = 5;
            users[i] = strell_user_new(&config, static_cast<uintptr_t>(i + 1));
            strell_user_login(users[i]);
        }
        if (!Until([]() { return g_loggedIn.load() >= 2; }, 15000)) {
            error = "the users did not sign in";
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            sessions[i] = strell_session_new(users[i], "bench_media", static_cast<uintptr_t>(i + 1));
            strell_session_join(sessions[i]);
            if (!Until([i]() { return g_joined.load() >= i + 1; }, 15000)) {
                error = "the sessions did not join";
                return false;
            }
        }
        if (!Until([]() { return g_updates.load() >= 3; }, 10000)) { // sync, sync, add
            error = "no session updates";
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            auto* agent = static_cast<strell::StrellUserAgent*>(users[i]->object);
            if (!bare[i].open(agent, "bench_bare", static_cast<uint16_t>(backend.media))) {
                error = "a bare path did not open";
                return false;
            }
        }
        return true;
    }
    void stop()
    {
        for (strell_session* session : sessions) {
            strell_session_delete(session);
        }
        strell_core_terminate();
    }
};

World* g_world = nullptr;

void Report(benchmark::State& state, std::vector<double> latency, long delivered, double seconds,
            const std::string& name)
{
    std::sort(latency.begin(), latency.end());
    auto at = [&latency](double q) {
        return latency.empty() ? 0.0 : latency[static_cast<std::size_t>(q * (latency.size() - 1))];
    };
    const double rate = seconds > 0 ? delivered / seconds : 0;
    state.counters["delivered_per_s"] = rate;
    state.counters["p50_us"] = at(0.5);
    state.counters["p95_us"] = at(0.95);
    g_rate[name] = rate;
}

void BM_MediaSessions(benchmark::State& state)
{
    std::vector<uint8_t> payload(kPacket, 0x42);
    std::vector<double> latency;
    long delivered = 0;
    double seconds = 0;
    for (auto _ : state) {
        g_sessionArrivals.reset();
        const auto start = Clock::now();
        for (int i = 0; i < kBurst; ++i) {
            const int64_t now = NowNs();
            std::memcpy(payload.data(), &now, 8);
            strell_session_outgoing_data(g_world->sessions[0], payload.data(), kPacket, 0);
        }
        g_sessionArrivals.waitFor(kBurst, 2000);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        std::lock_guard<std::mutex> guard(g_sessionArrivals.lock);
        delivered += g_sessionArrivals.count;
        latency.insert(latency.end(), g_sessionArrivals.latencyUs.begin(), g_sessionArrivals.latencyUs.end());
    }
    Report(state, latency, delivered, seconds, "session");
}

void BM_BareSockets(benchmark::State& state)
{
    // Pre-encoded: header, payload, the one item the sessions send.
    std::vector<uint8_t> packet(4 + kPacket + 8, 0);
    strell::TransportPacket media(packet.data(), packet.size());
    media.type = 1;
    media.payloadLength = kPacket;
    media.blocks.push_back(strell::ValueBlock::FromNumber(1));
    strell::encode(media);
    BarePath& from = g_world->bare[0];
    BarePath& to = g_world->bare[1];
    to.socket.setReceiveTimeout(Poco::Timespan(0, 200000));
    std::vector<double> latency;
    std::vector<uint8_t> in(3000);
    long delivered = 0;
    double seconds = 0;
    uint16_t seq = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kBurst; ++i) {
            const int64_t now = NowNs();
            std::memcpy(packet.data() + 4, &now, 8);
            packet[2] = static_cast<uint8_t>(seq >> 8);
            packet[3] = static_cast<uint8_t>(seq);
            ++seq;
            from.socket.sendBytes(packet.data(), static_cast<int>(packet.size()));
        }
        int got = 0;
        while (got < kBurst) {
            int length = 0;
            try {
                length = to.socket.receiveBytes(in.data(), static_cast<int>(in.size()));
            } catch (const Poco::TimeoutException&) {
                break;
            }
            strell::TransportPacket received;
            if (length > 0 && strell::decode(received, in.data(), static_cast<std::size_t>(length)) &&
                received.type == 1 && received.payloadLength >= 8) {
                int64_t sent = 0;
                std::memcpy(&sent, received.payload(), 8);
                latency.push_back(static_cast<double>(NowNs() - sent) / 1000.0);
                ++got;
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        delivered += got;
    }
    Report(state, latency, delivered, seconds, "bare");
}

BENCHMARK(BM_MediaSessions)->Iterations(100)->UseRealTime();
BENCHMARK(BM_BareSockets)->Iterations(100)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    World world;
    if (!world.start()) {
        std::fprintf(stderr, "set-up failed: %s\n", world.error.c_str());
        world.stop();
        return 1;
    }
    g_world = &world;
    benchmark::RunSpecifiedBenchmarks();
    g_world = nullptr;
    world.stop();
    if (g_rate["bare"] > 0) {
        std::printf("session/bare throughput ratio: %.2f (target at least 0.6)\n",
                    g_rate["session"] / g_rate["bare"]);
    }
    return 0;
}
