// The engine's roads other than the relay's datagrams: the class session
// over the real-time signalling library (its thread, what the library's
// threads hand over, and the queue of what goes out from under the engine's
// lock), and the relay road's route trace.
#include "Engine.h"
#include "EngineLog.h"
#include "RouteTrace.h"
#include "korbo/RoadSession.h"

#include <algorithm>
#include <sys/eventfd.h>
#include <unistd.h>

namespace korbo {

using namespace QZ::Media;
using wire::Reader;
using wire::Type;

void Engine::QueueRoad(RoadCommand command)
{
    {
        std::lock_guard<std::mutex> road(m_roadLock);
        m_roadCommands.push_back(std::move(command));
    }
    m_roadWake.notify_all();
}

bool Engine::RoadQueuesEmptyLocked() const
{
    return m_roadOutput.empty() && m_roadLiveOutput.empty();
}

void Engine::WakeNetwork()
{
    const uint64_t one = 1;
    if (m_networkWake >= 0 && ::write(m_networkWake, &one, sizeof one) < 0) {
        return; // the counter is full: the network thread has a wake-up waiting
    }
}

Engine::RoadOutput Engine::SplitRoadOutput(std::vector<std::vector<uint8_t>>&& datagrams) const
{
    // The session's membership is the signalling server's: only media,
    // keyframe requests and messages go to the other members, each as a
    // packet of the media access of its kind; what the relay reads of live
    // streams goes to the live service.
    RoadOutput out;
    out.packets.reserve(datagrams.size());
    for (std::vector<uint8_t>& bytes : datagrams) {
        Reader in(bytes.data(), bytes.size());
        Type type{};
        uint8_t kind = 0;
        if (!in.Header(&type, &kind)) {
            continue;
        }
        int32_t liveType = 0;
        std::string liveText;
        if (LiveServiceMessage(bytes, &liveType, &liveText)) {
            out.messages.emplace_back(liveType, std::move(liveText));
            continue;
        }
        int32_t streamType = 0;
        if (type == Type::Media) {
            in.Str8();
            streamType = in.U8() == static_cast<uint8_t>(wire::Stream::Audio) ? StrellRoad::kAudio
                                                                              : StrellRoad::kVideo;
        } else if (type == Type::KeyRequest || type == Type::Message || type == Type::TypedMessage) {
            // The audio path: the live service holds video back from a member
            // in live mode, never a keyframe request.
            streamType = StrellRoad::kAudio;
        } else {
            continue;
        }
        out.packets.emplace_back(streamType, std::move(bytes));
    }
    return out;
}

void Engine::QueueRoadOutput(std::vector<std::vector<uint8_t>>&& datagrams)
{
    if (!m_road) {
        return;
    }
    RoadOutput out = SplitRoadOutput(std::move(datagrams));
    if (out.packets.empty() && out.messages.empty()) {
        return;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> road(m_roadLock);
        // The network thread takes the queues whole after each wake-up: one
        // is owed only when it has taken everything queued before.
        wake = RoadQueuesEmptyLocked();
        for (auto& message : out.messages) {
            if (m_roadLiveOutput.size() >= 4096) {
                break; // the network thread is far behind: a lost message
            }
            m_roadLiveOutput.push_back(std::move(message));
        }
        for (auto& packet : out.packets) {
            if (m_roadOutput.size() >= 4096) {
                break; // the network thread is far behind: a lost packet
            }
            m_roadOutput.push_back(std::move(packet));
        }
        wake = wake && !RoadQueuesEmptyLocked();
    }
    if (wake) {
        WakeNetwork();
    }
}

void Engine::SendNow(std::vector<std::vector<uint8_t>>&& datagrams)
{
    if (!OnStrellRoad()) {
        SendAll(std::move(datagrams));
        return;
    }
    if (!m_road) {
        return;
    }
    RoadOutput out = SplitRoadOutput(std::move(datagrams));
    for (const auto& [type, bytes] : out.packets) {
        m_road->Send(type, bytes.data(), static_cast<int>(bytes.size()));
    }
    for (const auto& [type, text] : out.messages) {
        m_road->Tell(wire::kLiveService, type, text);
    }
}

void Engine::WakeNetworkIfDueLocked(int64_t nowMs)
{
    // Only the members' timers move with what comes over the road.
    if (MembersDueMsLocked(nowMs) < m_networkDueMs) {
        m_networkDueMs = nowMs;
        WakeNetwork();
    }
}

void Engine::HandleRoadPacket(const uint8_t* data, int size)
{
    HandleDatagram(data, static_cast<size_t>(size), NowMs(), true);
}

void Engine::HandleRoadMember(const std::string& key, bool present)
{
    std::lock_guard<std::mutex> guard(m_lock);
    HandleRoadMemberLocked(key, present);
    WakeNetworkIfDueLocked(NowMs());
}

void Engine::HandleRoadLive(int32_t type, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    HandleRoadLiveLocked(type, text);
    WakeNetworkIfDueLocked(NowMs());
}

void Engine::ExchangeWithRoad(int64_t nowMs)
{
    // The network thread's own queues, emptied but kept from one turn to the
    // next: a wake-up swaps them without making new ones.
    auto& output = m_takenOutput;
    auto& liveOutput = m_takenLiveOutput;
    {
        std::lock_guard<std::mutex> road(m_roadLock);
        output.swap(m_roadOutput);
        liveOutput.swap(m_roadLiveOutput);
    }
    for (const auto& [type, bytes] : output) {
        m_road->Send(type, bytes.data(), static_cast<int>(bytes.size()));
    }
    for (const auto& [type, text] : liveOutput) {
        m_road->Tell(wire::kLiveService, type, text);
    }
    output.clear();
    liveOutput.clear();
    if (nowMs - m_lastRouteMs >= 1000) {
        m_lastRouteMs = nowMs;
        std::string audio = m_road->RouteTrace(StrellRoad::kAudio);
        std::string video = m_road->RouteTrace(StrellRoad::kVideo);
        // One figure for both kinds, as on the relay's single path: the
        // worse of the two paths.
        const auto worse = [this](StrellRoad::Figure figure) {
            return std::max(m_road->PathFigure(StrellRoad::kAudio, figure),
                            m_road->PathFigure(StrellRoad::kVideo, figure));
        };
        const int32_t rttMs = worse(StrellRoad::kRoundTripMs);
        const int32_t lossUp = worse(StrellRoad::kLossUpPercent);
        const int32_t lossDown = worse(StrellRoad::kLossDownPercent);
        std::lock_guard<std::mutex> guard(m_lock);
        m_audioRoute.swap(audio);
        m_videoRoute.swap(video);
        m_rttMs = rttMs;
        m_lossUp = lossUp;
        m_lossDown = lossDown;
    }
}

void Engine::HandleRoadMemberLocked(const std::string& user, bool present)
{
    if (user == m_localUser) {
        return;
    }
    if (present) {
        m_roadMembers.insert(user);
        if (m_state == kSessionUp) {
            MemberLocked(user);
        }
        return;
    }
    m_roadMembers.erase(user);
    if (const auto member = m_members.find(user); member != m_members.end()) {
        RemoveMemberLocked(member);
    }
}

void Engine::RouteLoop()
{
    std::unique_lock<std::mutex> route(m_routeLock);
    while (m_running) {
        // Traced again a minute later, or at once for a new session.
        m_routeWake.wait_for(route, std::chrono::seconds(60), [this] { return m_routeWanted || !m_running; });
        if (!m_running) {
            return;
        }
        m_routeWanted = false;
        route.unlock();
        bool up = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            up = m_state == kSessionUp;
        }
        // Audio and video take one path: both go to the relay.
        std::string text = up ? TraceRoute(m_relay.sin_addr, m_running) : std::string();
        if (up) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_audioRoute = text;
            m_videoRoute = text;
        }
        route.lock();
    }
}

