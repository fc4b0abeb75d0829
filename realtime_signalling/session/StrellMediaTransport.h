#pragma once

#include "StrellTransportPacket.h"
#include "core/StrellObjectLock.h"
#include "core/StrellSocketObserver.h"
#include "core/StrellStates.h"
#include "net/fastrace.h"
#include "session/StrellEventRecords.h"

#include <Poco/AutoPtr.h>
#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/SocketNotification.h>
#include <Poco/RefCountedObject.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>
#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTask.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/uio.h>

namespace strell {

class StrellCore;

// One outgoing media or data packet of a session; the data is not owned.
struct OutgoingPacket
{
    uint8_t flag = 0; // the caller's kind: flag 0 is counted apart
    const uint8_t* data = nullptr;
    int32_t length = 0;
};

// One UDP path to one media server: asks for access with the granted
// credential, keeps the path alive and measures round-trip time and loss
// both ways, carries the session's packets, declares the path lost when
// the server falls silent, and traces the route to the server from time to
// time on a thread of its own.
//
// Threads: the owner's (start, stop, sends), the core's socket thread
// (receiving), the agent's timer (access, keep-alive, check, trace rounds)
// and "StrellTracerouteThread". The recursive lock guards state, counters,
// timers and the socket; events are raised with it released. The remote
// address never changes after construction, so the trace reads it freely.
class StrellMediaTransport : public Poco::RefCountedObject
{
public:
    static constexpr int kBufferSize = 3000;
    static constexpr int kMaxPayload = kBufferSize - 12;
    // At most this many datagrams are read for one readable notice, in one
    // system call.
    static constexpr int kDatagramsPerWakeUp = 32;

    StrellMediaTransport(int64_t accessId, const Poco::Net::SocketAddress& remote, const std::string& auth,
                         StrellCore* core, Poco::Util::Timer* timer, bool main);

    void start();
    void stop();
    void sendMedia(const OutgoingPacket& packet, bool video, int64_t streamId);
    void sendData(const OutgoingPacket& packet, int64_t streamId);

    int32_t getRtt() const { return m_rtt.load(); }
    int8_t getUpLoss() const { return static_cast<int8_t>(m_upLoss.load()); }
    int8_t getDownLoss() const { return static_cast<int8_t>(m_downLoss.load()); }
    MediaTransportState state() const { return m_state.load(); }
    int32_t errorCode() const { return m_errorCode.load(); }
    int64_t accessId() const { return m_accessId; }
    int32_t streamType() const { return m_streamType.load(); }
    void setStreamType(int32_t type) { m_streamType.store(type); }
    int64_t coreId() const { return m_coreId.load(); }
    void setCoreId(int64_t id) { m_coreId.store(id); }
    LinkStats stats() const;
    std::string tracerouteResult() const;
    std::string remoteText() const { return m_remoteText; }
    int32_t keepAliveIntervalMs() const;

    Poco::BasicEvent<DataPacket> packetReceived;
    Poco::BasicEvent<MediaTransportState> stateChanged;

protected:
    ~StrellMediaTransport() override;
    virtual void fireStateChanged();

private:
    class TraceRunnable : public Poco::Runnable
    {
    public:
        explicit TraceRunnable(StrellMediaTransport* owner) : m_owner(owner) {}
        void run() override;

    private:
        StrellMediaTransport* m_owner;
    };

    // Lock held.
    void setTransportState(MediaTransportState state);
    void onTransportError(int code);
    void sendAccessRequest();
    void sendKeepAlive();
    void sendPacket(TransportPacket& packet);
    // Under the lock.
    TransportPacket& freshOutgoing();
    void startAccessTimer(long delayMs, long intervalMs);
    void stopAccessTimer();
    void startKaTimer(long delayMs, long intervalMs);
    void startKaProbe();
    void stopKaProbe();
    void cancelTask(Poco::AutoPtr<Poco::Util::TimerTask>& task);
    void attachToReactor();
    void onPacket(TransportPacket& packet);
    void onKeepAliveReply(const TransportPacket& packet);

