#pragma once

#include "StrellTransportPacket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace backend {

// The media server's name of an extended session's member.
inline std::string XMemberKey(const std::string& session, const std::string& user)
{
    return session + "|" + user;
}

// The stand-in media server of the real-time signalling: one UDP socket
// that grants the accesses the media control hands out, answers access
// requests (type 0) and keep-alives (type 4: time echoed, the loss it
// measured on what the access sent), echoes probes without id per address,
// ends an access on type 7 and forwards media (types 1, 2) between the
// members of a session, each access with its own send sequence.
// Unknown addresses, ids or credentials are logged and dropped.
//
// Threads: one thread owns the socket; the tables under m_lock (the media
// control and the HTTP routes call in from theirs).
class RtsigMedia
{
public:
    struct Grant
    {
        int64_t accessId = 0;
        int type = 0; // 1 audio, 2 video
        std::string auth;
    };

    RtsigMedia() = default;
    ~RtsigMedia();
    RtsigMedia(const RtsigMedia&) = delete;
    RtsigMedia& operator=(const RtsigMedia&) = delete;

    bool Start(uint16_t port, std::string* error);
    void Stop();
    uint16_t Port() const { return m_port; }

    Grant GrantAccess(const std::string& user, int type);
    // The kind of each of the user's accesses that is accessed; false when
    // one is not the user's or not accessed.
    bool AccessesReady(const std::string& user, const std::vector<int64_t>& ids, std::vector<int>* types);
    // Media from these accesses goes to the session's other members (or back
    // to the sender when echo).
    void Join(const std::string& session, const std::string& user, int64_t streamId,
              const std::vector<int64_t>& accesses, bool echo);
    void Leave(const std::string& session, const std::string& user);
    // Everything the user was granted goes (the signalling connection is gone).
    void DropUser(const std::string& user);
    // Loss of what goes to and comes from the session's accesses (a lost
    // arrival shows in the loss the keep-alive replies report), delay of
    // what goes to them.
    void SetImpairment(const std::string& session, int lossPercent, int delayMs);
    // Type 6 (reject) or 3 (access again) to every accessed access of the user;
    // false when it has none.
    // accessId, when not 0, names the one access (of the user) it goes to.
    bool SendControl(const std::string& user, int type, int64_t accessId = 0);

    // Extended sessions, by member (session and key). Data (type 10) from a
    // member's type-T access goes to the current type-T access of each
    // member that subscribed it, stamped with that member's session id of
    // the type. The current access is the confirmed one until the member
    // sends on another of its accesses of the type (a switch).
    void XJoin(const std::string& member, const std::string& session, int type,
               const std::vector<int64_t>& accesses, int64_t chosen, int64_t sessionId);
    void XLeave(const std::string& member);
    void XSubscribe(const std::string& subscriber, const std::string& publisher, int type, bool on);
    // Live mode: a member in it gets video (type 2) only from the publishers
    // whose live stream it pulls.
    void XSetLive(const std::string& member, bool live);
    void XSetPull(const std::string& puller, const std::string& publisher, bool on);
    struct XCounts
    {
        uint64_t data = 0;      // type-10 packets with payload received
        uint64_t empty = 0;     // type-10 packets without payload received
        uint64_t forwarded = 0; // sent on to subscribers
    };
    XCounts XCountsOf(const std::string& member);

    // A tap on the data of chosen members (XTap): it sees each data packet
    // with payload, on the media thread without the lock, and keeps it from
    // the subscribers by answering true. Set before Start.
    using DataTap =
        std::function<bool(const std::string& member, int type, const uint8_t* data, std::size_t size)>;
    void SetDataTap(DataTap tap) { m_tap = std::move(tap); }
    void XTap(const std::string& member, bool on);
    // Called by the media thread every 100 ms at most, without the lock. Set
    // before Start.
    void SetTicker(std::function<void()> ticker) { m_ticker = std::move(ticker); }
    // Data (type 10) to the member's current access of the type, stamped
    // with its session id of the type; false when it has none.
    bool XSendData(const std::string& member, int type, const std::vector<uint8_t>& data);

private:
    struct Access
    {
        Grant grant;
        std::string user;
        std::string session;
        int64_t streamId = 0;
        bool echo = false;
        bool accessed = false;
        std::string xmember; // extended sessions: the member it belongs to
        sockaddr_in address{};
        uint32_t sendSeq = 0;
        strell::LinkStats stats;
    };
    struct Probe
    {
        uint32_t sendSeq = 0;
        strell::LinkStats stats;
    };
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        sockaddr_in to{};
        std::vector<uint8_t> bytes;
    };

    void Run();
    void OnDatagram(uint8_t* data, std::size_t length, const sockaddr_in& from);
    // Lock held.
    void SendTo(Access& access, strell::TransportPacket& packet, const uint8_t* payload, int payloadLength);
    void SendRaw(const sockaddr_in& to, const std::vector<uint8_t>& bytes, const std::string& session);
    Access* ByAddress(const sockaddr_in& from);
    // Lock held: whether the session's impairment loses this datagram.
    bool Lost(const std::string& session);
    // Lock held: whether live mode holds this type of the publisher's data
    // back from the subscriber.
    bool XHeldBackLocked(const std::string& subscriber, const std::string& publisher, int type) const;
    // Lock held: data of the member's type-T access to its subscribers.
    void ForwardXLocked(const std::string& member, int type, const std::vector<uint8_t>& data);

    int m_socket = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::map<int64_t, Access> m_accesses;
    std::map<std::string, Probe> m_probes; // by address text
    struct Impairment
    {
        int lossPercent = 0;
        int delayMs = 0;
    };
    std::map<std::string, Impairment> m_impairments;
    std::vector<Pending> m_pending;
    std::mt19937 m_random{12345};
    int64_t m_nextAccessId = 0x1000;
    typedef std::pair<std::string, int> XKey; // member, stream type
    std::map<XKey, int64_t> m_xcurrent;
    std::map<XKey, int64_t> m_xsessionIds;
    std::map<XKey, std::set<std::string>> m_xsubscribers; // by publisher
    std::map<std::string, XCounts> m_xcounts;
    std::set<std::string> m_xlive;                          // members in live mode
    std::set<std::pair<std::string, std::string>> m_xpulls; // (puller, publisher)
    std::set<std::string> m_xtapped;
    DataTap m_tap;
    std::function<void()> m_ticker;
};

} // namespace backend
