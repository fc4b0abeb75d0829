/*
 * Relays media datagrams between granted accesses over one UDP socket. Calls from the signalling
 * side fill the access, member and subscription tables, while the media thread waits on the
 * socket, decodes what arrives, finds the access it belongs to and answers or forwards it.
 * Whatever is sent for an access takes one path, which numbers and encodes the packet and then
 * applies the session's loss and delay. An access has to be granted, confirmed with its credential
 * from some address, and placed in a session before its media is forwarded. The tables share one
 * lock that is not recursive, so the tap and the ticker run without it.
 */
#include "RtsigMedia.h"

#include "BackendLog.h"
#include "LoopbackUdp.h"
#include "korbo/MediaWire.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace backend {

namespace {

std::string AddressText(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

// Both sides are kept in network byte order, so the fields compare without conversion. The other
// fields of the structure are ignored, which is why this is not a comparison of the raw bytes.
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// The member a media engine's datagram names as its sender (media and
// session messages), which its receivers take as who sent it; empty for
// any other payload.
std::string NamedSender(const uint8_t* data, int size)
{
    // A negative size becomes an empty input here; cast directly to size_t it would turn into a
    // huge length.
    korbo::wire::Reader in(data, size > 0 ? static_cast<size_t>(size) : 0);
    korbo::wire::Type type{};
    uint8_t kind = 0;
    if (!in.Header(&type, &kind) || (type != korbo::wire::Type::Media && type != korbo::wire::Type::Message &&
                                     type != korbo::wire::Type::TypedMessage)) {
        return std::string();
    }
    std::string name = in.Str8();
    // Asked after the read, so that a name the reader could not take in full counts as no name at
    // all.
    return in.Ok() ? name : std::string();
}

// Draws 16 hexadecimal digits, one number of the generator for each. The loss draws take from the
// same generator, so the caller has to hold m_lock.
std::string RandomAuth(std::mt19937& random)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string auth;
    for (int i = 0; i < 16; ++i) {
        auth += kDigits[random() % 16];
    }
    return auth;
}

// Adds or removes one entry of a member set.
template <typename Set> void Mark(Set& set, const typename Set::value_type& entry, bool on)
{
    // Repeating a call changes nothing: a set takes an entry once, and erasing an absent entry has
    // no effect.
    if (on) {
        set.insert(entry);
    } else {
        set.erase(entry);
    }
}

} // namespace

RtsigMedia::~RtsigMedia()
{
    Stop();
}

// Returns false with no thread started when the socket cannot be opened. The socket has to exist
// before the thread does, because Run reads m_socket without a lock.
bool RtsigMedia::Start(uint16_t port, std::string* error)
{
    // The shared statistics write per-packet lines to this logger.
    Poco::Logger::get("strell_ua").setLevel(Poco::Message::PRIO_ERROR);
    if (!OpenLoopbackUdp(port, "rtsig media", 1 << 20, &m_socket, &m_port, error)) {
        return false;
    }
    // Cleared before the thread starts; left set by an earlier Stop, it would end Run at its first
    // check.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void RtsigMedia::Stop()
{
    StopLoopbackUdp(m_stop, m_thread, m_socket);
}

// The counter is raised before use, so from 0x1000 the first id is 0x1001 (4097). No grant
// therefore gets id 0, which SendControl takes to mean every access of the user. The new access
// stays unusable until a type 0 packet brings its credential.
RtsigMedia::Grant RtsigMedia::GrantAccess(const std::string& user, int type)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Access access;
    access.grant.accessId = ++m_nextAccessId;
    access.grant.type = type;
    access.grant.auth = RandomAuth(m_random);
    access.user = user;
    m_accesses[access.grant.accessId] = access;
    return access.grant;
}

// Stops at the first id that is unknown, another user's or not yet accessed, so types is complete
// only when the answer is true. With 4097 accessed as audio and 4098 not accessed, the answer is
// false and types holds just 1. An empty list also gives false, so a join without accesses fails.
bool RtsigMedia::AccessesReady(const std::string& user, const std::vector<int64_t>& ids,
                               std::vector<int>* types)
{
    std::lock_guard<std::mutex> lock(m_lock);
    types->clear();
    for (int64_t id : ids) {
        const auto found = m_accesses.find(id);
        if (found == m_accesses.end() || found->second.user != user || !found->second.accessed) {
            return false;
        }
        types->push_back(found->second.grant.type);
    }
    return !ids.empty();
}

