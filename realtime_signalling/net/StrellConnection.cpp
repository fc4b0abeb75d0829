/*
 * Drives a connection from INIT through CONNECTING to CONNECTED and, by way of ERROR or directly,
 * to DISCONNECTED. connect() arms the timer and registers the observers; the first event then
 * reaches connectEvent(), which settles the attempt. From there SendMessage() fills m_sendBuffer
 * for flush(), and readLocked() cuts frames and raises them as events. Closing has two halves:
 * closeLocked() changes the state, and teardown() later takes the observers out on the socket
 * thread. setState(), unregisterAll(true) and the raising of events give m_lock up for a while, so
 * code after them has to look at m_state again.
 */
#include "StrellConnection.h"

#include "core/StrellCore.h"
#include "core/StrellLogger.h"
#include "core/StrellMessageText.h"
#include "thread_marks/CheckerFrames.h"

#include <Poco/Net/NetException.h>
#include <Poco/Timestamp.h>
#include <cerrno>
#include <vector>

namespace strell {

using Poco::Net::ReadableNotification;
using Poco::Net::ShutdownNotification;
using Poco::Net::TimeoutNotification;
using Poco::Net::WritableNotification;

// The connect time-out is read from the core's options once, here; a later change of the option
// does not reach this connection. The observers are bound to this object, so it has to outlive
// their registration, which the reference taken in closeLocked() ensures until teardown().
StrellConnection::StrellConnection(const Poco::Net::SocketAddress& remote, StrellCore* core,
                                   Poco::Util::Timer* timer)
    : m_remoteAddress(remote), m_core(core), m_timer(timer),
      m_connectTimeoutMs(core->options().connectTimeoutMs.load()),
      m_readableObserver(*this, &StrellConnection::onReadable),
      m_writableObserver(*this, &StrellConnection::onWritable),
      m_errorObserver(*this, &StrellConnection::onErrorEvent),
      m_timeoutObserver(*this, &StrellConnection::onTimeout),
      m_shutdownObserver(*this, &StrellConnection::onShutdown)
{
}

StrellConnection::~StrellConnection()
{
    logger().information("connection %s delete", m_remoteAddress.toString());
    try {
        // False, because the destructor does not hold m_lock and unregisterAll must not release
        // it. After a teardown the three flags are down and nothing is left to remove.
        unregisterAll(false);
        closeSocketCountedByPoco();
    } catch (const Poco::Exception&) {
    }
}

void StrellConnection::closeSocketCountedByPoco()
{
    thread_checker::InFrame(StrellClosesASocketCountedByPoco, [&] { m_socket.close(); });
}

// The teardown's removal of the observers, on the socket thread, where the
// observers' calls run too: the thread checker's suppressions name its
// frame (StrellUnregistersOnTheSocketThread, thread_marks/CheckerFrames.h),
// so the lock order of every other removal (a connect time-out's on the
// timer thread) stays checked.
void StrellConnection::unregisterOnTheSocketThread()
{
    thread_checker::InFrame(StrellUnregistersOnTheSocketThread, [&] { unregisterAll(true); });
}

// connectEvent passes EIO when the pending error cannot be read, which ends in the default, 200.
int StrellConnection::MapSocketError(int error)
{
    switch (error) {
    case ETIMEDOUT:
        return 202;
    case ECONNRESET:
    case ECONNREFUSED:
        return 201;
    default:
        return 200;
    }
}

// Takes m_lock, which is not recursive: code in this class that already holds it reads m_state
// directly, while subscribers may call this because events are raised with the lock released.
ConnectionState StrellConnection::state() const
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    return m_state;
}

int StrellConnection::errorCode() const
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    return m_errorCode;
}

Poco::Net::SocketAddress StrellConnection::localAddress() const
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    return m_localAddress;
}

// Works without m_lock, since a Poco event guards its list of delegates with a mutex of its own.
void StrellConnection::clearDelegates()
{
    stateChanged.clear();
    requestReceived.clear();
    responseReceived.clear();
}

