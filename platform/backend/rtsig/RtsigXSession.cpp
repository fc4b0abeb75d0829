// The media control of extended sessions: admission, the grants per stream
// type, the members' confirmations, keep-alive and leaving.
#include "BackendLog.h"
#include "BackendText.h"
#include "RtsigServer.h"
#include "mcs.pb.h"
#include "strell.pb.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <algorithm>
#include <sstream>

namespace backend {

namespace {

const char* const kXEvent = "media.xsession";

StrellMessage XResponseTo(const StrellMessage& request, int code)
{
    StrellMessage response = request;
    response.set_type(StrellMessage_Type_RESPONSE);
    response.clear_body();
    response.clear_bt();
    response.set_code(code);
    return response;
}

bool HeaderIs(const StrellMessage& message, const std::string& name, const std::string& value)
{
    for (const StrellHeader& header : message.others()) {
        if (header.name() == name) {
            return header.value() == value;
        }
    }
    return false;
}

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

bool RtsigServer::HandleXSession(const std::shared_ptr<Peer>& peer, const std::string& key,
                                 const StrellMessage& request)
{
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
        bool found = false;
        std::string session;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (auto it = m_xmembers.begin(); it != m_xmembers.end(); ++it) {
                if (it->sid == request.sid() && it->user == key) {
                    found = true;
                    session = it->session;
                    ++it->keepAlives;
                    if (request.method() == StrellMessage_Method_BYE) {
                        m_xmembers.erase(it);
                    }
                    break;
                }
            }
        }
        if (!found) {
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
    if (session.empty() || !Admits(session, key, &echo)) {
        Log("rtsig", "media.xsession join of " + key + " to " + session + " refused: not a member");
        Send(*peer, XResponseTo(request, StrellMessage_Code_ERROR).SerializeAsString());
        return;
    }
    const bool candidates = HeaderIs(request, "multi.access.enable", "1");
    XMember member;
    member.session = session;
    member.user = key;
    member.peer = peer;
    JoinXSessionResponse answer;
    std::set<int> types(body.streamtypes().begin(), body.streamtypes().end());
    {
        std::lock_guard<std::mutex> lock(m_lock);
        member.peerId = ++m_nextStream;
        member.sid = "xs-" + std::to_string(member.peerId);
    }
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
        stream->set_mediaid(static_cast<int32_t>(mediaId));
        stream->set_sessionid(mediaId);
        if (m_seed.rtsigNoCoreId.count(type) == 0) {
            stream->set_coreid(0x7000 + type);
        }
        member.accesses[type].push_back(grant.accessId);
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
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_xmembers.erase(
            std::remove_if(m_xmembers.begin(), m_xmembers.end(),
                           [&](const XMember& m) { return m.session == session && m.user == key; }),
            m_xmembers.end());
        m_xmembers.push_back(member);
    }
    StrellMessage response = XResponseTo(request, StrellMessage_Code_OK);
    response.set_sid(member.sid);
    response.mutable_to()->set_id(member.peerId);
    response.set_body(answer.SerializeAsString());
    Send(*peer, response.SerializeAsString());
    Log("rtsig",
        key + " granted " + std::to_string(types.size()) + " stream types in the xsession " + session);
}

void RtsigServer::HandleXSessionAck(const std::string& key, const StrellMessage& request)
{
    XSessionAckBody body;
    if (request.has_body() && !body.ParseFromString(request.body())) {
        Log("rtsig", "media.xsession ACK of " + key + " without a usable body");
    }
    std::lock_guard<std::mutex> lock(m_lock);
    auto member = std::find_if(m_xmembers.begin(), m_xmembers.end(),
                               [&](const XMember& m) { return m.sid == request.sid() && m.user == key; });
    if (member == m_xmembers.end()) {
        Log("rtsig", "media.xsession ACK of " + key + " for an unknown session dropped");
        return;
    }
    member->confirmed.clear();
    for (const auto& pair : body.confirmaccess()) {
        bool own = false;
        for (const auto& granted : member->accesses) {
            own = own || std::find(granted.second.begin(), granted.second.end(), pair.access()) !=
                             granted.second.end();
        }
        std::vector<int> types;
        if (!own || !m_media.AccessesReady(key, {pair.access()}, &types)) {
            Log("rtsig", "media.xsession ACK of " + key + " names access " + std::to_string(pair.access()) +
                             ", not its own and accessed");
            continue;
        }
        member->confirmed.emplace_back(pair.core(), pair.access());
    }
    member->joined = true;
    Log("rtsig", key + " joined the xsession " + member->session + " with " +
                     std::to_string(member->confirmed.size()) + " accesses");
}

void RtsigServer::RemovePeerXMembers(const std::shared_ptr<Peer>& peer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_xmembers.erase(std::remove_if(m_xmembers.begin(), m_xmembers.end(),
                                    [&](const XMember& m) {
                                        const std::shared_ptr<Peer> owner = m.peer.lock();
                                        return !owner || owner == peer;
                                    }),
                     m_xmembers.end());
}

void RtsigServer::RegisterXSession(Router& router)
{
    router.Add("GET", "/_backend/rtsig/xsessions", [this](auto&, auto& response) {
        Poco::JSON::Array members;
        std::lock_guard<std::mutex> lock(m_lock);
        for (const XMember& member : m_xmembers) {
            Poco::JSON::Object item;
            item.set("session", member.session);
            item.set("key", member.user);
            item.set("joined", member.joined);
            item.set("keepAlives", member.keepAlives);
            Poco::JSON::Array confirmed;
            for (const auto& pair : member.confirmed) {
                Poco::JSON::Object one;
                one.set("core", pair.first);
                one.set("access", pair.second);
                confirmed.add(one);
            }
            item.set("confirmed", confirmed);
            members.add(item);
        }
        Poco::JSON::Object root;
        root.set("members", members);
        std::ostringstream out;
        root.stringify(out);
        SendJson(response, 200, out.str());
    });
}

} // namespace backend
