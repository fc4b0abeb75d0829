#include "StrellResolver.h"

#include "core/StrellLogger.h"
#include "core/StrellMessageText.h"

#include <algorithm>
#include <ares.h>
#include <arpa/inet.h>
#include <cctype>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace strell {

StrellResolver::StrellResolver()
{
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_wakePipe[0] = m_wakePipe[1] = -1;
    }
}

StrellResolver::~StrellResolver()
{
    cancel();
    for (int fd : m_wakePipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

int StrellResolver::gethostbyname(const std::string& hosts, uint32_t maxTimeoutMs)
{
    if (m_running.load()) {
        logger().warning("StrellResolver::gethostbyname() resolver already running.");
        return 0;
    }
    if (m_worker.joinable()) {
        m_worker.join(); // an earlier run that has ended
    }
    m_result.hosts.clear();
    logger().information("StrellResolver::gethostbyname() hostname: %s maxTimeoutMs: %?i .",
                         EscapeLogText(hosts), maxTimeoutMs);
    std::size_t begin = 0;
    const std::string list = hosts + "|";
    while (begin < list.size()) {
        const std::size_t end = list.find('|', begin);
        const std::string piece = list.substr(begin, end - begin);
        begin = end + 1;
        if (piece.empty()) {
            continue;
        }
        const std::size_t colon = piece.rfind(':');
        const std::string name = colon == std::string::npos ? piece : piece.substr(0, colon);
        const std::string portText = colon == std::string::npos ? piece : piece.substr(colon + 1);
        long port = 0;
        std::size_t i = 0;
        for (; i < portText.size() && std::isdigit(static_cast<unsigned char>(portText[i])) && port <= 65535;
             ++i) {
            port = port * 10 + (portText[i] - '0');
        }
        if (name.empty() || port < 1 || port > 65535) {
            logger().warning("StrellResolver::gethostbyname() skip %s, no name or port out of 1..65535.",
                             EscapeLogText(piece));
            continue;
        }
        ResolverHost host;
        host.owner = this;
        host.name = name;
        host.port = static_cast<uint16_t>(port);
        host.start = std::chrono::steady_clock::now();
        unsigned char buffer[sizeof(struct in6_addr)];
        if (::inet_pton(AF_INET, name.c_str(), buffer) == 1 ||
            ::inet_pton(AF_INET6, name.c_str(), buffer) == 1) {
            host.addresses.push_back(name);
            host.done = true;
        }
        m_result.hosts.push_back(host);
    }
    if (m_result.hosts.empty()) {
        logger().error("StrellResolver::gethostbyname() not have hostname for resolver.");
        return -1;
    }
    m_maxTimeoutMs = maxTimeoutMs < 500 ? 500 : maxTimeoutMs;
    m_maxTries = 50;
    m_cancelled = false;
    m_running = true;
    // Left from an earlier cancel.
    char drain[16];
    while (m_wakePipe[0] >= 0 && ::read(m_wakePipe[0], drain, sizeof(drain)) > 0) {
    }
    m_worker = std::thread([this]() { work(); });
    return 0;
}

int StrellResolver::cancel()
{
    m_cancelled = true;
    if (m_worker.joinable()) {
        logger().information("StrellResolver::cancel() wait thread finished.");
        if (m_wakePipe[1] >= 0) {
            const char wake = 1;
            (void)!::write(m_wakePipe[1], &wake, 1);
        }
        m_worker.join();
    }
    m_running = false;
    return 0;
}

void StrellResolver::work()
{
    pthread_setname_np(pthread_self(), "StrellResolverTh");
    bool allDone = true;
    for (const ResolverHost& host : m_result.hosts) {
        allDone = allDone && host.done;
    }
    if (allDone) {
        m_running = false;
        if (!m_cancelled.load()) {
            deliver();
        }
        return;
    }
    doQuery();
}

void StrellResolver::deliver()
{
    resolved.notifyAsync(this, m_result);
}

void StrellResolver::queryCompleted(void* arg, int status, int, ::hostent* answer)
{
    auto* host = static_cast<ResolverHost*>(arg);
    host->done = true;
    host->duration = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - host->start)
            .count());
    if (status != ARES_SUCCESS || !answer) {
        logger().warning("query_completed_cb() failed status %d.", status);
        host->status = status == ARES_SUCCESS ? ARES_ENODATA : status;
        return;
    }
    for (int i = 0; answer->h_addr_list[i] && host->addresses.size() < kMaxAddresses; ++i) {
        char text[64] = {0};
        if (::inet_ntop(answer->h_addrtype, answer->h_addr_list[i], text, sizeof(text))) {
            host->addresses.push_back(text);
            logger().information("resolve addr %s from [%s:%d].", std::string(text),
                                 EscapeLogText(host->name), static_cast<int>(host->port));
        }
    }
}

