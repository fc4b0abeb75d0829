#include "LoopbackPorts.h"

#include "BackendLog.h"

#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backend {
namespace {

const char* const kWhere = "LoopbackPorts";
// Below it lie the well-known services a machine may run.
constexpr int kFirstPickable = 10000;
constexpr int kPickAttempts = 64;
constexpr int kBindAttempts = 8;

bool CanBind(int type, uint16_t port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // As the stand-in's own servers bind: TCP with SO_REUSEADDR (a closed
    // connection's TIME_WAIT does not hold the port), never SO_REUSEPORT.
    if (type == SOCK_STREAM) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The process's start time (clock ticks since boot, /proc/PID/stat's 22nd
// field): with the pid it names one process, not a later one given the same
// pid. Empty when it is not running.
std::string StartTimeOf(pid_t pid)
{
    std::string text;
    try {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        // A process that ends between the open and the read fails the read
        // (ESRCH), which the stream's buffer throws whatever its mask.
        return std::string();
    }
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return std::string();
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            return field;
        }
    }
    return std::string();
}

std::string OwnerText(pid_t pid)
{
    const std::string start = StartTimeOf(pid);
    return start.empty() ? std::string() : std::to_string(pid) + ":" + start;
}

std::atomic<bool> g_starterKeeps{false};

pid_t KeeperPid(PortKeeper keeper)
{
    // An orphan's parent is init or a reaper that never starts it again.
    const pid_t parent = ::getppid();
    return keeper == PortKeeper::Starter && g_starterKeeps && parent > 1 ? parent : ::getpid();
}

// The user's folder of reservations (TAVLO_PORT_RESERVATIONS when set: a
// test's own), made owner-only; empty (and one log line) when it is someone
// else's or open to others: then picks go unreserved.
std::string ReservationDir()
{
    static std::mutex lock;
    static std::string named;
    static std::string dir;
    const char* chosen = std::getenv("TAVLO_PORT_RESERVATIONS");
    const std::string path = chosen != nullptr && *chosen != '\0'
                                 ? std::string(chosen)
                                 : "/tmp/tavlo-ports-" + std::to_string(::getuid());
    std::lock_guard<std::mutex> guard(lock);
    if (path == named) {
        return dir;
    }
    named = path;
    ::mkdir(path.c_str(), 0700);
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        Log(kWhere, "no port reservations: " + path + " is not an owner-only folder of this user");
        dir.clear();
    } else {
        dir = path;
    }
    return dir;
}

std::string ReadLink(const std::string& path)
{
    char target[64];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The live owner a reservation's text names; 0 when it is stale.
pid_t LiveOwner(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 10) {
        return 0;
    }
    const long pid = std::strtol(text.substr(0, colon).c_str(), nullptr, 10);
    if (pid <= 0 || pid > INT_MAX) {
        return 0;
    }
    return StartTimeOf(static_cast<pid_t>(pid)) == text.substr(colon + 1) ? static_cast<pid_t>(pid) : 0;
}

// The owners one pick meets, each looked up once: a folder full of one
// keeper's reservations costs a read of /proc per keeper, not per port.
class OwnerLooks
{
public:
    pid_t LiveOwnerOf(const std::string& text)
    {
        const auto known = m_seen.find(text);
        if (known != m_seen.end()) {
            return known->second;
        }
        const pid_t owner = LiveOwner(text);
        m_seen.emplace(text, owner);
        return owner;
    }

private:
    std::map<std::string, pid_t> m_seen;
};

// Replaces a stale reservation with text, under the folder's lock: two
// programs reclaiming the same stale entry at once would otherwise both
// rename over it, the later one over the earlier one's live reservation.
// The entry is judged again under the lock.
bool Reclaim(const std::string& dir, const std::string& path, const std::string& text)
{
    const std::string lockPath = dir + "/.lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        return false;
    }
    bool reclaimed = false;
    if (::flock(lock, LOCK_EX) == 0 && LiveOwner(ReadLink(path)) == 0) {
        static std::atomic<unsigned> serial{0};
        const std::string fresh = path + "." + std::to_string(::getpid()) + "." + std::to_string(serial++);
        ::unlink(fresh.c_str());
        if (::symlink(text.c_str(), fresh.c_str()) == 0) {
            reclaimed = ::rename(fresh.c_str(), path.c_str()) == 0;
            if (!reclaimed) {
                ::unlink(fresh.c_str());
            }
        }
    }
    ::close(lock);
    return reclaimed;
}

// Reserves port for the owner text names: made in one step when no one
// has it, reclaimed when its keeper has ended.
bool Reserve(const std::string& dir, uint16_t port, const std::string& text, OwnerLooks* looks)
{
    // A symbolic link: made or refused in one step, and its few bytes need
    // no block of their own.
    const std::string path = dir + "/" + std::to_string(port);
    if (::symlink(text.c_str(), path.c_str()) == 0) {
        return true;
    }
    if (errno != EEXIST || looks->LiveOwnerOf(ReadLink(path)) != 0) {
        return false;
    }
    return Reclaim(dir, path, text);
}

