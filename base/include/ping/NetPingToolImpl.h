#pragma once

#include "common/QZExport.h"
#include "ping/INetPingTool.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class IcmpEchoSocket;

// Sets ping_result, delay and succeeded of a record from one echo outcome:
// a reply under 1000 ms is a success with its delay; a slower reply is 1 and
// an echo without reply is 2, both keeping the earlier delay.
QZ_API void ClassifyEchoOutcome(SPingInfo& record, bool replied, uint32_t roundTripMs);

// ICMP echo over an unprivileged ICMP datagram socket, or a raw socket where
// those are not allowed.
//
// Threads: the owner's calls on one thread; a run's echoes and its result
// callback on the run's own thread. stop() (and init, start, the
// destructor) never wait for an echo or the pause between echoes: only for
// a result callback in progress, so that none comes after it returns.
class QZ_API NetPingToolImpl : public INetPingTool
{
public:
    NetPingToolImpl();
    ~NetPingToolImpl() override;

    void setErrorCallback(std::function<void(ENetPingToolError)> callback) override;
    bool init(const QString host) override;
    void start(int count, std::function<void(std::shared_ptr<SPingInfo>)> callback) override;
    void sync_start(std::function<void(std::shared_ptr<SPingInfo>)> callback) override;
    bool stop() override;

    // Pause between the echoes of a run; 1000 ms unless a test shortens it.
    void setIntervalMs(int intervalMs) { m_intervalMs = intervalMs; }
    // No run, or the last one stopped or ended by itself.
    bool isStopped() const;
    bool hasOpenSocket() const;
    const std::string& addressText() const { return m_addressText; }

    static constexpr int kEchoTimeoutMs = 1000;
    static constexpr int kMaxAddresses = 50;
    // "Data Buffer", a zero byte, 20 zero bytes.
    static constexpr int kPayloadSize = 32;

private:
    // One run of start(): what its thread uses, so that a stop leaves the
    // thread to end by itself after an echo in progress (up to
    // kEchoTimeoutMs) without the caller waiting for it.
    struct Run;
    static void RunLoop(const std::shared_ptr<Run>& run);
    static void Echo(IcmpEchoSocket* socket, uint32_t destination, const std::string& address,
                     SPingInfo& record);

    bool initSocket(const std::string& host);
    bool GetRealIpByDomainName(const std::string& host, char (*addresses)[100], int& count);
    void stopRun();
    void closeSocket();
    void reportError(ENetPingToolError code);

    std::function<void(ENetPingToolError)> m_errorCallback;
    std::shared_ptr<Run> m_run;
    std::string m_host;
    std::string m_addressText;
    std::unique_ptr<IcmpEchoSocket> m_socket;
    uint32_t m_destination = 0xFFFFFFFFu; // network byte order
    int m_intervalMs = 1000;
};
