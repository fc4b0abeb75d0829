#include "CpuBench.h"

#include "testsupport/Turns.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cpubench {

int SettleMs()
{
    return benchturns::Length(5000, 1000);
}

int Main(int argc, char** argv,
         const std::function<int(const testsupport::BackendProcess&, const democlass::Setup&, int seconds)>&
             rounds)
{
    int seconds = benchturns::Length(60, 2);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(benchturns::Length(5, 1), std::atoi(argv[i + 1]));
        }
    }
    democlass::Setup s;
    return democlass::RunBench(argc, argv, s, [&](const testsupport::BackendProcess& backend) {
        std::printf("load average at start %s\n", benchturns::LoadAverage().c_str());
        return rounds(backend, s, seconds);
    });
}

bool ClientsWindow(const std::vector<roomharness::RoomClient*>& clients, int seconds,
                   std::vector<processcost::Cost>* costs)
{
    democlass::Settle(SettleMs());
    std::vector<processcost::Snapshot> before;
    {
        const democlass::Processes running = democlass::Running();
        for (const auto* client : clients) {
            before.push_back(processcost::Take(democlass::BelongingTo(*client, running)));
        }
    }
    democlass::Settle(seconds * 1000);
    std::vector<processcost::Snapshot> after;
    const democlass::Processes running = democlass::Running();
    bool up = true;
    for (const auto* client : clients) {
        after.push_back(processcost::Take(democlass::BelongingTo(*client, running)));
        up = up && after.back().count(client->Pid()) == 1;
    }
    for (auto* client : clients) {
        client->Quit();
    }
    if (!up) {
        std::fprintf(stderr, "a client ended within the window\n");
        return false;
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        costs->push_back(processcost::Between(before[i], after[i]));
    }
    return true;
}

} // namespace cpubench
