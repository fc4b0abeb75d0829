// Preloaded into a client by the stop road's test in a thread-checker
// build: with TAVLO_TEST_CHECKER_RACE=<ms>, two threads of QZClient (not of
// the programs it starts) write one counter unguarded that long after its
// start, a race the checker reports and ends the program on.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

int g_unguarded = 0;

void Race()
{
    std::thread first([] {
        for (int i = 0; i < 100000; ++i) {
            ++g_unguarded;
        }
    });
    std::thread second([] {
        for (int i = 0; i < 100000; ++i) {
            ++g_unguarded;
        }
    });
    first.join();
    second.join();
}

__attribute__((constructor)) void RaceLater()
{
    const char* after = std::getenv("TAVLO_TEST_CHECKER_RACE");
    if (after == nullptr) {
        return;
    }
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    if (name != "QZClient") {
        return;
    }
    const int ms = std::atoi(after);
    std::thread([ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        Race();
    }).detach();
}

} // namespace
