/*
 * Measures round-trip time and packet loss towards a remote address by sending small probe packets
 * at an interval and reading those that come back. The core owns the reactor, its thread and the
 * timer; each transport sends from the timer thread and receives on the reactor thread, with
 * m_lock guarding what both use. A transport is used once: start() attaches it to the reactor, and
 * reset() stops the probes and asks for its release. The release itself follows later in
 * releaseFromReactor(), on the reactor thread, which closes the socket and drops the reactor's
 * reference.
 */
#include "StrellDetection.h"

#include "core/StrellCore.h"
#include "core/StrellLogger.h"

#include <Poco/Timestamp.h>

namespace strell {

namespace {

// The reactor refuses to forget a socket it never polled (one with only
// time-out, idle and shutdown observers); that leaves nothing behind.
void RemoveHandler(Poco::Net::SocketReactor& reactor, const Poco::Net::Socket& socket,
                   const Poco::AbstractObserver& observer)
{
    try {
        reactor.removeEventHandler(socket, observer);
    } catch (const Poco::Exception&) {
    }
}

int64_t NowMs()
{
    return Poco::Timestamp().epochMicroseconds() / 1000;
}

} // namespace

StrellDetectionCore::StrellDetectionCore(int probeIntervalMs)
    : m_thread("strellDetectCore"), m_runnable(this), m_probeInterval(probeIntervalMs)
{
    // 250 ms, set before the thread starts. It bounds how long the reactor waits on quiet sockets,
    // and so about how long a reset transport waits for its release.
    m_reactor.setTimeout(Poco::Timespan(0, 250000));
    m_thread.start(m_runnable);
    m_started = true;
    m_timer = std::make_unique<Poco::Util::Timer>();
}

StrellDetectionCore::~StrellDetectionCore()
{
    // The reactor thread ends before the timer does. cancel(true) then waits for the timer to work
    // off its cancellation, so no probe task is running when the timer is destroyed.
    stopSocketThread();
    if (m_timer) {
        m_timer->cancel(true);
        m_timer.reset();
        logger().information("strell ua timer deleted.");
    }
}

void StrellDetectionCore::stopSocketThread()
{
    if (!m_started) {
        return;
    }
    try {
        m_reactor.stop();
        // Ends a poll in progress, so that the thread notices the stop without sitting out its 250
        // ms.
        m_reactor.wakeUp();
        // Waits at most one second. If the thread has not ended by then, this is logged and the
        // shutdown goes on; m_started is cleared either way, so a second call does nothing.
        if (!m_thread.tryJoin(1000)) {
            logger().error("can not stop socket thread");
        }
    } catch (...) {
        logger().error("stop thread exception");
    }
    m_started = false;
}

// The probe interval is copied from the core here. The remote address is also kept as text,
// because the log lines of every probe and reply use it.
StrellDetectionTransport::StrellDetectionTransport(const Poco::Net::SocketAddress& remote,
                                                   StrellDetectionCore* core)
    : m_socket(remote.family()), m_remote(remote), m_core(core),
      m_readable(*this, &StrellDetectionTransport::onReadable),
      m_timeout(*this, &StrellDetectionTransport::onTimeout),
      m_idle(*this, &StrellDetectionTransport::onIdle),
      m_shutdown(*this, &StrellDetectionTransport::onShutdown), m_interval(core->probeInterval()),
      m_remoteText(remote.toString())
{
}

StrellDetectionTransport::~StrellDetectionTransport()
{
    logger().information("media transport %?X deleted.", m_id);
}

void StrellDetectionTransport::start()
{
    {
        Poco::FastMutex::ScopedLock lock(m_lock);
        if (m_started) {
            return;
        }
        // Comes before m_started and the reactor's reference: if it throws, the transport still
        // counts as not started and no reference is left over.
        m_socket.connect(m_remote);
        m_socket.setBlocking(false);
        // Larger buffers are a wish, not a condition; if the system refuses the size, the
        // transport runs with what it has.
        try {
            m_socket.setSendBufferSize(1048576);
        } catch (const Poco::Exception&) {
        }
        try {
            m_socket.setReceiveBufferSize(1048576);
        } catch (const Poco::Exception&) {
        }
        m_started = true;
        // Holds off releaseFromReactor() while handlers are being added outside the lock;
        // otherwise the socket could be closed and an observer added afterwards.
        m_attaching = true;
        duplicate(); // the reactor's
    }
    // Without the lock, as in reset.
    AddSocketHandlers(m_core->reactor(), m_socket, {&m_readable});
    Poco::FastMutex::ScopedLock lock(m_lock);
    m_attaching = false;
    // reset() may have run while the lock was free. It has then already ended the probes, and
    // starting the timer here would revive them.
    if (!m_reset) {
        sendProbe();
        startKaTimer(0, m_interval);
    }
}

// Returns before the transport is gone: it only marks it, stops the timer and registers the
// observers that will lead to the release. Without a start(), or on a second call, it does
// nothing.
void StrellDetectionTransport::reset()
{
    {
        Poco::FastMutex::ScopedLock lock(m_lock);
        if (!m_started || m_reset) {
            return;
        }
        m_reset = true;
        m_attaching = true;
        // The probes end with reception: a reset transport sends nothing more.
        if (m_kaTask) {
            m_kaTask->cancel();
            m_kaTask = nullptr;
        }
    }
    // The readable handler goes at the release, on the reactor thread. The
    // others go in without the lock: the reactor's lists take locks of their
    // own, which its removal holds while it waits for a running onReadable,
    // and that one takes the lock.
    AddSocketHandlers(m_core->reactor(), m_socket, {&m_timeout, &m_idle, &m_shutdown});
    Poco::FastMutex::ScopedLock lock(m_lock);
    m_attaching = false;
}

// The caller holds m_lock. An earlier task is cancelled first, so at most one probe timer is
// active. An interval below 1 gives a single probe after the delay; from 1 on, the probe repeats.
void StrellDetectionTransport::startKaTimer(long delayMs, long intervalMs)
{
    if (m_kaTask) {
        m_kaTask->cancel();
        m_kaTask = nullptr;
    }
    logger().information("[startKaTimer] transport %?X delayMs: %d intervalMs: %d .", m_id,
                         static_cast<int>(delayMs), static_cast<int>(intervalMs));
    m_kaTask = new StrellTimerWapper<StrellDetectionTransport>(this, &StrellDetectionTransport::onKaTimer);
    Poco::Util::Timer* timer = m_core->timer();
    if (!timer) {
        return;
    }
    if (intervalMs < 1) {
        // Timestamps count microseconds, so a delay of 500 ms adds 500,000.
        timer->schedule(m_kaTask, Poco::Timestamp() + delayMs * 1000);
    } else {
        timer->schedule(m_kaTask, delayMs, intervalMs);
    }
}

void StrellDetectionTransport::onKaTimer(Poco::Util::TimerTask& task)
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    // Checked under the lock, because reset() may have cancelled the task while it was already
    // waiting here.
    if (m_reset || task.isCancelled()) {
        return;
    }
    sendProbe();
}

