/*
 * Tests whether a host takes TCP connections: init() resolves it once, then attempt() makes a
 * non-blocking connect to the stored address, bounded by the time-out. start() repeats this on a
 * thread and passes each result through record(), while sync_start() makes one attempt on the
 * caller's thread. The stop flag and condition variable end the pause between attempts; the pipe
 * ends a connect in progress. Without a resolved address every attempt fails at once, so init()
 * comes first.
 */
#include "TcpConnectProbe.h"

#include "Common.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

TcpConnectProbe::TcpConnectProbe(uint16_t port, int intervalMs, int timeoutMs)
    : m_port(port), m_intervalMs(intervalMs), m_timeoutMs(timeoutMs)
{
    // Without the pipe the probe still works, but a stop then waits for a running connect to
    // finish or time out. The non-blocking read end lets stop() drain it without hanging.
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wakePipe[0] = m_wakePipe[1] = -1;
}

TcpConnectProbe::~TcpConnectProbe()
{
    stop();
    for (int fd : m_wakePipe)
        if (fd >= 0)
            ::close(fd);
}

void TcpConnectProbe::setErrorCallback(std::function<void(ENetPingToolError)> callback)
{
    m_errorCallback = std::move(callback);
}

bool TcpConnectProbe::init(const QString host)
{
    // The probe's thread reads the host and address without a lock, so it must be gone before they
    // change.
    stop();
    m_host = host.toStdString();
    m_addressSize = 0;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* answer = nullptr;
    const std::string port = std::to_string(m_port);
    const int rc = ::getaddrinfo(m_host.c_str(), port.c_str(), &hints, &answer);
    if (rc != 0 || answer == nullptr || answer->ai_addrlen > sizeof(m_address)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("probe: %1 not resolved: %2").arg(host, QString::fromUtf8(::gai_strerror(rc))));
        if (answer != nullptr)
            ::freeaddrinfo(answer);
        if (m_errorCallback)
            m_errorCallback(PingErrResolve);
        return false;
    }
    // Just the first answer is kept, so a host with several addresses is probed on that one alone.
    std::memcpy(&m_address, answer->ai_addr, answer->ai_addrlen);
    m_addressSize = answer->ai_addrlen;
    char text[INET6_ADDRSTRLEN] = {};
    const void* in =
        answer->ai_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(answer->ai_addr)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(answer->ai_addr)->sin_addr);
    m_addressText = ::inet_ntop(answer->ai_family, in, text, sizeof(text)) ? text : m_host;
    ::freeaddrinfo(answer);
    return true;
}

void TcpConnectProbe::start(int count, std::function<void(std::shared_ptr<SPingInfo>)> callback)
{
    // Joins an earlier thread first; assigning over a joinable std::thread would terminate the
    // process.
    stop();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopped = false;
    }
    m_thread = std::thread([this, count, callback = std::move(callback)] { run(count, callback); });
}

void TcpConnectProbe::sync_start(std::function<void(std::shared_ptr<SPingInfo>)> callback)
{
    const bool connected = attempt();
    if (callback)
        callback(record(connected));
}

// Must not be called from the result callback of start(), as the thread would then join itself.
// Setting the flag under the lock keeps run() from missing the wake-up between its test of the
// flag and its wait.
bool TcpConnectProbe::stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopped = true;
    }
    m_wake.notify_all();
    if (m_wakePipe[1] >= 0) {
        const char byte = 1;
        (void)!::write(m_wakePipe[1], &byte, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    // Emptied again, or the next attempt would end at once.
    char drain[16];
    while (m_wakePipe[0] >= 0 && ::read(m_wakePipe[0], drain, sizeof(drain)) > 0) {
    }
    return true;
}

std::shared_ptr<SPingInfo> TcpConnectProbe::record(bool connected) const
{
    auto info = std::make_shared<SPingInfo>();
    info->ip = m_addressText;
    info->real_ip = m_addressText;
    info->domain = m_host;
    info->succeeded = connected;
    info->ping_result = connected ? 0 : 2;
    return info;
}

void TcpConnectProbe::run(int count, std::function<void(std::shared_ptr<SPingInfo>)> callback)
{
    for (int done = 0; count <= 0 || done < count; ++done) {
        const bool connected = attempt();
        std::unique_lock<std::mutex> hold(m_lock);
        // An attempt cut by stop() returns false; leaving here keeps it from being reported as a
        // failed connection.
        if (m_stopped)
            return;
        hold.unlock();
        if (callback)
            callback(record(connected));
        hold.lock();
        // Waits on the stop flag instead of sleeping, so a stop is prompt.
        if (m_wake.wait_for(hold, std::chrono::milliseconds(m_intervalMs), [this] { return m_stopped; }))
            return;
    }
}

bool TcpConnectProbe::attempt()
{
    if (m_addressSize == 0)
        return false;
    const int fd = ::socket(m_address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    bool connected = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&m_address), m_addressSize) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
        for (;;) {
            // Recomputed on each pass, so a signal does not stretch the time-out: interrupted
            // after 300 of 1000 ms, the next poll gets about 700.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                break;
            pollfd waits[2] = {{fd, POLLOUT, 0}, {m_wakePipe[0], POLLIN, 0}};
            const int ready = ::poll(waits, m_wakePipe[0] >= 0 ? 2 : 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0 || (waits[1].revents & POLLIN) != 0)
                break;
            // A finished poll only says that the connect has ended; SO_ERROR tells whether it
            // succeeded or, say, was refused.
            int error = 0;
            socklen_t size = sizeof(error);
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            break;
        }
    }
    ::close(fd);
    return connected;
}
