// The stand-in's start-up cost: the processor time tavlo-backend spends
// from its start to its ready line, in a fresh data folder each round (as
// every test and a first demo start it), beside a bare loopback server's
// start (this program itself with --bare: one listening socket on
// 127.0.0.1 and a ready line). Both are children started the same way, so
// that loading and linking weigh on both alike. Exits non-zero when the
// stand-in's median is above 100 ms, the budget that keeps the tests that
// start it within their time on a loaded machine.
//
//   tavlo_backend_standin_start [--bare]    (TAVLO_BENCH_RUNS: the rounds)
#include "testsupport/Turns.h"

#include <arpa/inet.h>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kBudgetMs = 100;

std::string SelfPath()
{
    char buffer[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string Dirname(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The bare peer: what any loopback server does before it is ready.
int RunBare()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 16) != 0) {
        return 1;
    }
    socklen_t size = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    std::printf("{\"http\": %d}\n", ntohs(address.sin_port));
    std::fflush(stdout);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}

// Processor time of every thread of pid so far, in ms (the scheduler's
// nanoseconds, not the clock ticks of /proc/<pid>/stat).
double CpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) {
        return -1;
    }
    double ns = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        double onCpu = 0;
        if (stat >> onCpu) {
            ns += onCpu;
        }
    }
    ::closedir(dir);
    return ns / 1e6;
}

// Starts argv, waits for its first line on stdout and returns its processor
// time by then; negative when it printed none.
double StartToReady(const std::vector<std::string>& argv)
{
    int out[2] = {-1, -1};
    if (::pipe(out) != 0) {
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::close(out[0]);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    const double ms = c == '\n' ? CpuMs(child) : -1;
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(out[0]);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--bare") {
        return RunBare();
    }
    const std::string self = SelfPath();
    const std::string backend = Dirname(self) + "/tavlo-backend";
    char folder[] = "/tmp/tavlo-standin-start-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    int round = 0;
    benchturns::Measure measure;
    measure.title = "stand-in start to its ready line, a fresh data folder each round (processor time)";
    measure.unit = "ms";
    measure.a = {"tavlo-backend", [&]() {
                     const std::string data = std::string(folder) + "/data-" + std::to_string(++round);
                     return StartToReady({backend, "--data", data});
                 }};
    measure.b = {"bare loopback server", [&]() { return StartToReady({self, "--bare"}); }};
    measure.goal = benchturns::NoGoal();
    measure.rounds = benchturns::Rounds(10);
    std::vector<double> stand;
    const auto a = measure.a.round;
    measure.a.round = [&]() {
        const double ms = a();
        stand.push_back(ms);
        return ms;
    };
    const int result = benchturns::Run(measure);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (result != 0) {
        return result;
    }
    // The warm-up round is not counted.
    if (!stand.empty()) {
        stand.erase(stand.begin());
    }
    const double median = stand.empty() ? -1 : benchturns::Summarize(stand).median;
    std::printf("stand-in start: median %.1f ms of processor time, budget %.0f ms\n", median, kBudgetMs);
    return benchturns::Judge("stand-in start over its budget", median < 0 ? -1 : median / kBudgetMs,
                             benchturns::AtMost(1.0));
}
