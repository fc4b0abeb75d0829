// The C interface's media sessions: their exports and the delegates that
// turn a media session's updates and packets into the host's callbacks.
#include "StrellApiHandles.h"
#include "StrellSessionHandles.h"
#include "strell/strell_api.h"

#include <Poco/Delegate.h>
#include <cstring>
#include <vector>

using strell::interfaceLock;
using strell::logger;
using namespace strell::api;

namespace {

constexpr int kMaxStreams = 36;

// Fills up to 36 records from the streams, skipping (with their line) the
// ones that do not fit; the number filled.
int FillStreams(const std::vector<strell::StrellMediaStream>& streams, strell_stream_info* out)
{
    int count = 0;
    for (const strell::StrellMediaStream& stream : streams) {
        if (count >= kMaxStreams) {
            break;
        }
        if (stream.key.size() >= sizeof(out->key)) {
            logger().error("too long stream key");
            continue;
        }
        if (stream.name.size() >= sizeof(out->name)) {
            logger().error("too long stream name");
            continue;
        }
        if (stream.audios.size() > 16) {
            logger().error("too long audio tracks");
            continue;
        }
        if (stream.videos.size() > 16) {
            logger().error("too long video tracks");
            continue;
        }
        strell_stream_info& info = out[count++];
        std::memset(&info, 0, sizeof info);
        std::memcpy(info.key, stream.key.c_str(), stream.key.size() + 1);
        std::memcpy(info.name, stream.name.c_str(), stream.name.size() + 1);
        info.type = stream.type;
        info.audio_count = static_cast<int32_t>(stream.audios.size());
        for (std::size_t i = 0; i < stream.audios.size(); ++i) {
            info.audios[i] = strell_track{stream.audios[i].ssrc, stream.audios[i].ssrcRed};
        }
        info.video_count = static_cast<int32_t>(stream.videos.size());
        for (std::size_t i = 0; i < stream.videos.size(); ++i) {
            info.videos[i] = strell_track{stream.videos[i].ssrc, stream.videos[i].ssrcRed};
        }
    }
    return count;
}

void OnSessionMediaUpdate(const void* sender, strell::StrellMediaUpdate& update)
{
    SessionRecord* record = EnterSessionCallback(sender);
    if (!record) {
        return;
    }
    strell_media_update_callback callback;
    {
        GlobalLock lock(interfaceLock());
        callback = lib().callbacks.mediaUpdate;
    }
    logger().information("OnSessionMediaUpdate streams size %lu, max %d",
                         static_cast<unsigned long>(update.streams.size()), kMaxStreams);
    if (update.streams.size() > static_cast<std::size_t>(kMaxStreams)) {
        logger().error("session update too much stream");
    } else if (callback) {
        strell_media_update record2;
        record2.kind = update.type;
        record2.count = FillStreams(update.streams, record2.streams);
        callback(&record->handle, &record2);
    }
    LeaveSessionCallback(record);
}

void OnSessionData(const void* sender, strell::DataPacket& packet, int video)
{
    CallSessionCallback(sender, &Callbacks::mediaData, [&](auto callback, auto* handle) {
        callback(handle, packet.data, packet.size, video);
    });
}

void OnSessionAudio(const void* sender, strell::DataPacket& packet)
{
    OnSessionData(sender, packet, 0);
}

void OnSessionVideo(const void* sender, strell::DataPacket& packet)
{
    OnSessionData(sender, packet, 1);
}

} // namespace

extern "C" {

strell_session* strell_session_new(strell_user* user, const char* name, uintptr_t user_data)
{
    Poco::AutoPtr<strell::StrellUserAgent> agent = AgentOf(user);
    if (!agent || !name) {
        return nullptr;
    }
    // The session holds its own reference to the agent.
    Poco::AutoPtr<strell::StrellMediaSession> session(new strell::StrellMediaSession(agent, name));
    strell_session* handle = strell::AttachSession(session.get(), user_data);
    if (!handle) {
        return nullptr;
    }
    session->mediaUpdated += Poco::delegate(&OnSessionMediaUpdate);
    session->audioPacketReceived += Poco::delegate(&OnSessionAudio);
    session->videoPacketReceived += Poco::delegate(&OnSessionVideo);
    return handle;
}

void strell_session_delete(strell_session* session)
{
    strell::DetachSession(session);
}

int strell_session_join(strell_session* handle)
{
    Poco::AutoPtr<strell::StrellSession> session = SessionOf(handle);
    if (!session) {
        return -1;
    }
    try {
        return session->join() == 0 ? 0 : -1;
    } catch (const std::exception&) {
        logger().error("session join error");
        return -1;
    }
}

int strell_session_leave(strell_session* handle)
{
    Poco::AutoPtr<strell::StrellSession> session = SessionOf(handle);
    if (!session) {
        return -1;
    }
    return Guarded("session leave error", [&]() { session->leave(); });
}

void strell_session_outgoing_data(strell_session* handle, const void* data, int len, int video)
{
    if (len < 0 || (!data && len > 0)) {
        logger().warning("send media data error: %d bytes at %s refused", len,
                         std::string(data ? "data" : "null"));
        return;
    }
    Poco::AutoPtr<strell::StrellMediaSession> session = MediaSessionOf(handle);
    if (!session) {
        return;
    }
    strell::OutgoingPacket packet;
    packet.data = static_cast<const uint8_t*>(data);
    packet.length = len;
    try {
        if (video) {
            session->sendVideo(packet);
        } else {
            session->sendAudio(packet);
        }
    } catch (const std::exception&) {
        logger().warning("send media data error");
    }
}

strell_local_stream strell_session_local_stream(strell_session* handle)
{
    strell_local_stream out{0, 0, 0, 0};
    Poco::AutoPtr<strell::StrellMediaSession> session = MediaSessionOf(handle);
    if (session) {
        const strell::StrellMediaSession::LocalStream local = session->localStream();
        out = strell_local_stream{local.assrc, local.assrcRed, local.vssrc, local.vssrcRed};
    }
    return out;
}

struct strell_session_media strell_session_media(strell_session* handle)
{
    struct strell_session_media out;
    out.count = 0;
    Poco::AutoPtr<strell::StrellMediaSession> session = MediaSessionOf(handle);
    if (!session) {
        return out;
    }
    const std::vector<strell::StrellMediaStream> streams = session->remoteStreams();
    logger().information("strell_session_media remote streams size %lu, max %d",
                         static_cast<unsigned long>(streams.size()), kMaxStreams);
    if (streams.size() > static_cast<std::size_t>(kMaxStreams)) {
        logger().error("too long publishers in session");
        return out;
    }
    out.count = FillStreams(streams, out.streams);
    return out;
}

int strell_session_stats(strell_session* handle, int media, int kind)
{
    Poco::AutoPtr<strell::StrellMediaSession> session = MediaSessionOf(handle);
    if (!session || (media != 1 && media != 2)) {
        return -1;
    }
    switch (kind) {
    case 0:
        return session->getRtt(media);
    case 1:
        return session->getUpLoss(media);
    case 2:
        return session->getDownLoss(media);
    default:
        return -1;
    }
}

int strell_session_info(strell_session* handle, const char* key, char* buf, unsigned buf_len)
{
    Poco::AutoPtr<strell::StrellSession> session = SessionOf(handle);
    if (!session || !key) {
        return -1;
    }
    return CopyText(session->info(key, std::string()), buf, buf_len);
}

int strell_session_error(strell_session* handle)
{
    Poco::AutoPtr<strell::StrellSession> session = SessionOf(handle);
    return session ? session->getError() : -1;
}

} // extern "C"
