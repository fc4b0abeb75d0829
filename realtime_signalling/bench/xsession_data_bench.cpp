// Type-10 data of 1000 bytes from one extended session to another (two
// members of the seed's course in this process) via the stand-in's media
// server, beside two bare datagram sockets that make their accesses by hand
// and send pre-encoded packets through the same server, in one run. The
// sender publishes type 10 and the receiver subscribes it before the data
// goes out. Each round sends a burst and waits for it at the other end;
// counters: delivered packets per second and the p50/p95 latency, and for
// the sessions the packets handed to the library per second (also alone,
// without delivery). Prints the
// throughput ratio at the end (target at least 0.5).
#include "BenchSupport.h"
#include "StandInProcess.h"
#include "core/StrellCore.h"
#include "mcs.pb.h"
#include "session/StrellUserAgent.h"
#include "session/StrellXSession.h"
#include "testsupport/Turns.h"

#include <Poco/Delegate.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using strellbench::Clock;
constexpr int kPacket = 1000;
constexpr int kBurst = 100;
constexpr int kDataType = 10;
const char* const kCourse = "900001";

// An extended session that also sends the publish and subscribe requests
// by their wire form, stamped as the session stamps its own.
class BenchXSession : public strell::StrellXSession
{
public:
    using strell::StrellXSession::StrellXSession;

    strell::ResponsePtr ask(const std::string& event, const google::protobuf::Message& body)
    {
        Poco::AutoPtr<strellbench::Exchange> exchange(new strellbench::Exchange());
        return exchange->send(userAgent(), makeRequest(StrellMessage_Method_INFO, body, event), 3000);
    }

protected:
    ~BenchXSession() override = default;
};

struct Receiver
{
    strellbench::Arrivals arrivals;
    void onData(const void*, strell::DataReceivedArgs& data)
    {
        if (data.streamType == kDataType) {
            arrivals.add(data.data, data.size);
        }
    }
};

struct World
{
    strellbench::StandInProcess backend;
    std::unique_ptr<strell::StrellCore> core;
    Poco::AutoPtr<strell::StrellUserAgent> agents[2];
    Poco::AutoPtr<BenchXSession> sessions[2];
    strellbench::BarePath bare[2];
    Receiver receiver;
    std::string error;
    // Why the sessions' data cannot be measured, empty when it can.
    std::string sessionsSkipped;

    bool start()
    {
        if (!backend.start(&error)) {
            return false;
        }
        strell::StrellCoreOptions options;
        options.tracerouteIntervalMs = 0;
        core = std::make_unique<strell::StrellCore>(options);
        core->start();
        const char* keys[2] = {"student1", "student2"};
        for (int i = 0; i < 2; ++i) {
            strell::StrellUserConfig user;
            user.key = keys[i];
            user.password = backend.password(keys[i]);
            user.lbsAddresses = "127.0.0.1:" + std::to_string(backend.rtsig);
            agents[i] = new strell::StrellUserAgent(core.get(), user);
            strell::StrellUserAgent* agent = agents[i].get();
            agent->Login();
            if (!strellbench::Until(
                    [agent]() { return agent->GetState() == strell::UA_STATE_LBS_ADDR_READY; }, 15000) ||
                agent->Login() != 0 ||
                !strellbench::Until([agent]() { return agent->GetState() == strell::UA_STATE_LOGINED; },
                                    15000)) {
                error = std::string(keys[i]) + " did not sign in";
                return false;
            }
        }
        for (int i = 0; i < 2; ++i) {
            sessions[i] = new BenchXSession(agents[i].get(), kCourse);
            sessions[i]->setMediaTypes({kDataType});
            BenchXSession* session = sessions[i].get();
            if (session->join() != 0 ||
                !strellbench::Until([session]() { return session->getState() == strell::SESSION_JOINED; },
                                    15000)) {
                error = std::string("the extended session of ") + keys[i] + " did not join";
                return false;
            }
        }
        sessions[1]->dataReceived += Poco::delegate(&receiver, &Receiver::onData);
        for (int i = 0; i < 2; ++i) {
            if (!bare[i].open(agents[i].get(), "bench_bare", static_cast<uint16_t>(backend.media))) {
                error = "a bare path did not open";
                return false;
            }
        }
        subscribe();
        return true;
    }

