#pragma once

// The stand-in's signalling server: one TCP port on 127.0.0.1 that answers
// the LBS request with its own address and serves the access protocol
// (connect, login, heartbeat, session services, relays, pushes), built on
// the client's own codec and record declarations.
//
// Incoming packets go through a command table (command id -> handler); each
// area of the protocol adds its handlers at start-up. Threads: one per
// session (Poco's TCP server); handlers run on the session's thread and may
// send to any session.

#include "codec/PacketParser.h"
#include "imora/Record.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace Poco::Net {
class TCPServer;
class StreamSocket;
} // namespace Poco::Net

namespace backend {

class Router;
struct SeedData;
class SignallingServer;

struct SignallingOptions
{
    // Empty: the default key table (TAVLO_SVC_KEYS or next to the program).
    std::string keysFile;
    uint16_t port = 0; // 0: ephemeral
    // Heartbeat figures handed to every client, in seconds.
    uint16_t heartbeatSendSec = 15;
    uint16_t heartbeatCheckSec = 30;
    uint16_t heartbeatDeadSec = 60;
    // How long a client may stay silent before the stand-in drops it, ms.
    // 0: the announced dead time, counted from when the client's first
    // heartbeat is due; otherwise counted from its last packet alone.
    uint32_t clientDeadMs = 0;
};

// "S,C,D" (send interval, check interval, dead time in seconds, 1..3600).
bool ParseHeartbeatFigures(const std::string& text, SignallingOptions* out, std::string* error);

// One client connection.
class SignallingSession
{
public:
    SignallingSession(SignallingServer& server, std::unique_ptr<Poco::Net::StreamSocket> socket);
    ~SignallingSession();
    SignallingSession(const SignallingSession&) = delete;
    SignallingSession& operator=(const SignallingSession&) = delete;

    uint64_t Id() const { return m_id; }
    // 0 until signed in.
    uint64_t Uid() const { return m_uid.load(); }
    bool SignedIn() const { return m_uid.load() != 0; }
    // IPv4 of the peer, host order.
    uint32_t PeerAddress() const { return m_peerAddress; }
    uint8_t OnlineState() const { return m_onlineState.load(); }
    void SetOnlineState(uint8_t state) { m_onlineState.store(state); }
    // The connect request was answered: a login may follow.
    bool Connected() const { return m_connected.load(); }
    void SetConnected() { m_connected.store(true); }
    // The client was handed its heartbeat figures now; it restarts its
    // heartbeat timer, so its first heartbeat comes one start delay later.
    void HeartbeatFiguresSent();
    SignallingServer& Server() { return m_server; }

    // Packs the record and writes the packet; false when packing or the
    // socket fails.
    template <class T> bool Send(const T& record, uint32_t context, uint64_t src = 0, uint64_t dst = 0)
    {
        imora::RecordRef<T> body(record);
        return SendBody(body, context, src, dst);
    }
    // An answer to a request of this session: the request's context.
    template <class T> bool Reply(const SPacketHead& request, const T& record)
    {
        return Send(record, request.context, 0, Uid());
    }
    bool SendBody(SPacketBodyBase& body, uint32_t context, uint64_t src, uint64_t dst);

    // Ends the session: the reading side sees the close at once.
    void Close();

private:
    friend class SignallingServer;
    void Serve();
    bool ReadExactly(uint8_t* out, size_t size);

    SignallingServer& m_server;
    std::unique_ptr<Poco::Net::StreamSocket> m_socket;
    std::mutex m_writeLock;
    uint64_t m_id = 0;
    uint32_t m_peerAddress = 0;
    std::atomic<uint64_t> m_uid{0};
    std::atomic<uint8_t> m_onlineState{0};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_closed{false};
    // Steady-clock milliseconds: the last packet read, the last one written,
    // and when the client's first heartbeat is due.
    std::atomic<int64_t> m_lastHeardMs{0};
    std::atomic<int64_t> m_lastSentMs{0};
    std::atomic<int64_t> m_heartbeatsDueMs{0};
};

// Unpacks the body of a received packet into a record of the caller's type.
bool DecodeBody(SPacket& packet, SPacketBodyBase& body);
template <class T> bool DecodeRecord(SPacket& packet, T& out)
{
    imora::RecordRef<T> body(out);
    return DecodeBody(packet, body);
}

class SignallingServer
{
public:
    using Handler = std::function<void(SignallingSession&, SPacket&)>;
    enum class Access : uint8_t
    {
        Anyone = 1, // before sign-in too
        SignedIn,   // refused before sign-in
        Connected,  // only after the connect request; before it the session is closed
    };

    SignallingServer(const SeedData& seed, SignallingOptions options);
    ~SignallingServer();
    SignallingServer(const SignallingServer&) = delete;
    SignallingServer& operator=(const SignallingServer&) = delete;

