// Relay load on the stand-in's signalling server: one class of signed-in
// members, each sending class data at a fixed rate, every message relayed to
// the rest of the class. The class grows over 50, 200 and 1,000 members, the
// server delivering the same messages a second at each size (the members'
// rate falls with the square of the class: 2 a second each at 200), so each
// size does the same work but for its class's size. Each is judged per
// delivered message (delivered messages per second, delivery latency p50 and
// p99, the server's CPU time per delivered message): the goal is that cost
// at 200 members at most 1.5 times the cost at 50, and at 1,000 at most 1.5
// times the cost at 200. Both sides of a step end alike: the class's sends
// stop, what is on its way is drained, and the server's CPU time is read.
// (A class of 10 is not judged: its cost per message is its timers' and
// keep-alives'.)
//
// The server is the built tavlo-backend, started as a child process on
// ephemeral ports, so its CPU time is its own.
//
//   tavlo_backend_relay_load [--seconds N] [--deliveries PER_SEC]
// TAVLO_BENCH_SHORT=1 runs each size for one second (a check that it runs).
#include "../../../signalling/tests/helpers/RawSignallingClient.h"
#include "cipher/PacketCipher.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "testsupport/Turns.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kFirstUid = 100000;
constexpr int64_t kFirstClass = 910000;

std::string Dirname(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string SelfDir()
{
    char buffer[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? Dirname(std::string(buffer, static_cast<size_t>(n))) : ".";
}

// The sign-in token the seed gives member i.
std::string MemberToken(int i)
{
    return "member-token-" + std::to_string(i);
}

// The seed: members uids kFirstUid.., classes of classSize in order.
void WriteSeed(const std::string& dir, int members, int classSize)
{
    std::ostringstream seed;
    seed << "{\"accounts\": [";
    for (int i = 0; i < members; ++i) {
        seed << (i ? "," : "") << "{\"name\": \"m" << i << "\", \"password\": \"p" << i
             << "\", \"uid\": " << kFirstUid + i << ", \"role\": 0, \"token\": \"" << MemberToken(i) << "\"}";
    }
    seed << "], \"courses\": [";
    for (int c = 0; c * classSize < members; ++c) {
        seed << (c ? "," : "") << "{\"classId\": " << kFirstClass + c << ", \"members\": [";
        for (int i = c * classSize; i < std::min(members, (c + 1) * classSize); ++i) {
            seed << (i > c * classSize ? "," : "") << kFirstUid + i;
        }
        seed << "]}";
    }
    seed << "]}";
    std::ofstream(dir + "/seed.json") << seed.str();
}

// The server child: its pid and signalling port.
struct Server
{
    pid_t pid = -1;
    uint16_t port = 0;
};

Server StartServer(const std::string& dataDir, const std::string& keys)
{
    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    const std::string program = SelfDir() + "/tavlo-backend";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2); // its log lines would only slow it down
        ::execl(program.c_str(), program.c_str(), "--data", dataDir.c_str(), "--keys", keys.c_str(),
                "--max-connections", "100000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(out[0]);
    Server server;
    server.pid = pid;
    const size_t at = line.find("\"signalling\":");
    if (at != std::string::npos) {
        server.port = static_cast<uint16_t>(std::stoi(line.substr(at + 13)));
    }
    return server;
}

void StopServer(const Server& server)
{
    if (server.pid > 0) {
        ::kill(server.pid, SIGTERM);
        int status = 0;
        ::waitpid(server.pid, &status, 0);
    }
}

// CPU time of every thread of the process, in seconds.
double CpuSeconds(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) {
        return 0;
    }
    double total = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        uint64_t ns = 0;
        if (in >> ns) {
            total += static_cast<double>(ns) / 1e9;
        }
    }
    ::closedir(dir);
    return total;
}

struct Member
{
    std::unique_ptr<svctest::RawSignallingClient> client;
    int fd = -1;
    int64_t classId = 0;
    std::vector<uint8_t> buffer;
    Clock::time_point nextSend;
};

struct Figures
{
    int members = 0;
    double seconds = 0;
    uint64_t sent = 0;
    uint64_t delivered = 0;
    uint64_t expected = 0; // each message sent, to each other member
    double serverCpu = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double CostUs() const { return delivered ? serverCpu * 1e6 / static_cast<double>(delivered) : 0; }
};

