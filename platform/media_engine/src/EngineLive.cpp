// Live mode's streams: the live address a member's stream is pulled from,
// the mode and the pulls sent to the relay, and the end of a pull.
#include "Engine.h"
#include "EngineEvents.h"
#include "EngineLog.h"

#include <algorithm>
#include <arpa/inet.h>

namespace korbo {

using namespace QZ::Media;
using wire::Reader;
using wire::Type;
using wire::Writer;

namespace {

// "a.b.c.d:port", port 1 to 65535.
bool ParseIpv4HostPort(const std::string& hostPort, sockaddr_in* address)
{
    // The last colon splits off the port, so an entry without a colon leaves port empty and is
    // refused below.
    const size_t colon = hostPort.rfind(':');
    const std::string port = colon == std::string::npos ? std::string() : hostPort.substr(colon + 1);
    if (colon == std::string::npos || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoul(port) > 65535 ||
        std::stoul(port) == 0 ||
        inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &address->sin_addr) != 1) {
        return false;
    }
    address->sin_family = AF_INET;
    address->sin_port = htons(static_cast<uint16_t>(std::stoul(port)));
    return true;
}

constexpr size_t kMaxLiveNoticeBytes = 65535; // as the relay's LiveAnnounce carries

} // namespace

bool Engine::IsLiveServer(const sockaddr_in& address) const
{
    // A server whose port is still zero matches nothing. Both sides are in network byte order, so
    // they compare without conversion.
    const auto same = [&](const sockaddr_in& server) {
        return server.sin_port != 0 && server.sin_addr.s_addr == address.sin_addr.s_addr &&
               server.sin_port == address.sin_port;
    };
    if (!OnStrellRoad()) {
        return same(m_relay);
    }
    // The signalling server's own addresses: those of the LBS list.
    const std::string& list = m_settings.strellLbs;
    // Entries are separated by '|'. The last one ends at list.size(), which sets at to size + 1
    // and stops the loop; an empty list gives one empty entry, which does not parse. Entries that
    // are not IPv4 host and port are skipped, as no name is looked up here.
    for (size_t at = 0; at <= list.size();) {
        const size_t bar = std::min(list.find('|', at), list.size());
        sockaddr_in server{};
        if (ParseIpv4HostPort(list.substr(at, bar - at), &server) && same(server)) {
            return true;
        }
        at = bar + 1;
    }
    return false;
}

// korbo-live://HOST:PORT/live/ID, HOST:PORT the live server of the road:
// the stand-in pulls live streams through its relay, or the real-time
// signalling server the engine signs in at.
bool Engine::ParseLiveUrl(const std::string& url, std::string* stream, std::string* error) const
{
    const std::string scheme = wire::kLiveUrlScheme;
    if (url.compare(0, scheme.size(), scheme) != 0) {
        *error = "not a " + scheme + " address: " + url.substr(0, 64);
        return false;
    }
    const size_t slash = url.find('/', scheme.size());
    const std::string hostPort =
        url.substr(scheme.size(), slash == std::string::npos ? slash : slash - scheme.size());
    sockaddr_in address{};
    if (!ParseIpv4HostPort(hostPort, &address)) {
        *error = "no IPv4 host and port in " + url.substr(0, 64);
        return false;
    }
    if (!IsLiveServer(address)) {
        *error = "not the live server's address: " + hostPort;
        return false;
    }
    const std::string path = slash == std::string::npos ? std::string() : url.substr(slash);
    const std::string prefix = "/live/";
    const std::string id =
        path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : std::string();
    // The allowed characters leave out the space, which HandleRoadLiveLocked relies on to split
    // "ID KEY" at the first one.
    if (id.empty() || id.size() > wire::kMaxLiveStreamIdBytes ||
        id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_-") !=
            std::string::npos) {
        *error = "no stream id in " + url.substr(0, 64);
        return false;
    }
    *stream = id;
    return true;
}

// Nothing is queued while the session is down, so the mode has to be sent again once it is up.
void Engine::SendModeLocked()
{
    if (m_state == kSessionUp) {
        Send(Writer(Type::Mode, static_cast<uint8_t>(m_kind))
                 .U8(m_mode == AV_MODE_LIVE ? wire::kModeLive : wire::kModeRealtime)
                 .Bytes());
    }
}

