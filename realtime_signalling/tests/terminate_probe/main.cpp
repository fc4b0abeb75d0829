// Terminates the C interface while a task of the shared thread pool, as a
// resolver's completion does when it raises its event, starts another task.
// The task starts it once the terminating thread has slept without a switch
// for a while (the terminate's wait on the pool), or at the latest after a
// bound. Exit 0: the terminate returned and the started task ran.
#include "strell/strell_api.h"
#include "testsupport/TestEnv.h"

#include <Poco/Runnable.h>
#include <Poco/ThreadPool.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<pid_t> g_terminating{0};
std::atomic<bool> g_firstRunning{false};
std::atomic<bool> g_secondRan{false};

// The thread's state letter and its switch count, from /proc.
bool ReadThread(pid_t tid, char* state, long long* switches)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    long long total = 0;
    *state = '?';
    while (std::getline(in, line)) {
        if (line.rfind("State:", 0) == 0 && line.size() > 7) {
            *state = line[7];
        } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                   line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            total += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    *switches = total;
    return *state != '?';
}

struct Second : Poco::Runnable
{
    void run() override { g_secondRan = true; }
};

struct First : Poco::Runnable
{
    Second second;
    void run() override
    {
        g_firstRunning = true;
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Quiet(3000));
        auto quietSince = std::chrono::steady_clock::now();
        long long lastSwitches = -1;
        while (std::chrono::steady_clock::now() < end) {
            const pid_t tid = g_terminating.load();
            char state = '?';
            long long switches = 0;
            if (tid != 0 && ReadThread(tid, &state, &switches) && state == 'S' && switches == lastSwitches) {
                if (std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds(150)) {
                    break;
                }
            } else {
                quietSince = std::chrono::steady_clock::now();
                lastSwitches = switches;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Poco::ThreadPool::defaultPool().start(second);
    }
};

} // namespace

int main()
{
    if (strell_core_init(nullptr, 6, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "init failed\n");
        return 3;
    }
    strell_core_run();
    First first;
    Poco::ThreadPool::defaultPool().start(first);
    while (!g_firstRunning.load()) {
        std::this_thread::yield();
    }
    g_terminating = static_cast<pid_t>(::syscall(SYS_gettid));
    strell_core_terminate();
    std::printf("terminated\n");
    std::fflush(stdout);
    return g_secondRan.load() ? 0 : 2;
}
