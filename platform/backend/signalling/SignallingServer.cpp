#include "SignallingServer.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "LoopbackPorts.h"
#include "SeedData.h"
#include "cipher/PacketCipher.h"
#include "imora/ChatRecords.h"
#include "imora/ConnectRecords.h"
#include "imora/HeartbeatRecords.h"
#include "task/mbFactory.h"

#include <ace/Message_Block.h>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sstream>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace backend {
namespace {

// epoll tags: the listening socket and the wake-up descriptor; sessions are
// tagged with their ids, which start at 1 and never reach these.
constexpr uint64_t kListenTag = ~uint64_t{0};
constexpr uint64_t kWakeTag = ~uint64_t{0} - 1;
// One read per readiness, so that a flooding peer cannot hold the reactor.
constexpr size_t kReadChunkBytes = 65536;
// A read buffer this much larger than what it holds is given back.
constexpr size_t kKeptBufferBytes = 262144;
constexpr int kListenBacklog = 4096;
constexpr int kEventsPerWait = 256;

} // namespace

uint64_t RaiseOpenFilesLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return static_cast<uint64_t>(limit.rlim_cur);
}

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

SignallingSession::SignallingSession(SignallingServer& server, int fd, uint32_t peerAddress)
    : m_server(server), m_peerAddress(peerAddress), m_fd(fd)
{
    const int64_t now = SteadyMs();
    m_openedMs = now;
    m_lastHeardMs.store(now);
    m_lastSentMs.store(now);
    m_heartbeatsDueMs.store(now + SignallingServer::kFirstHeartbeatDelayMs);
}

SignallingSession::~SignallingSession()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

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
    std::string bytes;
    for (const ACE_Message_Block* b = block; b != nullptr; b = b->cont()) {
        bytes.append(b->rd_ptr(), b->length());
    }
    mbFactory::instance()->free_block(block);
    const bool ok = Write(bytes.data(), bytes.size());
    if (ok) {
        m_lastSentMs.store(SteadyMs());
    }
    return ok;
}

bool SignallingSession::Write(const char* data, size_t size)
{
    bool overflow = false;
    size_t backlog = 0;
    {
        std::lock_guard<std::mutex> guard(m_writeLock);
        if (m_fd < 0 || m_closed.load()) {
            return false;
        }
        if (m_queue.empty()) {
            while (size > 0) {
                const ssize_t sent = ::send(m_fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0) {
                    data += sent;
                    size -= static_cast<size_t>(sent);
                    continue;
                }
                if (sent < 0 && errno == EINTR) {
                    continue;
                }
                if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    break;
                }
                return false; // the reactor sees the broken socket too
            }
            if (size == 0) {
                return true;
            }
        }
        // A peer is judged by the backlog it leaves, never by the record now
        // arriving: above the cap it has the grace period to read (the watch
        // closes it after that); only a backlog of several caps, which a
        // reading peer never leaves, closes it at once.
        const size_t cap = m_server.Options().writeQueueBytes;
        if (m_queuedBytes >= cap * SignallingServer::kHardQueueFactor) {
            overflow = true;
            backlog = m_queuedBytes;
        } else {
            m_queue.emplace_back(data, size);
            m_queuedBytes += size;
            if (m_queuedBytes > cap && m_overCapSinceMs.load() == 0) {
                m_overCapSinceMs.store(SteadyMs());
            }
            WantWrite(true);
        }
    }
    if (overflow) {
        Log("Signalling", "session " + std::to_string(m_id) + " of " + std::to_string(Uid()) +
                              " reads nothing: " + std::to_string(backlog) + " bytes wait unsent, closed");
        Close();
        return false;
    }
    return true;
}

void SignallingSession::WantWrite(bool want)
{
    if (m_wantWrite != want && m_fd >= 0) {
        m_wantWrite = want;
        m_server.SetEvents(m_fd, m_id, want);
    }
}

bool SignallingSession::OnWritable()
{
    std::lock_guard<std::mutex> guard(m_writeLock);
    while (!m_queue.empty() && m_fd >= 0) {
        const std::string& front = m_queue.front();
        const ssize_t sent = ::send(m_fd, front.data() + m_headOffset, front.size() - m_headOffset,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        m_headOffset += static_cast<size_t>(sent);
        m_queuedBytes -= static_cast<size_t>(sent);
        if (m_queuedBytes <= m_server.Options().writeQueueBytes) {
            m_overCapSinceMs.store(0);
        }
        if (m_headOffset == front.size()) {
            m_queue.pop_front();
            m_headOffset = 0;
        }
    }
    WantWrite(false);
    return true;
}

size_t SignallingSession::QueuedBytes()
{
    std::lock_guard<std::mutex> guard(m_writeLock);
    return m_queuedBytes;
}

void SignallingSession::Close()
{
    if (m_closed.exchange(true)) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_writeLock);
    if (m_fd >= 0) {
        // The reactor sees the hang-up and reaps the connection.
        ::shutdown(m_fd, SHUT_RDWR);
    }
}

