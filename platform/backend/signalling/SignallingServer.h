#pragma once

// The stand-in's signalling server: one TCP port on 127.0.0.1 that answers
// the LBS request with its own address and serves the access protocol
// (connect, login, heartbeat, session services, relays, pushes), built on
// the client's own codec and record declarations.
//
// Incoming packets go through a command table (command id -> handler); each
// area of the protocol adds its handlers at start-up.
//
// Threads: one reactor thread (epoll, non-blocking sockets) accepts, reads,
// cuts frames, runs every handler and the timers, and reaps closed
// connections, so idle or slow peers hold no thread. Send and Close are
// safe from any thread (the HTTP control routes, the class bots): a write
// that the socket does not take at once waits in the connection's bounded
// queue until the reactor flushes it.

#include "ClassLimits.h"
#include "codec/PacketParser.h"
#include "imora/Record.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace backend {

class Router;
struct Account;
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
    // A connection that has not signed in this long after it opened is
    // closed, ms.
    uint32_t loginTimeoutMs = 30000;
    // A peer whose unsent bytes stay above this for writeQueueGraceMs is
    // closed (a client that does not read), bytes; one whose backlog reaches
    // kHardQueueFactor times it is closed at once. A request larger than
    // this is refused to its sender, so no one record closes a reader.
    uint32_t writeQueueBytes = 8u << 20;
    uint32_t writeQueueGraceMs = 10000;
    // Bounds of what members send for the others, and of what a class keeps.
    ClassLimits limits;
    // Connections beyond this are closed as soon as they are accepted.
    uint32_t maxConnections = 10000;
    // Every classroom event log text kept as one JSON line (the data
    // folder's "event_logs.jsonl"); "": not kept.
    std::string eventLogFile;
};

// "S,C,D" (send interval, check interval, dead time in seconds, 1..3600).
bool ParseHeartbeatFigures(const std::string& text, SignallingOptions* out, std::string* error);

// One client connection.
class SignallingSession
{
public:
    SignallingSession(SignallingServer& server, int fd, uint32_t peerAddress);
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

    // Packs the record and writes the packet (or queues what the socket
    // does not take at once); false when packing fails, the connection is
    // closed, or its backlog has reached kHardQueueFactor caps (the
    // connection is closed).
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

    // Bytes that wait unsent now.
    size_t QueuedBytes();

    // Ends the session: nothing more is read or written, and the reactor
    // reaps the connection at once.
    void Close();
    bool Closed() const { return m_closed.load(); }

private:
    friend class SignallingServer;
    // Writes or queues; the caller holds no lock.
    bool Write(const char* data, size_t size);
    // Reactor thread: reads what arrived and dispatches every whole frame;
    // false when the connection ends.
    bool OnReadable();
    // Reactor thread: writes queued bytes; false on a socket error.
    bool OnWritable();
    // Reactor thread: the socket is closed; later writes fail.
    void CloseSocket();
    // Asks the reactor for (or off) write readiness; m_writeLock held.
    void WantWrite(bool want);

    SignallingServer& m_server;
    uint64_t m_id = 0;
    uint32_t m_peerAddress = 0;
    std::atomic<uint64_t> m_uid{0};
    std::atomic<uint8_t> m_onlineState{0};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_closed{false};
    // Steady-clock milliseconds: opened, the last packet read, the last one
    // written, and when the client's first heartbeat is due.
    int64_t m_openedMs = 0;
    std::atomic<int64_t> m_lastHeardMs{0};
    std::atomic<int64_t> m_lastSentMs{0};
    std::atomic<int64_t> m_heartbeatsDueMs{0};

    // The socket and what waits to be written; the socket is closed, and
    // the descriptor set to -1, under this lock.
    std::mutex m_writeLock;
    int m_fd = -1;
    bool m_wantWrite = false;
    std::deque<std::string> m_queue;
    size_t m_queuedBytes = 0;
    size_t m_headOffset = 0; // of m_queue.front() already written
    // Steady-clock ms since the queue went above the cap; 0 below it.
    std::atomic<int64_t> m_overCapSinceMs{0};

    // Reactor thread only: bytes read and not yet cut into frames.
    std::vector<uint8_t> m_readBuffer;
};

// The header context of a record relayed or announced to other members:
// never the sender's, since receivers take -1 there as the mark of replayed
// history (the server replays none).
constexpr uint32_t kLiveContext = 0;

// Results of replies other than 0, and the status of a refusal notice.
constexpr int32_t kResultRefused = 1;  // not the sender's to ask
constexpr int32_t kResultTooLarge = 2; // over its kind's bound, or larger than a queue may hold