void StrellConnection::unregisterAll(bool locked)
{
    const bool readable = m_readableOn;
    const bool writable = m_writableOn;
    const bool shutdown = m_shutdownOn;
    // The flags go down before the lock is given up, so that another caller entering in the gap
    // finds nothing registered and does not remove the same observers twice.
    m_readableOn = m_writableOn = m_shutdownOn = false;
    // An observer holds its own lock while it calls us, and taking one away
    // takes that lock: never under ours, or a handler waiting for ours on
    // the socket thread and a time-out here would wait for each other.
    if (locked) {
        m_lock.unlock();
    }
    try {
        Poco::Net::SocketReactor& reactor = m_core->reactor();
        if (readable) {
            reactor.removeEventHandler(m_socket, m_readableObserver);
            reactor.removeEventHandler(m_socket, m_errorObserver);
        }
        if (writable) {
            reactor.removeEventHandler(m_socket, m_writableObserver);
        }
        if (shutdown) {
            reactor.removeEventHandler(m_socket, m_timeoutObserver);
            reactor.removeEventHandler(m_socket, m_shutdownObserver);
        }
    } catch (...) {
        // The caller's scoped lock will unlock m_lock while the exception passes, so it has to be
        // held again by then.
        if (locked) {
            m_lock.lock();
        }
        throw;
    }
    if (locked) {
        m_lock.lock();
    }
}

// Works once per object: the state leaves INIT here and nothing sets it back, so a second call
// just logs an error. A new attempt needs a new connection.
void StrellConnection::connect()
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    if (m_state != INIT) {
        logger().error("failed to connect,error state %d", static_cast<int>(m_state));
        return;
    }
    setState(CONNECTING);
    if (m_state != CONNECTING) {
        return; // a subscriber closed it meanwhile
    }
    try {
        m_socket.connectNB(m_remoteAddress);
        // Writable tells of the connect's end, error (and readable with a
        // pending error) of its failure.
        m_core->addHandlers(m_socket, {&m_readableObserver, &m_errorObserver});
        // Each flag is raised after its observers are in, so if an addHandlers call throws, a
        // later unregisterAll skips that group. An event that fires at once waits for m_lock and
        // then finds the flag set.
        m_readableOn = true;
        m_core->addHandlers(m_socket, {&m_writableObserver});
        m_writableOn = true;
    } catch (const Poco::Exception& e) {
        logger().error("catch connect exception %s", e.displayText());
        setState(ERROR);
    }
}

// Called with m_lock held and returns with it held, but releases it while subscribers run. They
// may close the connection or send on it, so the state on return need not be the one passed in.
void StrellConnection::setState(ConnectionState state)
{
    const ConnectionState old = m_state;
    logger().information("connection %s->%s state changed,from %s to %s", std::string("0"),
                         m_remoteAddress.toString(), std::string(StateName(old)),
                         std::string(StateName(state)));
    m_state = state;
    if (state == CONNECTING && m_timer) {
        m_connectTimer = new StrellTimerWapper<StrellConnection>(this, &StrellConnection::onConnectTimeout);
        Poco::Timestamp at;
        // Poco timestamps count microseconds: a time-out of 5000 ms adds 5,000,000. The cast comes
        // before the multiplication, so the product is computed in 64 bits and large time-outs do
        // not overflow an int.
        at += static_cast<Poco::Timestamp::TimeDiff>(m_connectTimeoutMs) * 1000;
        m_timer->schedule(m_connectTimer, at);
    }
    // Every way out of CONNECTING passes here, be it success, failure or close, so the timer needs
    // no cancelling elsewhere. A time-out already waiting for m_lock sees the cancellation and
    // returns.
    if (old == CONNECTING && m_connectTimer) {
        m_connectTimer->cancel();
        m_connectTimer = nullptr;
    }
    if (old == ERROR) {
        return; // leaving ERROR is never told
    }
    logger().information("StrellConnection::onStateChanged %s ", std::string(StateName(m_state)));
    Poco::AutoPtr<StrellConnection> keep(this, true);
    // The event gets a copy, because m_state may be changed by another thread once the lock is
    // released.
    ConnectionState told = m_state;
    m_lock.unlock();
    try {
        stateChanged.notify(this, told);
    } catch (...) {
        m_lock.lock();
        throw;
    }
    m_lock.lock();
}

