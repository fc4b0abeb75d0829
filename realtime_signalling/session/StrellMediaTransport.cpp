#include "StrellMediaTransport.h"

#include "core/StrellCore.h"
#include "core/StrellLogger.h"

#include <Poco/Timestamp.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace strell {

namespace {

int64_t NowMs()
{
    return Poco::Timestamp().epochMicroseconds() / 1000;
}

// The reactor refuses to forget a socket it never polled; nothing is left
// behind either way.
void RemoveHandler(Poco::Net::SocketReactor& reactor, const Poco::Net::Socket& socket,
                   const Poco::AbstractObserver& observer)
{
    try {
        reactor.removeEventHandler(socket, observer);
    } catch (const Poco::Exception&) {
    }
}

int Bounded(int value, int low, int high, int fallback)
{
    return value < low || value > high ? fallback : value;
}

typedef StrellTimerWapper<StrellMediaTransport> Task;

} // namespace

StrellMediaTransport::StrellMediaTransport(int64_t accessId, const Poco::Net::SocketAddress& remote,
                                           const std::string& auth, StrellCore* core,
                                           Poco::Util::Timer* timer, bool main)
    : m_socket(remote.family()), m_remoteAddress(remote), m_remoteText(remote.toString()), m_auth(auth),
      m_accessId(accessId), m_core(core), m_timer(timer),
      m_socketObserver(*this, &StrellMediaTransport::onReadable, &StrellMediaTransport::onSocketTimeout,
                       &StrellMediaTransport::onSocketIdle, &StrellMediaTransport::onSocketShutdown),
      m_isMain(main), m_tracerouteThread("StrellTracerouteThread"), m_traceRunnable(this)
{
    StrellCoreOptions& options = core->options();
    m_maxAccessTimes = main ? Bounded(options.mainAccessTimes, 20, 500, 50)
                            : Bounded(options.backupAccessTimes, 20, 500, 50);
    m_accessRetryMs = std::max(1, options.mediaAccessIntervalMs.load());
    m_kaIntervalMs = Bounded(options.mediaKeepAliveMs, 1000, 15000, 3000);
    m_kaTimeoutMs = m_kaIntervalMs * Bounded(options.mediaLossMaxTimes, 3, 20, 5);
    m_tracerouteIntervalMs = Bounded(options.tracerouteIntervalMs, 0, 60000000, 60000000);
    m_recvBuffers.reset(new uint8_t[static_cast<std::size_t>(kDatagramsPerWakeUp) * kBufferSize]);
    std::memset(m_recvHeaders, 0, sizeof m_recvHeaders);
    for (int i = 0; i < kDatagramsPerWakeUp; ++i) {
        m_recvVectors[i].iov_base = m_recvBuffers.get() + static_cast<std::size_t>(i) * kBufferSize;
        m_recvVectors[i].iov_len = kBufferSize;
        m_recvHeaders[i].msg_hdr.msg_iov = &m_recvVectors[i];
        m_recvHeaders[i].msg_hdr.msg_iovlen = 1;
    }
    fastrace_init_options(&m_tracerouteOptions);
    m_tracerouteContext = fastrace_create();
    startTracerouteTimer();
}

StrellMediaTransport::~StrellMediaTransport()
{
    endTraceroute();
    logger().information("media transport %?X deleted.", m_accessId);
}

int32_t StrellMediaTransport::keepAliveIntervalMs() const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return m_kaIntervalMs;
}

LinkStats StrellMediaTransport::stats() const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return m_stats;
}

std::string StrellMediaTransport::tracerouteResult() const
{
    Poco::FastMutex::ScopedLock lock(m_tracerouteMutex);
    return m_tracerouteResult;
}

void StrellMediaTransport::fireStateChanged()
{
    if (m_state.load() == MEDIA_DISCONNECTED) {
        return;
    }
    MediaTransportState state = m_state.load();
    m_mutex.raise(stateChanged, this, state);
}

void StrellMediaTransport::cancelTask(Poco::AutoPtr<Poco::Util::TimerTask>& task)
{
    if (task) {
        task->cancel();
        task = nullptr;
    }
}

