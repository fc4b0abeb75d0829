#pragma once

#include "ping/INetPingTool.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>

// Where the ping may not be used (an ordinary user cannot open an ICMP
// socket on many machines), whether the push server takes a TCP connection
// on its own port, at the ping's pace, reported as the ping's results are:
// 0 connected, 2 not.
//
// Threads: the owner's calls on one thread; the attempts and the result
// callback of start() on the probe's own thread. stop() returns promptly
// (an attempt in progress is cut) and once no callback runs any more.
class TcpConnectProbe : public INetPingTool
{
public:
    explicit TcpConnectProbe(uint16_t port, int intervalMs = 1000, int timeoutMs = 1000);
    ~TcpConnectProbe() override;

    void setErrorCallback(std::function<void(ENetPingToolError)> callback) override;
    // Resolves host (a name, IPv4 or IPv6) with the probe's port.
    bool init(const QString host) override;
    void start(int count, std::function<void(std::shared_ptr<SPingInfo>)> callback) override;
    void sync_start(std::function<void(std::shared_ptr<SPingInfo>)> callback) override;
    bool stop() override;

    uint16_t port() const { return m_port; }

private:
    // True when a connection to the address was taken within the time-out;
    // false on refusal, time-out or a stop.
    bool attempt();
    void run(int count, std::function<void(std::shared_ptr<SPingInfo>)> callback);
    std::shared_ptr<SPingInfo> record(bool connected) const;

    const uint16_t m_port;
    const int m_intervalMs;
    const int m_timeoutMs;
    std::function<void(ENetPingToolError)> m_errorCallback;
    std::string m_host;
    std::string m_addressText;
    sockaddr_storage m_address{};
    socklen_t m_addressSize = 0;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopped = false;
    // Written by stop() to cut a connect the probe's thread waits on.
    int m_wakePipe[2] = {-1, -1};
    std::thread m_thread;
};
