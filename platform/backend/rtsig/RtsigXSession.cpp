// The media control of extended sessions: admission, the grants per stream
// type, the members' confirmations, keep-alive and leaving.
#include "BackendLog.h"
#include "BackendText.h"
#include "RtsigServer.h"
#include "mcs.pb.h"
#include "strell.pb.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <algorithm>
#include <atomic>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/type_resolver.h>
#include <google/protobuf/util/type_resolver_util.h>
#include <korbo/MediaWire.h>
#include <korbo/RoadSession.h>
#include <memory>
#include <sstream>

namespace backend {

namespace {

// The bare event of the join handshake: HandleXSession compares it exactly, for INVITE, ACK, SKA
// and BYE. The INFO events extend it with a dot and a word, such as media.xsession.publish, and
// are recognised by that prefix instead.
const char* const kXEvent = "media.xsession";
const char* const kClientInfoConfig = "av.client.info";
// Shared by the sequence numbers of XRequest and the cids of the info endpoint. It is atomic
// because XRequest also runs without m_lock, as in the refusal of an unknown keep-alive.
std::atomic<int64_t> g_xseq{1000000};

// A request of the media control to a member of an extended session.
StrellMessage XRequest(const std::string& session, const std::string& user, int64_t peerId,
                       const std::string& sid, int method, const std::string& event)
{
    StrellMessage request;
    request.set_type(StrellMessage_Type_REQUEST);
    request.set_method(static_cast<StrellMessage_Method>(method));
    // Each call draws a fresh number, so a notice sent to three members carries three different
    // sequence numbers.
    request.set_seq(g_xseq++);
    request.set_event(event);
    request.mutable_from()->set_key(session);
    request.mutable_to()->set_key(user);
    request.mutable_to()->set_id(peerId);
    request.set_sid(sid);
    return request;
}

// The id under which the media relay and the detection service know a member. It is built from
// session and user alone, not from the sid, so a member that joins again has the same id as
// before; its earlier place has to be left before the new one is entered.
std::string MemberId(const std::string& session, const std::string& user)
{
    return XMemberKey(session, user);
}

// The service's key is special in detection sessions only. In any other session a member of that
// name is looked up like everybody else.
bool IsServiceOf(const std::string& session, const std::string& key)
{
    return DetectionService::IsDetectionSession(session) && key == DetectionService::kServiceUser;
}

// The publisher that an echo session's member hears itself as.
std::string EchoKey(const std::string& user)
{
    // The same text must serve in the ADD notice, in the subscribe request and as the key in the
    // member's subscriptions. For user 42 it is echo_42 in all three.
    return "echo_" + user;
}

// For the log: {1, 3} becomes "1,3", and an empty list gives empty text.
std::string TypesText(const std::vector<int>& types)
{
    std::string out;
    for (int type : types) {
        out += (out.empty() ? "" : ",") + std::to_string(type);
    }
    return out;
}

// The JSON form of a message (field names as in the schema) as its bytes;
// required fields may be missing, so that tests can send broken parts.
bool JsonToBytes(const std::string& json, const google::protobuf::Descriptor* type, std::string* bytes,
                 std::string* error)
{
    // Built once, on the first call, and kept for the life of the process. It resolves names from
    // the generated pool, so only message types compiled into the program can be converted.
    static std::unique_ptr<google::protobuf::util::TypeResolver> resolver(
        google::protobuf::util::NewTypeResolverForDescriptorPool(
            "type.googleapis.com", google::protobuf::DescriptorPool::generated_pool()));
    // The URL prefix here must equal the one the resolver was made with, or the type is not found.
    // The full name includes the package, which the resolver needs as well.
    const auto status = google::protobuf::util::JsonToBinaryString(
        resolver.get(), "type.googleapis.com/" + type->full_name(), json, bytes);
    if (!status.ok()) {
        *error = status.ToString();
        return false;
    }
    return true;
}

// The answer starts as a copy of the request, so the sid, cid, sequence number, both ends and the
// extra headers come back unchanged and the requester can match it. Body and bt are cleared so
// that the request's content is not echoed; callers set a body of their own afterwards where they
// have one.
StrellMessage XResponseTo(const StrellMessage& request, int code)
{
    StrellMessage response = request;
    response.set_type(StrellMessage_Type_RESPONSE);
    response.clear_body();
    response.clear_bt();
    response.set_code(code);
    return response;
}

// The first header of that name decides: with the values "0" and then "1" under one name, a test
// for "1" gives false. A missing header counts as not equal. The comparison is on text, so "01"
// does not match "1".
bool HeaderIs(const StrellMessage& message, const std::string& name, const std::string& value)
{
    for (const StrellHeader& header : message.others()) {
        if (header.name() == name) {
            return header.value() == value;
        }
    }
    return false;
}

// Each join answer gets these same numbers. Within each block the start value lies between the
// limits, as 100, 800 and 2000 for the call and 100, 600 and 1500 for video; keep that order when
// changing one of them.
void DefaultMediaConfig(XSessionMediaConfig* config)
{
    XSessionCallConfig* call = config->mutable_callconfig();
    call->set_minbitrate(100);
    call->set_maxbitrate(2000);
    call->set_startbitrate(800);
    call->set_reservebitrate(50);
    XSessionAudioConfig* audio = config->mutable_audioconfig();
    audio->set_minbitrate(16);
    audio->set_maxbitrate(64);
    // Camera and screen capture share all the limits and differ only in picture size, so a change
    // in here affects both.
    auto video = [](XSessionVideoConfig* v, int width, int height) {
        v->set_minbitrate(100);
        v->set_maxbitrate(1500);
        v->set_startbitrate(600);
        v->set_targetbitrate(800);
        v->set_width(width);
        v->set_height(height);
        v->set_qp(30);
        v->set_maxframerate(15);
        v->set_enforceminbitrate(false);
        v->set_enable(true);
    };
    video(config->mutable_cameraconfig(), 640, 480);
    video(config->mutable_captureconfig(), 1280, 720);
}

} // namespace

// Returns true when the message was dealt with here, even if that meant refusing or dropping it,
// and false when it belongs to another handler. The key is the user of the connection as the
// caller knows it; the handlers take the sender from it and not from the message's from field.
bool RtsigServer::HandleXSession(const std::shared_ptr<Peer>& peer, const std::string& key,
                                 const StrellMessage& request)
{
    // The prefix ends in a dot, so an INFO with the bare event media.xsession does not match. It
    // falls through to the switch below and is logged there as not handled.
    if (request.method() == StrellMessage_Method_INFO && request.event().rfind("media.xsession.", 0) == 0) {
        HandleXSessionInfo(peer, key, request);
        return true;
    }
    if (request.method() == StrellMessage_Method_NOTIFY &&
        (request.event() == "x.msg" || request.event() == "video.vga")) {
        HandleXSessionNotify(key, request);
        return true;
    }
    if (request.method() == StrellMessage_Method_BOT100 && request.event() == "bot100.action") {
        HandleBot100(peer, request);
        return true;
    }
    if (request.event() != kXEvent) {
        return false;
    }
    switch (request.method()) {
    case StrellMessage_Method_INVITE:
        HandleXSessionJoin(peer, key, request);
        return true;
    case StrellMessage_Method_ACK:
        HandleXSessionAck(key, request);
        return true;
    case StrellMessage_Method_SKA:
    case StrellMessage_Method_BYE: {
        // What is needed for the answer and the log is copied out under the lock, because the
        // member itself may be erased before the lock is released.
        bool found = false;
        std::string session;
        std::vector<XOut> out;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (auto it = m_xmembers.begin(); it != m_xmembers.end(); ++it) {
                // Both the sid and the user must match, so a sid sent over another user's
                // connection finds nothing.
                if (it->sid == request.sid() && it->user == key) {
                    found = true;
                    session = it->session;
                    ++it->keepAlives;
                    if (request.method() == StrellMessage_Method_BYE) {
                        // This erases from the vector being walked and makes the iterator invalid.
                        // The loop has to end right after it, and the session name was copied
                        // beforehand for the log line further down.
                        RemoveXMemberLocked(it, &out);
                    }
                    break;
                }
            }
        }
        SendXOut(out);
        // Only a keep-alive gets a reply. A BYE for an unknown session is merely logged, since its
        // sender is leaving anyway.
        if (!found && request.method() == StrellMessage_Method_SKA) {
            // A session of an access server before this one (it restarted),
            // kept alive again after its agent logged in anew: refused at
            // once, so the member joins again instead of waiting out its
            // keep-alives.
            StrellMessage bye = XRequest(request.to().key(), key, request.to().id(), request.sid(),
                                         StrellMessage_Method_BYE, kXEvent);
            // The error code marks this BYE as a refusal. ByeXMember, by contrast, sets a code
            // only when its caller asks for one.
            bye.set_code(StrellMessage_Code_ERROR);
            Send(*peer, bye.SerializeAsString());
            Log("rtsig", "media.xsession keep-alive of " + key + " for an unknown session refused");
        } else if (!found) {
            Log("rtsig",
                "media.xsession " + std::to_string(request.method()) + " for an unknown session dropped");
        } else if (request.method() == StrellMessage_Method_BYE) {
            Log("rtsig", key + " left the xsession " + session);
        }
        return true;
    }
    default:
        Log("rtsig", "media.xsession method " + std::to_string(request.method()) + " not handled");
        return true;
    }
}