// Ids that are unknown or another user's are skipped without a word; AccessesReady is what reports
// them. A later join of the same access overwrites its session, so an access is in one session at
// a time.
void RtsigMedia::Join(const std::string& session, const std::string& user, int64_t streamId,
                      const std::vector<int64_t>& accesses, bool echo)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (int64_t id : accesses) {
        const auto found = m_accesses.find(id);
        if (found != m_accesses.end() && found->second.user == user) {
            found->second.session = session;
            found->second.streamId = streamId;
            found->second.echo = echo;
        }
    }
}

// Clears just the session name. The access stays granted and confirmed, so the user can join again
// with it and needs no new access request.
void RtsigMedia::Leave(const std::string& session, const std::string& user)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& entry : m_accesses) {
        if (entry.second.user == user && entry.second.session == session) {
            entry.second.session.clear();
        }
    }
}

// Datagrams already waiting for their delay still go out, since the queue holds its own copy of
// the address and the bytes.
void RtsigMedia::DropUser(const std::string& user)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_accesses.begin(); it != m_accesses.end();) {
        it = it->second.user == user ? m_accesses.erase(it) : std::next(it);
    }
}

// The entry is filed by name and needs no such session yet, so it can be set ahead of a join. A
// second call replaces both values, and 0 with 0 ends the impairment.
void RtsigMedia::SetImpairment(const std::string& session, int lossPercent, int delayMs)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_impairments[session] = Impairment{lossPercent, delayMs};
}

// Sends a packet without payload to each match. True means that a matching access existed, not
// that the packet arrived: the session's loss and delay apply to it as to other sends.
bool RtsigMedia::SendControl(const std::string& user, int type, int64_t accessId)
{
    std::lock_guard<std::mutex> lock(m_lock);
    bool any = false;
    for (auto& entry : m_accesses) {
        if (entry.second.user == user && entry.second.accessed &&
            (accessId == 0 || entry.first == accessId)) {
            uint8_t buffer[64] = {};
            strell::TransportPacket packet(buffer, sizeof buffer);
            packet.type = static_cast<uint8_t>(type);
            SendTo(entry.second, packet, nullptr, 0);
            any = true;
        }
    }
    return any;
}

// Both maps have to be filled for the member to receive data, as forwarding skips a subscriber
// missing from either. Setting xmember also takes the accesses out of the plain forwarding of
// types 1 and 2.
void RtsigMedia::XJoin(const std::string& member, const std::string& session, int type,
                       const std::vector<int64_t>& accesses, int64_t chosen, int64_t sessionId)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (int64_t id : accesses) {
        const auto found = m_accesses.find(id);
        if (found != m_accesses.end()) {
            found->second.xmember = member;
            // The impairment of the session key applies to its members.
            found->second.session = session;
        }
    }
    m_xcurrent[XKey(member, type)] = chosen;
    m_xsessionIds[XKey(member, type)] = sessionId;
}

// Removes the member in every role it can have: owner of accesses, subscriber, publisher, live
// viewer and either side of a pull. The accesses themselves stay granted, and its counters stay
// too, so XCountsOf can still be asked afterwards.
void RtsigMedia::XLeave(const std::string& member)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& entry : m_accesses) {
        if (entry.second.xmember == member) {
            entry.second.xmember.clear();
            entry.second.session.clear();
        }
    }
    for (auto it = m_xcurrent.begin(); it != m_xcurrent.end();) {
        it = it->first.first == member ? m_xcurrent.erase(it) : std::next(it);
    }
    for (auto it = m_xsessionIds.begin(); it != m_xsessionIds.end();) {
        it = it->first.first == member ? m_xsessionIds.erase(it) : std::next(it);
    }
    for (auto it = m_xsubscribers.begin(); it != m_xsubscribers.end();) {
        it->second.erase(member);
        // The whole "or" is the condition: the entry goes when the member was its publisher, or
        // when taking the member out left it without subscribers.
        it = it->first.first == member || it->second.empty() ? m_xsubscribers.erase(it) : std::next(it);
    }
    m_xlive.erase(member);
    for (auto it = m_xpulls.begin(); it != m_xpulls.end();) {
        it = it->first == member || it->second == member ? m_xpulls.erase(it) : std::next(it);
    }
    m_xtapped.erase(member);
}

