#include "MediaRelay.h"

#include "BackendLog.h"
#include "LiveAnnouncement.h"
#include "LoopbackUdp.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <korbo/MediaWire.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace backend {
namespace {

using korbo::wire::Reader;
using korbo::wire::Type;
using korbo::wire::Writer;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::string AddressText(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

// A decimal uid with nothing else; 0 for any other text.
uint64_t ParseUid(const std::string& text)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::strtoull(text.c_str(), nullptr, 10);
}

std::string EchoPrefix(const std::string& session)
{
    if (DetectionService::IsDetectionSession(session)) {
        return "ittest_";
    }
    if (session.find("echo") != std::string::npos) {
        return "echo_";
    }
    return std::string();
}

} // namespace

MediaRelay::MediaRelay(const SeedData& seed, DetectionService& detection)
    : m_seed(seed), m_detection(detection)
{
}

MediaRelay::~MediaRelay()
{
    Stop();
}

bool MediaRelay::Start(uint16_t port, std::string* error)
{
    if (!OpenLoopbackUdp(port, "media relay", 0, &m_socket, &m_port, error)) {
        return false;
    }
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    Log("MediaRelay", "media on 127.0.0.1:" + std::to_string(m_port));
    return true;
}

void MediaRelay::Stop()
{
    StopLoopbackUdp(m_stop, m_thread, m_socket);
}

void MediaRelay::Register(Router& router)
{
    router.AddAdmin("POST", "/media/impair",
                    [this](Poco::Net::HTTPServerRequest& rq, Poco::Net::HTTPServerResponse& rs) {
                        std::string session;
                        int kind = 0;
                        int loss = 0;
                        int delay = 0;
                        try {
                            Poco::JSON::Parser parser;
                            const auto body = parser.parse(rq.stream()).extract<Poco::JSON::Object::Ptr>();
                            session = body->getValue<std::string>("session");
                            kind = body->getValue<int>("kind");
                            loss = body->optValue<int>("lossPercent", 0);
                            delay = body->optValue<int>("delayMs", 0);
                        } catch (const std::exception&) {
                            SendJsonError(rs, 400, "needs session, kind, lossPercent, delayMs");
                            return;
                        }
                        if (session.empty() || (kind != 8 && kind != 12) || loss < 0 || loss > 100 ||
                            delay < 0 || delay > 10000) {
                            SendJsonError(rs, 400, "bad impairment");
                            return;
                        }
                        SetImpairment(session, kind, loss, delay);
                        SendJson(rs, 200, "{\"code\": 0}");
                    });
}

void MediaRelay::SetImpairment(const std::string& session, int kind, int lossPercent, int delayMs)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_impairments[{kind, session}] = {lossPercent, delayMs};
    }
    Log("MediaRelay", "impairment of " + session + " (kind " + std::to_string(kind) + "): loss " +
                          std::to_string(lossPercent) + "%, delay " + std::to_string(delayMs) + " ms");
    if (m_impairmentListener) {
        m_impairmentListener(session, kind, lossPercent, delayMs);
    }
}

void MediaRelay::Run()
{
    std::vector<uint8_t> buffer(64 * 1024);
    int64_t lastSweepMs = NowMs();
    while (!m_stop) {
        pollfd fd{m_socket, POLLIN, 0};
        ::poll(&fd, 1, 5);
        const int64_t nowMs = NowMs();
        if ((fd.revents & POLLIN) != 0) {
            for (int i = 0; i < 256; ++i) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t n = ::recvfrom(m_socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &length);
                if (n < 0) {
                    break;
                }
                Handle(buffer.data(), static_cast<size_t>(n), from, nowMs);
            }
        }
        while (!m_delayed.empty() && m_delayed.top().dueMs <= nowMs) {
            SendNow(m_delayed.top().to, m_delayed.top().bytes);
            m_delayed.pop();
        }
        if (nowMs - lastSweepMs >= 500) {
            lastSweepMs = nowMs;
            DropSilent(nowMs);
        }
        DetectionTick(nowMs);
    }
}