    void onAccessTick();
    void onAccessTimeout(Poco::Util::TimerTask& task);
    void onKaTimer(Poco::Util::TimerTask& task);
    void onKaProbeTimeout(Poco::Util::TimerTask& task);
    void onKaCheck(Poco::Util::TimerTask& task);
    void onTracerouteTimer(Poco::Util::TimerTask& task);
    void startTracerouteTimer();
    void stopTracerouteTimer();
    void endTraceroute();
    void joinTraceThread(); // m_traceLock held
    void runTraceroute();

    void onReadable(const Poco::AutoPtr<Poco::Net::ReadableNotification>& notification);
    void onSocketTimeout(const Poco::AutoPtr<Poco::Net::TimeoutNotification>& notification);
    void onSocketIdle(const Poco::AutoPtr<Poco::Net::IdleNotification>& notification);
    void onSocketShutdown(const Poco::AutoPtr<Poco::Net::ShutdownNotification>& notification);
    void releaseFromReactor();

    Poco::Net::DatagramSocket m_socket;
    const Poco::Net::SocketAddress m_remoteAddress;
    const std::string m_remoteText;
    const std::string m_auth;
    const int64_t m_accessId;
    std::atomic<int64_t> m_coreId{0};
    std::atomic<MediaTransportState> m_state{MEDIA_INIT};
    StrellCore* m_core;
    Poco::Util::Timer* m_timer;
    mutable StrellObjectLock m_mutex;
    StrellSocketObserver<StrellMediaTransport> m_socketObserver;
    Poco::AutoPtr<Poco::Util::TimerTask> m_accessTask;
    Poco::AutoPtr<Poco::Util::TimerTask> m_kaTask;
    Poco::AutoPtr<Poco::Util::TimerTask> m_kaProbeTask;
    Poco::AutoPtr<Poco::Util::TimerTask> m_kaCheckTask;
    std::atomic<int32_t> m_rtt{-1};
    uint16_t m_sendSeq = 0;
    std::atomic<int> m_downLoss{-1};
    std::atomic<int> m_upLoss{-1};
    int32_t m_maxAccessTimes = 50;
    int32_t m_accessCount = 0;
    int32_t m_accessRetryMs = 100;
    int32_t m_kaIntervalMs = 3000;
    int32_t m_kaTimeoutMs = 15000;
    int64_t m_lastCheckTime = 0;
    int64_t m_lastReceiveTime = 0;
    std::atomic<int32_t> m_errorCode{0};
    // One buffer per datagram of a read: a packet whose raise was put off
    // still points into its own until the read's notice is over.
    std::unique_ptr<uint8_t[]> m_recvBuffers;
    mmsghdr m_recvHeaders[kDatagramsPerWakeUp];
    iovec m_recvVectors[kDatagramsPerWakeUp];
    uint8_t m_sendBuffer[kBufferSize];
    TransportPacket m_received; // each datagram read, in turn (the reactor's thread)
    TransportPacket m_outgoing; // over m_sendBuffer, under the lock
    bool m_isMain = true;
    int32_t m_sendErrorCount = 0;
    std::atomic<int32_t> m_streamType{0};
    LinkStats m_stats;
    bool m_registered = false; // the reactor holds a reference
    bool m_attaching = false;  // its observers are not all in yet

    // The route trace.
    int32_t m_tracerouteIntervalMs = 60000000;
    Poco::FastMutex m_traceLock; // serialises a round's start with the end in stop
    bool m_traceEnded = false;
    Poco::AutoPtr<Poco::Util::TimerTask> m_tracerouteTask;
    std::atomic<bool> m_tracerouteRunning{false};
    Poco::Thread m_tracerouteThread;
    bool m_traceThreadStarted = false; // guarded by m_traceLock
    TraceRunnable m_traceRunnable;
    fastrace_options m_tracerouteOptions;
    fastrace_context* m_tracerouteContext = nullptr;
    mutable Poco::FastMutex m_tracerouteMutex;
    std::string m_tracerouteResult;
};

} // namespace strell
