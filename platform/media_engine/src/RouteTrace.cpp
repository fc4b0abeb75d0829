#include "RouteTrace.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <linux/errqueue.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korbo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIcmpTimeExceeded = 11;
constexpr int kIcmpUnreachable = 3;

struct Answer
{
    bool answered = false;
    bool reached = false;
    std::string ip;
    double rttMs = 0;
};

// A port of the target that nothing listens on, most likely: one a socket
// of ours held a moment ago, else the route tracers' usual one.
uint16_t ClosedPort()
{
    uint16_t port = 33434;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        port = ntohs(local.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

// The error that answers the probe of this time to live, or none in time.
Answer AwaitAnswer(int fd, int ttl, Clock::time_point sent, int timeoutMs, const std::atomic<bool>& going)
{
    Answer answer;
    const Clock::time_point deadline = sent + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !going) {
            return answer;
        }
        pollfd p{fd, POLLIN | POLLERR, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50))) <= 0) {
            continue;
        }
        if ((p.revents & POLLIN) != 0) {
            // The target answered the probe itself: it is reached.
            char ignored[64];
            if (::recv(fd, ignored, sizeof ignored, MSG_DONTWAIT) >= 0) {
                answer = {true, true, std::string(), 0};
            }
        }
        char payload[64] = {};
        char control[512];
        sockaddr_in from{};
        iovec iov{payload, sizeof payload - 1};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0) {
            if (answer.answered) {
                answer.rttMs = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                return answer;
            }
            continue;
        }
        // The probe this error answers names its time to live.
        if (std::string(payload, static_cast<std::size_t>(n)) != "tavlo-trace:" + std::to_string(ttl)) {
            continue; // a late answer to an earlier probe
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) {
                continue;
            }
            const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            if (error->ee_origin != SO_EE_ORIGIN_ICMP) {
                continue;
            }
            const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &offender->sin_addr, text, sizeof text);
            answer.answered = true;
            answer.ip = text;
            answer.reached = error->ee_type == kIcmpUnreachable;
            answer.rttMs = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            if (error->ee_type == kIcmpTimeExceeded || error->ee_type == kIcmpUnreachable) {
                return answer;
            }
        }
    }
}

} // namespace

std::string TraceRoute(const in_addr& target, const std::atomic<bool>& going, int maxHops, int probeTimeoutMs)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::string();
    }
    const int on = 1;
    if (::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on) != 0) {
        ::close(fd);
        return std::string();
    }
    char targetText[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &target, targetText, sizeof targetText);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    to.sin_port = htons(ClosedPort());

    const Clock::time_point start = Clock::now();
    nlohmann::json hops = nlohmann::json::array();
    int sent = 0;
    int answered = 0;
    bool reached = false;
    for (int ttl = 1; ttl <= maxHops && !reached && going; ++ttl) {
        if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
            break;
        }
        const std::string probe = "tavlo-trace:" + std::to_string(ttl);
        const Clock::time_point sentAt = Clock::now();
        if (::sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) <
            0) {
            // A refusal of the previous probe can come back here: once more.
            if (::sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to) < 0) {
                break;
            }
        }
        ++sent;
        const Answer answer = AwaitAnswer(fd, ttl, sentAt, probeTimeoutMs, going);
        answered += answer.answered ? 1 : 0;
        reached = answer.reached;
        nlohmann::json probeJson = {{"timeout", !answer.answered},
                                    {"ip", answer.reached && answer.ip.empty() ? targetText : answer.ip},
                                    {"rtt_ms", answer.rttMs},
                                    {"hostname", ""}};
        hops.push_back({{"ttl", ttl}, {"probes", nlohmann::json::array({probeJson})}});
    }
    ::close(fd);
    const nlohmann::json report = {
        {"target", targetText},
        {"dest_ip", targetText},
        {"ip_version", 4},
        {"probes_sent", sent},
        {"responses_received", answered},
        {"response_rate", sent == 0 ? 0.0 : static_cast<double>(answered) / sent},
        {"trace_time_ms", std::chrono::duration<double, std::milli>(Clock::now() - start).count()},
        {"reached", reached},
        {"num_hops", static_cast<int>(hops.size())},
        {"hops", hops},
    };
    return report.dump();
}

} // namespace korbo