// First half of the handshake: checks admission, grants accesses for each stream type and stores
// the member. The member counts as joined only once HandleXSessionAck has run; until then its INFO
// requests are refused and it receives no publisher updates or forwarded messages.
void RtsigServer::HandleXSessionJoin(const std::shared_ptr<Peer>& peer, const std::string& key,
                                     const StrellMessage& request)
{
    const std::string session = request.to().key();
    JoinXSessionRequest body;
    bool echo = false;
    if (!body.ParseFromString(request.body())) {
        Log("rtsig", "media.xsession join of " + key + " without a usable body refused");
        Send(*peer, XResponseTo(request, StrellMessage_Code_ERROR).SerializeAsString());
        return;
    }
    // Membership is decided on the class session that the extended session's name belongs to, not
    // on the full name. Admits also reports through echo whether the member is to hear itself,
    // which steers the notices and subscriptions later on.
    if (session.empty() || !Admits(korbo::road::ClassSessionOf(session), key, &echo)) {
        Log("rtsig", "media.xsession join of " + key + " to " + session + " refused: not a member");
        Send(*peer, XResponseTo(request, StrellMessage_Code_ERROR).SerializeAsString());
        return;
    }
    // Extra accesses are granted only to a client that announces it can choose among several.
    // Without the header it gets just the one access per type.
    const bool candidates = HeaderIs(request, "multi.access.enable", "1");
    XMember member;
    member.session = session;
    member.user = key;
    member.peer = peer;
    member.echo = echo;
    JoinXSessionResponse answer;
    // A set, so a type named twice is granted once: a request for 2, 1, 2 yields two streams, in
    // the order 1, 2.
    std::set<int> types(body.streamtypes().begin(), body.streamtypes().end());
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Peer ids and media ids come from one counter. If it stands at 10, this join gets peer id
        // 11 and sid xs-11, and two stream types then get 12 and 13 unless another join draws
        // numbers in between.
        member.peerId = ++m_nextStream;
        member.sid = "xs-" + std::to_string(member.peerId);
    }
    // The lock is taken only to draw a number and not for the whole loop, so joins can interleave
    // here. Nothing is visible to others yet, because member is still a local object.
    for (int type : types) {
        const RtsigMedia::Grant grant = m_media.GrantAccess(key, type);
        StreamInfo* stream = answer.add_streams();
        stream->set_accessid(grant.accessId);
        stream->set_streamtype(type);
        stream->set_auth(grant.auth);
        stream->set_ip("127.0.0.1");
        stream->set_port(m_media.Port());
        int64_t mediaId = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            mediaId = ++m_nextStream;
        }
        // The media id and the session id of a stream are the same number, once narrowed to 32
        // bits and once whole. Both are kept per type: the media id names the stream in publisher
        // updates, the session id goes to the media relay on the ACK.
        stream->set_mediaid(static_cast<int32_t>(mediaId));
        stream->set_sessionid(mediaId);
        member.mediaIds[type] = static_cast<int32_t>(mediaId);
        member.sessionIds[type] = mediaId;
        // The seed can list types whose answer carries no core id, which lets a test see how a
        // client copes without it. Otherwise the id is derived from the type: type 1 gives 0x7001.
        if (m_seed.rtsigNoCoreId.count(type) == 0) {
            stream->set_coreid(0x7000 + type);
        }
        // The main access must go in first, because the ACK handler falls back to the front of
        // this list when the member confirms none. The key in this map is also what later allows
        // the type to be published.
        member.accesses[type].push_back(grant.accessId);
        // Each candidate is a grant of its own with its own access id. With two candidates set in
        // the seed, a type ends up with three accesses, any of which the member may confirm.
        for (int i = 0; candidates && i < m_seed.rtsigCandidates; ++i) {
            const RtsigMedia::Grant extra = m_media.GrantAccess(key, type);
            AccessCandidateInfo* candidate = stream->add_candidates();
            candidate->set_accessid(extra.accessId);
            candidate->set_auth(extra.auth);
            candidate->set_ip("127.0.0.1");
            candidate->set_port(m_media.Port());
            candidate->set_protocol(0);
            member.accesses[type].push_back(extra.accessId);
        }
    }
    DefaultMediaConfig(answer.mutable_mediaconfig());
    StrellEntry* entry = answer.mutable_configs()->add_configs();
    entry->set_key("xsession.standin");
    entry->set_value("1");
    // The course's client information, as the relay's join answer has it.
    const std::string classSession = korbo::road::ClassSessionOf(session);
    // Only a course of the same class session that has client information adds an entry; if there
    // is none, the answer simply lacks that key.
    for (const Course& course : m_seed.courses) {
        if (course.MediaSession() == classSession && !course.avClientInfo.empty()) {
            StrellEntry* info = answer.mutable_configs()->add_configs();
            info->set_key(kClientInfoConfig);
            info->set_value(course.avClientInfo);
        }
    }
    std::vector<XOut> out;
    {
        // A member joining again leaves its earlier place first (the
        // others hear its streams go).
        std::lock_guard<std::mutex> lock(m_lock);
        // Removal and insertion happen under one lock, so there is never a moment with two entries
        // for the same session and user. The earlier sid goes with its entry, and later messages
        // that still carry it find no member.
        auto earlier = std::find_if(m_xmembers.begin(), m_xmembers.end(),
                                    [&](const XMember& m) { return m.session == session && m.user == key; });
        if (earlier != m_xmembers.end()) {
            RemoveXMemberLocked(earlier, &out);
        }
        // Stored before the answer is sent, so that an ACK following at once finds its member.
        m_xmembers.push_back(member);
    }
    SendXOut(out);
    StrellMessage response = XResponseTo(request, StrellMessage_Code_OK);
    // The new sid is what the member must put into its ACK, keep-alives, INFO requests and BYE, as
    // the lookups go by sid and user. The request could not have carried it, so it is set over the
    // copied value.
    response.set_sid(member.sid);
    response.mutable_to()->set_id(member.peerId);
    response.set_body(answer.SerializeAsString());
    Send(*peer, response.SerializeAsString());
    Log("rtsig",
        key + " granted " + std::to_string(types.size()) + " stream types in the xsession " + session);
}

