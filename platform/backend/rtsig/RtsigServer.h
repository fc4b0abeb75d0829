#pragma once

#include "DetectionService.h"
#include "Router.h"
#include "RtsigDetection.h"
#include "RtsigMedia.h"
#include "SeedData.h"

#include <Poco/JSON/Object.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class StrellMessage;

namespace Poco::Net {
class HTTPServerRequest;
} // namespace Poco::Net

namespace backend {

// The request's body (at most 64 KiB) as a JSON object; false otherwise.
bool ReadJsonObject(Poco::Net::HTTPServerRequest& request, Poco::JSON::Object::Ptr* out);

// The stand-in LBS and access server of the real-time signalling: one TCP
// listener that answers SERVICE "get.access" with the access servers (this
// listener, or the list a test sets) and REG "access" with the account's
// signalling id. Both check the key and password against the seed accounts
// (a uid key takes that member's own sign-in token: a media engine's member).
// A second registration of a key kicks the older one.
//
// POST /_backend/rtsig/lbs {"sap": ["ip:port" | "self"], "probe": [...]},
// /drop {key}, /kick {key}, /disaccess {key, code?};
// GET /_backend/rtsig/users, /reports.
//
// It is also the media control of media sessions: "get.media.access" grants
// one audio and one video access on the stand-in media server (RtsigMedia,
// whose port the LBS names as probe address unless a test sets others),
// INVITE "media.session" joins the accessed accesses to the session, and
// "media.session.update" tells the members who is there. A course's key
// admits its members; keys with "echo" or "ittest_" any account, with the
// member's own media echoed as "echo_<key>"; other keys any account.
// POST /_backend/rtsig/media/impair {key, lossPercent, delayMs},
// /media/reject {key}, /media/reaccess {key}, /session/bye {session, key,
// code?}; GET /_backend/rtsig/media.
//
// Extended sessions: INVITE "media.xsession" grants one access per asked
// stream type (with candidates and core ids as the seed says) and default
// configurations; the ACK names the accesses the member chose, SKA keeps it,
// BYE or the end of the connection removes it. GET /_backend/rtsig/xsessions
// (each member with its session, the class session and kind it stands for,
// and its liveMode, liveStream and livePulls).
// INFO "media.xsession.publish"/"unpublish" tell the other joined members
// (NOTIFY "media.xsession.update" ADD or REMOVE, streamId the mediaId); a
// joiner hears of the present publishers, a leaver's streams are removed.
// "subscribe"/"unsubscribe" of a publisher or type not published: ERROR.
// In an echo session ("echo" or "ittest_" in its key) a member that
// publishes hears of itself as the publisher "echo_<key>", whose
// subscription brings its own data back; in an "ittest_" one it also hears
// of the detection service "ittest_service" (RtsigDetection).
// The engine names its extended session "<class session>#<kind>": the
// course's key admits, and an impairment of the class session and kind
// reaches it.
// Subscribed data (type 10) flows through RtsigMedia. NOTIFY "x.msg" goes
// to the member named by "to" with "from" set; "video.vga" is recorded;
// BOT100 "bot100.action" answers list (the seed's items), play, stop,
// pause and resume. POST /_backend/rtsig/xsession/info {session, key,
// event, body} sends an INFO (GET shows the answers), /xsession/notify
// {session, key?, event, body (JSON of the message), rtmp?} a notice.
// /media/reject {key, access?} ends one access or all of the member's.
// The live service (RtsigLive.cpp): x.msg to korbo::wire::kLiveService
// carries a member's mode, its media mask and its pulls; a member that
// publishes video broadcasts a live stream, whose address the members in
// live mode hear in a NOTIFY "media.xsession.rtmp", and whose video they
// get only while they pull it. A stream ends when its broadcaster stops
// publishing video or leaves: its pullers hear LiveEnd before the "stop".
//
// Threads: one accept thread, one thread per connection; the tables and
// every write under m_lock.
class RtsigServer
{
public:
    RtsigServer(const SeedData& seed, DetectionService& detection);
    ~RtsigServer();
    RtsigServer(const RtsigServer&) = delete;
    RtsigServer& operator=(const RtsigServer&) = delete;

    bool Start(uint16_t port, uint16_t mediaPort, std::string* error);
    void Stop();
    uint16_t Port() const { return m_port; }
    uint16_t MediaPort() const { return m_media.Port(); }
    void Register(Router& router);
    // The loss and delay of the media between the media server and the
    // members of a class session, both ways, as the route media/impair sets
    // it: its media sessions (which have no kind), its extended session of
    // that kind, and one that names no kind.
    void SetImpairment(const std::string& session, int kind, int lossPercent, int delayMs);
    // The account a member's sign-in token belongs to (null for none): a
    // uid key signs in only with its member's own. Set before Start.
    using CredentialCheck = std::function<const Account*(const std::string& token)>;
    void SetCredentialCheck(CredentialCheck check) { m_credentialCheck = std::move(check); }

private:
    struct Peer;
    void AcceptLoop();
    void Serve(std::shared_ptr<Peer> peer);
    // False: the connection is to be closed.
    bool Handle(const std::shared_ptr<Peer>& peer, const std::string& frame);
    void Send(Peer& peer, const std::string& envelopeBytes);
    std::shared_ptr<Peer> Registered(const std::string& key);
    const Account* Check(const std::string& key, const std::string& password) const;
    // By sign-in name, else by uid or signalling uid in decimal.
    const Account* AccountOf(const std::string& key) const;