    void subscribe()
    {
        PublishStream publish;
        publish.add_streamtypes(kDataType);
        strell::ResponsePtr published = sessions[0]->ask("media.xsession.publish", publish);
        SubscribePublisher subscribe;
        PublisherInfo* from = subscribe.add_publishers();
        from->set_key("student1");
        from->add_streamtypes(kDataType);
        strell::ResponsePtr subscribed = sessions[1]->ask("media.xsession.subscribe", subscribe);
        // A few packets first: the path must carry data before it is timed.
        std::vector<uint8_t> payload(kPacket, 0x42);
        for (int i = 0; i < 10; ++i) {
            const int64_t now = strellbench::NowNs();
            std::memcpy(payload.data(), &now, 8);
            sessions[0]->sendData(strell::OutgoingPacket{1, payload.data(), kPacket}, kDataType);
        }
        if (receiver.arrivals.waitFor(1, 2000)) {
            return;
        }
        if (!published || !subscribed) {
            sessionsSkipped =
                "the stand-in answers no publish or subscribe request and forwards no type-10 data";
        } else if (!published->isOk() || !subscribed->isOk()) {
            sessionsSkipped = "the stand-in refused the publish or the subscribe request";
        } else {
            sessionsSkipped = "no type-10 data reached the subscriber";
        }
    }

    void stop()
    {
        if (sessions[1]) {
            sessions[1]->dataReceived -= Poco::delegate(&receiver, &Receiver::onData);
        }
        for (auto& session : sessions) {
            if (session) {
                session->leave();
            }
        }
        for (auto& agent : agents) {
            if (agent) {
                agent->Logout();
            }
        }
        if (core) {
            core->stop();
        }
    }
};

World* g_world = nullptr;
std::map<std::string, double> g_rate;

void BM_XSessionData(benchmark::State& state)
{
    if (!g_world->sessionsSkipped.empty()) {
        state.SkipWithError(g_world->sessionsSkipped.c_str());
        for (auto _ : state) {
        }
        return;
    }
    strellbench::Arrivals& arrivals = g_world->receiver.arrivals;
    std::vector<uint8_t> payload(kPacket, 0x42);
    std::vector<double> latency;
    long delivered = 0;
    double seconds = 0;
    double sendSeconds = 0;
    for (auto _ : state) {
        arrivals.reset();
        const auto start = Clock::now();
        for (int i = 0; i < kBurst; ++i) {
            const int64_t now = strellbench::NowNs();
            std::memcpy(payload.data(), &now, 8);
            g_world->sessions[0]->sendData(strell::OutgoingPacket{1, payload.data(), kPacket}, kDataType);
        }
        sendSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        arrivals.waitFor(kBurst, 2000);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        std::lock_guard<std::mutex> guard(arrivals.lock);
        delivered += arrivals.count;
        latency.insert(latency.end(), arrivals.latencyUs.begin(), arrivals.latencyUs.end());
    }
    g_rate["xsession"] = strellbench::Report(state, latency, delivered, seconds);
    state.counters["handed_per_s"] =
        sendSeconds > 0 ? static_cast<double>(state.iterations()) * kBurst / sendSeconds : 0;
}

// What exists on every stand-in: the session's data handed to the library
// and put on its path, without waiting for delivery.
void BM_XSessionSendOnly(benchmark::State& state)
{
    std::vector<uint8_t> payload(kPacket, 0x42);
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            g_world->sessions[0]->sendData(strell::OutgoingPacket{1, payload.data(), kPacket}, kDataType);
        }
    }
    state.counters["handed_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBurst, benchmark::Counter::kIsRate);
}

void BM_BareSockets(benchmark::State& state)
{
    strellbench::BareBursts bursts(g_world->bare[0], g_world->bare[1], kPacket);
    std::vector<double> latency;
    long delivered = 0;
    double seconds = 0;
    for (auto _ : state) {
        bursts.burst(kBurst, delivered, seconds, latency);
    }
    g_rate["bare"] = strellbench::Report(state, latency, delivered, seconds);
}

BENCHMARK(BM_XSessionData)->Iterations(100)->UseRealTime();
BENCHMARK(BM_XSessionSendOnly)->Iterations(100)->UseRealTime();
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
    if (!world.sessionsSkipped.empty()) {
        std::fprintf(stderr, "extended sessions not measured: %s\n", world.sessionsSkipped.c_str());
        return 2;
    }
    return benchturns::Judge("xsession / bare throughput",
                             g_rate["bare"] > 0 ? g_rate["xsession"] / g_rate["bare"] : -1,
                             benchturns::AtLeast(0.5));
}