// Second half of the handshake: records which accesses the member really uses, enters it in the
// media relay and, the first time, tells it who publishes. A repeated ACK replaces the
// confirmations and refreshes the relay but sends no second list.
void RtsigServer::HandleXSessionAck(const std::string& key, const StrellMessage& request)
{
    XSessionAckBody body;
    // A missing body is accepted and means that nothing is confirmed. The member still joins, with
    // the first access of each type.
    if (request.has_body() && !body.ParseFromString(request.body())) {
        Log("rtsig", "media.xsession ACK of " + key + " without a usable body");
    }
    std::vector<XOut> out;
    // A unique_lock, because it has to be released by hand before the notices go out and the
    // detection service is called.
    std::unique_lock<std::mutex> lock(m_lock);
    auto member = std::find_if(m_xmembers.begin(), m_xmembers.end(),
                               [&](const XMember& m) { return m.sid == request.sid() && m.user == key; });
    if (member == m_xmembers.end()) {
        Log("rtsig", "media.xsession ACK of " + key + " for an unknown session dropped");
        return;
    }
    // Confirmations are replaced, not added to: after an ACK naming accesses 41 and 51 and a
    // second one naming only 42, just 42 remains.
    member->confirmed.clear();
    for (const auto& pair : body.confirmaccess()) {
        bool own = false;
        for (const auto& granted : member->accesses) {
            own = own || std::find(granted.second.begin(), granted.second.end(), pair.access()) !=
                             granted.second.end();
        }
        std::vector<int> types;
        // An access must have been granted in this very join and be reported ready by the media
        // side for this user. The cheap ownership test comes first, so foreign ids are not looked
        // up there.
        if (!own || !m_media.AccessesReady(key, {pair.access()}, &types)) {
            Log("rtsig", "media.xsession ACK of " + key + " names access " + std::to_string(pair.access()) +
                             ", not its own and accessed");
            // A bad pair is skipped on its own; the remaining pairs are still examined and the
            // join goes through.
            continue;
        }
        member->confirmed.emplace_back(pair.core(), pair.access());
    }
    // Read before the flag is set, as it decides below whether the list of publishers is due.
    const bool first = !member->joined;
    member->joined = true;
    Log("rtsig", key + " joined the xsession " + member->session + " with " +
                     std::to_string(member->confirmed.size()) + " accesses");
    const std::string id = MemberId(member->session, member->user);
    for (const auto& granted : member->accesses) {
        // Picks the access that carries the type. With 41, 42 and 43 granted, no confirmation
        // gives 41 and a confirmed 42 gives 42; if both 42 and 43 are confirmed, the later one in
        // the ACK wins.
        int64_t chosen = granted.second.empty() ? 0 : granted.second.front();
        for (const auto& pair : member->confirmed) {
            if (std::find(granted.second.begin(), granted.second.end(), pair.second) !=
                granted.second.end()) {
                chosen = pair.second;
            }
        }
        // The relay gets the whole list of granted accesses next to the chosen one. The session id
        // is there for each type, since the join fills both maps in the same loop.
        m_media.XJoin(id, member->session, granted.first, granted.second, chosen,
                      member->sessionIds[granted.first]);
    }
    if (!first) {
        return;
    }
    // The joiner hears of everyone who publishes already.
    PublisherUpdate present;
    present.set_type(PublisherUpdate_Type_ADD);
    // Members that have not sent their ACK and members that publish nothing are left out. The
    // joiner's own streams are left out too.
    for (const XMember& other : m_xmembers) {
        if (other.session != member->session || other.user == key || !other.joined ||
            other.published.empty()) {
            continue;
        }
        RemotePublisher* publisher = present.add_publishers();
        publisher->set_key(other.user);
        for (int type : other.published) {
            RemoteStream* stream = publisher->add_streams();
            stream->set_type(type);
            stream->set_streamid(other.mediaIds.count(type) ? other.mediaIds.at(type) : 0);
        }
    }
    const bool detection = DetectionService::IsDetectionSession(member->session);
    if (detection) {
        // The service talks over the audio data, as a publisher of audio.
        RemotePublisher* service = present.add_publishers();
        service->set_key(DetectionService::kServiceUser);
        RemoteStream* stream = service->add_streams();
        stream->set_type(AUDIO);
        stream->set_streamid(1);
    }
    // In a session where nobody publishes yet no notice is sent at all, rather than an empty one.
    if (present.publishers_size() > 0) {
        StrellMessage notify = XRequest(member->session, member->user, member->peerId, member->sid,
                                        StrellMessage_Method_NOTIFY, "media.xsession.update");
        notify.set_body(present.SerializeAsString());
        out.push_back(XOut{member->peer, notify.SerializeAsString()});
    }
    // Copied while the lock is held; after the unlock another thread may change the member list,
    // and the iterator must not be used any more.
    const std::string session = member->session;
    lock.unlock();
    SendXOut(out);
    // Comes after the notice above, so the member is told of the service as a publisher before the
    // service learns that it has joined.
    if (detection) {
        m_detection.Joined(id, key, session);
    }
}