bool MediaRelay::FindMember(const sockaddr_in& from, Key* key, Session** session, Member** member)
{
    for (auto& [k, s] : m_sessions) {
        for (Member& m : s.members) {
            if (SameAddress(m.address, from)) {
                *key = k;
                *session = &s;
                *member = &m;
                return true;
            }
        }
    }
    return false;
}

void MediaRelay::Handle(const uint8_t* data, size_t size, const sockaddr_in& from, int64_t nowMs)
{
    Reader in(data, size);
    Type type{};
    uint8_t kind = 0;
    if (!in.Header(&type, &kind)) {
        Log("MediaRelay", "dropped a foreign or malformed datagram of " + std::to_string(size) +
                              " bytes from " + AddressText(from));
        return;
    }
    if (type == Type::Join) {
        const std::string session = in.Str8();
        const std::string user = in.Str8();
        // A join without the credential is refused as one with a wrong one.
        const std::string credential = in.AtEnd() ? std::string() : in.Str8();
        if (!in.AtEnd() || (kind != 8 && kind != 12) || session.empty() ||
            session.size() > korbo::wire::kMaxSessionBytes || user.empty()) {
            Log("MediaRelay", "malformed join from " + AddressText(from));
            Refuse(kind, from, static_cast<uint16_t>(korbo::wire::Refusal::BadRequest), "malformed join");
            return;
        }
        const Key key{kind, session};
        if (Lost(key)) {
            return;
        }
        HandleJoin(key, user, credential, from, nowMs);
        return;
    }

    Key key;
    Session* session = nullptr;
    Member* member = nullptr;
    if (!FindMember(from, &key, &session, &member) || key.first != kind) {
        if (type == Type::KeepAlive) {
            // A member of a relay before this one (it restarted) or one
            // dropped as silent: told at once, so that it joins again
            // instead of waiting out its keep-alives.
            Log("MediaRelay", "keep-alive from " + AddressText(from) + ", which did not join, refused");
            Refuse(kind, from, static_cast<uint16_t>(korbo::wire::Refusal::NotJoined), "not joined");
            return;
        }
        Log("MediaRelay", "dropped a datagram of type " + std::to_string(static_cast<int>(type)) + " from " +
                              AddressText(from) + ", which did not join");
        return;
    }
    if (Lost(key)) {
        return;
    }
    member->lastSeenMs = nowMs;
    const std::string self = member->user;
    const std::string peer = session->echoPeer.empty() ? std::string() : session->echoPeer + self;

    switch (type) {
    case Type::KeepAlive: {
        const uint64_t sentUs = in.U64();
        if (!in.AtEnd()) {
            break;
        }
        Writer ack(Type::KeepAliveAck, kind);
        ack.U64(sentUs).U32(member->mediaReceived);
        const std::vector<std::string> members = MemberList(*session, *member);
        ack.U16(static_cast<uint16_t>(members.size()));
        for (const std::string& m : members) {
            ack.Str8(m);
        }
        Send(key, from, ack.Bytes(), nowMs);
        return;
    }
    case Type::Leave:
        Log("MediaRelay", self + " left " + key.second);
        RemoveMember(key, *session, session->members.begin() + (member - session->members.data()), nowMs);
        if (session->members.empty()) {
            m_sessions.erase(key);
        }
        return;
    case Type::Mode:
    case Type::LivePull:
    case Type::LiveStop:
    case Type::LiveKeyRequest:
        HandleLive(type, in, key, *session, *member, from, nowMs);
        return;
    case Type::Publish:
    case Type::Message:
    case Type::TypedMessage:
    case Type::Media: {
        in.Str8(); // the sender's own claim; the relay names the joined user
        Writer out(type, kind);
        Writer echo(type, kind);
        out.Str8(self);
        echo.Str8(peer);
        if (type == Type::TypedMessage) {
            const uint32_t messageType = in.U32();
            const std::string text = in.Str16();
            if (!in.AtEnd()) {
                break;
            }
            if (session->echoPeer == "ittest_") {
                // A member of a detection session talks to the service only.
                const Key at = key;
                const Session& in = *session;
                m_detection.Message(
                    session->detection, self, messageType, text, member->audioReceived, nowMs,
                    [&](uint32_t t, const std::string& json) { DetectionSay(at, in, t, json, nowMs); });
                return;
            }
            out.U32(messageType).Str16(text);
            echo.U32(messageType).Str16(text);
        } else if (type == Type::Publish) {
            const uint8_t mask = in.U8();
            if (!in.AtEnd()) {
                break;
            }
            out.U8(mask);
            echo.U8(mask);
            SetPublishMask(key, *session, *member, mask, nowMs);
        } else if (type == Type::Message) {
            const std::string text = in.Str16();
            if (!in.AtEnd()) {
                break;
            }
            out.Str16(text);
            echo.Str16(text);
        } else {
            const uint8_t stream = in.U8();
            const uint32_t sequence = in.U32();
            const uint64_t captureUs = in.U64();
            const uint16_t fragment = in.U16();
            const uint16_t fragments = in.U16();
            const uint8_t flags = in.U8();
            in.U32();
            size_t payloadSize = 0;
            const uint8_t* payload = in.Bytes16(&payloadSize);
            if (!in.AtEnd() || fragments == 0 || fragments > korbo::wire::kMaxFragments ||
                fragment >= fragments || payloadSize > korbo::wire::kMaxFragmentBytes) {
                break;
            }
            ++member->mediaReceived;
            if (stream == static_cast<uint8_t>(korbo::wire::Stream::Audio) && fragment == 0) {
                ++member->audioReceived;
            }
            // Live viewers get a broadcaster's video only through their pull.
            const bool liveVideo =
                LiveRouting(key) && stream == static_cast<uint8_t>(korbo::wire::Stream::Video);
            // Each receiver gets its own link sequence, appended per send below.
            for (Member& m : session->members) {
                if (&m == member) {
                    continue;
                }
                const bool pulled = !member->liveStream.empty() && m.pulls.count(member->liveStream) != 0;
                if (liveVideo && m.liveMode && !pulled) {
                    continue;
                }
                Writer one(liveVideo && m.liveMode ? Type::LiveMedia : type, kind);
                one.Str8(liveVideo && m.liveMode ? member->liveStream : self);
                one.U8(stream).U32(sequence).U64(captureUs).U16(fragment).U16(fragments).U8(flags);
                one.U32(++m.linkSequence).Bytes16(payload, payloadSize);
                Send(key, m.address, one.Bytes(), nowMs);
            }
            if (!peer.empty()) {
                Writer one(type, kind);
                one.Str8(peer).U8(stream).U32(sequence).U64(captureUs).U16(fragment).U16(fragments).U8(flags);
                one.U32(++member->linkSequence).Bytes16(payload, payloadSize);
                Send(key, from, one.Bytes(), nowMs);
            }
            return;
        }
        for (const Member& m : session->members) {
            if (&m != member) {
                Send(key, m.address, out.Bytes(), nowMs);
            }
        }
        if (!peer.empty()) {
            Send(key, from, echo.Bytes(), nowMs);
        }
        return;
    }
    case Type::KeyRequest: {
        const std::string target = in.Str8();
        if (!in.AtEnd()) {
            break;
        }
        Writer out(Type::KeyRequest, kind);
        if (!peer.empty() && target == peer) {
            out.Str8(peer);
            Send(key, from, out.Bytes(), nowMs);
            return;
        }
        out.Str8(self);
        for (const Member& m : session->members) {
            if (m.user == target) {
                Send(key, m.address, out.Bytes(), nowMs);
            }
        }
        return;
    }
    default:
        break;
    }
    Log("MediaRelay", "dropped a malformed datagram of type " + std::to_string(static_cast<int>(type)) +
                          " from " + self + " in " + key.second);
}