// Tells the sender that its request was refused, for requests that have no
// reply of their own: a chat acknowledgement (which clients take and drop)
// with the refused command as message id and the code as status, under the
// request's context.
void SendRefusal(SignallingSession& session, const SPacketHead& request, int32_t code);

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

    // A login names its account and proves it with the member's own sign-in
    // token in the login's text: the check answers the account that holds a
    // token (null for none). Until one is set, the seed's tokens alone.
    // Set before Start: the reactor reads it unlocked.
    using MemberCheck = std::function<const Account*(const std::string& token)>;
    void SetMemberCheck(MemberCheck check);
    // True when token is one the check gives to account.
    bool ProvesMember(const std::string& token, const Account& account) const;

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
    std::vector<std::shared_ptr<SignallingSession>> SessionsOf(uint64_t uid) const;
    // A test's cut of a member's link: held, the uid's client sessions are
    // closed and each sign-in of it ends its connection, as a network that
    // lets nothing through would, until it is let go. The uid is compared
    // without its role byte; the relay service's session of the same
    // account is left alone.
    void HoldOut(uint64_t uid, bool held);
    bool HeldOut(uint64_t uid) const;
    std::vector<uint64_t> SignedInUids();
    // Makes the session the uid's (account's) when proof is that member's
    // sign-in token (ProvesMember): an older session of the uid of the same
    // kind (the relay service's or a client's) is forced out. Otherwise
    // false, and no session changes: every sign-in passes here.
    bool SignIn(SignallingSession& session, uint64_t uid, const Account& account, const std::string& proof);
    static constexpr uint8_t kServiceOnlineState = 254;
    static constexpr uint64_t kUidIdMask = 0x00FFFFFFFFFFFFFFull;
    // Sends the forced logout and signs the session out; its client ends
    // the connection.
    void ForceOut(SignallingSession& session, int32_t reason);
    static constexpr int32_t kForceLogoutSignedInElsewhere = 1;
    static constexpr int32_t kForceLogoutByTeacher = 2;

    // Called on the reactor thread once a signed-in connection is gone
    // (closed by either side), with the uid it had.
    using SessionEndListener = std::function<void(uint64_t uid)>;
    void AddSessionEndListener(SessionEndListener listener);

    // Open connections now.
    size_t ConnectionCount() const;

    // The HTTP port that the LBS answer names.
    void SetHttpPort(uint16_t port) { m_httpPort.store(port); }
    uint16_t HttpPort() const { return m_httpPort.load(); }

    static void Refuse(SignallingSession& session, uint32_t cmdId, const std::string& why);

    // The statistics manager's text logs, as a log sink would keep them:
    // the latest kMaxTextLogs, oldest first.
    struct TextLog
    {
        uint64_t uid = 0;
        int logType = 0;
        std::string text; // UTF-8
    };
    static constexpr size_t kMaxTextLogs = 1000;
    void KeepTextLog(TextLog log);
    std::vector<TextLog> TextLogs() const;
    // The kept event logs (JSON lines) of one event, of one operator uid
    // (without its role byte) unless uid is 0, oldest first.
    std::vector<std::string> EventLogs(int event, uint64_t uid) const;

    // A backlog of this many write-queue caps closes its peer without grace.
    static constexpr size_t kHardQueueFactor = 4;

    // The client starts its heartbeat timer this long after it opened the
    // connection or got its figures.
    static constexpr int64_t kFirstHeartbeatDelayMs = 60000;

private:
    friend class SignallingSession;

    void Run();
    void Accept();
    void Reap(const std::shared_ptr<SignallingSession>& session);
    void Dispatch(SignallingSession& session, SPacket& packet);
    // Drops clients silent for too long or not signed in in time, and keeps
    // quiet sessions alive.
    void WatchOnce(int64_t nowMs);
    void SetEvents(int fd, uint64_t tag, bool write);

    const SeedData& m_seed;
    SignallingOptions m_options;
    MemberCheck m_memberCheck;
    uint16_t m_port = 0;
    std::atomic<uint16_t> m_httpPort{0};

    int m_listenFd = -1;
    int m_epollFd = -1;
    int m_wakeFd = -1;
    std::thread m_reactor;
    std::atomic<bool> m_stopping{false};
    int64_t m_tickMs = 1000;
    uint32_t m_keepAliveCounter = 1; // the reactor's only

    struct Entry
    {
        Access access = Access::SignedIn;
        Handler handler;
    };
    mutable std::mutex m_tableLock;
    std::map<uint32_t, Entry> m_table;
    std::vector<imora::CommandShape> m_entries;

    mutable std::mutex m_sessionsLock;
    std::map<uint64_t, std::shared_ptr<SignallingSession>> m_sessions; // by session id
    std::multimap<uint64_t, uint64_t> m_byUid;                         // uid -> session id
    std::set<uint64_t> m_heldOut;
    std::atomic<uint64_t> m_nextSessionId{1};

    std::mutex m_listenersLock;
    std::vector<SessionEndListener> m_endListeners;

    mutable std::mutex m_textLogsLock;
    std::deque<TextLog> m_textLogs;
    mutable std::mutex m_eventLogLock;
};

// Raises this process's soft open-files limit to its hard limit; the figure
// now in force.
uint64_t RaiseOpenFilesLimit();

// Milliseconds of the steady clock, the time base of the sessions' stamps.
int64_t SteadyMs();

// The handlers of the sign-in, the session services, chat relays and pushes.
void AddSessionHandlers(SignallingServer& server);

} // namespace backend