void StrellMediaTransport::setTransportState(MediaTransportState state)
{
    const MediaTransportState old = m_state.load();
    logger().information("media transport %?X state from %s to %s", m_accessId, std::string(StateName(old)),
                         std::string(StateName(state)));
    if (old == MEDIA_CONNECTING &&
        (state == MEDIA_CONNECTED || state == MEDIA_DISCONNECTED || state == MEDIA_ERROR)) {
        stopAccessTimer();
    }
    m_state.store(state);
    if (state == MEDIA_CONNECTED) {
        sendKeepAlive();
        startKaTimer(m_kaIntervalMs, m_kaIntervalMs);
        cancelTask(m_kaCheckTask);
        m_kaCheckTask = new Task(this, &StrellMediaTransport::onKaCheck);
        if (m_timer) {
            m_timer->schedule(m_kaCheckTask, m_kaTimeoutMs, m_kaTimeoutMs);
        }
    }
    if (old == MEDIA_CONNECTED && state != MEDIA_CONNECTED) {
        stopAccessTimer();
        cancelTask(m_kaTask);
        cancelTask(m_kaProbeTask);
        cancelTask(m_kaCheckTask);
    }
    fireStateChanged();
}

void StrellMediaTransport::onTransportError(int code)
{
    m_errorCode.store(code);
    logger().error("transport %?X error %i.", m_accessId, code);
    setTransportState(MEDIA_ERROR);
}

void StrellMediaTransport::start()
{
    {
        StrellObjectLock::ScopedLock lock(m_mutex);
        if (m_state.load() != MEDIA_INIT) {
            return;
        }
        setTransportState(MEDIA_CONNECTING);
        try {
            m_socket.connect(m_remoteAddress);
            m_socket.setBlocking(false);
            try {
                m_socket.setSendBufferSize(1048576);
            } catch (const Poco::Exception&) {
            }
            try {
                m_socket.setReceiveBufferSize(1048576);
            } catch (const Poco::Exception&) {
            }
        } catch (const Poco::Exception& e) {
            logger().error("transport %?X can not open its socket: %s", m_accessId, e.displayText());
            onTransportError(101);
            return;
        }
        m_registered = true;
        m_attaching = true;
        duplicate(); // the reactor's, given back by releaseFromReactor
    }
    // The reactor's lists take locks of their own, and a running handler
    // holds its observer's lock while it takes ours or its session's: the
    // observers go in once this thread holds no library lock (a session
    // starts its transports under its own).
    Poco::AutoPtr<StrellMediaTransport> self(this, true);
    StrellObjectLock::whenUnlocked([self]() mutable { self->attachToReactor(); });
}

void StrellMediaTransport::attachToReactor()
{
    // One observer for all four notices, from the start: adding one later,
    // from a handler or under a lock, would close a cycle with the removal in
    // releaseFromReactor. A datagram, a time-out, idling or a shutdown after
    // the end releases the transport.
    bool attached = true;
    try {
        m_core->addHandlers(m_socket, {&m_socketObserver});
    } catch (const Poco::Exception& e) {
        logger().error("transport %?X can not watch its socket: %s", m_accessId, e.displayText());
        attached = false;
    }
    {
        StrellObjectLock::ScopedLock lock(m_mutex);
        m_attaching = false;
        if (m_state.load() == MEDIA_CONNECTING) {
            if (attached) {
                onAccessTick();
            } else {
                onTransportError(101);
            }
        }
    }
    // A stop or an error meanwhile found the observers not all in.
    releaseFromReactor();
}

void StrellMediaTransport::stop()
{
    {
        StrellObjectLock::ScopedLock lock(m_mutex);
        const MediaTransportState state = m_state.load();
        if (state == MEDIA_CONNECTING || state == MEDIA_CONNECTED) {
            uint8_t buffer[100];
            TransportPacket packet(buffer, sizeof buffer);
            packet.type = 7;
            packet.hasExtraBlock = true;
            packet.extraBlock = ValueBlock::FromNumber(static_cast<uint64_t>(m_accessId));
            sendPacket(packet);
        }
        stopAccessTimer();
        cancelTask(m_kaTask);
        cancelTask(m_kaProbeTask);
        cancelTask(m_kaCheckTask);
        logger().information("media transport %?X state from %s to %s", m_accessId,
                             std::string(StateName(state)), std::string(StateName(MEDIA_DISCONNECTED)));
        m_state.store(MEDIA_DISCONNECTED);
    }
    // Without the transport's lock: the trace never takes it.
    endTraceroute();
}

