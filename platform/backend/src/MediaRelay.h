#pragma once

#include "DetectionService.h"
#include "Router.h"
#include "SeedData.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <korbo/MediaWire.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace backend {

// The media relay: members join a session over UDP (keyed by engine kind
// and session id) and the relay forwards each member's media to the
// others. A session named by a course's key admits that course's members
// only; sessions whose id holds "echo" or "ittest_" admit any account and
// send each member's media back under a peer id; an "ittest_" session's
// member also talks to the detection service. Every join carries the
// member's own sign-in token; one without it, or with another's, is refused
// and leaves the member of that name in place.
//
// Live streams (kind 8 sessions): a member that publishes video broadcasts a
// live stream; the members in live mode hear its address (announcements of
// "start" and "stop") and get its video only while they pull the stream,
// the members in realtime mode get it inside the session as before. A
// stream ends when its broadcaster stops publishing video, leaves or goes
// silent: its pullers get LiveEnd before the "stop" announcement.
//
// Threads: one relay thread owns the socket and the sessions' members;
// SetImpairment comes from the HTTP threads under m_lock.
class MediaRelay
{
public:
    MediaRelay(const SeedData& seed, DetectionService& detection);
    ~MediaRelay();
    MediaRelay(const MediaRelay&) = delete;
    MediaRelay& operator=(const MediaRelay&) = delete;

    bool Start(uint16_t port, std::string* error);
    void Stop();
    uint16_t Port() const { return m_port; }
    // POST /media/impair {session, kind, lossPercent, delayMs}: also the
    //      session's members on the real-time signalling's media road; a
    //      control route, with the admin secret only (401 without)
    void Register(Router& router);

    // Loss (0..100 %) and delay (ms) of every datagram between the relay and
    // the members of one session.
    void SetImpairment(const std::string& session, int kind, int lossPercent, int delayMs);
    // Told of each impairment the route sets, so that the members of the
    // session and kind on the real-time signalling's media road are impaired
    // alike. Set before the HTTP server runs.
    using ImpairmentListener =
        std::function<void(const std::string& session, int kind, int lossPercent, int delayMs)>;
    void SetImpairmentListener(ImpairmentListener listener) { m_impairmentListener = std::move(listener); }
    // The account a member's sign-in token belongs to (null for none): a
    // join is admitted only with its user's own. Set before Start.
    using CredentialCheck = std::function<const Account*(const std::string& token)>;
    void SetCredentialCheck(CredentialCheck check) { m_credentialCheck = std::move(check); }

    static constexpr int kSilenceDropMs = 5000;

private:
    struct Member
    {
        std::string user;
        sockaddr_in address{};
        int64_t lastSeenMs = 0;
        uint32_t mediaReceived = 0;
        uint32_t linkSequence = 0;
        bool liveMode = false;
        uint8_t publishMask = 0;
        std::string liveStream;      // its broadcast's id; empty: none
        std::set<std::string> pulls; // the live streams it pulls
        uint32_t audioReceived = 0;
    };
    struct LiveStream
    {
        std::pair<int, std::string> key;
        std::string user;
    };
    struct Session
    {
        std::string echoPeer; // the peer id prefix; empty: no echo
        std::string clientInfo;
        std::vector<Member> members;
        DetectionService::Guide detection;
    };
    struct Impairment
    {
        int lossPercent = 0;
        int delayMs = 0;
    };
    struct Delayed
    {
        int64_t dueMs = 0;
        sockaddr_in to{};
        std::vector<uint8_t> bytes;
        bool operator<(const Delayed& o) const { return dueMs > o.dueMs; }
    };
    using Key = std::pair<int, std::string>;

    void Run();
    void Handle(const uint8_t* data, size_t size, const sockaddr_in& from, int64_t nowMs);
    void HandleJoin(const Key& key, const std::string& user, const std::string& credential,
                    const sockaddr_in& from, int64_t nowMs);
    void Refuse(uint8_t kind, const sockaddr_in& to, uint16_t code, const std::string& reason);
    void DropSilent(int64_t nowMs);
    // Sends through the session's impairment (loss, delay).
    void Send(const Key& key, const sockaddr_in& to, const std::vector<uint8_t>& bytes, int64_t nowMs);
    void SendNow(const sockaddr_in& to, const std::vector<uint8_t>& bytes);
    bool Lost(const Key& key);
    std::vector<std::string> MemberList(const Session& session, const Member& self) const;
    // The session and member of a joined address; false otherwise.
    bool FindMember(const sockaddr_in& from, Key* key, Session** session, Member** member);
    // Ends the member's live stream, then removes it from the session.
    std::vector<Member>::iterator RemoveMember(const Key& key, Session& session,
                                               std::vector<Member>::iterator member, int64_t nowMs);

    // Live streams.
    static bool LiveRouting(const Key& key) { return korbo::wire::RoutesLive(key.first); }
    void SetPublishMask(const Key& key, Session& session, Member& member, uint8_t mask, int64_t nowMs);
    void SetMode(const Key& key, Session& session, Member& member, bool live, int64_t nowMs);
    void EndLiveStream(const Key& key, Session& session, Member& member, int64_t nowMs);
    void Announce(const Key& key, const Member& to, const Member& broadcaster, const char* action,
                  int64_t nowMs);
    void HandleLive(korbo::wire::Type type, korbo::wire::Reader& in, const Key& key, Session& session,
                    Member& member, const sockaddr_in& from, int64_t nowMs);
    std::string LiveUrl(const std::string& stream) const;

    // The detection service's lines to the session's members and its own
    // pace.
    void DetectionSay(const Key& key, const Session& session, uint32_t type, const std::string& json,
                      int64_t nowMs);
    void DetectionTick(int64_t nowMs);

    const SeedData& m_seed;
    DetectionService& m_detection;
    int m_socket = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::map<Key, Session> m_sessions;
    std::map<std::string, LiveStream> m_liveStreams;
    uint64_t m_nextLiveStream = 0;
    std::priority_queue<Delayed> m_delayed;
    std::mutex m_lock; // guards m_impairments
    std::map<Key, Impairment> m_impairments;
    ImpairmentListener m_impairmentListener;
    CredentialCheck m_credentialCheck;
    std::mt19937 m_random{12345};
};

} // namespace backend