void SignallingSession::CloseSocket()
{
    std::lock_guard<std::mutex> guard(m_writeLock);
    m_closed.store(true);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_queue.clear();
    m_queuedBytes = 0;
    m_overCapSinceMs.store(0);
}

// Frames are checked on their first six bytes before the body is waited
// for; a stream that breaks the framing cannot be resynchronised and ends
// here.
bool SignallingSession::OnReadable()
{
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard(m_writeLock);
        fd = m_fd;
    }
    if (fd < 0 || m_closed.load()) {
        return false;
    }
    const size_t had = m_readBuffer.size();
    m_readBuffer.resize(had + kReadChunkBytes);
    ssize_t got = 0;
    do {
        got = ::recv(fd, m_readBuffer.data() + had, kReadChunkBytes, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        m_readBuffer.resize(had);
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    m_readBuffer.resize(had + static_cast<size_t>(got));
    m_lastHeardMs.store(SteadyMs());

    size_t offset = 0;
    bool ok = true;
    while (ok && !m_closed.load() && m_readBuffer.size() - offset >= 6) {
        const uint8_t* start = m_readBuffer.data() + offset;
        uint32_t length = 0;
        if (!PacketParser::CheckFrameStart(start, length)) {
            Log("Signalling", "session " + std::to_string(m_id) + ": bad frame (magic or length " +
                                  std::to_string(length) + "), closed");
            ok = false;
            break;
        }
        if (m_readBuffer.size() - offset < length) {
            break;
        }
        ACE_Message_Block block(length);
        block.copy(reinterpret_cast<const char*>(start), length);
        offset += length;
        SPacket packet;
        if (PacketParser::Instance().LoadPacket(packet, &block) != 0) {
            Log("Signalling", "session " + std::to_string(m_id) + ": packet does not load, closed");
            ok = false;
            break;
        }
        m_server.Dispatch(*this, packet);
    }
    if (offset > 0) {
        m_readBuffer.erase(m_readBuffer.begin(), m_readBuffer.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    if (m_readBuffer.capacity() > kKeptBufferBytes && m_readBuffer.size() < kKeptBufferBytes / 4) {
        m_readBuffer.shrink_to_fit();
    }
    return ok && !m_closed.load();
}

// ------------------------------------------------------------------- server

SignallingServer::SignallingServer(const SeedData& seed, SignallingOptions options)
    : m_seed(seed), m_options(std::move(options)),
      m_memberCheck([&seed](const std::string& token) { return seed.FindByToken(token); })
{
}

void SignallingServer::SetMemberCheck(MemberCheck check)
{
    m_memberCheck = std::move(check);
}

bool SignallingServer::ProvesMember(const std::string& token, const Account& account) const
{
    if (token.empty() || !m_memberCheck) {
        return false;
    }
    const Account* holder = m_memberCheck(token);
    return holder != nullptr && holder->uid == account.uid;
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

    auto fail = [this, error](const std::string& what) {
        *error = "cannot serve signalling: " + what + ": " + std::strerror(errno);
        for (int* fd : {&m_listenFd, &m_epollFd, &m_wakeFd}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
        return false;
    };
    const auto listenOn = [this](uint16_t port, std::string* why) {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_listenFd < 0) {
            const int failure = errno;
            *why = std::string("socket: ") + std::strerror(failure);
            return failure;
        }
        const int on = 1;
        ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool bound =
            ::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        if (bound && ::listen(m_listenFd, kListenBacklog) == 0) {
            return 0;
        }
        const int failure = errno;
        *why = (bound ? "listen on 127.0.0.1:" : "bind 127.0.0.1:") + std::to_string(port) + ": " +
               std::strerror(failure);
        ::close(m_listenFd);
        m_listenFd = -1;
        return failure;
    };
    std::string what;
    uint16_t port = 0;
    if (!BindOwnPort(m_options.port, PortKeeper::Starter, listenOn, &port, &what)) {
        *error = "cannot serve signalling: " + what;
        return false;
    }
    m_port = port;
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_epollFd < 0 || m_wakeFd < 0) {
        return fail("epoll");
    }
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.u64 = kListenTag;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeTag;
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_listenFd, &listen) != 0 ||
        ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &wake) != 0) {
        return fail("epoll_ctl");
    }

    const int64_t deadMs =
        m_options.clientDeadMs != 0 ? m_options.clientDeadMs : int64_t{m_options.heartbeatDeadSec} * 1000;
    const int64_t keepAliveMs = int64_t{m_options.heartbeatDeadSec} * 500;
    m_tickMs = std::clamp<int64_t>(std::min({deadMs, keepAliveMs, int64_t{m_options.loginTimeoutMs},
                                             int64_t{m_options.writeQueueGraceMs}}) /
                                       4,
                                   20, 1000);
    m_stopping.store(false);
    m_reactor = std::thread([this]() { Run(); });
    Log("Signalling", "signalling on 127.0.0.1:" + std::to_string(m_port));
    return true;
}

