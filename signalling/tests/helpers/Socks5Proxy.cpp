/*
 * Runs a small SOCKS 5 proxy on loopback whose handshake varies with the mode given at
 * construction. One thread accepts connections and starts a worker for each, which reads the
 * greeting, negotiates, connects to the requested server and then relays bytes until either side
 * ends. Workers record what the client sent under a shared lock, and the getters read it under the
 * same lock, so a later connection overwrites an earlier one's values. The destructor stops
 * accepting first, then shuts the client sockets down to wake the workers.
 */
#include "helpers/Socks5Proxy.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace svctest {

namespace {

// Collects exactly n bytes however the stream is cut up. The 5 second limit applies to each wait,
// not to the whole read; a time-out, a close and an error all give false, and n of 0 succeeds at
// once.
bool ReadN(int fd, uint8_t* buf, size_t n)
{
    size_t have = 0;
    while (have < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) {
            return false;
        }
        const ssize_t r = ::recv(fd, buf + have, n - have, 0);
        if (r <= 0) {
            return false;
        }
        have += static_cast<size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* buf, size_t n, bool split)
{
    for (size_t sent = 0; sent < n;) {
        const size_t chunk = split ? 1 : n - sent;
        const ssize_t r = ::send(fd, buf + sent, chunk, MSG_NOSIGNAL);
        if (r <= 0) {
            return false;
        }
        sent += static_cast<size_t>(r);
        // Bytes waiting from the client end this pause early; they are not consumed here.
        if (split) {
            // Separate TCP segments, so the client sees several reads.
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 5);
        }
    }
    return true;
}

// Copies in both directions on one thread. The first close or error on either socket ends both
// directions, so a half-closed connection is not kept going.
void Relay(int a, int b)
{
    uint8_t buf[16384];
    for (;;) {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        if (::poll(fds, 2, 200) < 0) {
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // Hang-up and error also lead to recv, whose result of 0 or less then ends the relay.
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(fds[i].fd, buf, sizeof(buf), 0);
                if (n <= 0) {
                    return;
                }
                if (!WriteAll(i == 0 ? b : a, buf, static_cast<size_t>(n), false)) {
                    return;
                }
            }
        }
    }
}

} // namespace

Socks5Proxy::Socks5Proxy(Mode mode, std::string user, std::string password)
    : mode_(mode), user_(std::move(user)), password_(std::move(password))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(listenFd_, 8);
    socklen_t len = sizeof(addr);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // The bind asked for port 0, so the number the system picked is known only after getsockname.
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this]() { acceptLoop(); });
}