// Called with m_lock held and state CONNECTING. If close() slips in while the lock is given up, it
// finds the registration flags already down, takes no reference for the reactor and marks the
// connection torn down itself; the state check below then leaves DISCONNECTED in place.
void StrellConnection::failConnect(int code)
{
    // Ends the attempt for good: a late completion must not revive it. The
    // lock is given up while the handlers go; a completion in between finds
    // the attempt ended.
    m_connectEnded = true;
    unregisterAll(true);
    try {
        closeSocketCountedByPoco();
    } catch (const Poco::Exception&) {
    }
    if (m_state != CONNECTING) {
        return; // closed meanwhile
    }
    // Stored before setState, so that a subscriber told of ERROR can already read the reason from
    // errorCode().
    m_errorCode = code;
    setState(ERROR);
}

void StrellConnection::onConnectTimeout(Poco::Util::TimerTask& task)
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    // The checks are made under the lock because the task may have started just as the connect
    // completed, failed or was closed on another thread.
    if (task.isCancelled() || m_state != CONNECTING || m_connectEnded) {
        return;
    }
    logger().error("connection timeout %s", m_remoteAddress.toString());
    // Dropped first, so that setState, on leaving CONNECTING, does not cancel the task that is
    // running right now.
    m_connectTimer = nullptr;
    failConnect(202);
}

// A writable, readable or error event during CONNECTING ends up here; the socket's pending error,
// not the kind of event, decides the outcome. Zero means connected, anything else fails the
// attempt with its mapped code.
void StrellConnection::connectEvent()
{
    // Lock held, state CONNECTING.
    if (m_connectEnded) {
        return;
    }
    int error = 0;
    try {
        // Reading the pending error also clears it in the socket, so it is fetched once and kept.
        error = m_socket.impl()->socketError();
    } catch (const Poco::Exception&) {
        error = EIO;
    }
    if (error != 0) {
        logger().information("StrellConnection::onError() code: %d.", error);
        failConnect(MapSocketError(error));
        return;
    }
    try {
        m_socket.setBlocking(false);
        m_localAddress = m_socket.address();
    } catch (const Poco::Exception& e) {
        logger().information("StrellConnection::onError() code: %d.", e.code());
        failConnect(200);
        return;
    }
    // An idle connected socket is nearly always writable and would call onWritable every round. If
    // messages were queued during the connect, the observer stays for now, and the next onWritable
    // takes it out.
    if (m_sendBuffer.empty() && m_writableOn) {
        stopWaitingWritable();
    }
    setState(CONNECTED);
    // A subscriber may have closed the connection in setState. Otherwise this sends what
    // SendMessage queued before the connect completed.
    if (m_state == CONNECTED) {
        flush();
    }
}

void StrellConnection::onErrorEvent(const Poco::AutoPtr<Poco::Net::ErrorNotification>&)
{
    // Declared before the lock so that it is destroyed after it: the mutex is a member, and has to
    // be unlocked before the last reference may delete the object. The other handlers keep the
    // same order.
    Poco::AutoPtr<StrellConnection> keep(this, true);
    Poco::FastMutex::ScopedLock lock(m_lock);
    if (m_state == CONNECTING) {
        connectEvent();
    } else if (m_state == DISCONNECTED) {
        teardown();
    } else if (m_state == CONNECTED) {
        // Reading brings the error out: the receive throws or returns 0, and readLocked closes
        // with the matching code.
        readLocked();
    }
}

void StrellConnection::onWritable(const Poco::AutoPtr<WritableNotification>&)
{
    Poco::AutoPtr<StrellConnection> keep(this, true);
    Poco::FastMutex::ScopedLock lock(m_lock);
    if (m_state == DISCONNECTED) {
        teardown();
        return;
    }
    if (m_state == CONNECTING) {
        connectEvent();
        return;
    }
    // Taken out before flush(), which puts it back if the socket does not accept everything.
    if (m_writableOn) {
        stopWaitingWritable();
    }
    if (m_state == CONNECTED) {
        flush();
    }
}

