// The relay road's session and the media that comes over it: the session's
// state and its join and publish datagrams, the datagrams from the relay,
// and the members' media (reassembly, decoding, keyframe requests, the
// media-lost timers).
#include "Engine.h"
#include "EngineEvents.h"
#include "EngineLog.h"

#include <algorithm>
#include <cstring>

namespace korbo {

using namespace QZ::Media;
using wire::Reader;
using wire::Type;
using wire::Writer;

namespace {

constexpr int kMediaLostMs = 2000;
constexpr int kKeyRequestGapMs = 300;
// Fragments this many frames behind the one being put together are late;
// further behind, the sender numbers afresh.
constexpr int32_t kLateFrameWindow = 64;

// A relay reply's member list: a count, then each name; a short list leaves
// the reader failed.
std::vector<std::string> ReadMembers(Reader& in)
{
    const uint16_t count = in.U16();
    std::vector<std::string> members;
    for (uint16_t i = 0; i < count && in.Ok(); ++i) {
        members.push_back(in.Str8());
    }
    return members;
}

} // namespace

void Engine::SetSessionStateLocked(int state)
{
    auto* event = new EngineSessionStateEvent;
    event->sessionId = m_sessionId;
    event->OldState = m_state;
    event->NewState = state;
    KORBO_INFO("Engine::SessionState",
               m_sessionId + ": " + std::to_string(m_state) + " -> " + std::to_string(state));
    m_state = state;
    WakeNetwork(); // the network thread's timers follow the state
    if (state == kSessionUp && !m_road) {
        {
            std::lock_guard<std::mutex> route(m_routeLock);
            m_routeWanted = true;
        }
        m_routeWake.notify_all();
    }
    if (state != kSessionUp) {
        m_members.clear();
        m_haveAck = false;
        m_haveLink = false;
        for (auto& [user, pull] : m_livePulls) {
            pull.media = Member();
        }
    }
    Raise(event);
}

void Engine::SendJoinLocked(int64_t nowMs)
{
    m_lastJoinMs = nowMs;
    if (m_silentJoin) {
        return;
    }
    Send(Writer(Type::Join, static_cast<uint8_t>(m_kind))
             .Str8(m_sessionId)
             .Str8(m_localUser)
             .Str8(m_memberToken)
             .Bytes());
}

uint8_t Engine::PublishMaskLocked() const
{
    const bool video = (m_cameraOpen && !m_cameraUnplugged) || m_externalOpen || m_screenShare;
    return static_cast<uint8_t>((m_micPublish ? 1 : 0) | (video ? 2 : 0));
}

void Engine::SendPublishLocked()
{
    if (m_state == kSessionUp) {
        Send(Writer(Type::Publish, static_cast<uint8_t>(m_kind))
                 .Str8(m_localUser)
                 .U8(PublishMaskLocked())
                 .Bytes());
    }
}

Engine::Member& Engine::MemberLocked(const std::string& user)
{
    const auto [found, added] = m_members.try_emplace(user);
    Member& member = found->second;
    // Each side of a new member of the running session needs a key frame of
    // the other before it shows a picture: ours is made at once, and theirs
    // asked for at once, not at their first frame that cannot be decoded.
    if (added && m_state == kSessionUp && user != m_localUser) {
        KeyframeNowLocked();
        RequestKeyframeLocked(user, member, nullptr, NowMs());
    }
    return member;
}

std::map<std::string, Engine::Member>::iterator
Engine::RemoveMemberLocked(std::map<std::string, Member>::iterator member)
{
    for (int media : {kMediaAudio, kMediaVideo}) {
        if ((member->second.publishMask & (media == kMediaAudio ? 1 : 2)) != 0) {
            auto* e = UserEvent<EngineMediaPublishStatusEvent>(member->first);
            e->mediaType = media;
            e->publishStatus = 1;
            Raise(e);
        }
    }
    return m_members.erase(member);
}

void Engine::HandleDatagram(const uint8_t* data, size_t size, int64_t nowMs, bool fromRoad)
{
    Reader in(data, size);
    Type type{};
    uint8_t kind = 0;
    if (!in.Header(&type, &kind) || kind != m_kind) {
        KORBO_ERROR("Engine::HandleDatagram",
                    "dropped a malformed or foreign datagram of " + std::to_string(size) + " bytes");
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Run on every way out, before the guard lets the lock go: a packet
    // comes hundreds of times a second, and a second hold for the check
    // costs as much as the packet's own bookkeeping.
    struct DueCheck
    {
        Engine* engine;
        int64_t nowMs;
        bool on;
        ~DueCheck()
        {
            if (on) {
                engine->WakeNetworkIfDueLocked(nowMs);
            }
        }
    } dueCheck{this, nowMs, fromRoad};
    m_bytesReceived += size;
    if (m_road && type != Type::Media && type != Type::KeyRequest && type != Type::Message &&
        type != Type::TypedMessage) {
        KORBO_ERROR("Engine::HandleDatagram",
                    "dropped a datagram of type " + std::to_string(int(type)) + " from the signalling road");
        return;
    }
    switch (type) {
    case Type::JoinOk: {
        const std::string info = in.Str16();
        const std::vector<std::string> members = ReadMembers(in);
        if (!in.AtEnd()) {
            break;
        }
        if (m_state != kSessionEntering) {
            return; // late: the session moved on
        }
        m_clientInfo = info;
        m_lastAckMs = nowMs;
        m_lastKeepAliveMs = 0;
        m_members.clear();
        for (const std::string& m : members) {
            MemberLocked(m);
        }
        KeyframeNowLocked();
        SetSessionStateLocked(kSessionUp);
        SendPublishLocked();
        SendModeLocked();
        SendLivePullsLocked();
        AskMembersForKeyframesLocked(nowMs);
        return;
    }
    case Type::JoinRefused: {
        const uint16_t code = in.U16();
        const std::string reason = in.Str8();
        if (!in.AtEnd()) {
            break;
        }
        if (code == static_cast<uint16_t>(korbo::wire::Refusal::NotJoined)) {
            // An answer to a keep-alive, never to a join.
            if (m_state == kSessionUp) {
                KORBO_ERROR("Engine::HandleDatagram",
                            "session " + m_sessionId + " lost: the relay does not know it (" + reason + ")");
                SetSessionStateLocked(kSessionFailed);
            }
            return;
        }
        if (m_state != kSessionEntering) {
            return; // late: the session moved on
        }
        KORBO_ERROR("Engine::HandleDatagram",
                    "join of " + m_sessionId + " refused (" + std::to_string(code) + "): " + reason);
        SetSessionStateLocked(kSessionFailed);
        return;
    }
    case Type::KeepAliveAck: {
        const uint64_t sentUs = in.U64();
        const uint32_t relayReceived = in.U32();
        const std::vector<std::string> members = ReadMembers(in);
        if (!in.AtEnd()) {
            break;
        }
        if (m_state != kSessionUp) {
            return; // late: the session moved on
        }
        m_lastAckMs = nowMs;
        m_rttMs = static_cast<int32_t>((static_cast<uint64_t>(NowUs()) - sentUs) / 1000);
        const uint32_t mediaSent = m_mediaSent.load(std::memory_order_relaxed);
        if (m_haveAck) {
            const uint32_t sent = mediaSent - m_mediaSentAtLastAck;
            const uint32_t got = relayReceived - m_relayReceivedAtLastAck;
            if (sent >= 20) {
                m_lossUp = static_cast<int32_t>(sent > got ? (sent - got) * 100 / sent : 0);
                m_mediaSentAtLastAck = mediaSent;
                m_relayReceivedAtLastAck = relayReceived;
            }
        } else {
            m_haveAck = true;
            m_mediaSentAtLastAck = mediaSent;
            m_relayReceivedAtLastAck = relayReceived;
        }
        for (auto it = m_members.begin(); it != m_members.end();) {
            if (std::find(members.begin(), members.end(), it->first) == members.end()) {
                it = RemoveMemberLocked(it);
            } else {
                ++it;
            }
        }
        for (const std::string& m : members) {
            MemberLocked(m);
        }
        return;
    }
    case Type::Publish: {
        const std::string user = in.Str8();
        const uint8_t mask = in.U8();
        if (!in.AtEnd() || user.empty()) {
            break;
        }
        if (m_state != kSessionUp) {
            return;
        }
        Member& member = MemberLocked(user);
        for (int media : {kMediaAudio, kMediaVideo}) {
            const uint8_t bit = media == kMediaAudio ? 1 : 2;
            if ((member.publishMask & bit) != (mask & bit)) {
                auto* e = UserEvent<EngineMediaPublishStatusEvent>(user);
                e->mediaType = media;
                e->publishStatus = (mask & bit) != 0 ? 0 : 1;
                Raise(e);
            }
        }
        member.publishMask = mask;
        return;
    }
    case Type::Media:
    case Type::LiveMedia:
        HandleMedia(in, nowMs, type == Type::LiveMedia);
        return;
    case Type::LiveAnnounce: {
        const std::string text = in.Str16();
        if (!in.AtEnd()) {
            break;
        }
        AnnounceLiveLocked(text);
        return;
    }
    case Type::LiveEnd: {
        const std::string stream = in.Str8();
        if (!in.AtEnd()) {
            break;
        }
        EndLiveStreamLocked(stream, "ended by the relay");
        return;
    }
    case Type::KeyRequest: {
        // The relay names the asker; on the signalling road every member
        // hears the request and it names whom it asks.
        const std::string user = in.Str8();
        if (!in.AtEnd()) {
            break;
        }
        if (m_road && user != m_localUser && user != RoadEchoName()) {
            return;
        }
        KeyframeNowLocked();
        ++m_keyRequests;
        return;
    }
    case Type::Message:
    case Type::TypedMessage: {
        std::string user = in.Str8();
        const uint32_t messageType = type == Type::TypedMessage ? in.U32() : 0;
        const std::string text = in.Str16();
        if (!in.AtEnd()) {
            break;
        }
        if (m_road && user == m_localUser) {
            user = RoadEchoName();
        }
        if (m_road && m_roadMembers.count(user) == 0) {
            return; // the sender names itself there: only an announced member counts
        }
        auto* e = new EngineSessionMessageEvent;
        e->sender = user;
        e->content = text;
        e->messageType = static_cast<int32_t>(messageType);
        Raise(e);
        return;
    }
    default:
        break;
    }
    KORBO_ERROR("Engine::HandleDatagram",
                "dropped a malformed datagram of type " + std::to_string(int(type)));
}

void Engine::HandleMedia(Reader& in, int64_t nowMs, bool live)
{
    // Kept from datagram to datagram for its room (under the lock): a
    // member's name may be longer than a string holds in itself.
    std::string& user = m_mediaUser; // live: the stream id
    in.Str8(&user);
    const uint8_t stream = in.U8();
    const uint32_t sequence = in.U32();
    const uint64_t captureUs = in.U64();
    const uint16_t fragment = in.U16();
    const uint16_t fragments = in.U16();
    const uint8_t flags = in.U8();
    const uint32_t link = in.U32();
    size_t size = 0;
    const uint8_t* payload = in.Bytes16(&size);
    if (!in.AtEnd() || user.empty() || fragments == 0 || fragments > wire::kMaxFragments ||
        fragment >= fragments || size == 0 || size > wire::kMaxFragmentBytes ||
        (stream != static_cast<uint8_t>(wire::Stream::Audio) &&
         stream != static_cast<uint8_t>(wire::Stream::Video))) {
        KORBO_ERROR("Engine::HandleMedia", "dropped a malformed media datagram");
        return;
    }
    if (m_state != kSessionUp) {
        return;
    }
    if (m_road && user == m_localUser) {
        user = RoadEchoName();
    }
    if (m_road && (live || m_roadMembers.count(user) == 0)) {
        return; // the sender names itself there: only an announced member counts
    }
    const bool audio = stream == static_cast<uint8_t>(wire::Stream::Audio);
    if (!audio && LiveViewerLocked()) {
        // The live service sends a broadcaster's video to its pullers only,
        // under the broadcaster's name.
        const auto pull = std::find_if(m_livePulls.begin(), m_livePulls.end(),
                                       [&](const auto& p) { return p.second.broadcaster == user; });
        if (pull != m_livePulls.end() && !pull->second.ended) {
            AddVideoFragmentLocked(pull->first, pull->second.media, &pull->second, sequence, captureUs,
                                   fragment, fragments, flags, payload, size, nowMs);
        }
        return;
    }
    // Loss towards us: the relay numbers what it sends each receiver; the
    // library measures its own paths.
    // The relay numbers afresh at every join: a new link starts its own
    // count, or the old highest number reads as nearly everything lost.
    if (!m_road) {
        if (!m_haveLink) {
            m_haveLink = true;
            m_linkFirst = link;
            m_linkReceived = 0;
            m_lastLinkSequence = link;
        }
        ++m_linkReceived;
        if (static_cast<int32_t>(link - m_lastLinkSequence) > 0) {
            m_lastLinkSequence = link;
        }
    }

    if (live) {
        // A live stream carries video; one no longer pulled is late.
        const auto pull = std::find_if(m_livePulls.begin(), m_livePulls.end(),
                                       [&](const auto& p) { return p.second.stream == user; });
        if (audio || pull == m_livePulls.end() || pull->second.ended) {
            return;
        }
        AddVideoFragmentLocked(pull->first, pull->second.media, &pull->second, sequence, captureUs, fragment,
                               fragments, flags, payload, size, nowMs);
        return;
    }

    Member& member = MemberLocked(user);
    if (!member.mediaHeard) {
        member.mediaHeard = true;
        // Its first media of either kind, audio every 10 ms: a request that
        // may have been lost is sent again now, not at its next video frame.
        if (member.askedUnheard && member.needKeyframe) {
            RequestKeyframeLocked(user, member, nullptr, nowMs);
        }
    }
    // Media proves publishing before the sender's next notice comes round.
    const uint8_t bit = audio ? 1 : 2;
    if ((member.publishMask & bit) == 0) {
        member.publishMask |= bit;
        auto* e = UserEvent<EngineMediaPublishStatusEvent>(user);
        e->mediaType = audio ? kMediaAudio : kMediaVideo;
        e->publishStatus = 0;
        Raise(e);
    }
    if (audio) {
        if (fragments != 1) {
            return;
        }
        if (!member.audio) {
            member.audio = std::make_unique<AudioDecoder>();
            std::string error;
            if (!member.audio->Open(&error)) {
                KORBO_ERROR("Engine::HandleMedia", error);
                member.audio.reset();
                return;
            }
        }
        std::vector<int16_t>& samples = m_decodedSound;
        samples.clear();
        if (!member.audio->Decode(payload, size, &samples)) {
            KORBO_ERROR("Engine::HandleMedia", "undecodable audio from " + user);
            return;
        }
        member.lastAudioMs = nowMs;
        if (!member.firstAudio) {
            member.firstAudio = true;
            Raise(UserEvent<EngineFirstAudioEvent>(user));
        } else if (member.audioLost) {
            Raise(UserEvent<EngineRecoverAudioEvent>(user));
        }
        member.audioLost = false;
        if (m_audioUnsubscribed.count(user) == 0) {
            member.playback.Push(samples.data(), samples.size());
        }
        return;
    }
    AddVideoFragmentLocked(user, member, nullptr, sequence, captureUs, fragment, fragments, flags, payload,
                           size, nowMs);
}

void Engine::AddVideoFragmentLocked(const std::string& user, Member& member, LivePull* live,
                                    uint32_t sequence, uint64_t captureUs, uint16_t fragment,
                                    uint16_t fragments, uint8_t flags, const uint8_t* payload, size_t size,
                                    int64_t nowMs)
{
    Reassembly& frame = member.frame;
    if (!frame.active || sequence != frame.sequence) {
        const int32_t behind = frame.active ? static_cast<int32_t>(frame.sequence - sequence) : 0;
        if (behind > 0 && behind <= kLateFrameWindow) {
            return; // a late fragment of a frame already given up
        }
        if (behind > kLateFrameWindow) {
            // Far behind: the sender started again (a member back within
            // the relay's silence window) and numbers its frames afresh.
            KORBO_INFO("Engine::HandleMedia", user + " numbers its frames afresh");
            member.needKeyframe = (flags & 1) == 0;
            frame.active = false;
        }
        if (frame.active && !frame.completed) {
            member.needKeyframe = true; // the previous frame never completed
        }
        frame.completed = false;
        frame.keyframe = false;
        frame.received = 0;
        frame.sequence = sequence;
        frame.captureUs = captureUs;
        frame.active = frame.coded.Start(fragments);
        if (!frame.active) {
            KORBO_ERROR("Engine::HandleMedia", "out of memory for a frame from " + user);
            member.needKeyframe = true;
            return;
        }
    }
    if (frame.coded.Fragments() != fragments) {
        KORBO_ERROR("Engine::HandleMedia", "fragment count changed within a frame from " + user);
        frame.active = false;
        member.needKeyframe = true;
        return;
    }
    if (frame.completed || frame.coded.Has(fragment)) {
        return; // duplicate
    }
    frame.coded.Put(fragment, payload, size);
    frame.keyframe = frame.keyframe || (flags & 1) != 0;
    if (++frame.received == fragments) {
        DecodeVideoLocked(user, member, live, nowMs);
    }
}

void Engine::RequestKeyframeLocked(const std::string& user, Member& member, LivePull* live, int64_t nowMs)
{
    member.needKeyframe = true;
    // On the signalling road a request reaches only members subscribed to
    // us, and a member subscribes only once it hears that we joined: one
    // sent before any of its media came may have been lost, so its first
    // media asks again whatever the gap.
    const bool early = member.askedUnheard && member.mediaHeard;
    if (early || nowMs - member.lastKeyRequestMs >= kKeyRequestGapMs) {
        member.lastKeyRequestMs = nowMs;
        member.askedUnheard = m_road && !member.mediaHeard;
        Send(live != nullptr
                 ? Writer(Type::LiveKeyRequest, static_cast<uint8_t>(m_kind)).Str8(live->stream).Bytes()
                 : Writer(Type::KeyRequest, static_cast<uint8_t>(m_kind)).Str8(user).Bytes());
    }
}

void Engine::KeyframeNowLocked()
{
    m_forceKeyframe = true;
    m_keyframeNow = true;
    m_videoWake.notify_all();
}

void Engine::AskMembersForKeyframesLocked(int64_t nowMs)
{
    for (auto& [user, member] : m_members) {
        if (user != m_localUser) {
            RequestKeyframeLocked(user, member, nullptr, nowMs);
        }
    }
}

void Engine::DecodeVideoLocked(const std::string& user, Member& member, LivePull* live, int64_t nowMs)
{
    // The frame stays as the member's, completed, so that late copies of its
    // fragments are known; its bytes are decoded in place.
    Reassembly& frame = member.frame;
    const bool keyframe = frame.keyframe;
    const uint64_t captureUs = frame.captureUs;
    frame.completed = true;
    frame.keyframe = false;
    frame.received = 0;
    frame.captureUs = 0;
    const bool gap = member.haveLastSequence && frame.sequence != member.lastSequence + 1;
    member.haveLastSequence = true;
    member.lastSequence = frame.sequence;
    if (gap && !keyframe) {
        member.needKeyframe = true;
    }
    if (member.needKeyframe && !keyframe) {
        RequestKeyframeLocked(user, member, live, nowMs);
        return;
    }
    if (!member.video) {
        member.video = std::make_unique<VideoDecoder>();
        std::string error;
        if (!member.video->Open(m_kind, &error)) {
            KORBO_ERROR("Engine::DecodeVideo", error);
            member.video.reset();
            return;
        }
    }
    // Each picture goes straight into the member's render target.
    const auto window = m_renderWindows.find(user);
    const uint64_t target = window != m_renderWindows.end() ? window->second : 0;
    const auto render = [&](int width, int height, const VideoDecoder::PictureWriter& write) {
        return target == 0 || RenderInto(target, width, height, static_cast<int64_t>(captureUs), write);
    };
    bool produced = false;
    if (!member.video->Decode(frame.coded, render, &produced)) {
        KORBO_ERROR("Engine::DecodeVideo", "undecodable video from " + user + "; keyframe requested");
        member.video.reset();
        RequestKeyframeLocked(user, member, live, nowMs);
        return;
    }
    member.needKeyframe = false;
    if (!produced) {
        return;
    }
    ++m_framesDecoded;
    member.lastCaptureUs = captureUs;
    m_lastVideoDelayUs = NowUs() - static_cast<int64_t>(captureUs);
    if (m_videoDelaysUs.size() < 100000) {
        m_videoDelaysUs.push_back(m_lastVideoDelayUs);
    }
    member.lastVideoMs = nowMs;
    if (live != nullptr) {
        // A live stream's picture: event 0 when it first shows.
        if (!member.firstPicture) {
            member.firstPicture = true;
            auto* e = UserEvent<EngineLiveEvent>(user);
            e->value = 0;
            Raise(e);
        }
    } else if (!member.firstPicture) {
        member.firstPicture = true;
        if (m_mediaEvents) {
            Raise(UserEvent<EngineFirstPictureEvent>(user));
        }
    } else if (member.pictureLost && m_mediaEvents) {
        Raise(UserEvent<EngineRecoverPictureEvent>(user));
    }
    member.pictureLost = false;
}

void Engine::CheckMembersLocked(int64_t nowMs)
{
    for (auto& [user, member] : m_members) {
        if (member.firstPicture && !member.pictureLost && nowMs - member.lastVideoMs >= kMediaLostMs) {
            member.pictureLost = true;
            if (m_mediaEvents) {
                Raise(UserEvent<EngineNoPictureEvent>(user));
            }
        }
        if (member.firstAudio && !member.audioLost && nowMs - member.lastAudioMs >= kMediaLostMs) {
            member.audioLost = true;
            if (m_mediaEvents) {
                Raise(UserEvent<EngineNoAudioEvent>(user));
            }
        }
        // A picture that stopped while frames still come: ask again.
        if (member.needKeyframe && member.frame.active) {
            RequestKeyframeLocked(user, member, nullptr, nowMs);
        }
    }
    for (auto& [user, pull] : m_livePulls) {
        Member& media = pull.media;
        if (pull.ended) {
            continue;
        }
        if (media.firstPicture && nowMs - media.lastVideoMs >= kMediaLostMs) {
            EndLivePullLocked(user, pull, "no picture for " + std::to_string(kMediaLostMs) + " ms");
        } else if (media.needKeyframe && media.frame.active) {
            RequestKeyframeLocked(user, media, &pull, nowMs);
        }
    }
}

int64_t Engine::MembersDueMsLocked(int64_t nowMs) const
{
    // The same conditions as CheckMembersLocked's, each at its time.
    int64_t due = nowMs + 1000;
    const auto at = [&due](int64_t ms) { due = std::min(due, ms); };
    for (const auto& [user, member] : m_members) {
        if (member.firstPicture && !member.pictureLost) {
            at(member.lastVideoMs + kMediaLostMs);
        }
        if (member.firstAudio && !member.audioLost) {
            at(member.lastAudioMs + kMediaLostMs);
        }
        if (member.needKeyframe && member.frame.active) {
            at(member.lastKeyRequestMs + kKeyRequestGapMs);
        }
    }
    for (const auto& [user, pull] : m_livePulls) {
        const Member& media = pull.media;
        if (pull.ended) {
            continue;
        }
        if (media.firstPicture) {
            at(media.lastVideoMs + kMediaLostMs);
        }
        if (media.needKeyframe && media.frame.active) {
            at(media.lastKeyRequestMs + kKeyRequestGapMs);
        }
    }
    return due;
}

} // namespace korbo