void RtsigMedia::XSetLive(const std::string& member, bool live)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Mark(m_xlive, member, live);
}

void RtsigMedia::XSetPull(const std::string& puller, const std::string& publisher, bool on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Mark(m_xpulls, {puller, publisher}, on);
}

void RtsigMedia::XTap(const std::string& member, bool on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Mark(m_xtapped, member, on);
}

// False when the member has no current access or session id of the type, when that access is not
// confirmed, or when the data is empty or over 3000 bytes. That limit leaves 100 of the 3100 bytes
// of the buffer for the rest of the packet. True means handed to the send path, where it can still
// be lost.
bool RtsigMedia::XSendData(const std::string& member, int type, const std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto current = m_xcurrent.find(XKey(member, type));
    const auto id = m_xsessionIds.find(XKey(member, type));
    if (current == m_xcurrent.end() || id == m_xsessionIds.end() || data.empty() || data.size() > 3000) {
        return false;
    }
    const auto to = m_accesses.find(current->second);
    if (to == m_accesses.end() || !to->second.accessed) {
        return false;
    }
    uint8_t out[3100];
    strell::TransportPacket packet(out, sizeof out);
    packet.type = 10;
    packet.blocks.push_back(strell::ValueBlock::FromNumber(static_cast<uint64_t>(id->second)));
    SendTo(to->second, packet, data.data(), static_cast<int>(data.size()));
    return true;
}

// Each subscriber gets its own packet, stamped with its own session id and sent to its own current
// access. The count goes to the publisher, once per packet sent on: with three subscribers of
// which one is held back, a single arrival adds 2.
void RtsigMedia::ForwardXLocked(const std::string& member, int type, const std::vector<uint8_t>& data)
{
    const auto subscribers = m_xsubscribers.find(XKey(member, type));
    if (subscribers == m_xsubscribers.end()) {
        return;
    }
    XCounts& counts = m_xcounts[member];
    for (const std::string& subscriber : subscribers->second) {
        if (XHeldBackLocked(subscriber, member, type)) {
            continue;
        }
        const auto current = m_xcurrent.find(XKey(subscriber, type));
        const auto id = m_xsessionIds.find(XKey(subscriber, type));
        if (current == m_xcurrent.end() || id == m_xsessionIds.end()) {
            continue;
        }
        const auto to = m_accesses.find(current->second);
        if (to == m_accesses.end() || !to->second.accessed) {
            continue;
        }
        uint8_t out[3100];
        strell::TransportPacket forward(out, sizeof out);
        forward.type = 10;
        forward.blocks.push_back(strell::ValueBlock::FromNumber(static_cast<uint64_t>(id->second)));
        SendTo(to->second, forward, data.data(), static_cast<int>(data.size()));
        ++counts.forwarded;
    }
}

// Neither member has to have joined yet, since forwarding looks up the access for each packet.
// Ending the last subscription leaves an empty set behind, which XLeave sweeps out.
void RtsigMedia::XSubscribe(const std::string& subscriber, const std::string& publisher, int type, bool on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (on) {
        m_xsubscribers[XKey(publisher, type)].insert(subscriber);
    } else {
        const auto found = m_xsubscribers.find(XKey(publisher, type));
        if (found != m_xsubscribers.end()) {
            found->second.erase(subscriber);
        }
    }
}

// Audio (type 1) is never held back, and neither is anything for a subscriber outside live mode. A
// live subscriber without a pull of this publisher misses its video but still hears it.
bool RtsigMedia::XHeldBackLocked(const std::string& subscriber, const std::string& publisher, int type) const
{
    // A live viewer gets video through its pull only (an echo's own comes back).
    return type == 2 && subscriber != publisher && m_xlive.count(subscriber) != 0 &&
           m_xpulls.count({subscriber, publisher}) == 0;
}