// Drops the members that came in over a connection, which may be several in different sessions.
// The others in those sessions are told once the lock is released.
void RtsigServer::RemovePeerXMembers(const std::shared_ptr<Peer>& peer)
{
    std::vector<XOut> out;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_xmembers.begin(); it != m_xmembers.end();) {
            const std::shared_ptr<Peer> owner = it->peer.lock();
            // A member whose connection object no longer exists is dropped too, whichever peer the
            // call is for, as nothing could be sent to it any more.
            if (!owner || owner == peer) {
                Log("rtsig", it->user + " dropped from the xsession " + it->session);
                RemoveXMemberLocked(it, &out);
                // The removal erases from the vector and invalidates the iterator, so the search
                // starts over. It still ends, because each round leaves one member fewer.
                it = m_xmembers.begin();
            } else {
                ++it;
            }
        }
    }
    SendXOut(out);
}

// The one way out for a member, used by BYE, rejoining, a lost connection and ByeXMember. Needs
// m_lock held. The iterator is invalid afterwards, and so are others into the list. It sends
// nothing itself: notices are added to out, and the caller passes them to SendXOut after
// unlocking.
void RtsigServer::RemoveXMemberLocked(std::vector<XMember>::iterator member, std::vector<XOut>* out)
{
    // A copy, because the erase below destroys the entry while its ids and published types are
    // still needed for the notices. Erasing first also keeps the leaver out of the loop over those
    // who remain.
    const XMember gone = *member;
    m_xmembers.erase(member);
    m_media.XLeave(MemberId(gone.session, gone.user));
    LiveMemberGoneLocked(gone, out);
    m_detection.Left(MemberId(gone.session, gone.user));
    for (XMember& other : m_xmembers) {
        if (other.session != gone.session) {
            continue;
        }
        // Done for members that have not joined yet as well, before the test below, so that no
        // subscription to the leaver stays behind should it come back.
        other.subscribed.erase(gone.user);
        if (!other.joined || gone.published.empty()) {
            continue;
        }
        // Built separately for each recipient, since the message carries that member's own sid and
        // peer id.
        PublisherUpdate update;
        update.set_type(PublisherUpdate_Type_REMOVE);
        RemotePublisher* publisher = update.add_publishers();
        publisher->set_key(gone.user);
        for (int type : gone.published) {
            RemoteStream* stream = publisher->add_streams();
            stream->set_type(type);
            stream->set_streamid(gone.mediaIds.count(type) ? gone.mediaIds.at(type) : 0);
        }
        StrellMessage notify = XRequest(other.session, other.user, other.peerId, other.sid,
                                        StrellMessage_Method_NOTIFY, "media.xsession.update");
        notify.set_body(update.SerializeAsString());
        out->push_back(XOut{other.peer, notify.SerializeAsString()});
    }
}

// The queued messages do not keep a connection alive; one that has closed in the meantime is
// passed over silently. The handlers here call this with m_lock released, and messages go out in
// the order they were queued.
void RtsigServer::SendXOut(const std::vector<XOut>& out)
{
    for (const XOut& one : out) {
        if (std::shared_ptr<Peer> peer = one.peer.lock()) {
            Send(*peer, one.bytes);
        }
    }
}

