#include "RtsigDetection.h"

#include "BackendLog.h"

#include <chrono>
#include <korbo/MediaWire.h>
#include <korbo/RoadSession.h>

namespace backend {
namespace {

using korbo::wire::Reader;
using korbo::wire::Type;
using korbo::wire::Writer;

constexpr int kAudioAccess = 1;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

RtsigDetection::RtsigDetection(DetectionService& service, RtsigMedia& media)
    : m_service(service), m_media(media)
{
    m_media.SetDataTap([this](const std::string& member, int type, const uint8_t* data, std::size_t size) {
        return OnData(member, type, data, size);
    });
    m_media.SetTicker([this] { Tick(); });
}

void RtsigDetection::Joined(const std::string& member, const std::string& user, const std::string& session)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Member& joined = m_members[member];
        joined = Member();
        joined.user = user;
        std::string classSession;
        korbo::road::SplitKindSessionName(session, &classSession, &joined.kind);
        joined.guide.Start(session, NowMs());
    }
    m_media.XTap(member, true);
}

void RtsigDetection::Left(const std::string& member)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_members.erase(member);
}

bool RtsigDetection::OnData(const std::string& id, int type, const uint8_t* data, std::size_t size)
{
    if (type != kAudioAccess) {
        return false;
    }
    Reader in(data, size);
    Type wireType{};
    uint8_t kind = 0;
    if (!in.Header(&wireType, &kind)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_members.find(id);
    if (found == m_members.end()) {
        return false;
    }
    Member& member = found->second;
    member.kind = member.kind == 0 ? kind : member.kind;
    if (wireType == Type::Media) {
        in.Str8();
        const uint8_t stream = in.U8();
        in.U32();
        in.U64();
        const uint16_t fragment = in.U16();
        if (in.Ok() && stream == static_cast<uint8_t>(korbo::wire::Stream::Audio) && fragment == 0) {
            ++member.audioReceived;
        }
        return false; // the echo brings it back
    }
    if (wireType != Type::TypedMessage) {
        return false;
    }
    // The sender's own claim is passed over: the member is who joined.
    in.Str8();
    const uint32_t messageType = in.U32();
    const std::string text = in.Str16();
    if (!in.AtEnd()) {
        Log("rtsig", "detection: a malformed typed message of " + member.user + " dropped");
        return true;
    }
    m_service.Message(member.guide, member.user, messageType, text, member.audioReceived, NowMs(),
                      [&](uint32_t t, const std::string& json) { Say(id, member, t, json); });
    return true;
}

void RtsigDetection::Tick()
{
    const int64_t nowMs = NowMs();
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [id, member] : m_members) {
        if (!member.guide.Active()) {
            continue;
        }
        const std::string& at = id;
        const Member& to = member;
        m_service.Tick(member.guide, member.audioReceived, nowMs,
                       [&](uint32_t t, const std::string& json) { Say(at, to, t, json); });
    }
}

void RtsigDetection::Say(const std::string& id, const Member& member, uint32_t type, const std::string& json)
{
    const uint8_t kind = static_cast<uint8_t>(member.kind != 0 ? member.kind : 8);
    const std::vector<uint8_t> bytes =
        Writer(Type::TypedMessage, kind).Str8(DetectionService::kServiceUser).U32(type).Str16(json).Bytes();
    if (!m_media.XSendData(id, kAudioAccess, bytes)) {
        Log("rtsig", "detection: no audio access of " + member.user + " for the service's line");
    }
}

} // namespace backend