RtsigMedia::XCounts RtsigMedia::XCountsOf(const std::string& member)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_xcounts.find(member);
    return found == m_xcounts.end() ? XCounts() : found->second;
}

// Accesses not confirmed are passed over, as their address is unset or out of date. The pointer
// leads into the table and is good only while the lock is held and the entry is not erased.
RtsigMedia::Access* RtsigMedia::ByAddress(const sockaddr_in& from)
{
    for (auto& entry : m_accesses) {
        if (entry.second.accessed && SameAddress(entry.second.address, from)) {
            return &entry.second;
        }
    }
    return nullptr;
}

// The caller sets type and blocks beforehand, because the packet is encoded here. The payload is
// copied into the packet's own buffer first, so that buffer has to have room for it.
void RtsigMedia::SendTo(Access& access, strell::TransportPacket& packet, const uint8_t* payload,
                        int payloadLength)
{
    if (payloadLength > 0) {
        std::memcpy(packet.payload(), payload, static_cast<std::size_t>(payloadLength));
    }
    packet.payloadLength = payloadLength;
    // The number is used up before the loss is drawn in SendRaw, so a packet lost on purpose
    // leaves a gap in the sequence that the receiver can notice.
    packet.seq = access.sendSeq++;
    if (!strell::encode(packet)) {
        Log("rtsig",
            "media: a packet for access " + std::to_string(access.grant.accessId) + " does not encode");
        return;
    }
    SendRaw(access.address, std::vector<uint8_t>(packet.buffer, packet.buffer + packet.totalLength),
            access.session);
}

// The draw is 0 to 99, so a loss of 30 hits on 0 to 29, and 100 hits on every draw. No number is
// drawn when there is no impairment or its loss is 0, and an empty session name never has one.
bool RtsigMedia::Lost(const std::string& session)
{
    const auto found = session.empty() ? m_impairments.end() : m_impairments.find(session);
    return found != m_impairments.end() && found->second.lossPercent > 0 &&
           static_cast<int>(m_random() % 100) < found->second.lossPercent;
}