// Builds a notice for one member and returns its bytes without sending them. An empty body leaves
// the field unset, and headers are added in the given order, duplicates included.
std::string RtsigServer::XNotice(const XMember& to, const std::string& event, const std::string& body,
                                 const std::vector<std::pair<std::string, std::string>>& headers)
{
    StrellMessage notify =
        XRequest(to.session, to.user, to.peerId, to.sid, StrellMessage_Method_NOTIFY, event);
    if (!body.empty()) {
        notify.set_body(body);
    }
    for (const auto& [name, value] : headers) {
        StrellHeader* header = notify.add_others();
        header->set_name(name);
        header->set_value(value);
    }
    return notify.SerializeAsString();
}

// Ends a membership from the server's side. Returns false, with nothing sent, when there is no
// such member; one that has not yet sent its ACK is found as well. The separate hasCode tells a
// BYE without a code from one whose code is 0.
bool RtsigServer::ByeXMember(const std::string& session, const std::string& key, bool hasCode, int code)
{
    std::vector<XOut> out;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto member = std::find_if(m_xmembers.begin(), m_xmembers.end(),
                                   [&](const XMember& m) { return m.session == session && m.user == key; });
        if (member == m_xmembers.end()) {
            return false;
        }
        StrellMessage bye =
            XRequest(session, key, member->peerId, member->sid, StrellMessage_Method_BYE, kXEvent);
        if (hasCode) {
            bye.set_code(code);
        }
        // Queued before the removal, which invalidates the iterator that supplies the peer and the
        // ids. This order also puts the BYE ahead of the notices to the others.
        out.push_back(XOut{member->peer, bye.SerializeAsString()});
        RemoveXMemberLocked(member, &out);
    }
    Log("rtsig", key + " sent away from the xsession " + session);
    SendXOut(out);
    return true;
}

// Publish, unpublish, subscribe and unsubscribe. Each request is checked completely before
// anything changes, so it takes effect as a whole or not at all. Notices are collected under the
// lock, and the requester gets exactly one answer with the resulting code.
void RtsigServer::HandleXSessionInfo(const std::shared_ptr<Peer>& peer, const std::string& key,
                                     const StrellMessage& request)
{
    const std::string event = request.event();
    std::vector<XOut> out;
    int code = StrellMessage_Code_OK;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto member = std::find_if(m_xmembers.begin(), m_xmembers.end(), [&](const XMember& m) {
            // Unlike the ACK, these requests need a completed join, because accesses are entered
            // in the media relay only then.
            return m.sid == request.sid() && m.user == key && m.joined;
        });
        // Queues one publisher update. The stream ids are those of from, while the name shown may
        // differ: in an echo session a member is told of its own streams under its echo name.
        auto notify = [&](const XMember& to, const XMember& from, const std::string& publisherKey,
                          PublisherUpdate_Type type, const std::vector<int>& types) {
            PublisherUpdate update;
            update.set_type(type);
            RemotePublisher* publisher = update.add_publishers();
            publisher->set_key(publisherKey);
            for (int t : types) {
                RemoteStream* stream = publisher->add_streams();
                stream->set_type(t);
                stream->set_streamid(from.mediaIds.count(t) ? from.mediaIds.at(t) : 0);
            }
            StrellMessage message = XRequest(to.session, to.user, to.peerId, to.sid,
                                             StrellMessage_Method_NOTIFY, "media.xsession.update");
            message.set_body(update.SerializeAsString());
            out.push_back(XOut{to.peer, message.SerializeAsString()});
        };
        auto notifyOthers = [&](const XMember& from, PublisherUpdate_Type type,
                                const std::vector<int>& types) {
            for (const XMember& other : m_xmembers) {
                if (other.session == from.session && other.user != from.user && other.joined) {
                    notify(other, from, from.user, type, types);
                }
            }
            // In an echo session the member is also its own audience. The loop above skipped it,
            // so it is told here, under the other name.
            if (from.echo) {
                notify(from, from, EchoKey(from.user), type, types);
            }
        };
        if (member == m_xmembers.end()) {
            Log("rtsig", event + " of " + key + " outside a joined xsession refused");
            code = StrellMessage_Code_ERROR;
        } else if (event == "media.xsession.publish" || event == "media.xsession.unpublish") {
            const bool publish = event == "media.xsession.publish";
            PublishStream body;
            std::vector<int> changed;
            if (!body.ParseFromString(request.body())) {
                code = StrellMessage_Code_ERROR;
            }
            // Only types granted at the join may be published. If 1 was granted and 2 was not, a
            // request for both is refused and 1 stays unpublished too. The loop goes on after a
            // refusal so that each such type is logged.
            for (int type : body.streamtypes()) {
                if (member->accesses.count(type) == 0) {
                    Log("rtsig",
                        key + " " + event + " of the type " + std::to_string(type) + " it was not granted");
                    code = StrellMessage_Code_ERROR;
                }
            }
            if (code == StrellMessage_Code_OK) {
                for (int type : body.streamtypes()) {
                    // Keeps only real changes. With 1 already published, a request for 1, 2, 2
                    // changes just 2: a repeated insert reports false, as does erasing a type that
                    // is absent. Without this the others would hear of the same stream twice.
                    if (publish ? member->published.insert(type).second : member->published.erase(type) > 0) {
                        changed.push_back(type);
                    }
                }
                if (!publish) {
                    // Subscriptions of what is no longer published end.
                    for (XMember& other : m_xmembers) {
                        // Subscriptions are filed under the name the subscriber used. That is the
                        // publisher's key, except for an echo member's subscription to itself,
                        // which is under its echo name and would otherwise be missed.
                        auto subscribed =
                            other.subscribed.find(&other == &*member && other.echo ? EchoKey(key) : key);
                        if (other.session != member->session || subscribed == other.subscribed.end()) {
                            continue;
                        }
                        for (int type : changed) {
                            subscribed->second.erase(type);
                            // The relay is told as well as the list, or it could go on forwarding
                            // a stream that has ended. Its ids are always built from the real
                            // keys, never from the echo name.
                            m_media.XSubscribe(MemberId(other.session, other.user),
                                               MemberId(member->session, key), type, false);
                        }
                    }
                }
                Log("rtsig", key + (publish ? " publishes " : " unpublishes ") + TypesText(changed) +
                                 " in the xsession " + member->session);
                // Repeating a publish is answered with OK but causes no notice.
                if (!changed.empty()) {
                    notifyOthers(*member, publish ? PublisherUpdate_Type_ADD : PublisherUpdate_Type_REMOVE,
                                 changed);
                }
            }
        } else if (event == "media.xsession.subscribe" || event == "media.xsession.unsubscribe") {
            const bool subscribe = event == "media.xsession.subscribe";
            SubscribePublisher body;
            if (!body.ParseFromString(request.body())) {
                code = StrellMessage_Code_ERROR;
            }
            // All or nothing: each named type must be published (and, for
            // an unsubscribe, subscribed).
            // The publisher a key names: in an echo session, "echo_<key>" is
            // the member itself.
            auto publisherOf = [&](const std::string& named) {
                // Returns the member's own entry for the echo name. Any other name has to belong
                // to a joined member of the same session; otherwise the result is the end of the
                // list, which the check below tests for.
                if (member->echo && named == EchoKey(key)) {
                    return member;
                }
                return std::find_if(m_xmembers.begin(), m_xmembers.end(), [&](const XMember& m) {
                    return m.session == member->session && m.user == named && m.joined;
                });
            };
            for (const PublisherInfo& info : body.publishers()) {
                if (IsServiceOf(member->session, info.key())) {
                    continue; // its lines reach the member unasked
                }
                auto publisher = publisherOf(info.key());
                for (int type : info.streamtypes()) {
                    const bool published =
                        publisher != m_xmembers.end() && publisher->published.count(type) > 0;
                    const auto subscribed = member->subscribed.find(info.key());
                    const bool has =
                        subscribed != member->subscribed.end() && subscribed->second.count(type) > 0;
                    // An unsubscribe needs the stream to be still published. After an unpublish
                    // the subscription has already been ended, so a late unsubscribe of that type
                    // is answered with an error.
                    if (!published || (!subscribe && !has)) {
                        Log("rtsig", key + " " + event + " of " + info.key() + " type " +
                                         std::to_string(type) + " refused");
                        code = StrellMessage_Code_ERROR;
                    }
                }
            }
            // From here on each named type is known to have a publisher, so the result of
            // publisherOf can be dereferenced in the loop. The lock has been held since the check,
            // and nobody can have left in between.
            if (code == StrellMessage_Code_OK) {
                for (const PublisherInfo& info : body.publishers()) {
                    if (IsServiceOf(member->session, info.key())) {
                        continue;
                    }
                    for (int type : info.streamtypes()) {
                        if (subscribe) {
                            // Filed under the name from the request, echo name included, because
                            // the unsubscribe check and the unpublish above look it up that way. A
                            // repeated subscribe leaves the set unchanged.
                            member->subscribed[info.key()].insert(type);
                        } else {
                            member->subscribed[info.key()].erase(type);
                        }
                        m_media.XSubscribe(MemberId(member->session, key),
                                           MemberId(member->session, publisherOf(info.key())->user), type,
                                           subscribe);
                    }
                    Log("rtsig", key + (subscribe ? " subscribes " : " unsubscribes ") + info.key() +
                                     " types " +
                                     TypesText(std::vector<int>(info.streamtypes().begin(),
                                                                info.streamtypes().end())));
                }
            }
        } else {
            Log("rtsig", "INFO " + event + " of " + key + " not handled");
            code = StrellMessage_Code_ERROR;
        }
    }
    // The requester's answer goes out before the notices, so an echo member sees its publish
    // accepted before it is told of its own stream.
    Send(*peer, XResponseTo(request, code).SerializeAsString());
    SendXOut(out);
}