    struct MediaMember
    {
        std::string session;
        std::string user;
        std::string sid;
        int64_t streamId = 0;
        int32_t assrc = 0;
        int32_t vssrc = 0;
        bool echo = false;
        int keepAlives = 0;
        std::weak_ptr<Peer> peer;
    };
    void HandleMediaAccess(const std::shared_ptr<Peer>& peer, const StrellMessage& request);
    void HandleMediaJoin(const std::shared_ptr<Peer>& peer, const StrellMessage& request);
    // Admission of a user to a session key; echo: the key echoes media.
    bool Admits(const std::string& session, const std::string& user, bool* echo) const;
    // Takes the member out and tells the others; the code, when given, goes
    // to the member itself in a BYE first.
    void RemoveMember(const std::string& session, const std::string& user, bool bye, int code, bool hasCode);
    void RemovePeerMembers(const std::shared_ptr<Peer>& peer);
    void SendUpdate(const MediaMember& to, int type, const std::vector<const MediaMember*>& streams,
                    bool echoSelf);

    // A member's live mode, broadcast and pulls (RtsigLive.cpp).
    struct XLive
    {
        bool liveMode = false;
        uint8_t mask = 0;
        std::string stream;          // its broadcast's id; empty: none
        std::set<std::string> pulls; // the stream ids it pulls
    };
    struct XMember
    {
        std::string session;
        std::string user;
        std::string sid;
        int64_t peerId = 0;
        std::map<int, std::vector<int64_t>> accesses;       // granted, by stream type
        std::vector<std::pair<int64_t, int64_t>> confirmed; // the ACK's (core, access)
        bool joined = false;
        // Its own streams come back to it as the publisher "echo_<key>".
        bool echo = false;
        int keepAlives = 0;
        std::weak_ptr<Peer> peer;
        std::map<int, int64_t> sessionIds; // by stream type
        std::map<int, int32_t> mediaIds;   // by stream type
        std::set<int> published;
        std::map<std::string, std::set<int>> subscribed; // by publisher key
        int vgaWidth = 0;
        int vgaHeight = 0;
        XLive live;
    };
    struct XOut
    {
        std::weak_ptr<Peer> peer;
        std::string bytes;
    };
    struct XInfo
    {
        std::string cid;
        std::string session;
        std::string key;
        std::string event;
        bool answered = false;
        int code = 0;
        std::string body;
    };
    // False: not an extended-session request.
    bool HandleXSession(const std::shared_ptr<Peer>& peer, const std::string& key,
                        const StrellMessage& request);
    void HandleXSessionJoin(const std::shared_ptr<Peer>& peer, const std::string& key,
                            const StrellMessage& request);
    void HandleXSessionAck(const std::string& key, const StrellMessage& request);
    void RemovePeerXMembers(const std::shared_ptr<Peer>& peer);
    void RegisterXSession(Router& router);
    void HandleXSessionInfo(const std::shared_ptr<Peer>& peer, const std::string& key,
                            const StrellMessage& request);
    void HandleXSessionNotify(const std::string& key, const StrellMessage& request);
    void HandleBot100(const std::shared_ptr<Peer>& peer, const StrellMessage& request);
    void HandleXResponse(const StrellMessage& response);
    // Lock held: the member leaves and the others hear of its streams going.
    void RemoveXMemberLocked(std::vector<XMember>::iterator member, std::vector<XOut>* out);
    void SendXOut(const std::vector<XOut>& out);
    bool ByeXMember(const std::string& session, const std::string& key, bool hasCode, int code);
    // A NOTIFY of the media control to a member, with its body and headers.
    static std::string XNotice(const XMember& to, const std::string& event, const std::string& body,
                               const std::vector<std::pair<std::string, std::string>>& headers);

    // The live service; lock held.
    void HandleLiveLocked(XMember& member, int type, const std::string& content, std::vector<XOut>* out);
    // The member left: its broadcast ends.
    void LiveMemberGoneLocked(const XMember& gone, std::vector<XOut>* out);
    void SetLiveModeLocked(XMember& member, bool live, std::vector<XOut>* out);
    void SetLiveMaskLocked(XMember& member, uint8_t mask, std::vector<XOut>* out);
    void PullLocked(XMember& member, int type, const std::string& stream, std::vector<XOut>* out);
    void EndLiveStreamLocked(XMember& broadcaster, std::vector<XOut>* out);
    void AnnounceLocked(const XMember& to, const XMember& broadcaster, const char* action,
                        std::vector<XOut>* out) const;
    void TellLocked(const XMember& to, int type, const std::string& content, std::vector<XOut>* out) const;
    XMember* JoinedXMemberLocked(const std::string& session, const std::string& user);

    const SeedData& m_seed;
    CredentialCheck m_credentialCheck;
    Poco::Net::ServerSocket m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::mutex m_lock;
    std::vector<std::shared_ptr<Peer>> m_peers;
    std::vector<std::thread> m_threads;
    std::vector<std::string> m_sapList; // empty: this listener
    std::vector<std::string> m_probeList;
    struct Report
    {
        std::string key;
        int type = 0;
        std::string json;
    };
    std::vector<Report> m_reports;
    RtsigMedia m_media;
    RtsigDetection m_detection;         // taps m_media: made after it
    std::vector<MediaMember> m_members; // under m_lock
    int64_t m_nextStream = 0;           // under m_lock
    std::vector<XMember> m_xmembers;    // under m_lock
    std::vector<XInfo> m_xinfos;        // under m_lock
    // Live stream id -> its broadcaster (session, key); under m_lock.
    std::map<std::string, std::pair<std::string, std::string>> m_liveStreams;
    uint64_t m_nextLiveStream = 0; // under m_lock
};

} // namespace backend