void StrellDetectionTransport::sendProbe()
{
    const int64_t now = NowMs();
    // True whenever the count of received packets is a multiple of ten, zero included: at 20 it is
    // true, at 21 it is not.
    const bool restart = m_stats.receivedPackets % 10 == 0;
    const int loss = lossPercent(m_stats, restart);
    // A negative result is stored as 255, which still fits the single byte at p[12].
    m_downPlr.store(loss < 0 ? 255 : loss);
    uint8_t buffer[100] = {};
    TransportPacket packet(buffer, sizeof buffer);
    packet.type = 4;
    // Eight bytes of send time in milliseconds, four of the last round-trip time and one of loss,
    // the numbers with the highest byte first. A round trip of 300 ms is written as 0, 0, 1, 44.
    // onReadable() depends on this layout.
    packet.payloadLength = 13;
    uint8_t* p = packet.payload();
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<uint8_t>(static_cast<uint64_t>(now) >> (56 - 8 * i));
    }
    const uint32_t rtt = static_cast<uint32_t>(m_rtt.load());
    for (int i = 0; i < 4; ++i) {
        p[8 + i] = static_cast<uint8_t>(rtt >> (24 - 8 * i));
    }
    p[12] = static_cast<uint8_t>(m_downPlr.load());
    sendPacket(packet);
    logger().information("transport %LX rtt %?i, down plr %?i, remote %s", m_id, m_rtt.load(),
                         m_downPlr.load(), m_remoteText);
}

void StrellDetectionTransport::sendPacket(TransportPacket& packet)
{
    // The number is used up even if encoding or sending fails.
    packet.seq = m_nextSeq++;
    try {
        if (!encode(packet)) {
            // Thrown to reach the handler below, so that encoding failures share the log and its
            // limit with socket errors.
            throw Poco::AssertionViolationException("flushRet");
        }
        onPacketSent(m_stats, packet);
        const int sent = m_socket.sendBytes(packet.buffer, packet.totalLength);
        if (sent < static_cast<int>(packet.totalLength)) {
            logger().error("send data error  len:%d != packet_len:%d ", sent,
                           static_cast<int>(packet.totalLength));
        }
    } catch (const Poco::Exception& e) {
        // The counter stops at 11, after which failures are no longer logged; a successful send
        // does not set it back.
        if (m_sendErrors <= 10) {
            ++m_sendErrors;
            logger().error("send data error %s", e.displayText());
        }
    }
}