void StrellMediaTransport::onAccessTick()
{
    sendAccessRequest();
    ++m_accessCount;
    startAccessTimer(m_accessRetryMs, m_accessRetryMs);
}

void StrellMediaTransport::startAccessTimer(long delayMs, long intervalMs)
{
    logger().information("[startAccessTimer] transport %?X delayMs: %d intervalMs: %d .", m_accessId,
                         static_cast<int>(delayMs), static_cast<int>(intervalMs));
    stopAccessTimer();
    m_accessTask = new Task(this, &StrellMediaTransport::onAccessTimeout);
    if (m_timer) {
        m_timer->schedule(m_accessTask, delayMs, intervalMs);
    }
}

void StrellMediaTransport::stopAccessTimer()
{
    cancelTask(m_accessTask);
}

void StrellMediaTransport::onAccessTimeout(Poco::Util::TimerTask& task)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    // A run that began just before the access was granted (or the timer was
    // restarted) does nothing: its task is already cancelled.
    if (task.isCancelled()) {
        return;
    }
    logger().information("[onAccessTimeout] transport %?X on state %d have sent access times %d.", m_accessId,
                         static_cast<int>(m_state.load()), m_accessCount);
    if (m_state.load() != MEDIA_CONNECTING) {
        logger().error("[onAccessTimeout] in wrong state.");
        task.cancel();
        stopAccessTimer();
        onTransportError(101);
        return;
    }
    if (m_accessCount >= m_maxAccessTimes) {
        onTransportError(101);
        return;
    }
    const int k = m_accessCount / 5;
    if (k > 1) {
        const long interval = static_cast<long>(m_accessRetryMs) * std::min(k, 5);
        startAccessTimer(interval, interval);
    }
    ++m_accessCount;
    sendAccessRequest();
}

void StrellMediaTransport::sendAccessRequest()
{
    uint8_t buffer[100];
    TransportPacket packet(buffer, sizeof buffer);
    packet.type = 0;
    packet.hasExtraBlock = true;
    packet.extraBlock = ValueBlock::FromNumber(static_cast<uint64_t>(m_accessId));
    const std::size_t length = std::min<std::size_t>(m_auth.size(), sizeof buffer - 12);
    std::memcpy(packet.payload(), m_auth.data(), length);
    packet.payloadLength = static_cast<int>(length);
    sendPacket(packet);
}

void StrellMediaTransport::sendKeepAlive()
{
    const int loss = lossPercent(m_stats, true);
    m_downLoss.store(loss);
    uint8_t buffer[100];
    TransportPacket packet(buffer, sizeof buffer);
    packet.type = 4;
    packet.hasExtraBlock = true;
    packet.extraBlock = ValueBlock::FromNumber(static_cast<uint64_t>(m_accessId));
    packet.payloadLength = 13;
    uint8_t* p = packet.payload();
    const uint64_t now = static_cast<uint64_t>(NowMs());
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<uint8_t>(now >> (56 - 8 * i));
    }
    const uint32_t rtt = static_cast<uint32_t>(m_rtt.load());
    for (int i = 0; i < 4; ++i) {
        p[8 + i] = static_cast<uint8_t>(rtt >> (24 - 8 * i));
    }
    p[12] = loss < 0 ? 0xFF : static_cast<uint8_t>(loss);
    sendPacket(packet);
    logger().information("transport %LX rtt %?i, down plr %?i, remote %s", static_cast<uint64_t>(m_accessId),
                         m_rtt.load(), loss, m_remoteText);
}