void SignallingServer::Stop()
{
    if (!m_reactor.joinable()) {
        return;
    }
    m_stopping.store(true);
    const uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof(one)) < 0) {
        Log("Signalling", std::string("cannot wake the reactor: ") + std::strerror(errno));
    }
    m_reactor.join();
    std::vector<std::shared_ptr<SignallingSession>> open;
    {
        std::lock_guard<std::mutex> guard(m_sessionsLock);
        for (auto& entry : m_sessions) {
            open.push_back(entry.second);
        }
    }
    for (auto& session : open) {
        Reap(session);
    }
    for (int* fd : {&m_listenFd, &m_epollFd, &m_wakeFd}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void SignallingServer::SetEvents(int fd, uint64_t tag, bool write)
{
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | (write ? EPOLLOUT : 0u);
    event.data.u64 = tag;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, fd, &event);
}

void SignallingServer::Run()
{
    std::vector<epoll_event> events(kEventsPerWait);
    int64_t nextTickMs = SteadyMs() + m_tickMs;
    while (!m_stopping.load()) {
        const int64_t waitMs = std::max<int64_t>(0, nextTickMs - SteadyMs());
        const int count = ::epoll_wait(m_epollFd, events.data(), kEventsPerWait, static_cast<int>(waitMs));
        if (count < 0 && errno != EINTR) {
            Log("Signalling", std::string("epoll_wait: ") + std::strerror(errno));
            break;
        }
        for (int i = 0; i < count && !m_stopping.load(); ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == kListenTag) {
                Accept();
                continue;
            }
            if (tag == kWakeTag) {
                uint64_t value = 0;
                while (::read(m_wakeFd, &value, sizeof(value)) > 0) {
                }
                continue;
            }
            std::shared_ptr<SignallingSession> session;
            {
                std::lock_guard<std::mutex> guard(m_sessionsLock);
                auto it = m_sessions.find(tag);
                if (it != m_sessions.end()) {
                    session = it->second;
                }
            }
            if (!session) {
                continue;
            }
            const uint32_t what = events[i].events;
            bool alive = (what & EPOLLERR) == 0;
            if (alive && (what & EPOLLOUT) != 0) {
                alive = session->OnWritable();
            }
            if (alive && (what & (EPOLLIN | EPOLLHUP | EPOLLRDHUP)) != 0) {
                alive = session->OnReadable();
            }
            if (!alive || session->Closed()) {
                Reap(session);
            }
        }
        const int64_t now = SteadyMs();
        if (now >= nextTickMs) {
            WatchOnce(now);
            nextTickMs = now + m_tickMs;
        }
    }
}

void SignallingServer::Accept()
{
    for (;;) {
        sockaddr_in peer{};
        socklen_t size = sizeof(peer);
        const int fd =
            ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors: the pending connection stays queued
                // until one is free.
                Log("Signalling", std::string("accept: ") + std::strerror(errno));
            }
            return;
        }
        if (ConnectionCount() >= m_options.maxConnections) {
            Log("Signalling",
                "connection refused: " + std::to_string(m_options.maxConnections) + " connections open");
            ::close(fd);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        auto session = std::make_shared<SignallingSession>(*this, fd, ntohl(peer.sin_addr.s_addr));
        session->m_id = m_nextSessionId.fetch_add(1);
        {
            std::lock_guard<std::mutex> guard(m_sessionsLock);
            m_sessions[session->m_id] = session;
        }
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = session->m_id;
        if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
            Log("Signalling", std::string("epoll_ctl: ") + std::strerror(errno));
            Reap(session);
        }
    }
}

