#include "ping/IcmpEchoSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr size_t kIcmpHeaderSize = 8;
constexpr size_t kReceiveSize = 1500;

uint16_t NextIdentifier()
{
    // Several tools in one process must not take each other's replies on a
    // raw socket, which sees every ICMP packet of the host.
    static std::atomic<uint32_t> counter{0};
    return uint16_t((uint32_t(::getpid()) * 2654435761u + counter.fetch_add(1) * 40503u) & 0xFFFFu);
}

} // namespace

IcmpEchoSocket::~IcmpEchoSocket()
{
    Close();
}

bool IcmpEchoSocket::Open(int& errorCode)
{
    Close();
    errorCode = 0;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        m_kind = Kind::Datagram;
    } else {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) {
            errorCode = errno;
            return false;
        }
        m_kind = Kind::Raw;
    }
    m_fd = fd;
    m_identifier = NextIdentifier();
    m_sequence = 0;
    return true;
}

void IcmpEchoSocket::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = -1;
    m_kind = Kind::None;
}

uint16_t IcmpEchoSocket::Checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    }
    if (i < size) {
        sum += uint32_t(data[i]) << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFFu) + (sum >> 16);
    }
    return uint16_t(~sum & 0xFFFFu);
}

bool IcmpEchoSocket::Echo(uint32_t destination, const uint8_t* payload, size_t payloadSize, int timeoutMs,
                          uint32_t& roundTripMs, int& errorCode)
{
    errorCode = 0;
    if (m_fd < 0) {
        errorCode = EBADF;
        return false;
    }
    const uint16_t sequence = ++m_sequence;
    std::vector<uint8_t> packet(kIcmpHeaderSize + payloadSize, 0);
    packet[0] = kEchoRequest;
    packet[4] = uint8_t(m_identifier >> 8);
    packet[5] = uint8_t(m_identifier & 0xFF);
    packet[6] = uint8_t(sequence >> 8);
    packet[7] = uint8_t(sequence & 0xFF);
    if (payloadSize > 0) {
        std::memcpy(packet.data() + kIcmpHeaderSize, payload, payloadSize);
    }
    const uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = uint8_t(sum >> 8);
    packet[3] = uint8_t(sum & 0xFF);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    const auto sentAt = std::chrono::steady_clock::now();
    if (::sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0) {
        errorCode = errno;
        return false;
    }

    // The kernel puts its own identifier (the socket's port) into echoes sent
    // over a datagram socket.
    uint16_t expectedId = m_identifier;
    if (m_kind == Kind::Datagram) {
        sockaddr_in local{};
        socklen_t localSize = sizeof(local);
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0) {
            expectedId = ntohs(local.sin_port);
        }
    }

    std::vector<uint8_t> buffer(kReceiveSize);
    for (;;) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sentAt)
                .count();
        const long long remaining = timeoutMs - elapsed;
        if (remaining <= 0) {
            errorCode = ETIMEDOUT;
            return false;
        }
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(remaining));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            errorCode = errno;
            return false;
        }
        if (ready == 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t fromSize = sizeof(from);
        const ssize_t got = ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            errorCode = errno;
            return false;
        }
        const uint8_t* icmp = buffer.data();
        size_t icmpSize = size_t(got);
        if (m_kind == Kind::Raw) {
            if (icmpSize < 20) {
                continue;
            }
            const size_t ipHeader = size_t(buffer[0] & 0x0F) * 4;
            if (ipHeader < 20 || icmpSize < ipHeader + kIcmpHeaderSize) {
                continue;
            }
            icmp += ipHeader;
            icmpSize -= ipHeader;
        }
        if (icmpSize < kIcmpHeaderSize || icmp[0] != kEchoReply || icmp[1] != 0) {
            continue;
        }
        const uint16_t id = uint16_t(icmp[4] << 8 | icmp[5]);
        const uint16_t seq = uint16_t(icmp[6] << 8 | icmp[7]);
        if (id != expectedId || seq != sequence || from.sin_addr.s_addr != destination) {
            continue;
        }
        roundTripMs = uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sentAt)
                .count());
        return true;
    }
}
