#pragma once

#include "StrellTransportPacket.h"

#include <Poco/AutoPtr.h>
#include <Poco/Mutex.h>
#include <Poco/NObserver.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/SocketNotification.h>
#include <Poco/Net/SocketReactor.h>
#include <Poco/RefCountedObject.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>
#include <Poco/Util/Timer.h>
#include <atomic>
#include <memory>
#include <string>

namespace strell {

// The engine of one detection session: a socket reactor on its own thread
// "strellDetectCore" and one timer for the transports' probes.
class StrellDetectionCore
{
public:
    static constexpr int kProbeIntervalMs = 10000;

    explicit StrellDetectionCore(int probeIntervalMs = kProbeIntervalMs);
    ~StrellDetectionCore();
    StrellDetectionCore(const StrellDetectionCore&) = delete;
    StrellDetectionCore& operator=(const StrellDetectionCore&) = delete;

    void stopSocketThread();
    Poco::Net::SocketReactor& reactor() { return m_reactor; }
    Poco::Util::Timer* timer() { return m_timer.get(); }
    int probeInterval() const { return m_probeInterval; }

private:
    class SocketRunnable : public Poco::Runnable
    {
    public:
        explicit SocketRunnable(StrellDetectionCore* core) : m_core(core) {}
        void run() override { m_core->m_reactor.run(); }

    private:
        StrellDetectionCore* m_core;
    };

    bool m_started = false;
    Poco::Net::SocketReactor m_reactor;
    Poco::Thread m_thread;
    SocketRunnable m_runnable;
    int m_probeInterval;
    std::unique_ptr<Poco::Util::Timer> m_timer;
};

// One UDP path to one access point: a keep-alive probe at start and every
// probe interval; round-trip time from the echoed send time, the loss
// towards the access point from its answer, the loss from it over the link
// statistics.
//
// Threads: the owner (start, reset, getters), the core's reactor thread
// (the four handlers) and its timer (onKaTimer). The lock serialises start,
// reset, sends and receives; getters read single words without it.
class StrellDetectionTransport : public Poco::RefCountedObject
{
public:
    StrellDetectionTransport(const Poco::Net::SocketAddress& remote, StrellDetectionCore* core);

    // Throws what connecting or registering the socket throws.
    void start();
    // Ends reception and the probes; the reactor's next time-out, idle or
    // shutdown report releases the transport and closes its socket.
    void reset();

    std::string remoteText() const { return m_remoteText; }
    int rtt() const { return m_rtt.load(); }
    // -1 until known.
    int upPlr() const { return m_upPlr.load() == 255 ? -1 : m_upPlr.load(); }
    int downPlr() const { return m_downPlr.load() == 255 ? -1 : m_downPlr.load(); }

protected:
    ~StrellDetectionTransport() override;

private:
    void onReadable(const Poco::AutoPtr<Poco::Net::ReadableNotification>& notification);
    void onTimeout(const Poco::AutoPtr<Poco::Net::TimeoutNotification>& notification);
    void onIdle(const Poco::AutoPtr<Poco::Net::IdleNotification>& notification);
    void onShutdown(const Poco::AutoPtr<Poco::Net::ShutdownNotification>& notification);
    void onKaTimer(Poco::Util::TimerTask& task);
    void startKaTimer(long delayMs, long intervalMs);
    void sendProbe();
    void sendPacket(TransportPacket& packet);
    void releaseFromReactor();

    Poco::Net::DatagramSocket m_socket;
    Poco::Net::SocketAddress m_remote;
    StrellDetectionCore* m_core;
    uint64_t m_id = 0;
    Poco::FastMutex m_lock;
    Poco::NObserver<StrellDetectionTransport, Poco::Net::ReadableNotification> m_readable;
    Poco::NObserver<StrellDetectionTransport, Poco::Net::TimeoutNotification> m_timeout;
    Poco::NObserver<StrellDetectionTransport, Poco::Net::IdleNotification> m_idle;
    Poco::NObserver<StrellDetectionTransport, Poco::Net::ShutdownNotification> m_shutdown;
    Poco::AutoPtr<Poco::Util::TimerTask> m_kaTask;
    std::atomic<int> m_rtt{-1};
    std::atomic<int> m_downPlr{255};
    std::atomic<int> m_upPlr{255};
    int m_interval;
    uint16_t m_nextSeq = 0;
    uint8_t m_receiveBuffer[3000];
    int m_sendErrors = 0;
    LinkStats m_stats;
    std::string m_remoteText;
    bool m_started = false;
    bool m_reset = false;
    bool m_released = false;
    bool m_attaching = false; // reset's observers not all in yet
};

} // namespace strell