void StrellMediaTransport::startKaTimer(long delayMs, long intervalMs)
{
    cancelTask(m_kaTask);
    logger().information("[startKaTimer] transport %?X delayMs: %d intervalMs: %d .", m_accessId,
                         static_cast<int>(delayMs), static_cast<int>(intervalMs));
    m_kaTask = new Task(this, &StrellMediaTransport::onKaTimer);
    if (!m_timer) {
        return;
    }
    if (intervalMs < 1) {
        m_timer->schedule(m_kaTask, Poco::Timestamp() + delayMs * 1000);
    } else {
        m_timer->schedule(m_kaTask, delayMs, intervalMs);
    }
}

void StrellMediaTransport::onKaTimer(Poco::Util::TimerTask& task)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (task.isCancelled()) {
        return;
    }
    if (m_state.load() != MEDIA_CONNECTED) {
        task.cancel();
        if (&task == m_kaTask.get()) {
            m_kaTask = nullptr;
        }
        return;
    }
    sendKeepAlive();
    if (m_kaIntervalMs != 500) {
        startKaProbe();
    }
}

void StrellMediaTransport::startKaProbe()
{
    stopKaProbe();
    m_kaProbeTask = new Task(this, &StrellMediaTransport::onKaProbeTimeout);
    if (m_timer) {
        m_timer->schedule(m_kaProbeTask, Poco::Timestamp() + 500 * 1000);
    }
}

void StrellMediaTransport::stopKaProbe()
{
    cancelTask(m_kaProbeTask);
}

void StrellMediaTransport::onKaProbeTimeout(Poco::Util::TimerTask& task)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (task.isCancelled() || m_state.load() != MEDIA_CONNECTED) {
        return;
    }
    if (m_kaIntervalMs > 500) {
        m_kaIntervalMs = m_kaIntervalMs / 2 - 500;
        if (m_kaIntervalMs <= 500) {
            m_kaIntervalMs = 500;
        }
    }
    if (m_kaIntervalMs == 500) {
        startKaTimer(500, 500);
    } else {
        startKaTimer(m_kaIntervalMs, 0);
    }
}

void StrellMediaTransport::onKaCheck(Poco::Util::TimerTask& task)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (task.isCancelled()) {
        return;
    }
    if (m_state.load() != MEDIA_CONNECTED) {
        task.cancel();
        if (&task == m_kaCheckTask.get()) {
            m_kaCheckTask = nullptr;
        }
        return;
    }
    const int64_t now = NowMs();
    if (m_lastReceiveTime == 0 || now - m_lastReceiveTime > m_kaTimeoutMs) {
        logger().error(
            "transport %LX ka timeout, now time %Lu, last ka time %Lu, ty %?i, rtt %?i, uplr %?i, dplr "
            "%?i, sp %Lu, rp %Lu",
            static_cast<uint64_t>(m_accessId), static_cast<uint64_t>(now),
            static_cast<uint64_t>(m_lastReceiveTime), m_streamType.load(), m_rtt.load(), m_upLoss.load(),
            m_downLoss.load(), m_stats.getSentPackets(), m_stats.getReceivedPackets());
        onTransportError(104);
        return;
    }
    m_lastCheckTime = now;
    logger().information("transport %LX check time %Lu, ty %?i, rtt %?i, uplr %?i, dplr %?i, sp %Lu, rp %Lu",
                         static_cast<uint64_t>(m_accessId), static_cast<uint64_t>(now), m_streamType.load(),
                         m_rtt.load(), m_upLoss.load(), m_downLoss.load(), m_stats.getSentPackets(),
                         m_stats.getReceivedPackets());
}

void StrellMediaTransport::sendMedia(const OutgoingPacket& outgoing, bool video, int64_t streamId)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (m_state.load() != MEDIA_CONNECTED) {
        if (m_sendErrorCount <= 10) {
            ++m_sendErrorCount;
            logger().error("error state send packet %d", static_cast<int>(m_state.load()));
        }
        return;
    }
    m_sendErrorCount = 0;
    if (outgoing.length > kMaxPayload || outgoing.length < 0 || (!outgoing.data && outgoing.length > 0)) {
        logger().error("too long data to send");
        return;
    }
    TransportPacket& packet = freshOutgoing();
    if (outgoing.length > 0) {
        std::memcpy(packet.payload(), outgoing.data, static_cast<std::size_t>(outgoing.length));
    }
    packet.payloadLength = outgoing.length;
    packet.type = video ? 2 : 1;
    packet.blocks.push_back(ValueBlock::FromNumber(static_cast<uint64_t>(streamId)));
    sendPacket(packet);
}