// Where the kernel's range leaves too few below it, the kernel's own pick
// (and one log line): such a machine gets the old fault back, not a
// stand-in that cannot start.
uint16_t KernelsPick()
{
    static std::once_flag told;
    std::call_once(told, [] {
        Log(kWhere, "the kernel's port-0 range starts at " + std::to_string(FirstEphemeralPort()) +
                        ": ports are the kernel's picks");
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool named = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return named ? ntohs(address.sin_port) : 0;
}

// The candidates of one pick over the pickable ports: a few at random,
// then every one in turn from a random place. Programs walking one shared
// stride met each other's reservations as one long run: a program whose
// walk began inside another's few thousand live reservations gave up after
// its few tries with most of the range free. The whole range is walked
// before a pick gives up.
class Candidates
{
public:
    explicit Candidates(int span) : m_span(span)
    {
        if (span < 100) {
            return;
        }
        static std::mutex lock;
        static std::mt19937 random{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
        std::lock_guard<std::mutex> guard(lock);
        for (int& pick : m_random) {
            pick = static_cast<int>(random() % static_cast<unsigned>(span));
        }
        m_from = static_cast<int>(random() % static_cast<unsigned>(span));
    }
    // 0 when every candidate has been given.
    uint16_t Next()
    {
        const int index = m_given++;
        if (m_span < 100) {
            return index < kPickAttempts ? KernelsPick() : 0;
        }
        if (index < kPickAttempts) {
            return static_cast<uint16_t>(kFirstPickable + m_random[index]);
        }
        if (index - kPickAttempts >= m_span) {
            return 0;
        }
        return static_cast<uint16_t>(kFirstPickable + (m_from + index - kPickAttempts) % m_span);
    }

private:
    int m_span;
    int m_random[kPickAttempts] = {};
    int m_from = 0;
    int m_given = 0;
};

} // namespace

void KeepPortsForStarter()
{
    g_starterKeeps = true;
}

int FirstEphemeralPort()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    int high = 0;
    if (range >> low >> high && low > 0 && low <= 65535) {
        return low;
    }
    return 32768;
}

bool FreeOnBoth(uint16_t port)
{
    return port != 0 && CanBind(SOCK_STREAM, port) && CanBind(SOCK_DGRAM, port);
}

bool ReservePort(uint16_t port, pid_t owner)
{
    const std::string dir = ReservationDir();
    const std::string text = OwnerText(owner);
    if (dir.empty() || text.empty()) {
        return true;
    }
    OwnerLooks looks;
    return Reserve(dir, port, text, &looks);
}

pid_t PortReservedBy(uint16_t port)
{
    const std::string dir = ReservationDir();
    return dir.empty() ? 0 : LiveOwner(ReadLink(dir + "/" + std::to_string(port)));
}

uint16_t PickOwnPort(PortKeeper keeper)
{
    const int span = FirstEphemeralPort() - kFirstPickable;
    const std::string dir = ReservationDir();
    const std::string text = OwnerText(KeeperPid(keeper));
    const bool reserving = !dir.empty() && !text.empty();
    OwnerLooks looks;
    Candidates candidates(span);
    for (uint16_t port = candidates.Next(); port != 0; port = candidates.Next()) {
        if (reserving && !Reserve(dir, port, text, &looks)) {
            continue;
        }
        if (FreeOnBoth(port)) {
            return port;
        }
        if (reserving) {
            ReleaseOwnPort(port, keeper);
        }
    }
    Log(kWhere, "no free port below " + std::to_string(FirstEphemeralPort()));
    return 0;
}

void ReleaseOwnPort(uint16_t port, PortKeeper keeper)
{
    const std::string dir = ReservationDir();
    const std::string path = dir + "/" + std::to_string(port);
    if (!dir.empty() && ReadLink(path) == OwnerText(KeeperPid(keeper))) {
        ::unlink(path.c_str());
    }
}

bool BindOwnPort(uint16_t asked, PortKeeper keeper, const PortBind& bind, uint16_t* bound, std::string* error)
{
    if (asked != 0) {
        if (bind(asked, error) != 0) {
            return false;
        }
        if (bound != nullptr) {
            *bound = asked;
        }
        return true;
    }
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
        const uint16_t port = PickOwnPort(keeper);
        if (port == 0) {
            *error = "no free port below " + std::to_string(FirstEphemeralPort()) + " on 127.0.0.1";
            return false;
        }
        error->clear();
        const int failure = bind(port, error);
        if (failure == 0) {
            if (bound != nullptr) {
                *bound = port;
            }
            return true;
        }
        ReleaseOwnPort(port, keeper);
        if (failure != EADDRINUSE) {
            return false;
        }
        Log(kWhere,
            "port " + std::to_string(port) + " was taken between its pick and its bind; picking again");
    }
    return false;
}

bool ListenOwnPort(Poco::Net::ServerSocket& socket, uint16_t asked, int backlog, const char* what,
                   uint16_t* bound, std::string* error)
{
    const auto listenOn = [&socket, backlog, what](uint16_t port, std::string* why) {
        try {
            socket.bind(Poco::Net::SocketAddress("127.0.0.1", port), true, false);
            socket.listen(backlog);
            return 0;
        } catch (const Poco::Exception& e) {
            *why = std::string(what) + ": " + e.displayText();
            // Bound but not listening holds the port: the next try starts
            // afresh.
            socket.close();
            return e.code() != 0 ? e.code() : EIO;
        }
    };
    return BindOwnPort(asked, PortKeeper::Starter, listenOn, bound, error);
}

} // namespace backend
