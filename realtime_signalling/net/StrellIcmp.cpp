#include "StrellIcmp.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/icmp6.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace strell {

namespace {

std::atomic<uint16_t> g_identifier{static_cast<uint16_t>(::getpid() * 31)};

uint16_t Checksum(const uint8_t* data, std::size_t size)
{
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (size % 2) {
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

bool SameHost(const sockaddr_storage& a, const sockaddr_storage& b)
{
    if (a.ss_family != b.ss_family) {
        return false;
    }
    if (a.ss_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    }
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, sizeof(in6_addr)) == 0;
}

class SystemIcmpLayer : public IcmpEchoLayer
{
public:
    ~SystemIcmpLayer() override
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool open(int family, int& error) override
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_family = family;
        const int protocol =
            family == AF_INET6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
        m_fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
        m_kind = Kind::Datagram;
        if (m_fd < 0) {
            m_fd = ::socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
            m_kind = Kind::Raw;
        }
        if (m_fd < 0) {
            error = errno;
            m_kind = Kind::None;
            return false;
        }
        const int on = 1;
        if (family == AF_INET) {
            ::setsockopt(m_fd, SOL_IP, IP_RECVERR, &on, sizeof on);
        } else {
            ::setsockopt(m_fd, SOL_IPV6, IPV6_RECVERR, &on, sizeof on);
        }
        m_identifier = g_identifier.fetch_add(1);
        return true;
    }

    Kind kind() const override { return m_kind; }

    bool echo(const sockaddr_storage& destination, int ttl, const uint8_t* data, std::size_t size,
              int timeoutMs, IcmpReply& reply, int& error) override
    {
        reply = IcmpReply();
        if (m_fd < 0 || destination.ss_family != m_family) {
            error = EBADF;
            return false;
        }
        if (ttl > 0) {
            if (m_family == AF_INET) {
                ::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
            } else {
                ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl);
            }
        }
        const uint16_t sequence = ++m_sequence;
        std::vector<uint8_t> packet(8 + size);
        packet[0] = m_family == AF_INET ? ICMP_ECHO : ICMP6_ECHO_REQUEST;
        packet[4] = static_cast<uint8_t>(m_identifier >> 8);
        packet[5] = static_cast<uint8_t>(m_identifier);
        packet[6] = static_cast<uint8_t>(sequence >> 8);
        packet[7] = static_cast<uint8_t>(sequence);
        if (size) {
            std::memcpy(packet.data() + 8, data, size);
        }
        if (m_family == AF_INET) { // the kernel sums ICMPv6 itself
            const uint16_t sum = Checksum(packet.data(), packet.size());
            packet[2] = static_cast<uint8_t>(sum >> 8);
            packet[3] = static_cast<uint8_t>(sum);
        }
        drainErrors();
        const auto start = std::chrono::steady_clock::now();
        const socklen_t length = m_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (::sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
                     length) < 0) {
            error = errno;
            return false;
        }
        const auto deadline = start + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                error = ETIMEDOUT;
                return false;
            }
            pollfd fd{m_fd, POLLIN, 0};
            const int wait =
                static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) +
                1;
            const int ready = ::poll(&fd, 1, wait);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                continue;
            }
            bool matched = false;
            if (fd.revents & POLLERR) {
                matched = readError(sequence, reply);
            }
            if (!matched && (fd.revents & POLLIN)) {
                matched = readAnswer(destination, sequence, reply);
            }
            if (matched) {
                reply.rttMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count();
                reply.address = AddressText(reply.from);
                return true;
            }
        }
    }