// Handles the two one-way messages, a member's picture size and a message to another member.
// Neither is answered: whatever cannot be used is logged and dropped.
void RtsigServer::HandleXSessionNotify(const std::string& key, const StrellMessage& request)
{
    std::unique_lock<std::mutex> lock(m_lock);
    auto member = std::find_if(m_xmembers.begin(), m_xmembers.end(),
                               [&](const XMember& m) { return m.sid == request.sid() && m.user == key; });
    if (member == m_xmembers.end()) {
        Log("rtsig", request.event() + " of " + key + " outside an xsession dropped");
        return;
    }
    if (request.event() == "video.vga") {
        VideoVGA body;
        if (!body.ParseFromString(request.body())) {
            Log("rtsig", "video.vga of " + key + " without a usable body dropped");
            return;
        }
        // Only the latest size is kept. It is not passed on to other members; the member listing
        // further down shows it as vga.
        member->vgaWidth = body.width();
        member->vgaHeight = body.height();
        Log("rtsig",
            key + " sends video of " + std::to_string(body.width()) + "x" + std::to_string(body.height()));
        return;
    }
    std::string to;
    // If there are several headers of this name the last one counts, as the loop does not stop at
    // the first. Without one the recipient stays empty.
    for (const StrellHeader& header : request.others()) {
        if (header.name() == "to") {
            to = header.value();
        }
    }
    // The live service is addressed like a member but is handled in this process, so it is tested
    // for before the member list is searched.
    if (to == korbo::wire::kLiveService) {
        XSessionMessage message;
        if (!message.ParseFromString(request.body())) {
            Log("rtsig", "x.msg of " + key + " to the live service without a usable body dropped");
            return;
        }
        std::vector<XOut> out;
        // Runs with the lock held, since it works on the member in place. Its replies are only
        // queued here and are sent after the unlock.
        HandleLiveLocked(*member, message.type(), message.content(), &out);
        lock.unlock();
        SendXOut(out);
        return;
    }
    if (key == korbo::wire::kLiveService) {
        // Its members trust what comes from the service by that name.
        Log("rtsig", "x.msg of a member named as the live service dropped");
        return;
    }
    // The recipient must be in the sender's own session and have joined, so a user of the same
    // name in another session is not reached.
    auto recipient = std::find_if(m_xmembers.begin(), m_xmembers.end(), [&](const XMember& m) {
        return m.session == member->session && m.user == to && m.joined;
    });
    if (recipient == m_xmembers.end()) {
        Log("rtsig", "x.msg of " + key + " to the unknown member \"" + to + "\" dropped");
        return;
    }
    // A new message addressed with the recipient's own sid and peer id. The body passes through
    // unread, while the sender's headers are not copied.
    StrellMessage forward = XRequest(recipient->session, recipient->user, recipient->peerId, recipient->sid,
                                     StrellMessage_Method_NOTIFY, "x.msg");
    forward.set_body(request.body());
    StrellHeader* from = forward.add_others();
    from->set_name("from");
    // The name comes from the sender's connection and not from anything written in the message, so
    // the recipient can rely on who sent it.
    from->set_value(key);
    if (std::shared_ptr<Peer> target = recipient->peer.lock()) {
        Send(*target, forward.SerializeAsString());
    }
    Log("rtsig", "x.msg from " + key + " to " + to);
}