    // Loads the key table, fills the command table and listens. False with
    // *error when the key table or the port cannot be used.
    bool Start(std::string* error);
    void Stop();
    uint16_t Port() const { return m_port; }
    const SeedData& Seed() const { return m_seed; }
    const SignallingOptions& Options() const { return m_options; }

    // The control routes of the HTTP side (pushes on command, sessions).
    void Register(Router& router);

    // The command table, keyed by the record each command carries: the id
    // of Req's declaration, or a second id of Req's shape. A later entry for
    // the same id replaces the earlier.
    template <class Req> void Handle(Access access, Handler handler)
    {
        Handle(imora::IdOf<Req>(), access, std::move(handler));
    }
    template <class Req> void Handle(imora::CmdId<Req> cmdId, Access access, Handler handler)
    {
        Handle(imora::ShapeOf(cmdId), access, std::move(handler));
    }
    // A row of a table made with imora::ShapeOf.
    void Handle(const imora::CommandShape& command, Access access, Handler handler);
    // The same, with the body decoded into Req first; a body that does not
    // decode is refused with a log line and the session goes on.
    template <class Req>
    using RecordHandler = std::function<void(SignallingSession&, const SPacketHead&, Req&)>;
    template <class Req> void HandleRecord(Access access, RecordHandler<Req> handler)
    {
        HandleRecord(imora::IdOf<Req>(), access, std::move(handler));
    }
    template <class Req>
    void HandleRecord(imora::CmdId<Req> cmdId, Access access, RecordHandler<std::common_type_t<Req>> handler)
    {
        const uint32_t id = cmdId.value;
        Handle(cmdId, access, [id, handler](SignallingSession& session, SPacket& packet) {
            Req request{};
            if (!DecodeRecord(packet, request)) {
                Refuse(session, id, "body does not decode");
                return;
            }
            handler(session, packet.head, request);
        });
    }
    bool Handles(uint32_t cmdId) const;
    // Every entry made, in order, the replaced ones too (for the checks of
    // the table).
    std::vector<imora::CommandShape> Entries() const;

    // Sessions.
    std::vector<std::shared_ptr<SignallingSession>> SessionsOf(uint64_t uid);
    std::vector<uint64_t> SignedInUids();
    // Makes the session the uid's; an older session of the uid is forced
    // out first.
    void SignIn(SignallingSession& session, uint64_t uid);
    // Sends the forced logout and signs the session out; its client ends
    // the connection.
    void ForceOut(SignallingSession& session, int32_t reason);
    static constexpr int32_t kForceLogoutSignedInElsewhere = 1;
    static constexpr int32_t kForceLogoutByTeacher = 2;

    // The HTTP port that the LBS answer names.
    void SetHttpPort(uint16_t port) { m_httpPort.store(port); }
    uint16_t HttpPort() const { return m_httpPort.load(); }

    static void Refuse(SignallingSession& session, uint32_t cmdId, const std::string& why);

    // The client starts its heartbeat timer this long after it opened the
    // connection or got its figures.
    static constexpr int64_t kFirstHeartbeatDelayMs = 60000;

private:
    friend class SignallingSession;
    class ConnectionFactory;

    void Serve(std::unique_ptr<Poco::Net::StreamSocket> socket);
    void Dispatch(SignallingSession& session, SPacket& packet);
    void Forget(SignallingSession& session);
    // Drops clients silent for too long and keeps quiet sessions alive.
    void Watch();
    void WatchOnce(int64_t nowMs);

    const SeedData& m_seed;
    SignallingOptions m_options;
    std::unique_ptr<Poco::Net::TCPServer> m_tcp;
    uint16_t m_port = 0;
    std::atomic<uint16_t> m_httpPort{0};

    struct Entry
    {
        Access access = Access::SignedIn;
        Handler handler;
    };
    mutable std::mutex m_tableLock;
    std::map<uint32_t, Entry> m_table;
    std::vector<imora::CommandShape> m_entries;

    std::mutex m_sessionsLock;
    std::condition_variable m_sessionsGone;                            // a session was forgotten
    std::map<uint64_t, std::shared_ptr<SignallingSession>> m_sessions; // by session id
    std::multimap<uint64_t, uint64_t> m_byUid;                         // uid -> session id
    std::atomic<uint64_t> m_nextSessionId{1};
    std::atomic<bool> m_stopping{false};

    std::mutex m_watchLock;
    std::condition_variable m_watchWake;
    std::thread m_watch;
    uint32_t m_keepAliveCounter = 1; // the watch thread's only
};

// Milliseconds of the steady clock, the time base of the sessions' stamps.
int64_t SteadyMs();

// The handlers of the sign-in, the session services, chat relays and pushes.
void AddSessionHandlers(SignallingServer& server);

} // namespace backend