void MediaRelay::HandleJoin(const Key& key, const std::string& user, const std::string& credential,
                            const sockaddr_in& from, int64_t nowMs)
{
    const uint64_t uid = ParseUid(user);
    // A member may name itself with its role style in the top byte.
    const Account* account = uid == 0 ? nullptr : m_seed.FindByUid(uid);
    if (account == nullptr && uid != 0) {
        account = m_seed.FindBySignallingUid(uid);
    }
    if (account == nullptr) {
        Log("MediaRelay", "join of unknown account \"" + user + "\" to " + key.second + " refused");
        Refuse(static_cast<uint8_t>(key.first), from,
               static_cast<uint16_t>(korbo::wire::Refusal::UnknownAccount), "unknown account");
        return;
    }
    // Checked before anything changes: a refused join removes nobody.
    const Account* holder =
        credential.empty() || !m_credentialCheck ? nullptr : m_credentialCheck(credential);
    if (holder != account) {
        Log("MediaRelay", "join of " + user + " to " + key.second + " from " + AddressText(from) +
                              " refused: " + (credential.empty() ? "no credential" : "not its credential"));
        Refuse(static_cast<uint8_t>(key.first), from,
               static_cast<uint16_t>(korbo::wire::Refusal::BadCredential), "bad credential");
        return;
    }
    const Course* course = nullptr;
    for (const Course& c : m_seed.courses) {
        if (c.MediaSession() == key.second) {
            course = &c;
        }
    }
    const std::string echoPeer = EchoPrefix(key.second);
    if (course != nullptr && echoPeer.empty()) {
        bool member = false;
        for (uint64_t m : course->members) {
            member = member || m == uid || m == account->uid;
        }
        if (!member) {
            Log("MediaRelay", "join of " + user + " to " + key.second + " refused: not a member");
            Refuse(static_cast<uint8_t>(key.first), from,
                   static_cast<uint16_t>(korbo::wire::Refusal::NotMember), "not a member");
            return;
        }
    }
    // One address is one member: a re-join from another session moves it.
    Key oldKey;
    Session* oldSession = nullptr;
    Member* old = nullptr;
    if (FindMember(from, &oldKey, &oldSession, &old)) {
        RemoveMember(oldKey, *oldSession, oldSession->members.begin() + (old - oldSession->members.data()),
                     nowMs);
    }
    Session& session = m_sessions[key];
    session.echoPeer = echoPeer;
    session.clientInfo = course != nullptr && !course->avClientInfo.empty() ? course->avClientInfo : "{}";
    for (auto it = session.members.begin(); it != session.members.end();) {
        it = it->user == user ? RemoveMember(key, session, it, nowMs) : it + 1;
    }
    if (oldSession != nullptr && oldSession != &session && oldSession->members.empty()) {
        m_sessions.erase(oldKey);
    }
    Member joined;
    joined.user = user;
    joined.address = from;
    joined.lastSeenMs = nowMs;
    session.members.push_back(joined);
    Log("MediaRelay", user + " joined " + key.second + " (kind " + std::to_string(key.first) + ") from " +
                          AddressText(from));
    if (session.echoPeer == "ittest_") {
        session.detection.Start(key.second, nowMs);
    }
    Writer ok(Type::JoinOk, static_cast<uint8_t>(key.first));
    ok.Str16(session.clientInfo);
    const std::vector<std::string> members = MemberList(session, session.members.back());
    ok.U16(static_cast<uint16_t>(members.size()));
    for (const std::string& m : members) {
        ok.Str8(m);
    }
    Send(key, from, ok.Bytes(), nowMs);
}

