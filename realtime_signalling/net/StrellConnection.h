#pragma once

#include "StrellFrame.h"
#include "core/StrellStates.h"
#include "strell_message.h"

#include <Poco/AutoPtr.h>
#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>
#include <Poco/NObserver.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/SocketNotification.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/RefCountedObject.h>
#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTask.h>
#include <string>

namespace strell {

class StrellCore;

// Holders travel through events as counted references (they cannot be
// copied).
typedef Poco::AutoPtr<StrellRequest> RequestPtr;
typedef Poco::AutoPtr<StrellResponse> ResponsePtr;

// One TCP connection to an LBS or an access server: a non-blocking connect
// on the core's reactor, a 16-bit big-endian length before each envelope,
// a send buffer written as the socket takes it, and every received envelope
// handed to the subscribers as a request or a response holder.
//
// Threads: connect, SendMessage and close from any thread; the reactor
// handlers on the socket thread; the connect time-out on the given timer's
// thread. The one lock guards state, buffers and registrations; events are
// raised with it released, so subscribers may send or close from them.
class StrellConnection : public Poco::RefCountedObject
{
public:
    // Room for the largest frame the length field allows (65535 + 2): a
    // receive buffer any smaller would close on valid envelopes.
    static constexpr std::size_t kReceiveBufferBytes = 65537;

    StrellConnection(const Poco::Net::SocketAddress& remote, StrellCore* core, Poco::Util::Timer* timer);
    StrellConnection(const StrellConnection&) = delete;
    StrellConnection& operator=(const StrellConnection&) = delete;

    void connect();
    void SendMessage(StrellRefMessage* holder);
    void close();

    ConnectionState state() const;
    int errorCode() const;
    Poco::Net::SocketAddress localAddress() const;
    const Poco::Net::SocketAddress& remoteAddress() const { return m_remoteAddress; }

    // Clears every subscriber of the three events (the owner does so before
    // it closes a connection it lets go of).
    void clearDelegates();

    Poco::BasicEvent<ConnectionState> stateChanged;
    Poco::BasicEvent<RequestPtr> requestReceived;
    Poco::BasicEvent<ResponsePtr> responseReceived;

    // The errno of a failed socket operation as the connection's error code:
    // 202 timed out, 201 refused, reset or closed by the peer, 200 others.
    static int MapSocketError(int error);

protected:
    ~StrellConnection() override;

private:
    void onReadable(const Poco::AutoPtr<Poco::Net::ReadableNotification>& notification);
    void onWritable(const Poco::AutoPtr<Poco::Net::WritableNotification>& notification);
    void onErrorEvent(const Poco::AutoPtr<Poco::Net::ErrorNotification>& notification);
    void onTimeout(const Poco::AutoPtr<Poco::Net::TimeoutNotification>& notification);
    void onShutdown(const Poco::AutoPtr<Poco::Net::ShutdownNotification>& notification);
    void onConnectTimeout(Poco::Util::TimerTask& task);

    void connectEvent();
    // Ends the wait for "writable" (the send queue is empty); socket thread.
    void stopWaitingWritable();
    void failConnect(int code);
    void setState(ConnectionState state);
    void flush();
    void closeLocked();
    // Closes the socket off the socket thread (the destructor, a connect's
    // time-out on the timer's thread). The reactor's poll keeps copies of
    // the socket on the socket thread, counted by Poco's own atomics inside
    // libPocoNet: the copy let go of last, at the end of a round, frees the
    // socket after this close by that count, which the thread checker does
    // not see. Below a frame of its own (StrellClosesASocketCountedByPoco,
    // thread_marks/CheckerFrames.h), named in cmake/sanitizers/tsan.supp.
    void closeSocketCountedByPoco();
    void teardown();
    void readLocked();
    // `locked`: the caller holds m_lock, which is given up meanwhile.
    void unregisterAll(bool locked);
    void unregisterOnTheSocketThread();

    Poco::Net::StreamSocket m_socket;
    Poco::Net::SocketAddress m_localAddress;
    const Poco::Net::SocketAddress m_remoteAddress;
    ConnectionState m_state = INIT;
    StrellCore* m_core = nullptr;
    Poco::Util::Timer* m_timer = nullptr;
    Poco::AutoPtr<Poco::Util::TimerTask> m_connectTimer;
    mutable Poco::FastMutex m_lock;
    std::string m_sendBuffer;
    StrellFrameCutter m_receive;
    int m_connectTimeoutMs = 5000;
    int m_errorCode = 0;
    bool m_readableOn = false;
    bool m_writableOn = false;
    bool m_shutdownOn = false;
    bool m_tornDown = false;
    bool m_connectEnded = false;
    Poco::NObserver<StrellConnection, Poco::Net::ReadableNotification> m_readableObserver;
    Poco::NObserver<StrellConnection, Poco::Net::WritableNotification> m_writableObserver;
    Poco::NObserver<StrellConnection, Poco::Net::ErrorNotification> m_errorObserver;
    Poco::NObserver<StrellConnection, Poco::Net::TimeoutNotification> m_timeoutObserver;
    Poco::NObserver<StrellConnection, Poco::Net::ShutdownNotification> m_shutdownObserver;
};

} // namespace strell
