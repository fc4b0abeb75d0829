#pragma once

// A local tool's way to inject engine-switch reports: every 8-byte datagram
// (error type, error code; 32-bit little-endian) that reaches the port
// becomes an "EngineSdkSwitchEvent" handed to the adapter as if the engine
// had raised it. Bound to 127.0.0.1 only: another host must not be able to
// make the class switch engines. Any datagram of another size, or a socket
// failure, ends the receiver for good.
//
// Threads: the receive loop runs on its own thread and alone closes its
// socket; Stop (on the thread that destroys the adapter) shuts the socket
// down under the lock to wake a blocked receive, then joins. A close from
// Stop could free the descriptor number while the loop is about to read it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace avrt {

class EngineEventUdpReceiver
{
public:
    using Sink = std::function<void(std::int32_t errorType, std::int32_t errorCode)>;

    // Starts the receive loop on port (0: any free port, see Port()).
    EngineEventUdpReceiver(Sink sink, std::uint16_t port);
    ~EngineEventUdpReceiver();
    EngineEventUdpReceiver(const EngineEventUdpReceiver&) = delete;
    EngineEventUdpReceiver& operator=(const EngineEventUdpReceiver&) = delete;

    void Stop();
    // The bound port once the socket is up (0 before or after a failure).
    std::uint16_t Port() const { return m_port.load(); }
    bool Ended() const { return m_ended.load(); }
    // Waits until the socket is bound or the loop ended; false on time-out.
    bool WaitReady(int timeoutMs) const;

private:
    void ReceiveLoop(std::uint16_t port);

    Sink m_sink;
    std::atomic<bool> m_running{true};
    std::mutex m_socketLock;
    int m_socket = -1; // under m_socketLock; -1 once the loop closed it
    std::atomic<std::uint16_t> m_port{0};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_ready{false};
    std::thread m_thread;
};

} // namespace avrt