void StrellMediaTransport::sendData(const OutgoingPacket& outgoing, int64_t streamId)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (m_state.load() != MEDIA_CONNECTED) {
        if (m_sendErrorCount <= 10) {
            ++m_sendErrorCount;
            logger().error("error state send packet %d", static_cast<int>(m_state.load()));
        }
        return;
    }
    m_sendErrorCount = 0;
    if (outgoing.length > kMaxPayload || outgoing.length < 0 || (!outgoing.data && outgoing.length > 0)) {
        logger().error("too long data to send");
        return;
    }
    TransportPacket& packet = freshOutgoing();
    if (outgoing.length > 0) {
        std::memcpy(packet.payload(), outgoing.data, static_cast<std::size_t>(outgoing.length));
    }
    packet.payloadLength = outgoing.length;
    packet.type = 10;
    packet.blocks.push_back(ValueBlock::FromNumber(static_cast<uint64_t>(streamId)));
    onDataSent(m_stats, packet, outgoing.flag != 0);
    sendPacket(packet);
}

TransportPacket& StrellMediaTransport::freshOutgoing()
{
    // A fresh record over the send buffer that keeps the block list's room:
    // media goes out hundreds of times a second.
    std::vector<ValueBlock> blocks;
    blocks.swap(m_outgoing.blocks);
    blocks.clear();
    m_outgoing = TransportPacket(m_sendBuffer, sizeof m_sendBuffer);
    m_outgoing.blocks.swap(blocks);
    return m_outgoing;
}

void StrellMediaTransport::sendPacket(TransportPacket& packet)
{
    packet.seq = m_sendSeq++;
    try {
        if (!encode(packet)) {
            throw Poco::AssertionViolationException("flushRet", "strell_ua/base/strell_media_transport");
        }
        onPacketSent(m_stats, packet);
        m_socket.sendBytes(packet.buffer, packet.totalLength);
    } catch (const Poco::Exception& e) {
        if (m_sendErrorCount <= 10) {
            ++m_sendErrorCount;
            logger().warning("send data error %s", e.displayText());
        }
    }
}

void StrellMediaTransport::onReadable(const Poco::AutoPtr<Poco::Net::ReadableNotification>&)
{
    const MediaTransportState state = m_state.load();
    if (state == MEDIA_DISCONNECTED || state == MEDIA_ERROR) {
        releaseFromReactor();
        return;
    }
    Poco::AutoPtr<StrellMediaTransport> self(this, true);
    bool ended = false;
    {
        StrellObjectLock::ScopedLock lock(m_mutex);
        // Every datagram waiting is read in one call at one wake-up: the
        // reactor's poll and dispatch cost more than a datagram's own work,
        // and a read that finds nothing more costs a call of its own.
        // Bounded, so that the reactor's other sockets get their turn.
        const int got =
            ::recvmmsg(m_socket.impl()->sockfd(), m_recvHeaders, kDatagramsPerWakeUp, MSG_DONTWAIT, nullptr);
        if (got < 0) {
            const int error = errno;
            if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
                logger().warning("transport %?X receive error %s", m_accessId,
                                 std::string(std::strerror(error)));
            }
            return;
        }
        for (int i = 0; i < got && !ended; ++i) {
            const unsigned count = m_recvHeaders[i].msg_len;
            if (count == 0) {
                continue;
            }
            uint8_t* bytes = static_cast<uint8_t*>(m_recvVectors[i].iov_base);
            TransportPacket& packet = m_received;
            if (!decode(packet, bytes, count)) {
                logger().error("error packet len %d...", static_cast<int>(count));
                continue;
            }
            onPacketReceived(m_stats, packet, false);
            onPacket(packet);
            // What came after a close packet is not handed on.
            const MediaTransportState now = m_state.load();
            ended = now != MEDIA_CONNECTED && now != MEDIA_CONNECTING;
        }
    }
    // The rest of the read is dropped with the path; no later notice may
    // come to let the reactor go of it.
    if (ended) {
        releaseFromReactor();
    }
}