// Repeats the request for every pull that has not ended, not just for new ones. Pulls that ended
// stay in m_livePulls and are passed over.
void Engine::SendLivePullsLocked()
{
    if (m_state != kSessionUp) {
        return;
    }
    for (const auto& [user, pull] : m_livePulls) {
        if (!pull.ended) {
            Send(Writer(Type::LivePull, static_cast<uint8_t>(m_kind)).Str8(pull.stream).Bytes());
        }
    }
}

void Engine::AnnounceLiveLocked(const std::string& text)
{
    if (m_state != kSessionUp) {
        return;
    }
    KORBO_INFO("Engine::LiveStream", "live address: " + text);
    auto* e = new EngineLiveUrlUpdateEvent;
    e->text = text;
    Raise(e);
}

// Several members may pull the same stream, so the loop goes on after a match. EndLivePullLocked
// only marks the entry and erases nothing, which keeps the iteration valid.
void Engine::EndLiveStreamLocked(const std::string& stream, const std::string& why)
{
    for (auto& [user, pull] : m_livePulls) {
        if (pull.stream == stream && !pull.ended) {
            EndLivePullLocked(user, pull, why);
        }
    }
}

bool Engine::LiveViewerLocked() const
{
    return m_road && m_mode == AV_MODE_LIVE && wire::RoutesLive(m_kind);
}

// Turns an outgoing datagram into the type and text of a service message. The outputs may already
// be written when the result is false, so use them only on true.
bool Engine::LiveServiceMessage(const std::vector<uint8_t>& datagram, int32_t* type, std::string* text) const
{
    Reader in(datagram.data(), datagram.size());
    Type datagramType{};
    uint8_t kind = 0;
    if (!wire::RoutesLive(m_kind) || !in.Header(&datagramType, &kind)) {
        return false;
    }
    switch (datagramType) {
    case Type::Mode:
        *text = in.U8() == wire::kModeLive ? "0" : "1";
        break;
    case Type::Publish:
        // The leading string is read only to move past it. The low two bits of the next byte
        // become one digit, so 6 gives "2".
        in.Str8();
        *text = std::string(1, static_cast<char>('0' + (in.U8() & 3)));
        break;
    case Type::LivePull:
    case Type::LiveStop:
    case Type::LiveKeyRequest:
        *text = in.Str8();
        break;
    default:
        return false;
    }
    *type = static_cast<int32_t>(datagramType);
    // Bytes left over after the expected fields make the whole datagram count as not understood.
    return in.AtEnd();
}

void Engine::HandleRoadLiveLocked(int32_t type, const std::string& text)
{
    // Checked before the type is looked at, so the limit holds for every notice; exactly 65535
    // bytes still passes.
    if (text.size() > kMaxLiveNoticeBytes) {
        KORBO_ERROR("Engine::LiveStream",
                    "dropped a live service notice of " + std::to_string(text.size()) + " bytes");
        return;
    }
    switch (static_cast<Type>(type)) {
    case Type::LiveAnnounce:
        AnnounceLiveLocked(text);
        return;
    case Type::LiveEnd:
        EndLiveStreamLocked(text, "ended by the live service");
        return;
    case Type::LivePull: {
        // "ID KEY": the pull of stream ID is served with KEY's video.
        const size_t space = text.find(' ');
        // "s1 bob" gives stream "s1" and key "bob". Without a space the key stays empty, and the
        // break below leads to the malformed-message log.
        const std::string stream = text.substr(0, space);
        const std::string key = space == std::string::npos ? std::string() : text.substr(space + 1);
        if (key.empty() || key.size() > wire::kMaxUserBytes) {
            break;
        }
        for (auto& [user, pull] : m_livePulls) {
            if (pull.stream == stream && !pull.ended) {
                pull.broadcaster = key;
            }
        }
        return;
    }
    case Type::KeyRequest:
        KeyframeNowLocked();
        ++m_keyRequests;
        return;
    default:
        break;
    }
    KORBO_ERROR("Engine::LiveStream",
                "dropped a malformed live service message of type " + std::to_string(type));
}

void Engine::EndLivePullLocked(const std::string& user, LivePull& pull, const std::string& why)
{
    // Set before the event is raised; this flag keeps EndLiveStreamLocked from ending the pull
    // twice and SendLivePullsLocked from asking for it again.
    pull.ended = true;
    KORBO_INFO("Engine::LiveStream", "live stream of " + user + " stopped: " + why);
    auto* e = UserEvent<EngineLiveEvent>(user);
    e->value = 2;
    Raise(e);
}

} // namespace korbo
