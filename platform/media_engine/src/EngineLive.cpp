// Live mode's streams: the live address a member's stream is pulled from,
// the mode and the pulls sent to the relay, and the end of a pull.
#include "Engine.h"
#include "EngineEvents.h"
#include "EngineLog.h"

#include <arpa/inet.h>

namespace korbo {

using namespace QZ::Media;
using wire::Type;
using wire::Writer;

// korbo-live://HOST:PORT/live/ID, HOST:PORT the relay's: the stand-in pulls
// live streams through its relay only.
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
    const size_t colon = hostPort.rfind(':');
    sockaddr_in address{};
    const std::string port = colon == std::string::npos ? std::string() : hostPort.substr(colon + 1);
    if (colon == std::string::npos || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos ||
        inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &address.sin_addr) != 1 ||
        std::stoul(port) > 65535) {
        *error = "no IPv4 host and port in " + url.substr(0, 64);
        return false;
    }
    if (address.sin_addr.s_addr != m_relay.sin_addr.s_addr ||
        htons(static_cast<uint16_t>(std::stoul(port))) != m_relay.sin_port || m_relay.sin_port == 0) {
        *error = "not the relay's address: " + hostPort;
        return false;
    }
    const std::string path = slash == std::string::npos ? std::string() : url.substr(slash);
    const std::string prefix = "/live/";
    const std::string id =
        path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : std::string();
    if (id.empty() || id.size() > wire::kMaxLiveStreamIdBytes ||
        id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_-") !=
            std::string::npos) {
        *error = "no stream id in " + url.substr(0, 64);
        return false;
    }
    *stream = id;
    return true;
}

void Engine::SendModeLocked()
{
    if (m_state == kSessionUp) {
        Send(Writer(Type::Mode, static_cast<uint8_t>(m_kind))
                 .U8(m_mode == AV_MODE_LIVE ? wire::kModeLive : wire::kModeRealtime)
                 .Bytes());
    }
}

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

void Engine::EndLivePullLocked(const std::string& user, LivePull& pull, const std::string& why)
{
    pull.ended = true;
    KORBO_INFO("Engine::LiveStream", "live stream of " + user + " stopped: " + why);
    auto* e = UserEvent<EngineLiveEvent>(user);
    e->value = 2;
    Raise(e);
}

} // namespace korbo