// Answers the bot's actions without keeping any playing state: play, stop, pause and resume only
// produce a reply. No membership is needed, which is why no lock is taken.
void RtsigServer::HandleBot100(const std::shared_ptr<Peer>& peer, const StrellMessage& request)
{
    BOT100Action body;
    StrellMessage response = XResponseTo(request, StrellMessage_Code_OK);
    if (!body.ParseFromString(request.body())) {
        Log("rtsig", "bot100.action without a usable body refused");
        response.set_code(StrellMessage_Code_ERROR);
        Send(*peer, response.SerializeAsString());
        return;
    }
    BOT100Action answer;
    answer.set_action(body.action());
    std::vector<std::string> args(body.args().begin(), body.args().end());
    // A leading "aibot" is removed before the arguments are echoed and used. A play with "aibot",
    // "song" is answered with the argument "song" and the result "playing song"; without the
    // prefix the reply is the same.
    if (!args.empty() && args.front() == "aibot") {
        args.erase(args.begin());
    }
    for (const std::string& arg : args) {
        answer.add_args(arg);
    }
    const std::string subject = args.empty() ? std::string() : args.front();
    if (body.action() == "list") {
        for (const std::string& item : m_seed.rtsigBot100Items) {
            answer.add_results(item);
        }
    } else if (body.action() == "play") {
        // Without an argument the subject is empty and the result is just the word and a blank.
        // The list action ignores the subject, and stop, pause and resume add no results.
        answer.add_results("playing " + subject);
    } else if (body.action() != "stop" && body.action() != "pause" && body.action() != "resume") {
        Log("rtsig", "bot100.action " + body.action() + " refused");
        response.set_code(StrellMessage_Code_ERROR);
        Send(*peer, response.SerializeAsString());
        return;
    }
    Log("rtsig", "bot100 " + body.action() + " " + subject);
    response.set_body(answer.SerializeAsString());
    Send(*peer, response.SerializeAsString());
}

// Completes an entry made by the info endpoint. Only the first answer to a cid is recorded; a
// second one, or one with an unknown cid, changes nothing.
void RtsigServer::HandleXResponse(const StrellMessage& response)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (XInfo& info : m_xinfos) {
        if (info.cid == response.cid() && !info.answered) {
            info.answered = true;
            info.code = response.code();
            info.body = response.body();
            Log("rtsig", info.key + " answered " + info.event + " with " + std::to_string(info.code));
            return;
        }
    }
}