void StrellMediaTransport::onPacket(TransportPacket& packet)
{
    const MediaTransportState state = m_state.load();
    if (state == MEDIA_CONNECTING) {
        if (packet.type != 0 || packet.payloadLength < 1) {
            return;
        }
        const int result = packet.payload()[0];
        if (result == 0) {
            setTransportState(MEDIA_CONNECTED);
        } else if (result == 2 || result == 3) {
            onTransportError(102);
        } else if (result == 1) {
            logger().information("access remote mpu trying");
        } else {
            logger().error("error access code %?i", result);
        }
        return;
    }
    if (state != MEDIA_CONNECTED) {
        return;
    }
    m_lastReceiveTime = NowMs();
    switch (packet.type) {
    case 1:
    case 2:
    case 10: {
        onMediaReceived(m_stats, packet);
        DataPacket data;
        data.data = packet.payload();
        data.size = packet.payloadLength;
        m_mutex.raise(packetReceived, this, data);
        break;
    }
    case 3:
        sendAccessRequest();
        break;
    case 4: {
        onKeepAliveReply(packet);
        stopKaProbe();
        const int setting = Bounded(m_core->options().mediaKeepAliveMs, 1000, 15000, 3000);
        if (m_kaIntervalMs != setting) {
            m_kaIntervalMs = setting;
            startKaTimer(m_kaIntervalMs, m_kaIntervalMs);
        }
        break;
    }
    case 6:
        onTransportError(103);
        break;
    default:
        break;
    }
}

void StrellMediaTransport::onKeepAliveReply(const TransportPacket& packet)
{
    if (packet.payloadLength < 13) {
        logger().warning("transport %?X received packet but not keep alive, payload len(%d).", m_accessId,
                         packet.payloadLength);
        return;
    }
    const uint8_t* p = packet.payload();
    uint64_t sentAt = 0;
    for (int i = 0; i < 8; ++i) {
        sentAt = sentAt << 8 | p[i];
    }
    m_rtt.store(static_cast<int32_t>(static_cast<uint32_t>(NowMs()) - static_cast<uint32_t>(sentAt)));
    m_upLoss.store(p[12] == 0xFF ? -1 : static_cast<int>(static_cast<int8_t>(p[12])));
    logger().information("transport %LX rtt %?i, up plr %?i, remote %s", static_cast<uint64_t>(m_accessId),
                         m_rtt.load(), m_upLoss.load(), m_remoteText);
}

void StrellMediaTransport::onSocketTimeout(const Poco::AutoPtr<Poco::Net::TimeoutNotification>&)
{
    logger().information("media transport %LX socket timeout.", static_cast<uint64_t>(m_accessId));
    releaseFromReactor();
}

void StrellMediaTransport::onSocketIdle(const Poco::AutoPtr<Poco::Net::IdleNotification>&)
{
    logger().information("media transport %?X socket idle.", m_accessId);
    releaseFromReactor();
}

void StrellMediaTransport::onSocketShutdown(const Poco::AutoPtr<Poco::Net::ShutdownNotification>&)
{
    logger().information("media transport %?X socket shutdown.", m_accessId);
    releaseFromReactor();
}

void StrellMediaTransport::releaseFromReactor()
{
    Poco::AutoPtr<StrellMediaTransport> self(this, true);
    {
        StrellObjectLock::ScopedLock lock(m_mutex);
        const MediaTransportState state = m_state.load();
        if (!m_registered || m_attaching || (state != MEDIA_DISCONNECTED && state != MEDIA_ERROR)) {
            return;
        }
        m_registered = false;
    }
    // Without the transport's lock: taking the observer out waits for its
    // running call, and onReadable takes that lock inside its call.
    Poco::Net::SocketReactor& reactor = m_core->reactor();
    RemoveHandler(reactor, m_socket, m_socketObserver);
    {
        StrellObjectLock::ScopedLock lock(m_mutex);
        try {
            m_socket.close();
        } catch (const Poco::Exception&) {
        }
        logger().information("media transport %?X remaining %?i count before release", m_accessId,
                             referenceCount() - 1);
    }
    release(); // the reactor's
}

