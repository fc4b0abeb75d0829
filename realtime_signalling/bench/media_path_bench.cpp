// Media packets of 1000 bytes from one media session to another (two users
// in this process, through the C interface) via the stand-in's media
// server, beside two bare datagram sockets that make their accesses by hand
// (the same grant, access and join the sessions make) and send the same
// pre-encoded type-1 packets through the same server. Each round sends a
// burst and waits for it at the other end; counters: delivered packets per
// second and the p50/p95 latency. Prints the throughput ratio at the end
// (target at least 0.6).
#include "BenchSupport.h"
#include "StandInProcess.h"
#include "session/StrellUserAgent.h"
#include "strell/strell_api.h"
#include "testsupport/Turns.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using strellbench::Clock;
using strellbench::NowNs;
constexpr int kPacket = 1000;
constexpr int kBurst = 100;

strellbench::Arrivals g_sessionArrivals;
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

struct World
{
    strellbench::StandInProcess backend;
    strell_user* users[2] = {nullptr, nullptr};
    strell_session* sessions[2] = {nullptr, nullptr};
    strellbench::BarePath bare[2];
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
            config.password = backend.password(keys[i]);
            config.lbs_addresses = "127.0.0.1:" + std::to_string(backend.rtsig);
            config.resolve_timeout_s = 5;
            users[i] = strell_user_new(&config, static_cast<uintptr_t>(i + 1));
            strell_user_login(users[i]);
        }
        if (!strellbench::Until([]() { return g_loggedIn.load() >= 2; }, 15000)) {
            error = "the users did not sign in";
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            sessions[i] = strell_session_new(users[i], "bench_media", static_cast<uintptr_t>(i + 1));
            strell_session_join(sessions[i]);
            if (!strellbench::Until([i]() { return g_joined.load() >= i + 1; }, 15000)) {
                error = "the sessions did not join";
                return false;
            }
        }
        if (!strellbench::Until([]() { return g_updates.load() >= 3; }, 10000)) { // sync, sync, add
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
    g_rate["session"] = strellbench::Report(state, latency, delivered, seconds);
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
    return benchturns::Judge("session / bare throughput",
                             g_rate["bare"] > 0 ? g_rate["session"] / g_rate["bare"] : -1,
                             benchturns::AtLeast(0.6));
}