private:
    void drainErrors()
    {
        IcmpReply ignored;
        for (int i = 0; i < 64 && readError(0xFFFFFFFF, ignored); ++i) {
        }
    }

    static int StatusOf(int family, int type, int code)
    {
        if (family == AF_INET) {
            if (type == ICMP_ECHOREPLY) {
                return ICMP_ECHO_REPLY;
            }
            if (type == ICMP_TIME_EXCEEDED) {
                return code == 1 ? ICMP_TTL_EXPIRED_REASSEMBLY : ICMP_TTL_EXPIRED_TRANSIT;
            }
            return ICMP_DEST_UNREACHABLE;
        }
        if (type == ICMP6_ECHO_REPLY) {
            return ICMP_ECHO_REPLY;
        }
        if (type == ICMP6_TIME_EXCEEDED) {
            return code == 1 ? ICMP_TTL_EXPIRED_REASSEMBLY : ICMP_TTL_EXPIRED_TRANSIT;
        }
        return ICMP_DEST_UNREACHABLE;
    }

    // One entry of the error queue; true when it answers `sequence` (any
    // entry when sequence is out of range: draining).
    bool readError(uint32_t sequence, IcmpReply& reply)
    {
        uint8_t payload[576];
        uint8_t control[512];
        sockaddr_storage name{};
        iovec io{payload, sizeof payload};
        msghdr message{};
        message.msg_name = &name;
        message.msg_namelen = sizeof name;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(m_fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (got < 0) {
            return false;
        }
        if (sequence > 0xFFFF) {
            return true;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            const bool v4 = c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR;
            const bool v6 = c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR;
            if (!v4 && !v6) {
                continue;
            }
            const auto* ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            if (ee->ee_origin != SO_EE_ORIGIN_ICMP && ee->ee_origin != SO_EE_ORIGIN_ICMP6) {
                continue;
            }
            // The queued packet is our echo; its sequence tells whose answer it is.
            if (got >= 8 && (payload[6] << 8 | payload[7]) != static_cast<int>(sequence)) {
                return false;
            }
            const sockaddr* offender = SO_EE_OFFENDER(ee);
            if (offender->sa_family == AF_INET) {
                std::memcpy(&reply.from, offender, sizeof(sockaddr_in));
            } else if (offender->sa_family == AF_INET6) {
                std::memcpy(&reply.from, offender, sizeof(sockaddr_in6));
            }
            reply.status = StatusOf(m_family, ee->ee_type, ee->ee_code);
            return true;
        }
        return false;
    }

    bool readAnswer(const sockaddr_storage& destination, uint16_t sequence, IcmpReply& reply)
    {
        uint8_t buffer[1500];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0) {
            return false;
        }
        const uint8_t* icmp = buffer;
        std::size_t length = static_cast<std::size_t>(got);
        if (m_family == AF_INET && m_kind == Kind::Raw) { // raw IPv4 answers keep their IP header
            const std::size_t header = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
            if (length < header + 8) {
                return false;
            }
            icmp += header;
            length -= header;
        }
        if (length < 8) {
            return false;
        }
        const int type = icmp[0];
        const int code = icmp[1];
        const bool echoReply = m_family == AF_INET ? type == ICMP_ECHOREPLY : type == ICMP6_ECHO_REPLY;
        if (echoReply) {
            const uint16_t id = static_cast<uint16_t>(icmp[4] << 8 | icmp[5]);
            const uint16_t seq = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
            // A datagram socket's echo carries the kernel's identifier.
            if (seq != sequence || (m_kind == Kind::Raw && id != m_identifier) ||
                !SameHost(from, destination)) {
                return false;
            }
            reply.from = from;
            reply.status = ICMP_ECHO_REPLY;
            return true;
        }
        if (m_kind != Kind::Raw) {
            return false;
        }
        const bool exceeded = m_family == AF_INET ? type == ICMP_TIME_EXCEEDED : type == ICMP6_TIME_EXCEEDED;
        const bool unreachable = m_family == AF_INET ? type == ICMP_DEST_UNREACH : type == ICMP6_DST_UNREACH;
        if (!exceeded && !unreachable) {
            return false;
        }
        // The quoted header of our echo follows: IP header, then 8 bytes of ICMP.
        const uint8_t* quoted = icmp + 8;
        std::size_t quotedLength = length - 8;
        std::size_t ipHeader = 0;
        if (m_family == AF_INET) {
            if (quotedLength < 20) {
                return false;
            }
            ipHeader = static_cast<std::size_t>(quoted[0] & 0x0F) * 4;
        } else {
            ipHeader = 40;
        }
        if (quotedLength < ipHeader + 8) {
            return false;
        }
        const uint8_t* echo = quoted + ipHeader;
        const uint16_t id = static_cast<uint16_t>(echo[4] << 8 | echo[5]);
        const uint16_t seq = static_cast<uint16_t>(echo[6] << 8 | echo[7]);
        if (id != m_identifier || seq != sequence) {
            return false;
        }
        reply.from = from;
        reply.status = StatusOf(m_family, type, code);
        return true;
    }

    int m_fd = -1;
    int m_family = AF_INET;
    Kind m_kind = Kind::None;
    uint16_t m_identifier = 0;
    uint16_t m_sequence = 0;
};

} // namespace

std::unique_ptr<IcmpEchoLayer> MakeSystemIcmpLayer()
{
    return std::make_unique<SystemIcmpLayer>();
}

std::string AddressText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    }
    return text;
}

} // namespace strell