// The route trace.

void StrellMediaTransport::startTracerouteTimer()
{
    stopTracerouteTimer();
    if (m_tracerouteIntervalMs == 0) {
        logger().information("[startTracerouteTimer] transport %?X traceroute disabled.", m_accessId);
        return;
    }
    const int initialDelay = m_tracerouteIntervalMs < 30 ? m_tracerouteIntervalMs : 30;
    logger().information("[startTracerouteTimer] transport %?X initialDelayMs: %d intervalMs: %d .",
                         m_accessId, initialDelay, m_tracerouteIntervalMs);
    m_tracerouteTask = new Task(this, &StrellMediaTransport::onTracerouteTimer);
    if (m_timer) {
        m_timer->schedule(m_tracerouteTask, initialDelay, m_tracerouteIntervalMs);
    }
}

void StrellMediaTransport::stopTracerouteTimer()
{
    cancelTask(m_tracerouteTask);
}

void StrellMediaTransport::onTracerouteTimer(Poco::Util::TimerTask& task)
{
    Poco::FastMutex::ScopedLock lock(m_traceLock);
    if (m_traceEnded || task.isCancelled()) {
        return;
    }
    if (m_tracerouteRunning.exchange(true)) {
        logger().information("transport %?X traceroute still running, skip this round.", m_accessId);
        return;
    }
    joinTraceThread();
    // Prepared here, before the thread runs, so that a stop raised from now
    // on is never undone by the round itself.
    fastrace_init_options(&m_tracerouteOptions);
    m_tracerouteOptions.quiet = true;
    try {
        m_tracerouteThread.start(m_traceRunnable);
        m_traceThreadStarted = true;
    } catch (const Poco::Exception& e) {
        logger().warning("transport %?X traceroute thread start exception(%s).", m_accessId, e.displayText());
        m_tracerouteRunning = false;
    }
}

void StrellMediaTransport::TraceRunnable::run()
{
    m_owner->runTraceroute();
    m_owner->m_tracerouteRunning = false;
}

void StrellMediaTransport::runTraceroute()
{
    const std::string target = m_remoteAddress.host().toString();
    fastrace_result result;
    std::memset(&result, 0, sizeof result);
    const int code = fastrace_run(m_tracerouteContext, &m_tracerouteOptions, target.c_str(), &result);
    std::string text;
    if (code < 0) {
        logger().warning("transport %?X fastrace_run failed(%d) target %s.", m_accessId, code, target);
    } else {
        text = FastraceReportJson(result);
    }
    fastrace_free_result(&result);
    {
        Poco::FastMutex::ScopedLock lock(m_tracerouteMutex);
        m_tracerouteResult = text;
    }
    logger().information("transport %?X traceroute done, target %s.", m_accessId, text);
}

void StrellMediaTransport::joinTraceThread()
{
    // A round that ended by itself is joined too: started again unjoined,
    // the thread object would leave the last one behind for good.
    if (!m_traceThreadStarted) {
        return;
    }
    try {
        m_tracerouteThread.join();
    } catch (const Poco::Exception& e) {
        logger().warning("transport %?X traceroute thread join exception(%s).", m_accessId, e.displayText());
    }
    m_traceThreadStarted = false;
}

void StrellMediaTransport::endTraceroute()
{
    Poco::FastMutex::ScopedLock lock(m_traceLock);
    stopTracerouteTimer();
    m_traceEnded = true;
    // The round ends after its current echo; it takes no lock of ours.
    fastrace_stop(&m_tracerouteOptions);
    joinTraceThread();
    if (m_tracerouteContext) {
        fastrace_destroy(m_tracerouteContext);
        m_tracerouteContext = nullptr;
    }
}

} // namespace strell
