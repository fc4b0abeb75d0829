// The live service of the extended sessions: the live mode, broadcasts and
// pulls of the members whose engine kind routes live, told by x.msg to
// korbo::wire::kLiveService, as the media relay keeps them for its road.
#include "BackendLog.h"
#include "LiveAnnouncement.h"
#include "RtsigServer.h"
#include "mcs.pb.h"
#include "strell.pb.h"

#include <algorithm>
#include <korbo/MediaWire.h>
#include <korbo/RoadSession.h>

namespace backend {

using korbo::wire::Type;

RtsigServer::XMember* RtsigServer::JoinedXMemberLocked(const std::string& session, const std::string& user)
{
    const auto found = std::find_if(m_xmembers.begin(), m_xmembers.end(), [&](const XMember& m) {
        return m.session == session && m.user == user && m.joined;
    });
    return found == m_xmembers.end() ? nullptr : &*found;
}

void RtsigServer::TellLocked(const XMember& to, int type, const std::string& content,
                             std::vector<XOut>* out) const
{
    XSessionMessage message;
    message.set_type(type);
    message.set_content(content);
    out->push_back(XOut{
        to.peer, XNotice(to, "x.msg", message.SerializeAsString(), {{"from", korbo::wire::kLiveService}})});
}

void RtsigServer::AnnounceLocked(const XMember& to, const XMember& broadcaster, const char* action,
                                 std::vector<XOut>* out) const
{
    const std::string url =
        korbo::wire::LiveUrl("127.0.0.1:" + std::to_string(m_port), broadcaster.live.stream);
    out->push_back(XOut{
        to.peer,
        XNotice(to, "media.xsession.rtmp", std::string(),
                {{"rtmp", LiveAnnouncement(broadcaster.user, korbo::road::ClassSessionOf(broadcaster.session),
                                           action, url)}})});
}

void RtsigServer::HandleLiveLocked(XMember& member, int type, const std::string& content,
                                   std::vector<XOut>* out)
{
    switch (static_cast<Type>(type)) {
    case Type::Mode:
        if (content != "0" && content != "1") {
            break;
        }
        SetLiveModeLocked(member, content == "0", out);
        return;
    case Type::Publish:
        if (content.size() != 1 || content[0] < '0' || content[0] > '3') {
            break;
        }
        SetLiveMaskLocked(member, static_cast<uint8_t>(content[0] - '0'), out);
        return;
    case Type::LivePull:
    case Type::LiveStop:
    case Type::LiveKeyRequest:
        if (content.empty() || content.size() > korbo::wire::kMaxLiveStreamIdBytes) {
            break;
        }
        PullLocked(member, type, content, out);
        return;
    default:
        break;
    }
    Log("rtsig", "a live service message of type " + std::to_string(type) + " from " + member.user +
                     " dropped: not one it takes, or malformed");
}

void RtsigServer::SetLiveModeLocked(XMember& member, bool live, std::vector<XOut>* out)
{
    if (member.live.liveMode == live) {
        return;
    }
    member.live.liveMode = live;
    m_media.XSetLive(XMemberKey(member.session, member.user), live);
    Log("rtsig", member.user + " in the xsession " + member.session + " is in " +
                     (live ? "live" : "realtime") + " mode");
    if (!live) {
        return;
    }
    for (const XMember& other : m_xmembers) {
        if (&other != &member && other.session == member.session && other.joined &&
            !other.live.stream.empty()) {
            AnnounceLocked(member, other, "start", out);
        }
    }
}

void RtsigServer::SetLiveMaskLocked(XMember& member, uint8_t mask, std::vector<XOut>* out)
{
    member.live.mask = mask;
    if ((mask & 2) == 0) {
        EndLiveStreamLocked(member, out);
        return;
    }
    if (!member.live.stream.empty()) {
        return;
    }
    member.live.stream = std::to_string(++m_nextLiveStream);
    m_liveStreams[member.live.stream] = {member.session, member.user};
    Log("rtsig",
        member.user + " broadcasts live stream " + member.live.stream + " in the xsession " + member.session);
    for (const XMember& other : m_xmembers) {
        if (&other != &member && other.session == member.session && other.joined && other.live.liveMode) {
            AnnounceLocked(other, member, "start", out);
        }
    }
}

void RtsigServer::PullLocked(XMember& member, int type, const std::string& stream, std::vector<XOut>* out)
{
    const auto live = m_liveStreams.find(stream);
    // Another session's stream is as unknown here as a made-up one.
    XMember* broadcaster = live != m_liveStreams.end() && live->second.first == member.session
                               ? JoinedXMemberLocked(live->second.first, live->second.second)
                               : nullptr;
    const std::string puller = XMemberKey(member.session, member.user);
    switch (static_cast<Type>(type)) {
    case Type::LivePull:
        if (broadcaster == nullptr || broadcaster == &member) {
            Log("rtsig", member.user + " in the xsession " + member.session + " pulls live stream " + stream +
                             ", which is not there");
            TellLocked(member, static_cast<int>(Type::LiveEnd), stream, out);
            return;
        }
        if (member.live.pulls.insert(stream).second) {
            Log("rtsig", member.user + " pulls live stream " + stream + " of " + broadcaster->user);
        }
        m_media.XSetPull(puller, XMemberKey(broadcaster->session, broadcaster->user), true);
        // Told again for a repeated pull: the puller starts afresh each time.
        TellLocked(member, static_cast<int>(Type::LivePull), stream + " " + broadcaster->user, out);
        TellLocked(*broadcaster, static_cast<int>(Type::KeyRequest), std::string(), out);
        return;
    case Type::LiveStop:
        if (member.live.pulls.erase(stream) != 0) {
            Log("rtsig", member.user + " stopped pulling live stream " + stream);
            if (broadcaster != nullptr) {
                m_media.XSetPull(puller, XMemberKey(broadcaster->session, broadcaster->user), false);
            }
        }
        return;
    default:
        if (broadcaster != nullptr && member.live.pulls.count(stream) != 0) {
            TellLocked(*broadcaster, static_cast<int>(Type::KeyRequest), std::string(), out);
        }
        return;
    }
}

void RtsigServer::EndLiveStreamLocked(XMember& broadcaster, std::vector<XOut>* out)
{
    if (broadcaster.live.stream.empty()) {
        return;
    }
    const std::string stream = broadcaster.live.stream;
    Log("rtsig", "live stream " + stream + " of " + broadcaster.user + " in the xsession " +
                     broadcaster.session + " ended");
    const std::string publisher = XMemberKey(broadcaster.session, broadcaster.user);
    for (XMember& m : m_xmembers) {
        if (m.session == broadcaster.session && m.live.pulls.erase(stream) != 0) {
            m_media.XSetPull(XMemberKey(m.session, m.user), publisher, false);
            TellLocked(m, static_cast<int>(Type::LiveEnd), stream, out);
        }
    }
    for (const XMember& m : m_xmembers) {
        if (&m != &broadcaster && m.session == broadcaster.session && m.joined && m.live.liveMode) {
            AnnounceLocked(m, broadcaster, "stop", out);
        }
    }
    m_liveStreams.erase(stream);
    broadcaster.live.stream.clear();
}

void RtsigServer::LiveMemberGoneLocked(const XMember& gone, std::vector<XOut>* out)
{
    XMember ended = gone;
    EndLiveStreamLocked(ended, out);
}

} // namespace backend
