#pragma once

// The library's two exported measuring classes: round-trip time and loss
// in both directions towards media access points over UDP, and ICMP echo
// towards a list of targets. Both report as JSON arrays.

#include "strell/StrellApi.h"

#include <Poco/AutoPtr.h>
#include <Poco/Event.h>
#include <Poco/JSON/Array.h>
#include <Poco/Mutex.h>
#include <Poco/RefCountedObject.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace strell {

class StrellDetectionCore;
class StrellDetectionTransport;

struct STRELL_API detectionAccessInfo
{
    detectionAccessInfo();
    detectionAccessInfo(const detectionAccessInfo& other);
    detectionAccessInfo(detectionAccessInfo&& other) noexcept;
    ~detectionAccessInfo();
    detectionAccessInfo& operator=(const detectionAccessInfo& other);
    detectionAccessInfo& operator=(detectionAccessInfo&& other) noexcept;

    std::string ip;
    uint16_t port = 0;
};

struct STRELL_API detectionStats
{
    detectionStats& operator=(const detectionStats& other);
    detectionStats& operator=(detectionStats&& other) noexcept;

    int32_t a = 0, b = 0, c = 0;
    int64_t d = 0, e = 0, f = 0, g = 0;
};

// Probes every access point every 10 s on its own reactor thread. Report
// objects: "mediaip" (address:port), "rtt" (ms, -1 until measured), "uplr"
// and "dplr" (loss in percent towards and from the access point, -1 until
// known).
//
// Threads: the methods belong to one caller thread; the probes run on the
// session's threads.
class STRELL_API StrellDetectionSession : public Poco::RefCountedObject
{
public:
    explicit StrellDetectionSession(std::vector<detectionAccessInfo> accessPoints);
    // Throws std::runtime_error "Probing is already running" when running,
    // and what resolving or opening an access point throws.
    void start_probing();
    void stop_probing();
    // Rebuilt while probing; empty before the first start and after a stop.
    Poco::JSON::Array& getSniffInfo();

protected:
    ~StrellDetectionSession() override;

private:
    StrellDetectionSession(const StrellDetectionSession&) = delete;
    StrellDetectionSession& operator=(const StrellDetectionSession&) = delete;
    void resetTransports();

    std::atomic<bool> m_running{false};
    std::vector<detectionAccessInfo> m_accessPoints;
    StrellDetectionCore* m_core = nullptr;
    std::vector<StrellDetectionTransport*> m_transports; // each holds one reference
    Poco::JSON::Array m_sniffInfo;
};

// ICMP echo (IPv4) towards each target, five echoes of 1 s each, one round
// every 10 s on its own thread. Report objects: "label", "ip", "port",
// "rtt" (ms, -1 without reply), "loss" (percent).
class STRELL_API StrellPingSession : public Poco::Runnable
{
public:
    struct Target
    {
        std::string label;
        std::string ip;
        int port = 0;
    };

    explicit StrellPingSession(const std::vector<Target>& targets);
    ~StrellPingSession() override;

    void start_probing();
    // Wakes the pause at once and waits for the echo in progress.
    void stop_probing();
    Poco::JSON::Array getPingInfo() const;
    void run() override;

    // How long one round waits before the next; tests shorten it.
    void setRoundPauseMs(long ms) { m_pauseMs = ms; }
    // Rounds completed; a round's report is in place when it counts.
    int rounds() const { return m_rounds.load(); }

private:
    StrellPingSession(const StrellPingSession&) = delete;
    StrellPingSession& operator=(const StrellPingSession&) = delete;
    int pingOne(const Target& target);

    std::vector<Target> m_targets;
    mutable Poco::FastMutex m_lock;
    Poco::Thread m_thread;
    std::atomic<bool> m_running{false};
    Poco::Event m_wakeEvent;
    Poco::JSON::Array m_pingInfo;
    int m_rtt = -1;
    int m_loss = 100;
    int m_replies = 0;
    int m_rttSum = 0;
    long m_pauseMs = 10000;
    std::atomic<int> m_rounds{0};
};

} // namespace strell