std::vector<std::string> MediaRelay::MemberList(const Session& session, const Member& self) const
{
    std::vector<std::string> members;
    for (const Member& m : session.members) {
        if (&m != &self) {
            members.push_back(m.user);
        }
    }
    if (!session.echoPeer.empty()) {
        members.push_back(session.echoPeer + self.user);
    }
    return members;
}

void MediaRelay::Refuse(uint8_t kind, const sockaddr_in& to, uint16_t code, const std::string& reason)
{
    Writer out(Type::JoinRefused, kind);
    out.U16(code).Str8(reason);
    SendNow(to, out.Bytes());
}

void MediaRelay::DropSilent(int64_t nowMs)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        auto& members = it->second.members;
        for (auto m = members.begin(); m != members.end();) {
            if (nowMs - m->lastSeenMs > kSilenceDropMs) {
                Log("MediaRelay", m->user + " dropped from " + it->first.second + ": silent for 5 s");
                m = RemoveMember(it->first, it->second, m, nowMs);
            } else {
                ++m;
            }
        }
        it = members.empty() ? m_sessions.erase(it) : std::next(it);
    }
}

bool MediaRelay::Lost(const Key& key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_impairments.find(key);
    if (it == m_impairments.end() || it->second.lossPercent == 0) {
        return false;
    }
    return static_cast<int>(m_random() % 100) < it->second.lossPercent;
}

