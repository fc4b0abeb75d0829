#include "SignallingServer.h"

#include "BackendLog.h"
#include "SeedData.h"
#include "cipher/PacketCipher.h"
#include "imora/ConnectRecords.h"
#include "imora/HeartbeatRecords.h"
#include "task/mbFactory.h"

#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/Net/TCPServerConnection.h>
#include <Poco/Net/TCPServerConnectionFactory.h>
#include <Poco/Net/TCPServerParams.h>
#include <ace/Message_Block.h>
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <sstream>

namespace backend {
namespace {

std::string Hex(uint32_t value)
{
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

} // namespace

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ParseHeartbeatFigures(const std::string& text, SignallingOptions* out, std::string* error)
{
    uint16_t figures[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i == 2;
        if ((comma == std::string::npos) != last) {
            *error = "heartbeat figures are \"send,check,dead\" in seconds: " + text;
            return false;
        }
        const std::string item = text.substr(start, last ? std::string::npos : comma - start);
        if (item.empty() || item.size() > 4 || item.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(item) < 1 || std::stoul(item) > 3600) {
            *error = "heartbeat figure out of 1..3600: " + text;
            return false;
        }
        figures[i] = static_cast<uint16_t>(std::stoul(item));
        start = comma + 1;
    }
    out->heartbeatSendSec = figures[0];
    out->heartbeatCheckSec = figures[1];
    out->heartbeatDeadSec = figures[2];
    return true;
}

bool DecodeBody(SPacket& packet, SPacketBodyBase& body)
{
    packet.ownsBody = 0;
    packet.body = &body;
    const int result = PacketParser::Instance().Unpack(packet);
    packet.body = nullptr;
    return result == 0;
}

// ------------------------------------------------------------------ session

SignallingSession::SignallingSession(SignallingServer& server,
                                     std::unique_ptr<Poco::Net::StreamSocket> socket)
    : m_server(server), m_socket(std::move(socket))
{
    const int64_t now = SteadyMs();
    m_lastHeardMs.store(now);
    m_lastSentMs.store(now);
    m_heartbeatsDueMs.store(now + SignallingServer::kFirstHeartbeatDelayMs);
    try {
        const Poco::Net::IPAddress host = m_socket->peerAddress().host();
        if (host.family() == Poco::Net::IPAddress::IPv4) {
            in_addr raw{};
            std::memcpy(&raw, host.addr(), sizeof(raw));
            m_peerAddress = ntohl(raw.s_addr);
        }
    } catch (const Poco::Exception&) {
    }
}

SignallingSession::~SignallingSession() = default;

void SignallingSession::HeartbeatFiguresSent()
{
    m_heartbeatsDueMs.store(SteadyMs() + SignallingServer::kFirstHeartbeatDelayMs);
}

bool SignallingSession::SendBody(SPacketBodyBase& body, uint32_t context, uint64_t src, uint64_t dst)
{
    SPacket packet;
    packet.ownsBody = 0;
    packet.body = &body;
    packet.head.context = context;
    packet.head.src_id = src;
    packet.head.dst_id = dst;
    ACE_Message_Block* block = nullptr;
    const int packed = PacketParser::Instance().Pack(packet, block);
    packet.body = nullptr;
    if (packed != 0 || block == nullptr) {
        Log("Signalling", "cannot pack " + Hex(body.get_cmd_id()) + " for session " + std::to_string(m_id));
        mbFactory::instance()->free_block(block);
        return false;
    }
    bool ok = true;
    {
        std::lock_guard<std::mutex> guard(m_writeLock);
        try {
            for (const ACE_Message_Block* b = block; b != nullptr && ok; b = b->cont()) {
                const char* data = b->rd_ptr();
                size_t left = b->length();
                while (left > 0) {
                    const int sent = m_socket->sendBytes(data, static_cast<int>(left));
                    if (sent <= 0) {
                        ok = false;
                        break;
                    }
                    data += sent;
                    left -= static_cast<size_t>(sent);
                }
            }
        } catch (const Poco::Exception&) {
            ok = false;
        }
    }
    mbFactory::instance()->free_block(block);
    if (ok) {
        m_lastSentMs.store(SteadyMs());
    }
    return ok;
}

void SignallingSession::Close()
{
    m_closed.store(true);
    try {
        m_socket->shutdown();
    } catch (const Poco::Exception&) {
    }
}

bool SignallingSession::ReadExactly(uint8_t* out, size_t size)
{
    while (size > 0) {
        int got = 0;
        try {
            got = m_socket->receiveBytes(out, static_cast<int>(size));
        } catch (const Poco::Exception&) {
            return false;
        }
        if (got <= 0) {
            return false;
        }
        out += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Frames are checked on their first six bytes before the rest is read; a
// stream that breaks the framing cannot be resynchronised and ends here.
void SignallingSession::Serve()
{
    std::vector<uint8_t> bytes;
    while (!m_closed.load()) {
        uint8_t start[6];
        if (!ReadExactly(start, sizeof(start))) {
            break;
        }
        uint32_t length = 0;
        if (!PacketParser::CheckFrameStart(start, length)) {
            Log("Signalling", "session " + std::to_string(m_id) + ": bad frame (magic or length " +
                                  std::to_string(length) + "), closed");
            break;
        }
        bytes.resize(length);
        std::memcpy(bytes.data(), start, sizeof(start));
        if (!ReadExactly(bytes.data() + sizeof(start), length - sizeof(start))) {
            break;
        }
        ACE_Message_Block block(length);
        block.copy(reinterpret_cast<const char*>(bytes.data()), length);
        SPacket packet;
        if (PacketParser::Instance().LoadPacket(packet, &block) != 0) {
            Log("Signalling", "session " + std::to_string(m_id) + ": packet does not load, closed");
            break;
        }
        m_lastHeardMs.store(SteadyMs());
        m_server.Dispatch(*this, packet);
    }
    Close();
}

// ------------------------------------------------------------------- server

class SignallingServer::ConnectionFactory : public Poco::Net::TCPServerConnectionFactory
{
public:
    explicit ConnectionFactory(SignallingServer& server) : m_server(server) {}

    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override
    {
        return new Connection(socket, m_server);
    }

private:
    class Connection : public Poco::Net::TCPServerConnection
    {
    public:
        Connection(const Poco::Net::StreamSocket& socket, SignallingServer& server)
            : Poco::Net::TCPServerConnection(socket), m_server(server)
        {
        }
        void run() override { m_server.Serve(std::make_unique<Poco::Net::StreamSocket>(socket())); }

    private:
        SignallingServer& m_server;
    };

    SignallingServer& m_server;
};

SignallingServer::SignallingServer(const SeedData& seed, SignallingOptions options)
    : m_seed(seed), m_options(std::move(options))
{
}

SignallingServer::~SignallingServer()
{
    Stop();
}

bool SignallingServer::Start(std::string* error)
{
    std::string keyError;
    if (m_options.keysFile.empty()) {
        if (!PacketCipher::LoadDefaultKeyTable(keyError)) {
            *error = "signalling key table: " + keyError;
            return false;
        }
    } else {
        auto table = SvcKeyTable::Load(m_options.keysFile, keyError);
        if (!table) {
            *error = "signalling key table: " + keyError;
            return false;
        }
        PacketCipher::InstallKeyTable(table);
    }
    AddSessionHandlers(*this);
    try {
        Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", m_options.port), 64);
        m_port = socket.address().port();
        auto* params = new Poco::Net::TCPServerParams;
        params->setMaxThreads(64);
        params->setMaxQueued(64);
        m_tcp = std::make_unique<Poco::Net::TCPServer>(new ConnectionFactory(*this), socket, params);
        m_tcp->start();
    } catch (const Poco::Exception& e) {
        *error = "cannot serve signalling: " + e.displayText();
        return false;
    }
    m_watch = std::thread([this]() { Watch(); });
    Log("Signalling", "signalling on 127.0.0.1:" + std::to_string(m_port));
    return true;
}

void SignallingServer::Stop()
{
    if (!m_tcp) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_watchLock);
        m_stopping.store(true);
    }
    m_watchWake.notify_all();
    if (m_watch.joinable()) {
        m_watch.join();
    }
    m_tcp->stop();
    std::vector<std::shared_ptr<SignallingSession>> open;
    {
        std::lock_guard<std::mutex> guard(m_sessionsLock);
        for (auto& entry : m_sessions) {
            open.push_back(entry.second);
        }
    }
    for (auto& session : open) {
        session->Close();
    }
    open.clear();
    // The TCP server does not wait for its connection threads: a session
    // still ending would touch the tables after they are gone.
    {
        std::unique_lock<std::mutex> lock(m_sessionsLock);
        if (!m_sessionsGone.wait_for(lock, std::chrono::seconds(10),
                                     [this]() { return m_sessions.empty(); })) {
            Log("Signalling", "sessions still open at stop: " + std::to_string(m_sessions.size()));
        }
    }
    m_tcp.reset();
}

void SignallingServer::Handle(const imora::CommandShape& command, Access access, Handler handler)
{
    std::lock_guard<std::mutex> guard(m_tableLock);
    m_table[command.cmdId] = Entry{access, std::move(handler)};
    m_entries.push_back(command);
}

std::vector<imora::CommandShape> SignallingServer::Entries() const
{
    std::lock_guard<std::mutex> guard(m_tableLock);
    return m_entries;
}

bool SignallingServer::Handles(uint32_t cmdId) const
{
    std::lock_guard<std::mutex> guard(m_tableLock);
    return m_table.count(cmdId) != 0;
}

void SignallingServer::Refuse(SignallingSession& session, uint32_t cmdId, const std::string& why)
{
    Log("Signalling", "session " + std::to_string(session.Id()) + ": " + Hex(cmdId) + " refused: " + why);
}

void SignallingServer::Serve(std::unique_ptr<Poco::Net::StreamSocket> socket)
{
    auto session = std::make_shared<SignallingSession>(*this, std::move(socket));
    session->m_id = m_nextSessionId.fetch_add(1);
    {
        std::lock_guard<std::mutex> guard(m_sessionsLock);
        m_sessions[session->m_id] = session;
    }
    if (m_stopping.load()) {
        session->Close();
    }
    session->Serve();
    Forget(*session);
}

void SignallingServer::Dispatch(SignallingSession& session, SPacket& packet)
{
    const uint32_t cmdId = packet.head.cmd_id;
    Entry entry;
    {
        std::lock_guard<std::mutex> guard(m_tableLock);
        auto it = m_table.find(cmdId);
        if (it == m_table.end()) {
            Refuse(session, cmdId, "unknown command");
            return;
        }
        entry = it->second;
    }
    if (entry.access == Access::SignedIn && !session.SignedIn()) {
        Refuse(session, cmdId, "not signed in");
        return;
    }
    // The access protocol runs connect, then login: a login out of that
    // order is a client this server does not talk to.
    if (entry.access == Access::Connected && !session.Connected()) {
        Refuse(session, cmdId, "sent before the connect request; session closed");
        session.Close();
        return;
    }
    try {
        entry.handler(session, packet);
    } catch (const std::exception& e) {
        Refuse(session, cmdId, std::string("handler failed: ") + e.what());
    }
}

// A client that sends nothing for longer than its dead time is gone: its
// session ends, and with it its place in any class. Towards a client the
// server keeps quiet while other traffic flows and sends a heartbeat of its
// own only when it has sent nothing for half the dead time it announced, so
// the client's own dead-time check never fires on a live server.
void SignallingServer::Watch()
{
    const int64_t deadMs =
        m_options.clientDeadMs != 0 ? m_options.clientDeadMs : int64_t{m_options.heartbeatDeadSec} * 1000;
    const int64_t keepAliveMs = int64_t{m_options.heartbeatDeadSec} * 500;
    const int64_t tickMs = std::clamp<int64_t>(std::min(deadMs, keepAliveMs) / 4, 20, 1000);
    std::unique_lock<std::mutex> lock(m_watchLock);
    while (!m_stopping.load()) {
        lock.unlock();
        WatchOnce(SteadyMs());
        lock.lock();
        m_watchWake.wait_for(lock, std::chrono::milliseconds(tickMs), [this]() { return m_stopping.load(); });
    }
}

void SignallingServer::WatchOnce(int64_t nowMs)
{
    const bool fromLastPacket = m_options.clientDeadMs != 0;
    const int64_t deadMs =
        fromLastPacket ? m_options.clientDeadMs : int64_t{m_options.heartbeatDeadSec} * 1000;
    const int64_t keepAliveMs = int64_t{m_options.heartbeatDeadSec} * 500;
    std::vector<std::shared_ptr<SignallingSession>> open;
    {
        std::lock_guard<std::mutex> guard(m_sessionsLock);
        for (auto& entry : m_sessions) {
            open.push_back(entry.second);
        }
    }
    for (auto& session : open) {
        if (session->m_closed.load()) {
            continue;
        }
        int64_t since = session->m_lastHeardMs.load();
        if (!fromLastPacket) {
            since = std::max(since, session->m_heartbeatsDueMs.load());
        }
        if (nowMs - since > deadMs) {
            Log("Signalling", "session " + std::to_string(session->Id()) + " of " +
                                  std::to_string(session->Uid()) + " silent for " +
                                  std::to_string(nowMs - session->m_lastHeardMs.load()) + " ms, dropped");
            session->Close();
            continue;
        }
        if (session->Connected() && nowMs - session->m_lastSentMs.load() >= keepAliveMs) {
            CHeartBeatV2 beat;
            beat.context = m_keepAliveCounter++;
            session->Send(beat, beat.context, 0, session->Uid());
        }
    }
}

void SignallingServer::Forget(SignallingSession& session)
{
    std::lock_guard<std::mutex> guard(m_sessionsLock);
    for (auto it = m_byUid.begin(); it != m_byUid.end();) {
        it = it->second == session.Id() ? m_byUid.erase(it) : std::next(it);
    }
    m_sessions.erase(session.Id());
    m_sessionsGone.notify_all();
}

std::vector<std::shared_ptr<SignallingSession>> SignallingServer::SessionsOf(uint64_t uid)
{
    std::vector<std::shared_ptr<SignallingSession>> out;
    std::lock_guard<std::mutex> guard(m_sessionsLock);
    auto range = m_byUid.equal_range(uid);
    for (auto it = range.first; it != range.second; ++it) {
        auto s = m_sessions.find(it->second);
        if (s != m_sessions.end()) {
            out.push_back(s->second);
        }
    }
    return out;
}

std::vector<uint64_t> SignallingServer::SignedInUids()
{
    std::set<uint64_t> uids;
    std::lock_guard<std::mutex> guard(m_sessionsLock);
    for (const auto& entry : m_byUid) {
        uids.insert(entry.first);
    }
    return std::vector<uint64_t>(uids.begin(), uids.end());
}

void SignallingServer::SignIn(SignallingSession& session, uint64_t uid)
{
    std::vector<std::shared_ptr<SignallingSession>> older;
    {
        std::lock_guard<std::mutex> guard(m_sessionsLock);
        for (auto it = m_byUid.begin(); it != m_byUid.end();) {
            if (it->second == session.Id()) {
                it = m_byUid.erase(it);
                continue;
            }
            if (it->first == uid) {
                auto s = m_sessions.find(it->second);
                if (s != m_sessions.end()) {
                    older.push_back(s->second);
                }
                it = m_byUid.erase(it);
                continue;
            }
            ++it;
        }
        m_byUid.emplace(uid, session.Id());
        session.m_uid.store(uid);
    }
    for (auto& old : older) {
        ForceOut(*old, kForceLogoutSignedInElsewhere);
    }
}

void SignallingServer::ForceOut(SignallingSession& session, int32_t reason)
{
    Log("Signalling", "session " + std::to_string(session.Id()) + " of " + std::to_string(session.Uid()) +
                          " forced out, reason " + std::to_string(reason));
    ForceLogout_S2C notice;
    notice.reason = reason;
    session.Send(notice, 0, 0, session.Uid());
    // Signed out but left open: the client closes on the notice, and a close
    // from here could overtake the notice on the client's side.
    session.m_uid.store(0);
}

} // namespace backend