size_t SignallingServer::ConnectionCount() const
{
    std::lock_guard<std::mutex> guard(m_sessionsLock);
    return m_sessions.size();
}

void SignallingServer::AddSessionEndListener(SessionEndListener listener)
{
    std::lock_guard<std::mutex> guard(m_listenersLock);
    m_endListeners.push_back(std::move(listener));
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

void SendRefusal(SignallingSession& session, const SPacketHead& request, int32_t code)
{
    CChatMsgAck notice;
    notice.msgId = static_cast<int64_t>(request.cmd_id);
    notice.status = static_cast<int16_t>(code);
    session.Send(notice, request.context, 0, session.Uid());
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
    // Whatever a request is answered or relayed with is at least its own
    // size: one larger than a peer's queue may hold is refused here, so that
    // no single record fills another member's queue.
    if (packet.head.length > m_options.writeQueueBytes) {
        Refuse(session, cmdId,
               std::to_string(packet.head.length) + " bytes, more than a write queue holds (" +
                   std::to_string(m_options.writeQueueBytes) + "); relayed to no one");
        SendRefusal(session, packet.head, kResultTooLarge);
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
// the client's own dead-time check never fires on a live server. A
// connection that has not signed in within the login time is closed, so
// that idle connections cannot pile up.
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
        if (!session->SignedIn() && nowMs - session->m_openedMs > int64_t{m_options.loginTimeoutMs}) {
            Log("Signalling", "session " + std::to_string(session->Id()) + " not signed in after " +
                                  std::to_string(m_options.loginTimeoutMs) + " ms, closed");
            session->Close();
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
        const int64_t overCapSince = session->m_overCapSinceMs.load();
        if (overCapSince != 0 && nowMs - overCapSince >= int64_t{m_options.writeQueueGraceMs}) {
            Log("Signalling", "session " + std::to_string(session->Id()) + " of " +
                                  std::to_string(session->Uid()) + " reads too little: write queue over " +
                                  std::to_string(m_options.writeQueueBytes) + " bytes for " +
                                  std::to_string(nowMs - overCapSince) + " ms, closed");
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

void SignallingServer::Reap(const std::shared_ptr<SignallingSession>& session)
{
    uint64_t uid = 0;
    {
        std::lock_guard<std::mutex> guard(m_sessionsLock);
        if (m_sessions.erase(session->Id()) == 0) {
            return;
        }
        for (auto it = m_byUid.begin(); it != m_byUid.end();) {
            if (it->second == session->Id()) {
                uid = it->first;
                it = m_byUid.erase(it);
            } else {
                ++it;
            }
        }
    }
    session->CloseSocket(); // closing removes it from the epoll set
    if (uid == 0 || m_stopping.load()) {
        return;
    }
    std::vector<SessionEndListener> listeners;
    {
        std::lock_guard<std::mutex> guard(m_listenersLock);
        listeners = m_endListeners;
    }
    for (auto& listener : listeners) {
        listener(uid);
    }
}

std::vector<std::shared_ptr<SignallingSession>> SignallingServer::SessionsOf(uint64_t uid) const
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

void SignallingServer::HoldOut(uint64_t uid, bool held)
{
    const uint64_t id = uid & kUidIdMask;
    std::vector<std::shared_ptr<SignallingSession>> cut;
    {
        std::lock_guard<std::mutex> guard(m_sessionsLock);
        if (!held) {
            m_heldOut.erase(id);
            return;
        }
        m_heldOut.insert(id);
        for (const auto& entry : m_byUid) {
            auto s = m_sessions.find(entry.second);
            if ((entry.first & kUidIdMask) == id && s != m_sessions.end() &&
                s->second->OnlineState() != kServiceOnlineState) {
                cut.push_back(s->second);
            }
        }
    }
    for (const auto& session : cut) {
        session->Close();
    }
}

bool SignallingServer::HeldOut(uint64_t uid) const
{
    std::lock_guard<std::mutex> guard(m_sessionsLock);
    return m_heldOut.count(uid & kUidIdMask) != 0;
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

bool SignallingServer::SignIn(SignallingSession& session, uint64_t uid, const Account& account,
                              const std::string& proof)
{
    if (!ProvesMember(proof, account)) {
        return false;
    }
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
                // The relay service (online state 254) and a client of the
                // same account are both meant to stay signed in.
                if (s != m_sessions.end() && (s->second->OnlineState() == kServiceOnlineState) !=
                                                 (session.OnlineState() == kServiceOnlineState)) {
                    ++it;
                    continue;
                }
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
    return true;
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