// The flags tell which other observers are in place: m_readableOn stands for the readable and the
// error observer, m_shutdownOn for the time-out and shutdown observers besides. Keep these lists
// in step with the addHandlers calls.
void StrellConnection::stopWaitingWritable()
{
    if (m_shutdownOn) {
        m_core->removeHandlerKeeping(
            m_socket, m_writableObserver,
            {&m_readableObserver, &m_errorObserver, &m_timeoutObserver, &m_shutdownObserver});
    } else if (m_readableOn) {
        m_core->removeHandlerKeeping(m_socket, m_writableObserver, {&m_readableObserver, &m_errorObserver});
    } else {
        m_core->reactor().removeEventHandler(m_socket, m_writableObserver);
    }
    m_writableOn = false;
}

void StrellConnection::onReadable(const Poco::AutoPtr<ReadableNotification>&)
{
    Poco::AutoPtr<StrellConnection> keep(this, true);
    Poco::FastMutex::ScopedLock lock(m_lock);
    if (m_state == DISCONNECTED) {
        teardown();
        return;
    }
    if (m_state == CONNECTING) {
        connectEvent();
        return;
    }
    if (m_state == CONNECTED) {
        readLocked();
    }
}

void StrellConnection::readLocked()
{
    // The cutter drops every whole frame, so what it keeps is always below
    // one frame: reading up to the buffer's room bounds it.
    std::vector<char> chunk(kReceiveBufferBytes - m_receive.buffered());
    int received = 0;
    try {
        received = m_socket.receiveBytes(chunk.data(), static_cast<int>(chunk.size()));
    } catch (const Poco::Exception& e) {
        logger().error("socket receive ex %s(%d)", e.displayText(), e.code());
        m_errorCode = 200;
        closeLocked();
        return;
    }
    if (received < 0) {
        return; // would block
    }
    if (received == 0) {
        logger().error("socket %s receive 0,disconnect it", m_localAddress.toString());
        m_errorCode = 201;
        closeLocked();
        return;
    }
    m_receive.append(chunk.data(), static_cast<std::size_t>(received));
    // One read may hold several frames: of two and a half, two are delivered and the half waits
    // for the next read. The state is checked each time round because a subscriber may close the
    // connection; frames behind that point are not delivered.
    while (m_state == CONNECTED && m_receive.buffered() > StrellFrameCutter::kLengthBytes) {
        std::unique_ptr<StrellMessage> envelope;
        const StrellFrameCutter::Result result = m_receive.next(envelope);
        if (result == StrellFrameCutter::Result::NeedMore) {
            break;
        }
        if (result == StrellFrameCutter::Result::Malformed) {
            logger().error("parse incoming message error");
            // With one bad frame the rest of the stream cannot be relied on, so the remaining
            // bytes are dropped and the connection ends.
            m_receive.clear();
            closeLocked();
            return;
        }
        if (debugEnabled() && envelope->method() != StrellMessage_Method_KA &&
            envelope->method() != StrellMessage_Method_SKA) {
            logger().debug("<<<<<<<<<<");
            logger().debug(StrellMessageToString(envelope.get()));
        }
        Poco::AutoPtr<StrellRefMessage> holder = WrapReceivedMessage(envelope.release());
        m_lock.unlock();
        try {
            if (auto* request = dynamic_cast<StrellRequest*>(holder.get())) {
                // True makes the pointer add a reference of its own. Without it, argument and
                // holder would both release the same one. Subscribers that need the request later
                // keep a copy of the pointer.
                RequestPtr argument(request, true);
                requestReceived.notify(this, argument);
            } else if (auto* response = dynamic_cast<StrellResponse*>(holder.get())) {
                ResponsePtr argument(response, true);
                responseReceived.notify(this, argument);
            }
        } catch (...) {
            m_lock.lock();
            throw;
        }
        m_lock.lock();
    }
}