bool Run(const std::string& keys, int members, int classSize, double seconds, double rate, Figures* out)
{
    char dirTemplate[] = "/tmp/relay-load-XXXXXX";
    if (::mkdtemp(dirTemplate) == nullptr) {
        return false;
    }
    const std::string dir = dirTemplate;
    WriteSeed(dir, members, classSize);
    const Server server = StartServer(dir, keys);
    if (server.port == 0) {
        std::fprintf(stderr, "tavlo-backend did not start\n");
        StopServer(server);
        return false;
    }

    std::vector<Member> all(static_cast<size_t>(members));
    for (int i = 0; i < members; ++i) {
        Member& m = all[static_cast<size_t>(i)];
        m.client = std::make_unique<svctest::RawSignallingClient>(server.port);
        m.classId = kFirstClass + i / classSize;
        if (m.client->signIn(kFirstUid + static_cast<uint64_t>(i), MemberToken(i)) != 0) {
            std::fprintf(stderr, "member %d did not sign in\n", i);
            StopServer(server);
            return false;
        }
        ClassEnter2_C2S enter;
        enter.firstId = m.classId;
        enter.classId = m.classId;
        m.client->send(enter, 1);
        CClassEnter2_S2C entered;
        if (!m.client->expect(0x130110, entered) || entered.result != 0) {
            std::fprintf(stderr, "member %d did not enter its class\n", i);
            StopServer(server);
            return false;
        }
    }
    // Take over the sockets, then read the enter notices (each entry told
    // to everyone already in) until the server has sent them all, so that
    // their sending is not in the measured time.
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    for (size_t i = 0; i < all.size(); ++i) {
        Member& m = all[i];
        m.fd = m.client->fd();
        m.buffer = m.client->takeBuffered();
        ::fcntl(m.fd, F_SETFL, ::fcntl(m.fd, F_GETFL) | O_NONBLOCK);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = i;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, m.fd, &event);
    }
    std::vector<epoll_event> events(256);
    uint8_t chunk[65536];
    auto discard = [&](Member& m) {
        while (::recv(m.fd, chunk, sizeof(chunk), MSG_DONTWAIT) > 0) {
        }
        m.buffer.clear();
    };
    for (Member& m : all) {
        discard(m);
    }
    const auto quietBy = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < quietBy) {
        const int count = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 300);
        if (count <= 0) {
            break;
        }
        for (int i = 0; i < count; ++i) {
            discard(all[events[i].data.u64]);
        }
    }
    const auto start = Clock::now() + std::chrono::milliseconds(100);
    for (size_t i = 0; i < all.size(); ++i) {
        // Spread the first sends over one period.
        all[i].nextSend =
            start + std::chrono::microseconds(static_cast<int64_t>(1e6 / rate * i / all.size()));
    }

    const auto period = std::chrono::microseconds(static_cast<int64_t>(1e6 / rate));
    const auto end = start + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
    std::vector<double> latencies;
    latencies.reserve(static_cast<size_t>(members * rate * seconds * classSize));
    uint64_t sent = 0;
    double cpuAtStart = -1;
    auto drain = [&](Member& m, bool count) {
        for (;;) {
            const ssize_t n = ::recv(m.fd, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (n <= 0) {
                break;
            }
            m.buffer.insert(m.buffer.end(), chunk, chunk + n);
        }
        size_t offset = 0;
        while (m.buffer.size() - offset >= 6) {
            uint32_t length = 0;
            if (!PacketParser::CheckFrameStart(m.buffer.data() + offset, length) ||
                m.buffer.size() - offset < length) {
                break;
            }
            svctest::RawPacket packet;
            packet.bytes.assign(m.buffer.begin() + static_cast<std::ptrdiff_t>(offset),
                                m.buffer.begin() + static_cast<std::ptrdiff_t>(offset + length));
            offset += length;
            ACE_Message_Block block(length + 1);
            block.copy(reinterpret_cast<const char*>(packet.bytes.data()), length);
            SPacket loaded;
            if (!count || PacketParser::Instance().LoadPacket(loaded, &block) != 0 ||
                loaded.head.cmd_id != 0x13002f) {
                continue;
            }
            packet.head = loaded.head;
            ClassUserDefineData_S2C data;
            if (!svctest::DecodePacket(packet, data)) {
                continue;
            }
            const int64_t sentNs = std::stoll(std::string(data.value.begin(), data.value.end()));
            const int64_t nowNs = Clock::now().time_since_epoch().count();
            latencies.push_back(static_cast<double>(nowNs - sentNs) / 1e6);
        }
        m.buffer.erase(m.buffer.begin(), m.buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    };

    for (;;) {
        const auto now = Clock::now();
        if (now >= end) {
            break;
        }
        if (cpuAtStart < 0 && now >= start) {
            cpuAtStart = CpuSeconds(server.pid);
        }
        Clock::time_point next = end;
        for (Member& m : all) {
            if (now >= m.nextSend) {
                ClassUserDefineData_C2S data;
                data.classId = m.classId;
                data.key = 7;
                const std::string stamp = std::to_string(Clock::now().time_since_epoch().count());
                data.value.assign(stamp.begin(), stamp.end());
                const std::vector<uint8_t> bytes = svctest::EncodePacket(data, 0);
                if (::send(m.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(bytes.size())) {
                    ++sent;
                }
                m.nextSend += period;
            }
            next = std::min(next, m.nextSend);
        }
        const int waitMs = static_cast<int>(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
        const int count = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), waitMs);
        for (int i = 0; i < count; ++i) {
            drain(all[events[i].data.u64], Clock::now() >= start);
        }
    }
    // What is still on its way: every message sent reaches the rest of the
    // class before the server's time is read, so that no size is judged on
    // work whose deliveries it does not count. Given up after 5 s without
    // a delivery.
    const uint64_t expected = sent * static_cast<uint64_t>(classSize - 1);
    auto lastDelivery = Clock::now();
    while (latencies.size() < expected && Clock::now() - lastDelivery < std::chrono::seconds(5)) {
        const size_t before = latencies.size();
        const int count = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 50);
        for (int i = 0; i < count; ++i) {
            drain(all[events[i].data.u64], true);
        }
        if (latencies.size() > before) {
            lastDelivery = Clock::now();
        }
    }
    const double cpu = CpuSeconds(server.pid) - std::max(0.0, cpuAtStart);
    if (latencies.size() < expected) {
        std::fprintf(stderr, "a class of %d: %zu of %llu deliveries came\n", members, latencies.size(),
                     static_cast<unsigned long long>(expected));
    }
    ::close(epoll);
    all.clear();
    StopServer(server);

    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies.empty() ? 0.0
                                 : latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))];
    };
    out->members = members;
    out->seconds = seconds;
    out->sent = sent;
    out->delivered = latencies.size();
    out->expected = expected;
    out->serverCpu = cpu;
    out->p50Ms = at(0.5);
    out->p99Ms = at(0.99);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = benchturns::Length(5.0, 1.0);
    // Delivered messages a second at every size: a class of 200 whose
    // members send 2 messages a second each.
    double deliveries = 2.0 * 200 * 199;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--deliveries") == 0) {
            deliveries = std::atof(argv[i + 1]);
        }
    }
    if (!(seconds > 0) || !(deliveries > 0)) {
        std::fprintf(stderr, "--seconds and --deliveries take a number above 0\n");
        return 2;
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    const std::string keys = SelfDir() + "/default_keys.txt";
    std::string error;
    if (!PacketCipher::LoadDefaultKeyTable(error)) {
        std::fprintf(stderr, "key table: %s\n", error.c_str());
        return 2;
    }

    const int sizes[] = {50, 200, 1000};
    std::vector<Figures> figures;
    for (const int size : sizes) {
        Figures f;
        if (!Run(keys, size, size, seconds, deliveries / (double(size) * (size - 1)), &f)) {
            return 2;
        }
        figures.push_back(f);
    }
    std::printf("relay load, one class, %g s at %g deliveries a second\n", seconds, deliveries);
    std::printf("%8s %10s %10s %12s %14s %10s %10s %16s\n", "members", "rate/s", "sent", "delivered",
                "delivered/s", "p50 ms", "p99 ms", "server us/msg");
    for (const Figures& f : figures) {
        std::printf("%8d %10.3f %10llu %12llu %14.0f %10.2f %10.2f %16.3f\n", f.members,
                    deliveries / (double(f.members) * (f.members - 1)),
                    static_cast<unsigned long long>(f.sent), static_cast<unsigned long long>(f.delivered),
                    static_cast<double>(f.delivered) / f.seconds, f.p50Ms, f.p99Ms, f.CostUs());
    }
    // Each size against the one before it: the server's cost per message
    // must not grow with the class (at 10 members its fixed costs weigh
    // most, so against 10 alone a growing cost would hide).
    int verdict = 0;
    for (size_t i = 1; i < figures.size(); ++i) {
        const Figures& before = figures[i - 1];
        // A size whose deliveries did not all come has no figure: its
        // round failed.
        const bool whole = before.delivered == before.expected && figures[i].delivered == figures[i].expected;
        const double ratio = whole && before.CostUs() > 0 && figures[i].delivered > 0
                                 ? figures[i].CostUs() / before.CostUs()
                                 : -1;
        const std::string what = "cost per delivered message, one class of " +
                                 std::to_string(figures[i].members) + " / of " +
                                 std::to_string(before.members);
        verdict = benchturns::Worst(verdict, benchturns::Judge(what, ratio, benchturns::AtMost(1.5)));
    }
    return verdict;
}
