/*
 * Listens for datagrams on a thread of its own and passes the two integers of each well-formed one
 * to the sink, which therefore runs on that thread. The loop publishes the port, then readiness,
 * and sets m_ended on each way out; WaitReady polls these flags. Stop and the loop share the
 * descriptor in m_socket under m_socketLock.
 */
#include "adapter/EngineEventUdpReceiver.h"

#include "base/LogBase.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace avrt {

EngineEventUdpReceiver::EngineEventUdpReceiver(Sink sink, std::uint16_t port) : m_sink(std::move(sink))
{
    // Started in the body, when all members are constructed, because the loop uses them at once.
    m_thread = std::thread([this, port] { ReceiveLoop(port); });
}

EngineEventUdpReceiver::~EngineEventUdpReceiver()
{
    Stop();
}

void EngineEventUdpReceiver::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        // Cleared under the lock the loop takes before it stores its socket. Either the loop sees
        // false and closes the socket itself, or Stop finds the descriptor and shuts it down;
        // otherwise the loop could block in recv while Stop waits to join.
        m_running = false;
        if (m_socket >= 0) {
            shutdown(m_socket, SHUT_RDWR); // wakes the blocked receive; the loop closes
        }
    }
    // A call from inside the sink runs on the receive thread, which cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

bool EngineEventUdpReceiver::WaitReady(int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_ready && !m_ended) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Readiness is not taken back when the loop ends, so this stays true once the socket was
    // bound.
    return m_ready.load();
}

void EngineEventUdpReceiver::ReceiveLoop(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        AVRT_LOG_ERROR("socket error %d", errno);
        m_ended = true;
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        AVRT_LOG_ERROR("bind error %d (port %u)", errno, static_cast<unsigned>(port));
        close(fd);
        m_ended = true;
        return;
    }
    socklen_t length = sizeof address;
    // Reads back the port the system chose when 0 was asked for.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        if (!m_running) { // stopped before the socket was kept
            close(fd);
            m_port = 0;
            m_ended = true;
            return;
        }
        m_socket = fd;
    }
    m_ready = true;
    while (m_running) {
        // One byte more than a report tells a longer datagram apart.
        std::uint8_t datagram[9] = {};
        const ssize_t n = recv(fd, datagram, sizeof datagram, 0);
        // Also covers -1 for an error and 0 for a shutdown or an empty datagram.
        if (n != 8) {
            if (m_running) {
                AVRT_LOG_ERROR("receiver ends: datagram of %d bytes", static_cast<int>(n));
            }
            break;
        }
        std::int32_t values[2] = {};
        for (int i = 0; i < 2; ++i) {
            const std::uint8_t* b = datagram + 4 * i;
            // Built byte by byte, so the host's byte order does not matter: 02 01 00 00 gives 258.
            values[i] = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
        }
        m_sink(values[0], values[1]);
    }
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        // Reset and close share one lock, so Stop cannot shut down a descriptor number that has
        // already been reused.
        m_socket = -1;
        close(fd);
    }
    m_port = 0;
    m_ended = true;
}

} // namespace avrt