void StrellResolver::doQuery()
{
    if (ares_library_init(ARES_LIB_INIT_ALL) != ARES_SUCCESS) {
        logger().error("StrellResolver::doQuery() ares_library_init failed().");
        m_running = false;
        if (!m_cancelled.load()) {
            deliver();
        }
        return;
    }
    ares_channel channel = nullptr;
    const int code = ares_init(&channel);
    if (code != ARES_SUCCESS) {
        logger().error("StrellResolver::doQuery() ares_init failed(%d).", code);
        ares_library_cleanup();
        m_running = false;
        if (!m_cancelled.load()) {
            deliver();
        }
        return;
    }
    for (ResolverHost& host : m_result.hosts) {
        if (!host.done) {
            ares_gethostbyname(channel, host.name.c_str(), AF_UNSPEC, &StrellResolver::queryCompleted, &host);
        }
    }
    uint32_t tries = 0;
    uint32_t waited = 0;
    auto allDone = [this]() {
        for (const ResolverHost& host : m_result.hosts) {
            if (!host.done) {
                return false;
            }
        }
        return true;
    };
    while (!m_cancelled.load() && !allDone()) {
        if (waited >= m_maxTimeoutMs || tries >= m_maxTries) {
            break;
        }
        ++tries;
        logger().information("StrellResolver::doQuery() resolver try %?ist time.", tries);
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int mask = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
        std::vector<pollfd> fds;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(mask, i)) {
                events |= POLLIN;
            }
            if (ARES_GETSOCK_WRITABLE(mask, i)) {
                events |= POLLOUT;
            }
            if (events) {
                fds.push_back(pollfd{sockets[i], events, 0});
            }
        }
        if (fds.empty()) {
            break;
        }
        const std::size_t aresCount = fds.size();
        if (m_wakePipe[0] >= 0) {
            fds.push_back(pollfd{m_wakePipe[0], POLLIN, 0});
        }
        const int step = static_cast<int>(std::min<uint32_t>(1000, m_maxTimeoutMs - waited));
        const int ready = ::poll(fds.data(), fds.size(), step);
        if (ready < 0) {
            break;
        }
        if (m_cancelled.load()) {
            break;
        }
        if (ready == 0) {
            waited += static_cast<uint32_t>(step);
            logger().information("resolver select have wait %?i ms.", waited);
        }
        for (std::size_t i = 0; i < aresCount; ++i) {
            const ares_socket_t readFd =
                (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) ? fds[i].fd : ARES_SOCKET_BAD;
            const ares_socket_t writeFd = (fds[i].revents & POLLOUT) ? fds[i].fd : ARES_SOCKET_BAD;
            if (readFd != ARES_SOCKET_BAD || writeFd != ARES_SOCKET_BAD) {
                ares_process_fd(channel, readFd, writeFd);
            }
        }
        if (ready == 0) {
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD); // time-outs and retries
        }
    }
    // Ends the open queries (their callbacks run with ARES_EDESTRUCTION).
    ares_destroy(channel);
    ares_library_cleanup();
    m_running = false;
    if (!m_cancelled.load()) {
        deliver();
    }
    logger().information("StrellResolver::doQuery() finished.");
}

} // namespace strell