void Engine::RoadLoop()
{
    for (;;) {
        RoadCommand command;
        {
            std::unique_lock<std::mutex> road(m_roadLock);
            m_roadWake.wait(road, [this] { return !m_roadCommands.empty() || !m_running; });
            if (!m_running) {
                return;
            }
            command = std::move(m_roadCommands.front());
            m_roadCommands.pop_front();
        }
        m_road->Close();
        {
            // Nothing of the closed road is handled after Close, which
            // waits for a handler still running; nothing of it goes out.
            std::lock_guard<std::mutex> road(m_roadLock);
            m_roadLiveOutput.clear();
        }
        std::string user;
        std::string token;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_roadMembers.clear();
            m_audioRoute.clear();
            m_videoRoute.clear();
            m_rttMs = -1;
            m_lossUp = -1;
            m_lossDown = -1;
            user = m_localUser;
            token = m_memberToken;
        }
        if (command.session.empty()) {
            continue;
        }
        {
            std::lock_guard<std::mutex> road(m_roadLock);
            if (!m_roadCommands.empty()) {
                continue; // already out of date
            }
        }
        StrellRoad::Options options;
        options.lbs = m_settings.strellLbs;
        options.key = user;
        // Each kind its own extended session, as each its own on the relay.
        options.session = road::KindSessionName(command.session, m_kind);
        options.timeoutMs = m_settings.strellTimeoutMs;
        // The member's own sign-in token is its password under its uid.
        options.password = std::move(token);
        std::string error;
        int result = -1;
        if (options.password.empty()) {
            error = "no sign-in token of the member";
        } else {
            const auto packets = [this](int32_t, const uint8_t* data, int size) {
                HandleRoadPacket(data, size);
            };
            const auto members = [this](const std::string& key, bool present) {
                HandleRoadMember(key, present);
            };
            const auto live = [this](int32_t type, const std::string& text) { HandleRoadLive(type, text); };
            options.messages = [live](int32_t type, const std::string& from, const std::string& text) {
                if (from == wire::kLiveService && type != 0) {
                    live(type, text);
                }
            };
            options.rtmp = [live](const std::string& text) {
                live(static_cast<int32_t>(Type::LiveAnnounce), text);
            };
            // The network thread checks the session only when told.
            options.sessionChanged = [this] { WakeNetwork(); };
            result = m_road->Open(options, packets, members);
            error = m_road->lastError();
        }
        options.password.assign(options.password.size(), '\0');
        std::lock_guard<std::mutex> guard(m_lock);
        if (command.generation != m_roadGeneration || m_state != kSessionEntering) {
            continue; // the caller moved on; its own command follows
        }
        if (result != 0) {
            KORBO_ERROR("Engine::EnterSession", "session " + m_sessionId + " failed: " + error);
            SetSessionStateLocked(kSessionFailed);
            continue;
        }
        m_clientInfo = m_road->ClientInfo();
        KeyframeNowLocked();
        SetSessionStateLocked(kSessionUp);
        // Those announced while entering; later ones come through the queue.
        for (const std::string& member : m_road->Members()) {
            HandleRoadMemberLocked(member, true);
        }
        // The live service hears this member's media, mode and pulls afresh.
        SendPublishLocked();
        SendModeLocked();
        SendLivePullsLocked();
        AskMembersForKeyframesLocked(NowMs());
    }
}

} // namespace korbo