Socks5Proxy::~Socks5Proxy()
{
    stop_ = true;
    acceptThread_.join();
    {
        // The lock is released before the joins, because a worker may still need it to finish its
        // handshake.
        std::lock_guard<std::mutex> guard(lock_);
        for (int fd : fds_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    for (std::thread& t : workers_) {
        t.join();
    }
    // Descriptors are closed only after the workers are joined, so a number cannot be reused while
    // a worker still holds it.
    for (int fd : fds_) {
        ::close(fd);
    }
    ::close(listenFd_);
}

void Socks5Proxy::acceptLoop()
{
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The short wait lets the loop notice stop_ within about 100 ms.
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        connections_++;
        // Descriptor and thread are added under one lock, so both lists stay in step.
        std::lock_guard<std::mutex> guard(lock_);
        fds_.push_back(fd);
        workers_.emplace_back([this, fd]() { serve(fd); });
    }
}

// Returning from here leaves the client socket open; the destructor closes it. A client that was
// turned away therefore sees the reply but no close from the proxy until then.
void Socks5Proxy::serve(int fd)
{
    const bool split = mode_ == Mode::SplitReply;
    uint8_t head[2];
    if (!ReadN(fd, head, 2)) {
        return;
    }
    // The second greeting byte is the number of method bytes that follow, 0 to 255.
    std::vector<uint8_t> methods(head[1]);
    if (!methods.empty() && !ReadN(fd, methods.data(), methods.size())) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        greeting_.assign(head, head + 2);
        greeting_.insert(greeting_.end(), methods.begin(), methods.end());
    }
    switch (mode_) {
    case Mode::Silent: {
        uint8_t sink[64];
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0 && ::recv(fd, sink, sizeof(sink), 0) <= 0) {
                return;
            }
        }
        return;
    }
    case Mode::RejectMethods: {
        const uint8_t reply[2] = {0x05, 0xFF};
        WriteAll(fd, reply, 2, false);
        return;
    }
    case Mode::Garbage: {
        const uint8_t reply[8] = {'H', 'T', 'T', 'P', '/', '1', '.', '1'};
        WriteAll(fd, reply, sizeof(reply), false);
        return;
    }
    default:
        break;
    }

    const bool auth = mode_ == Mode::UserPass;
    const uint8_t choice[2] = {0x05, static_cast<uint8_t>(auth ? 0x02 : 0x00)};
    if (!WriteAll(fd, choice, 2, split)) {
        return;
    }
    if (auth) {
        uint8_t v[2];
        if (!ReadN(fd, v, 2)) {
            return;
        }
        std::string user(v[1], '\0');
        if (!user.empty() && !ReadN(fd, reinterpret_cast<uint8_t*>(&user[0]), user.size())) {
            return;
        }
        uint8_t plen = 0;
        if (!ReadN(fd, &plen, 1)) {
            return;
        }
        std::string password(plen, '\0');
        if (!password.empty() && !ReadN(fd, reinterpret_cast<uint8_t*>(&password[0]), password.size())) {
            return;
        }
        {
            // Stored before the comparison, so rejected credentials can be inspected too.
            std::lock_guard<std::mutex> guard(lock_);
            seenUser_ = user;
            seenPassword_ = password;
        }
        const bool ok = user == user_ && password == password_;
        const uint8_t status[2] = {0x01, static_cast<uint8_t>(ok ? 0x00 : 0x01)};
        if (!WriteAll(fd, status, 2, split) || !ok) {
            return;
        }
    }
    // Four header bytes, four of IPv4 address and two of port; only a CONNECT with an IPv4 address
    // goes further.
    uint8_t request[10];
    if (!ReadN(fd, request, 10) || request[0] != 0x05 || request[1] != 0x01 || request[3] != 0x01) {
        return;
    }
    uint32_t address = 0;
    uint16_t port = 0;
    std::memcpy(&address, request + 4, 4);
    std::memcpy(&port, request + 8, 2);
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The locals stay in network order for the connect below; only the recorded copies are
        // converted. Port bytes 04 38 are recorded as 1080.
        requestedAddress_ = ntohl(address);
        requestedPort_ = ntohs(port);
    }
    if (mode_ == Mode::RefuseConnect || ntohl(address) != INADDR_LOOPBACK) {
        const uint8_t reply[10] = {0x05, 0x05, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
        WriteAll(fd, reply, sizeof(reply), split);
        return;
    }
    const int target = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    if (::connect(target, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        const uint8_t reply[10] = {0x05, 0x05, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
        WriteAll(fd, reply, sizeof(reply), split);
        ::close(target);
        return;
    }
    if (mode_ == Mode::DomainReply) {
        const char name[] = "proxy.localdomain";
        // The length byte leaves out the terminating zero: 17 for this name, which makes a reply
        // of 5 + 17 + 2 = 24 bytes.
        std::vector<uint8_t> reply = {0x05, 0x00, 0x00, 0x03, static_cast<uint8_t>(sizeof(name) - 1)};
        reply.insert(reply.end(), name, name + sizeof(name) - 1);
        reply.push_back(0x04);
        reply.push_back(0x38);
        WriteAll(fd, reply.data(), reply.size(), split);
    } else {
        const uint8_t reply[10] = {0x05, 0x00, 0x00, 0x01, 127, 0, 0, 1, 0x04, 0x38};
        WriteAll(fd, reply, sizeof(reply), split);
    }
    Relay(fd, target);
    ::close(target);
}

std::vector<uint8_t> Socks5Proxy::greeting() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return greeting_;
}
std::string Socks5Proxy::seenUser() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return seenUser_;
}
std::string Socks5Proxy::seenPassword() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return seenPassword_;
}
uint32_t Socks5Proxy::requestedAddress() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requestedAddress_;
}
uint16_t Socks5Proxy::requestedPort() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requestedPort_;
}

} // namespace svctest