// In INIT and CONNECTING the message is only queued, and goes out once connected. The envelope is
// turned into bytes before the call returns, so the holder is not kept. Failures are logged, not
// reported to the caller.
void StrellConnection::SendMessage(StrellRefMessage* holder)
{
    if (!holder) {
        return;
    }
    Poco::FastMutex::ScopedLock lock(m_lock);
    if (m_state == DISCONNECTED || m_state == ERROR) {
        logger().error("send message failed ,connection state error");
        return;
    }
    const StrellMessage* envelope = holder->message();
    if (debugEnabled() && envelope->method() != StrellMessage_Method_KA &&
        envelope->method() != StrellMessage_Method_SKA) {
        logger().debug(">>>>>>>>>>");
        logger().debug(StrellMessageToString(envelope));
    }
    if (!envelope->IsInitialized() || !StrellFrameCutter::encode(*envelope, m_sendBuffer)) {
        logger().error("send message error,serialize error");
        return;
    }
    flush();
}

void StrellConnection::flush()
{
    if (m_state != CONNECTED || m_sendBuffer.empty()) {
        return;
    }
    int sent = 0;
    try {
        sent = m_socket.sendBytes(m_sendBuffer.data(), static_cast<int>(m_sendBuffer.size()));
    } catch (const Poco::Exception& e) {
        logger().error("socket send ex %s(%d)", e.displayText(), e.code());
        m_errorCode = 200;
        closeLocked();
        return;
    }
    // A negative count means the socket would block; the buffer then stays whole. If 3000 of 5000
    // bytes are taken, the other 2000 move to the front and wait for onWritable.
    if (sent > 0) {
        m_sendBuffer.erase(0, static_cast<std::size_t>(sent));
    }
    if (!m_sendBuffer.empty() && !m_writableOn) {
        m_core->addHandlers(m_socket, {&m_writableObserver});
        m_writableOn = true;
    }
}

void StrellConnection::close()
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    closeLocked();
}

// Lock held. A repeated close returns at once, so the reference for the reactor is taken at most
// once and matches the single release() in teardown().
void StrellConnection::closeLocked()
{
    if (m_state == DISCONNECTED) {
        return;
    }
    if (m_readableOn || m_writableOn) {
        // Given up by the teardown on the socket thread, which alone may take
        // the handlers away while the reactor could be calling them.
        duplicate();
        // These two make sure the teardown comes even if the socket stays silent: the reactor's
        // next time-out or its shutdown leads there, as does any readable, writable or error event
        // in state DISCONNECTED.
        m_core->addHandlers(m_socket, {&m_timeoutObserver, &m_shutdownObserver});
        m_shutdownOn = true;
    } else {
        m_tornDown = true; // never registered, or already ended
    }
    if (m_state == CONNECTED) {
        try {
            m_socket.shutdown();
        } catch (const Poco::Exception&) {
        }
    }
    // Comes last, since it releases the lock: from then on the socket thread may run teardown(),
    // which relies on the flags and the reference set above.
    setState(DISCONNECTED);
}

void StrellConnection::teardown()
{
    // Lock held.
    if (m_state != DISCONNECTED || m_tornDown) {
        return;
    }
    // Set before the lock is given up below, so that a further event does not tear down and
    // release a second time.
    m_tornDown = true;
    try {
        unregisterOnTheSocketThread();
    } catch (const Poco::Exception&) {
    }
    try {
        m_socket.close();
    } catch (const Poco::Exception&) {
    }
    m_lock.unlock();
    // Gives back the reference taken in closeLocked(). The calling handler still holds its own, so
    // the object, and with it m_lock, survives this line.
    release();
    m_lock.lock();
}

// This observer and the shutdown one are registered in closeLocked() alone, which keeps the lock
// until the state is DISCONNECTED, so teardown() is due whenever they fire.
void StrellConnection::onTimeout(const Poco::AutoPtr<TimeoutNotification>&)
{
    Poco::AutoPtr<StrellConnection> keep(this, true);
    Poco::FastMutex::ScopedLock lock(m_lock);
    teardown();
}

void StrellConnection::onShutdown(const Poco::AutoPtr<ShutdownNotification>&)
{
    Poco::AutoPtr<StrellConnection> keep(this, true);
    Poco::FastMutex::ScopedLock lock(m_lock);
    teardown();
}

} // namespace strell