// Loss is decided before delay, so a lost datagram never enters the queue. A delayed one is copied
// there with its address and sent later by Run.
void RtsigMedia::SendRaw(const sockaddr_in& to, const std::vector<uint8_t>& bytes, const std::string& session)
{
    Impairment impairment;
    const auto found = session.empty() ? m_impairments.end() : m_impairments.find(session);
    if (found != m_impairments.end()) {
        impairment = found->second;
    }
    if (Lost(session)) {
        return;
    }
    if (impairment.delayMs > 0) {
        m_pending.push_back(Pending{
            std::chrono::steady_clock::now() + std::chrono::milliseconds(impairment.delayMs), to, bytes});
        return;
    }
    ::sendto(m_socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void RtsigMedia::Run()
{
    std::vector<uint8_t> buffer(65536);
    auto lastTick = std::chrono::steady_clock::now();
    while (!m_stop.load()) {
        // The longest sleep in milliseconds. It bounds how long a stop request or a due tick waits
        // when no traffic wakes the thread.
        int wait = 100;
        const auto now = std::chrono::steady_clock::now();
        if (m_ticker && now - lastTick >= std::chrono::milliseconds(100)) {
            lastTick = now;
            // Called before the lock is taken, because a ticker that calls back into a public
            // method here would otherwise block on the lock its own thread holds.
            m_ticker();
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = m_pending.begin(); it != m_pending.end();) {
                if (it->due <= now) {
                    ::sendto(m_socket, it->bytes.data(), it->bytes.size(), 0,
                             reinterpret_cast<const sockaddr*>(&it->to), sizeof it->to);
                    it = m_pending.erase(it);
                } else {
                    const auto left =
                        std::chrono::duration_cast<std::chrono::milliseconds>(it->due - now).count();
                    // The remaining time was cut to whole milliseconds, so one is added to avoid
                    // waking just too early: 12.7 ms left becomes 12 and then a wait of 13.
                    wait = std::min<int>(wait, static_cast<int>(left) + 1);
                    ++it;
                }
            }
        }
        pollfd fd{m_socket, POLLIN, 0};
        if (::poll(&fd, 1, wait) <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // Does not block even after poll reported data, since the system can still discard that
        // datagram before it is read. A blocking read could then keep the thread from seeing
        // m_stop.
        const ssize_t got = ::recvfrom(m_socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) {
            continue;
        }
        OnDatagram(buffer.data(), static_cast<std::size_t>(got), from);
    }
}

// The order of the checks matters. Probes come first, as they belong to no access; access requests
// next, as their address is not known yet; everything after that has to come from a confirmed
// address.
void RtsigMedia::OnDatagram(uint8_t* data, std::size_t length, const sockaddr_in& from)
{
    strell::TransportPacket packet;
    if (!strell::decode(packet, data, length)) {
        Log("rtsig",
            "media: undecodable datagram of " + std::to_string(length) + " bytes from " + AddressText(from));
        return;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    const uint8_t* payload = packet.payload();
    if (!packet.hasExtraBlock && packet.type == 4) {
        // A detection probe: answered per address.
        Probe& probe = m_probes[AddressText(from)];
        // Counted before the length check, so a probe too short to be answered still enters the
        // statistics of its address.
        strell::onPacketReceived(probe.stats, packet, false);
        if (packet.payloadLength < 13) {
            return;
        }
        uint8_t out[64] = {};
        strell::TransportPacket reply(out, sizeof out);
        reply.type = 4;
        reply.payloadLength = 13;
        // The reply has 13 bytes: the first 8 of the probe unchanged, four of 0xFF, and the loss
        // in the last. A negative loss goes out as 255, which no percentage can be.
        std::memcpy(reply.payload(), payload, 8);
        std::memset(reply.payload() + 8, 0xFF, 4);
        const int loss = strell::lossPercent(probe.stats, probe.stats.receivedPackets % 10 == 0);
        reply.payload()[12] = static_cast<uint8_t>(loss < 0 ? 255 : loss);
        reply.seq = probe.sendSeq++;
        if (strell::encode(reply)) {
            // Sent without a session name, so no impairment ever touches a probe reply.
            SendRaw(from, std::vector<uint8_t>(out, out + reply.totalLength), std::string());
        }
        return;
    }
    if (packet.type == 0) {
        const auto found = packet.hasExtraBlock
                               ? m_accesses.find(static_cast<int64_t>(packet.extraBlock.value))
                               : m_accesses.end();
        if (found == m_accesses.end()) {
            Log("rtsig", "media: access request for an unknown id from " + AddressText(from) + " dropped");
            return;
        }
        Access& access = found->second;
        const std::string auth(reinterpret_cast<const char*>(payload),
                               static_cast<std::size_t>(packet.payloadLength));
        const bool granted = auth == access.grant.auth;
        // A right credential sets the address anew each time, so a client whose address changed
        // moves its access by asking again. A wrong one leaves an already confirmed access as it
        // was.
        if (granted) {
            access.accessed = true;
            access.address = from;
        } else {
            Log("rtsig",
                "media: access " + std::to_string(access.grant.accessId) + " refused: wrong credential");
        }
        strell::onPacketReceived(access.stats, packet, false);
        uint8_t out[64] = {};
        strell::TransportPacket reply(out, sizeof out);
        reply.type = 0;
        const uint8_t result = granted ? 0 : 2;
        // SendTo sends to the address stored in the access, but a refusal has to reach whoever
        // asked. The asker's address is therefore put in for the reply and the former one restored
        // when the request was refused.
        sockaddr_in keep = access.address;
        access.address = from;
        SendTo(access, reply, &result, 1);
        if (!granted) {
            access.address = keep;
        }
        return;
    }
    Access* access = ByAddress(from);
    if (!access) {
        Log("rtsig", "media: type " + std::to_string(packet.type) + " from the unknown address " +
                         AddressText(from) + " dropped");
        return;
    }
    if (packet.hasExtraBlock && static_cast<int64_t>(packet.extraBlock.value) != access->grant.accessId) {
        Log("rtsig", "media: a packet naming another access from " + AddressText(from) + " dropped");
        return;
    }
    // Drawn before the packet is counted, so the statistics miss it and the keep-alive reply
    // reports it as loss.
    if (Lost(access->session)) {
        return; // lost on its way here
    }
    strell::onPacketReceived(access->stats, packet, false);
    switch (packet.type) {
    case 4: {
        if (packet.payloadLength < 13) {
            Log("rtsig",
                "media: keep-alive of " + std::to_string(packet.payloadLength) + " payload bytes dropped");
            return;
        }
        uint8_t out[64] = {};
        strell::TransportPacket reply(out, sizeof out);
        reply.type = 4;
        uint8_t body[13];
        std::memcpy(body, payload, 8);
        std::memset(body + 8, 0xFF, 4);
        const int loss = strell::lossPercent(access->stats, true);
        body[12] = static_cast<uint8_t>(loss < 0 ? 255 : loss);
        SendTo(*access, reply, body, 13);
        return;
    }
    case 7:
        Log("rtsig", "media: access " + std::to_string(access->grant.accessId) + " closed");
        // The grant stays in the table, so the same id and credential can open the access again;
        // it then needs a new join for media of types 1 and 2.
        access->accessed = false;
        access->session.clear();
        return;
    case 1:
    case 2: {
        if (access->session.empty()) {
            return;
        }
        const std::vector<uint8_t> media(payload, payload + packet.payloadLength);
        const int64_t streamId = access->streamId;
        const std::string session = access->session;
        const std::string user = access->user;
        const bool echo = access->echo;
        // Goes to confirmed accesses of the same session and the same kind, leaving out extended
        // members. When A sends audio, B and C get it on their audio accesses; A gets its own back
        // only in an echo session. The packet carries the sender's stream id.
        for (auto& entry : m_accesses) {
            Access& other = entry.second;
            if (!other.accessed || other.session != session || other.grant.type != access->grant.type ||
                (other.user == user && !echo) || !other.xmember.empty()) {
                continue;
            }
            uint8_t out[3100];
            strell::TransportPacket forward(out, sizeof out);
            forward.type = packet.type;
            forward.blocks.push_back(strell::ValueBlock::FromNumber(static_cast<uint64_t>(streamId)));
            SendTo(other, forward, media.data(), static_cast<int>(media.size()));
        }
        return;
    }
    case 10: {
        if (access->xmember.empty()) {
            Log("rtsig", "media: data of access " + std::to_string(access->grant.accessId) +
                             " outside an extended session dropped");
            return;
        }
        // The server knows who sent it: a member never speaks as another.
        const std::string named = NamedSender(payload, packet.payloadLength);
        if (!named.empty() && named != access->user) {
            Log("rtsig", "media: data of access " + std::to_string(access->grant.accessId) + " of " +
                             access->user + " naming the member " + named + " dropped");
            return;
        }
        const std::string member = access->xmember;
        const int type = access->grant.type;
        // Set before the payload is looked at, so even an empty packet switches. If 4097 was
        // chosen and the member sends on 4098, data for it goes to 4098 from then on.
        m_xcurrent[XKey(member, type)] = access->grant.accessId;
        XCounts& counts = m_xcounts[member];
        if (packet.payloadLength <= 0) {
            ++counts.empty;
            return;
        }
        ++counts.data;
        // The member, the type and the data are copies, and the access is not touched again below:
        // while the lock is open for the tap, DropUser can erase it.
        const std::vector<uint8_t> data(payload, payload + packet.payloadLength);
        if (m_tap && m_xtapped.count(member) != 0) {
            // The tap may send; what it leaves goes on under the lock again.
            lock.unlock();
            const bool taken = m_tap(member, type, data.data(), data.size());
            lock.lock();
            if (taken) {
                return;
            }
        }
        ForwardXLocked(member, type, data);
        return;
    }
    default:
        Log("rtsig", "media: unknown type " + std::to_string(packet.type) + " dropped");
        return;
    }
}

} // namespace backend