void StrellDetectionTransport::onReadable(const Poco::AutoPtr<Poco::Net::ReadableNotification>&)
{
    bool reset = false;
    {
        // The flag is copied in a scope of its own because releaseFromReactor() takes m_lock
        // itself, and the mutex is not recursive.
        Poco::FastMutex::ScopedLock lock(m_lock);
        reset = m_reset;
    }
    if (reset) {
        releaseFromReactor();
        return;
    }
    Poco::FastMutex::ScopedLock lock(m_lock);
    const int count = m_socket.receiveBytes(m_receiveBuffer, sizeof m_receiveBuffer);
    if (count <= 0) {
        return;
    }
    TransportPacket packet;
    if (!decode(packet, m_receiveBuffer, static_cast<std::size_t>(count))) {
        logger().error("error packet len %d...", count);
        return;
    }
    // Counted before the type is looked at, so the statistics cover every packet that decodes, not
    // just the probes.
    onPacketReceived(m_stats, packet);
    if (packet.type != 4) {
        return;
    }
    // Byte 12 is the last one read below, so a shorter payload cannot be used.
    if (packet.payloadLength < 13) {
        logger().warning("transport received packet but not keep alive len =%d", packet.payloadLength);
        return;
    }
    const uint8_t* p = packet.payload();
    uint64_t sentAt = 0;
    for (int i = 0; i < 8; ++i) {
        sentAt = sentAt << 8 | p[i];
    }
    // Subtracting the low 32 bits stays right when they wrap: sent at 4294967290 and received at
    // 20 gives 26 ms.
    m_rtt.store(static_cast<int32_t>(static_cast<uint32_t>(NowMs()) - static_cast<uint32_t>(sentAt)));
    m_upPlr.store(p[12]);
    logger().information("transport %LX rtt %?i, up plr %?i, remote %s", m_id, m_rtt.load(), m_upPlr.load(),
                         m_remoteText);
}

// Registered by reset(), as are onIdle and onShutdown. Whichever comes first releases the
// transport, so this does not depend on another packet arriving.
void StrellDetectionTransport::onTimeout(const Poco::AutoPtr<Poco::Net::TimeoutNotification>&)
{
    logger().information("media transport %LX socket timeout.", static_cast<uint64_t>(m_id));
    releaseFromReactor();
}

void StrellDetectionTransport::onIdle(const Poco::AutoPtr<Poco::Net::IdleNotification>&)
{
    logger().information("media transport %?X socket idle.", m_id);
    releaseFromReactor();
}

void StrellDetectionTransport::onShutdown(const Poco::AutoPtr<Poco::Net::ShutdownNotification>&)
{
    logger().information("media transport %?X socket shutdown.", m_id);
    releaseFromReactor();
}

// Runs on the reactor thread and may be reached by several observers; m_released lets just the
// first one through. The local reference keeps the object alive past release() until the function
// returns.
void StrellDetectionTransport::releaseFromReactor()
{
    Poco::AutoPtr<StrellDetectionTransport> self(this, true);
    {
        Poco::FastMutex::ScopedLock lock(m_lock);
        // Still attaching: the next time-out releases it, once all are in.
        if (m_released || m_attaching) {
            return;
        }
        m_released = true;
    }
    // Without the lock: taking an observer out waits for its running call,
    // and onReadable takes the lock inside its call.
    Poco::Net::SocketReactor& reactor = m_core->reactor();
    RemoveHandler(reactor, m_socket, m_readable);
    RemoveHandler(reactor, m_socket, m_timeout);
    RemoveHandler(reactor, m_socket, m_idle);
    RemoveHandler(reactor, m_socket, m_shutdown);
    {
        Poco::FastMutex::ScopedLock lock(m_lock);
        try {
            m_socket.close();
        } catch (const Poco::Exception&) {
        }
        // The count still includes the reactor's reference and the local one, so 2 means nobody
        // else holds the transport and it is deleted on return.
        logger().information("media transport %?X remaining %?i count before release", m_id,
                             referenceCount());
    }
    release(); // the reactor's
}

} // namespace strell