// The HTTP side for tests: lists the members, sends an INFO to one of them and shows its answer,
// and sends notices. The handlers capture this, so the server object has to outlive the router's
// use of them.
void RtsigServer::RegisterXSession(Router& router)
{
    router.Add("GET", "/_backend/rtsig/xsessions", [this](auto&, auto& response) {
        Poco::JSON::Array members;
        std::lock_guard<std::mutex> lock(m_lock);
        for (const XMember& member : m_xmembers) {
            Poco::JSON::Object item;
            item.set("session", member.session);
            std::string classSession;
            int kind = 0;
            korbo::road::SplitKindSessionName(member.session, &classSession, &kind);
            item.set("classSession", classSession);
            item.set("kind", kind);
            item.set("key", member.user);
            item.set("joined", member.joined);
            item.set("keepAlives", member.keepAlives);
            Poco::JSON::Array confirmed;
            // Pairs of core and access as the last ACK gave them, so a test can see which of the
            // candidates the client picked.
            for (const auto& pair : member.confirmed) {
                Poco::JSON::Object one;
                one.set("core", pair.first);
                one.set("access", pair.second);
                confirmed.add(one);
            }
            item.set("confirmed", confirmed);
            Poco::JSON::Array published;
            for (int type : member.published) {
                published.add(type);
            }
            item.set("published", published);
            Poco::JSON::Object subscribed;
            for (const auto& entry : member.subscribed) {
                Poco::JSON::Array types;
                for (int type : entry.second) {
                    types.add(type);
                }
                // Keyed by the name the member subscribed with, so an echo member's own streams
                // appear here under the echo name.
                subscribed.set(entry.first, types);
            }
            item.set("subscribed", subscribed);
            const RtsigMedia::XCounts counts = m_media.XCountsOf(MemberId(member.session, member.user));
            item.set("data", static_cast<uint64_t>(counts.data));
            item.set("emptyData", static_cast<uint64_t>(counts.empty));
            item.set("forwarded", static_cast<uint64_t>(counts.forwarded));
            Poco::JSON::Array vga;
            vga.add(member.vgaWidth);
            vga.add(member.vgaHeight);
            item.set("vga", vga);
            item.set("liveMode", member.live.liveMode);
            item.set("liveStream", member.live.stream);
            Poco::JSON::Array pulls;
            for (const std::string& stream : member.live.pulls) {
                pulls.add(stream);
            }
            item.set("livePulls", pulls);
            members.add(item);
        }
        Poco::JSON::Object root;
        root.set("members", members);
        std::ostringstream out;
        root.stringify(out);
        SendJson(response, 200, out.str());
    });
    const auto readJson = &ReadJsonObject;
    router.Add("POST", "/_backend/rtsig/xsession/info", [this, readJson](auto& request, auto& response) {
        Poco::JSON::Object::Ptr body;
        if (!readJson(request, &body) || !body->has("session") || !body->has("key") || !body->has("event")) {
            SendJsonError(response, 400, "needs session, key, event and body");
            return;
        }
        const std::string session = body->getValue<std::string>("session");
        const std::string key = body->getValue<std::string>("key");
        XInfo info;
        std::shared_ptr<Peer> peer;
        StrellMessage request2;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            auto member = std::find_if(m_xmembers.begin(), m_xmembers.end(), [&](const XMember& m) {
                return m.session == session && m.user == key && m.joined;
            });
            // The assignment also takes a strong reference, so the connection stays valid for the
            // send after the lock is released. A member whose connection is gone is reported like
            // a missing one.
            if (member == m_xmembers.end() || !(peer = member->peer.lock())) {
                SendJsonError(response, 404, "no such member");
                return;
            }
            // The cid ties the later answer to this entry. It takes a number from the same counter
            // as the message: info-1000000 would go with sequence number 1000001 if nothing else
            // drew one in between.
            info.cid = "info-" + std::to_string(g_xseq++);
            info.session = session;
            info.key = key;
            info.event = body->getValue<std::string>("event");
            request2 =
                XRequest(session, key, member->peerId, member->sid, StrellMessage_Method_INFO, info.event);
            request2.set_cid(info.cid);
            request2.set_body(body->optValue<std::string>("body", std::string()));
            // Recorded before the message is sent, so that even an immediate answer finds its
            // entry in HandleXResponse.
            m_xinfos.push_back(info);
        }
        Send(*peer, request2.SerializeAsString());
        // Returns without waiting for the member. The caller finds the outcome by looking for this
        // cid in the listing below, where answered turns true.
        SendJson(response, 200, "{\"code\": 0, \"cid\": \"" + info.cid + "\"}");
    });
    router.Add("GET", "/_backend/rtsig/xsession/info", [this](auto&, auto& response) {
        Poco::JSON::Array infos;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (const XInfo& info : m_xinfos) {
                Poco::JSON::Object item;
                item.set("cid", info.cid);
                item.set("session", info.session);
                item.set("key", info.key);
                item.set("event", info.event);
                item.set("answered", info.answered);
                item.set("code", info.code);
                item.set("body", info.body);
                infos.add(item);
            }
        }
        Poco::JSON::Object root;
        root.set("infos", infos);
        std::ostringstream out;
        root.stringify(out);
        SendJson(response, 200, out.str());
    });
    router.Add("POST", "/_backend/rtsig/xsession/notify", [this, readJson](auto& request, auto& response) {
        Poco::JSON::Object::Ptr body;
        if (!readJson(request, &body) || !body->has("session") || !body->has("event")) {
            SendJsonError(response, 400, "needs session, event and body");
            return;
        }
        const std::string session = body->getValue<std::string>("session");
        const std::string key = body->optValue<std::string>("key", std::string());
        const std::string event = body->getValue<std::string>("event");
        // The schema the JSON body is converted with. It stays null for media.xsession.rtmp, whose
        // notice has no body and carries its content in a header.
        const google::protobuf::Descriptor* type = nullptr;
        if (event == "media.config.update") {
            type = XSessionMediaConfig::descriptor();
        } else if (event == "xsession.config.update") {
            type = XSessionConfig::descriptor();
        } else if (event == "bot100.notify") {
            type = BOT100Notify::descriptor();
        } else if (event == "media.xsession.update") {
            // A publisher the media control does not know: for trying the
            // client's side of a refused subscribe.
            type = PublisherUpdate::descriptor();
        } else if (event != "media.xsession.rtmp") {
            SendJsonError(response, 400,
                          "event is one of media.config.update, xsession.config.update, media.xsession.rtmp, "
                          "bot100.notify, media.xsession.update");
            return;
        }
        std::string bytes;
        if (type) {
            std::ostringstream json;
            Poco::JSON::Object::Ptr message = body->getObject("body");
            if (message) {
                message->stringify(json);
            } else {
                // A missing body becomes an empty object and so an empty message, which is sent as
                // such.
                json << "{}";
            }
            std::string error;
            // Converted once, before the lock and the loop: a body that does not fit is refused
            // before anyone has been sent anything, and all recipients get the same bytes.
            if (!JsonToBytes(json.str(), type, &bytes, &error)) {
                SendJsonError(response, 400, "body is not a " + type->name() + ": " + error);
                return;
            }
        }
        std::vector<XOut> out;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (const XMember& member : m_xmembers) {
                // An empty key addresses all joined members of the session, a given key only that
                // one.
                if (member.session != session || !member.joined || (!key.empty() && member.user != key)) {
                    continue;
                }
                StrellMessage notify = XRequest(session, member.user, member.peerId, member.sid,
                                                StrellMessage_Method_NOTIFY, event);
                if (type) {
                    notify.set_body(bytes);
                }
                // The header is added whenever the request has the field, whatever the event, so
                // it can go together with a body.
                if (body->has("rtmp")) {
                    StrellHeader* header = notify.add_others();
                    header->set_name("rtmp");
                    header->set_value(body->getValue<std::string>("rtmp"));
                }
                out.push_back(XOut{member.peer, notify.SerializeAsString()});
            }
        }
        // Covers an unknown session, an unknown key and members that have not joined yet.
        if (out.empty()) {
            SendJsonError(response, 404, "no such member");
            return;
        }
        SendXOut(out);
        // Counts the members addressed. One whose connection closed just before sending is
        // included, since SendXOut passes over it without reporting.
        SendJson(response, 200, "{\"code\": 0, \"sent\": " + std::to_string(out.size()) + "}");
    });
}

} // namespace backend