void MediaRelay::Send(const Key& key, const sockaddr_in& to, const std::vector<uint8_t>& bytes, int64_t nowMs)
{
    if (Lost(key)) {
        return;
    }
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto it = m_impairments.find(key);
        delayMs = it != m_impairments.end() ? it->second.delayMs : 0;
    }
    if (delayMs > 0) {
        m_delayed.push({nowMs + delayMs, to, bytes});
        return;
    }
    SendNow(to, bytes);
}

void MediaRelay::SendNow(const sockaddr_in& to, const std::vector<uint8_t>& bytes)
{
    ::sendto(m_socket, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
}

std::vector<MediaRelay::Member>::iterator MediaRelay::RemoveMember(const Key& key, Session& session,
                                                                   std::vector<Member>::iterator member,
                                                                   int64_t nowMs)
{
    EndLiveStream(key, session, *member, nowMs);
    return session.members.erase(member);
}

// ------------------------------------------------------------ live streams

std::string MediaRelay::LiveUrl(const std::string& stream) const
{
    return korbo::wire::LiveUrl("127.0.0.1:" + std::to_string(m_port), stream);
}

void MediaRelay::Announce(const Key& key, const Member& to, const Member& broadcaster, const char* action,
                          int64_t nowMs)
{
    const std::string text =
        LiveAnnouncement(broadcaster.user, key.second, action, LiveUrl(broadcaster.liveStream));
    Send(key, to.address, Writer(Type::LiveAnnounce, static_cast<uint8_t>(key.first)).Str16(text).Bytes(),
         nowMs);
}

void MediaRelay::SetPublishMask(const Key& key, Session& session, Member& member, uint8_t mask, int64_t nowMs)
{
    member.publishMask = mask;
    if (!LiveRouting(key)) {
        return;
    }
    const bool video = (mask & 2) != 0;
    if (!video) {
        EndLiveStream(key, session, member, nowMs);
        return;
    }
    if (!member.liveStream.empty()) {
        return;
    }
    member.liveStream = std::to_string(++m_nextLiveStream);
    m_liveStreams[member.liveStream] = {key, member.user};
    Log("MediaRelay", member.user + " broadcasts live stream " + member.liveStream + " in " + key.second);
    for (const Member& m : session.members) {
        if (&m != &member && m.liveMode) {
            Announce(key, m, member, "start", nowMs);
        }
    }
}

void MediaRelay::EndLiveStream(const Key& key, Session& session, Member& member, int64_t nowMs)
{
    if (member.liveStream.empty()) {
        return;
    }
    const std::string stream = member.liveStream;
    Log("MediaRelay", "live stream " + stream + " of " + member.user + " in " + key.second + " ended");
    const std::vector<uint8_t> end =
        Writer(Type::LiveEnd, static_cast<uint8_t>(key.first)).Str8(stream).Bytes();
    for (Member& m : session.members) {
        if (m.pulls.erase(stream) != 0) {
            Send(key, m.address, end, nowMs);
        }
    }
    for (const Member& m : session.members) {
        if (&m != &member && m.liveMode) {
            Announce(key, m, member, "stop", nowMs);
        }
    }
    m_liveStreams.erase(stream);
    member.liveStream.clear();
}

void MediaRelay::SetMode(const Key& key, Session& session, Member& member, bool live, int64_t nowMs)
{
    if (member.liveMode == live) {
        return;
    }
    member.liveMode = live;
    Log("MediaRelay", member.user + " in " + key.second + " is in " + (live ? "live" : "realtime") + " mode");
    if (!live || !LiveRouting(key)) {
        return;
    }
    for (const Member& m : session.members) {
        if (&m != &member && !m.liveStream.empty()) {
            Announce(key, member, m, "start", nowMs);
        }
    }
}

void MediaRelay::HandleLive(Type type, Reader& in, const Key& key, Session& session, Member& member,
                            const sockaddr_in& from, int64_t nowMs)
{
    if (type == Type::Mode) {
        const uint8_t mode = in.U8();
        if (!in.AtEnd() || (mode != korbo::wire::kModeLive && mode != korbo::wire::kModeRealtime)) {
            Log("MediaRelay", "dropped a malformed mode datagram from " + member.user);
            return;
        }
        SetMode(key, session, member, mode == korbo::wire::kModeLive, nowMs);
        return;
    }
    const std::string stream = in.Str8();
    if (!in.AtEnd() || stream.empty()) {
        Log("MediaRelay", "dropped a malformed live datagram of type " +
                              std::to_string(static_cast<int>(type)) + " from " + member.user);
        return;
    }
    const auto live = m_liveStreams.find(stream);
    Member* broadcaster = nullptr;
    if (live != m_liveStreams.end() && live->second.key == key) {
        for (Member& m : session.members) {
            broadcaster = m.user == live->second.user ? &m : broadcaster;
        }
    }
    const std::vector<uint8_t> keyRequest =
        Writer(Type::KeyRequest, static_cast<uint8_t>(key.first)).Str8(member.user).Bytes();
    switch (type) {
    case Type::LivePull:
        if (broadcaster == nullptr || broadcaster == &member) {
            // Another session's stream is as unknown here as a made-up one.
            Log("MediaRelay",
                member.user + " in " + key.second + " pulls live stream " + stream + ", which is not there");
            Send(key, from, Writer(Type::LiveEnd, static_cast<uint8_t>(key.first)).Str8(stream).Bytes(),
                 nowMs);
            return;
        }
        if (member.pulls.insert(stream).second) {
            Log("MediaRelay", member.user + " pulls live stream " + stream + " of " + broadcaster->user);
            Send(key, broadcaster->address, keyRequest, nowMs); // so that the puller starts soon
        }
        return;
    case Type::LiveStop:
        if (member.pulls.erase(stream) != 0) {
            Log("MediaRelay", member.user + " stopped pulling live stream " + stream);
        }
        return;
    case Type::LiveKeyRequest:
        if (broadcaster != nullptr && member.pulls.count(stream) != 0) {
            Send(key, broadcaster->address, keyRequest, nowMs);
        }
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------- detection service

void MediaRelay::DetectionSay(const Key& key, const Session& session, uint32_t type, const std::string& json,
                              int64_t nowMs)
{
    for (const Member& m : session.members) {
        Writer out(Type::TypedMessage, static_cast<uint8_t>(key.first));
        out.Str8(DetectionService::kServiceUser).U32(type).Str16(json);
        Send(key, m.address, out.Bytes(), nowMs);
    }
}

void MediaRelay::DetectionTick(int64_t nowMs)
{
    for (auto& [key, session] : m_sessions) {
        if (session.echoPeer != "ittest_" || !session.detection.Active() || session.members.empty()) {
            continue;
        }
        const Key& at = key;
        const Session& in = session;
        m_detection.Tick(
            session.detection, session.members.front().audioReceived, nowMs,
            [&](uint32_t type, const std::string& json) { DetectionSay(at, in, type, json, nowMs); });
    }
}

} // namespace backend
