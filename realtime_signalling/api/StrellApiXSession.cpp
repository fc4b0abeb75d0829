// The C interface's extended sessions: their exports, the conversions
// between the engine's fixed records and the session's lists, and the
// delegates that turn an extended session's events into the host's
// callbacks.
#include "StrellApiHandles.h"
#include "StrellSessionHandles.h"
#include "strell/strell_api.h"

#include <Poco/Delegate.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

using strell::interfaceLock;
using strell::logger;
using namespace strell::api;

namespace {

// The finer results of the message, video size and BOT100 functions.
enum XResult
{
    kXNotInitialised = -5,
    kXUnknownHandle = -3,
    kXNoObject = -4,
};

int FindXSession(strell_session* handle, Poco::AutoPtr<strell::StrellXSession>* out)
{
    {
        GlobalLock lock(interfaceLock());
        if (!lib().core) {
            return kXNotInitialised;
        }
        if (!handle || lib().sessions.count(handle) == 0) {
            return kXUnknownHandle;
        }
        if (!handle->object) {
            return kXNoObject;
        }
    }
    *out = XSessionOf(handle);
    return *out ? 0 : kXUnknownHandle;
}

constexpr int kMaxPublishers = 36;
constexpr int kMaxPublisherStreams = 16;
constexpr int kMaxTexts = 128;

// The engine's list: at most 36 publishers of at most 16 streams; keys end
// at their first zero or after 100 bytes.
std::vector<strell::XSessionPublisher> toPublisherVector(const strell_publisher_list& list)
{
    const int count = std::min(std::max(list.count, 0), kMaxPublishers);
    logger().information("toPublisherVector size %d, max %d", list.count, kMaxPublishers);
    std::vector<strell::XSessionPublisher> out;
    for (int i = 0; i < count; ++i) {
        const strell_publisher& from = list.publishers[i];
        strell::XSessionPublisher publisher;
        publisher.key.assign(from.key, strnlen(from.key, sizeof from.key));
        const int streams = std::min(std::max(from.stream_count, 0), kMaxPublisherStreams);
        for (int j = 0; j < streams; ++j) {
            publisher.streams[from.streams[j].type] =
                strell::XSessionStream{from.streams[j].stream_id, from.streams[j].type};
        }
        out.push_back(publisher);
    }
    return out;
}

void toPublisherList(const std::vector<strell::XSessionPublisher>& publishers, strell_publisher_list& out)
{
    logger().information("toPublisherList size %d, max %d", static_cast<int>(publishers.size()),
                         kMaxPublishers);
    std::size_t count = publishers.size();
    if (count > static_cast<std::size_t>(kMaxPublishers)) {
        logger().error("too much publishers");
        count = kMaxPublishers;
    }
    out.count = static_cast<int32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const strell::XSessionPublisher& from = publishers[i];
        strell_publisher& to = out.publishers[i];
        std::memset(&to, 0, sizeof to);
        const std::size_t length = std::min(from.key.size(), sizeof to.key - 1);
        std::memcpy(to.key, from.key.data(), length);
        if (from.streams.size() > static_cast<std::size_t>(kMaxPublisherStreams)) {
            logger().error("too much stream for publisher %s", strell::EscapeLogText(from.key));
        }
        int streams = 0;
        for (const auto& stream : from.streams) {
            if (streams == kMaxPublisherStreams) {
                break;
            }
            to.streams[streams++] = strell_publisher_stream{stream.first, stream.second.streamId};
        }
        to.stream_count = streams;
    }
}

void OnXSessionData(const void* sender, strell::DataReceivedArgs& args)
{
    CallSessionCallback(sender, &Callbacks::dataReceived, [&](auto callback, auto* handle) {
        callback(handle, args.data, args.size, args.streamType);
    });
}

void OnPublisherUpdate(const void* sender, strell::XSessionPublisherUpdate& update)
{
    CallSessionCallback(sender, &Callbacks::publisherUpdate, [&](auto callback, auto* handle) {
        strell_publisher_update out;
        out.kind = update.type == 0 ? 1 : 2;
        toPublisherList(update.publishers, out.list);
        callback(handle, &out);
    });
}

void OnXSessionConfigUpdate(const void* sender, strell::XSessionConfigUpdate& update)
{
    if (update.configs.empty()) {
        return;
    }
    CallSessionCallback(sender, &Callbacks::configUpdate, [&](auto callback, auto* handle) {
        std::vector<const char*> keys;
        std::vector<const char*> values;
        for (const auto& entry : update.configs) {
            keys.push_back(entry.first.c_str());
            values.push_back(entry.second.c_str());
        }
        callback(handle, keys.data(), values.data(), static_cast<int>(keys.size()));
    });
}

void OnRtmpUpdate(const void* sender, strell::XSessionRtmpUpdate& update)
{
    CallSessionCallback(sender, &Callbacks::rtmpUpdate, [&](auto callback, auto* handle) {
        const strell_text text{update.rtmp.c_str(), static_cast<int32_t>(update.rtmp.size())};
        callback(handle, &text);
    });
}

void OnXSessionEvent(const void* sender, strell::XSessionEventArgs& args)
{
    CallSessionCallback(sender, &Callbacks::xsessionEvent,
                        [&](auto callback, auto* handle) { callback(handle, args.type, args.param); });
}

void OnXSessionMsg(const void* sender, strell::XSessionMsg& message)
{
    CallSessionCallback(sender, &Callbacks::xsessionMsg, [&](auto callback, auto* handle) {
        const strell_xsession_msg out{message.type, message.from.c_str(), message.content.c_str()};
        callback(handle, &out);
    });
}

void OnXSessionTransaction(const void* sender, strell::XSessionTransaction& transaction)
{
    CallSessionCallback(sender, &Callbacks::transaction, [&](auto callback, auto* handle) {
        const strell_transaction out{transaction.cid.c_str(), transaction.event.c_str(),
                                     transaction.body.c_str()};
        callback(handle, &out);
    });
}

// Up to 128 texts, with a warning for the rest.
int TextTable(const std::vector<std::string>& texts, const char** table, const char* warning)
{
    int count = static_cast<int>(texts.size());
    if (count > kMaxTexts) {
        logger().warning(warning, count, kMaxTexts);
        count = kMaxTexts;
    }
    for (int i = 0; i < count; ++i) {
        table[i] = texts[static_cast<std::size_t>(i)].c_str();
    }
    return count;
}

void OnBot100Action(const void* sender, strell::XSessionBOT100Action& action)
{
    CallSessionCallback(sender, &Callbacks::bot100Action, [&](auto callback, auto* handle) {
        const char* table[kMaxTexts + 1] = {};
        const int count =
            TextTable(action.results, table, "truncated bot100 action results size from %d to %d.");
        const strell_bot100_action out{action.action.c_str(), table, count, action.error.c_str()};
        callback(handle, &out);
    });
}

void OnBot100Notify(const void* sender, strell::XSessionBOT100Notify& notify)
{
    CallSessionCallback(sender, &Callbacks::bot100Notify, [&](auto callback, auto* handle) {
        const char* table[kMaxTexts + 1] = {};
        const int count = TextTable(notify.args, table, "truncated bot100 notify args size from %d to %d.");
        const strell_bot100_notify out{notify.action.c_str(), notify.cause.c_str(), table, count};
        callback(handle, &out);
    });
}
static_assert(sizeof(strell_publisher) == 232, "the engine's publisher record");
static_assert(sizeof(strell_publisher_list) == 8356, "the engine's publisher list");
static_assert(sizeof(strell_publisher_update) == 8360, "the engine's publisher update");
static_assert(sizeof(strell_local_streams) == 132, "the engine's local streams");
static_assert(sizeof(strell_call_config) == 16 && sizeof(strell_audio_config) == 8, "the engine's configs");
static_assert(sizeof(strell_video_config) == 36 && offsetof(strell_video_config, enable) == 24 &&
                  offsetof(strell_video_config, height) == 28,
              "the engine's video config");

// Null with a count above 0 is refused; a negative count reads as none.
bool TypesOf(const int32_t* types, int count, std::vector<int32_t>* out)
{
    if (count > 0 && !types) {
        return false;
    }
    if (count > 0) {
        out->assign(types, types + count);
    }
    return true;
}

void FillVideo(const strell::VideoConfigRecord& record, strell_video_config* out)
{
    std::memset(out, 0, sizeof *out);
    out->start_bitrate = record.startBitrate;
    out->min_bitrate = record.minBitrate;
    out->max_bitrate = record.maxBitrate;
    out->max_framerate = record.maxFramerate;
    out->target_bitrate = record.targetBitrate;
    out->width = record.width;
    out->enable = record.enable;
    out->enforce_min_bitrate = record.enforceMinBitrate;
    out->height = record.height;
    out->qp = record.qp;
}

// Runs one of the finer-result operations with its failure lines.
template <class Call> int XCall(strell_session* xsession, const char* name, Call call)
{
    Poco::AutoPtr<strell::StrellXSession> session;
    const int found = FindXSession(xsession, &session);
    if (found != 0) {
        return found;
    }
    try {
        return call(*session);
    } catch (const Poco::Exception& e) {
        logger().error(std::string(name) + " error %s", e.displayText());
    } catch (const std::exception& e) {
        logger().error(std::string(name) + " %s", std::string(e.what()));
    }
    return kXNotInitialised;
}

} // namespace

extern "C" {

strell_session* strell_xsession_new(strell_user* user, const char* name, uintptr_t user_data)
{
    Poco::AutoPtr<strell::StrellUserAgent> agent = AgentOf(user);
    if (!agent || !name) {
        return nullptr;
    }
    Poco::AutoPtr<strell::StrellXSession> session(new strell::StrellXSession(agent, name));
    strell_session* handle = strell::AttachSession(session.get(), user_data);
    if (!handle) {
        return nullptr;
    }
    session->publisherUpdated += Poco::delegate(&OnPublisherUpdate);
    session->dataReceived += Poco::delegate(&OnXSessionData);
    session->rtmpUpdated += Poco::delegate(&OnRtmpUpdate);
    session->sessionEvent += Poco::delegate(&OnXSessionEvent);
    session->configUpdated += Poco::delegate(&OnXSessionConfigUpdate);
    session->messageReceived += Poco::delegate(&OnXSessionMsg);
    session->transactionReceived += Poco::delegate(&OnXSessionTransaction);
    session->bot100ActionCompleted += Poco::delegate(&OnBot100Action);
    session->bot100Notified += Poco::delegate(&OnBot100Notify);
    return handle;
}

void strell_xsession_delete(strell_session* xsession)
{
    if (!XSessionOf(xsession)) {
        return;
    }
    strell::DetachSession(xsession, true);
}

int strell_xsession_setting(strell_session* xsession, const char* key, const char* value)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session || !key || !value) {
        return -1;
    }
    return Guarded("add setting error", [&]() { session->addSetting(key, value); });
}

int strell_xsession_join(strell_session* xsession, const int32_t* stream_types, int count)
{
    {
        GlobalLock lock(interfaceLock());
        if (!lib().core) {
            return -1;
        }
    }
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session) {
        logger().error("can not find media session!");
        return -1;
    }
    std::vector<int32_t> types;
    if (!TypesOf(stream_types, count, &types)) {
        logger().error("session join error");
        return -1;
    }
    try {
        session->setMediaTypes(types);
        if (session->join() != 0) {
            logger().error("session join error");
            return -1;
        }
    } catch (const std::exception&) {
        logger().error("session join error");
        return -1;
    }
    return 0;
}

int strell_xsession_leave(strell_session* xsession)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session) {
        return -1;
    }
    return Guarded("session leave error", [&]() { session->leave(); });
}

int strell_xsession_publish(strell_session* xsession, const int32_t* stream_types, int count)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    std::vector<int32_t> types;
    if (!session || !TypesOf(stream_types, count, &types)) {
        return -1;
    }
    return Guarded("publish error", [&]() { session->publish(types); });
}

int strell_xsession_unpublish(strell_session* xsession, const int32_t* stream_types, int count)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    std::vector<int32_t> types;
    if (!session || !TypesOf(stream_types, count, &types)) {
        return -1;
    }
    return Guarded("unPublish error", [&]() { session->unPublish(types); });
}

int strell_xsession_subscribe(strell_session* xsession, const strell_publisher_list* publishers)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session || !publishers) {
        return -1;
    }
    return Guarded("subscribe error", [&]() { session->subscribe(toPublisherVector(*publishers)); });
}

int strell_xsession_unsubscribe(strell_session* xsession, const strell_publisher_list* publishers)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session || !publishers) {
        return -1;
    }
    return Guarded("unSubscribe error", [&]() { session->unSubscribe(toPublisherVector(*publishers)); });
}

int strell_xsession_get_publisher(strell_session* xsession, strell_publisher_list* out)
{
    if (!out) {
        return -1;
    }
    out->count = 0;
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session) {
        return -1;
    }
    std::vector<strell::XSessionPublisher> list;
    for (const auto& entry : session->publishers()) {
        list.push_back(entry.second);
    }
    toPublisherList(list, *out);
    return 0;
}

int strell_xsession_get_local_stream(strell_session* xsession, strell_local_streams* out)
{
    if (!out) {
        return -1;
    }
    out->count = 0;
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session) {
        return -1;
    }
    const std::map<int32_t, strell::XSessionStream> streams = session->localStreams();
    if (streams.size() > 16) {
        logger().error("too many local stream");
    }
    int count = 0;
    for (const auto& entry : streams) {
        if (count == 16) {
            break;
        }
        out->streams[count++] = strell_local_stream_entry{entry.first, entry.second.streamId};
    }
    out->count = count;
    return 0;
}

int strell_xsession_get_call_config(strell_session* xsession, strell_call_config* out)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    strell::CallConfigRecord record;
    if (!session || !out || !session->callConfig(record)) {
        return -1;
    }
    *out =
        strell_call_config{record.startBitrate, record.minBitrate, record.maxBitrate, record.reserveBitrate};
    return 0;
}

int strell_xsession_get_audio_config(strell_session* xsession, strell_audio_config* out)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    strell::AudioConfigRecord record;
    if (!session || !out || !session->audioConfig(record)) {
        return -1;
    }
    *out = strell_audio_config{record.minBitrate, record.maxBitrate};
    return 0;
}

int strell_xsession_get_camera_config(strell_session* xsession, strell_video_config* out)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    strell::VideoConfigRecord record;
    if (!session || !out || !session->cameraConfig(record)) {
        return -1;
    }
    FillVideo(record, out);
    return 0;
}

int strell_xsession_get_capture_config(strell_session* xsession, strell_video_config* out)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    strell::VideoConfigRecord record;
    if (!session || !out || !session->captureConfig(record)) {
        return -1;
    }
    FillVideo(record, out);
    return 0;
}

int strell_xsession_stats(strell_session* xsession, int stream_type, int kind)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session || session->chosenAccess(stream_type) == 0) {
        return -1;
    }
    switch (kind) {
    case 0:
        return session->getRtt(stream_type);
    case 1:
        return session->getUpLoss(stream_type);
    case 2:
        return session->getDownLoss(stream_type);
    default:
        return -1;
    }
}

uint32_t strell_xsession_media_stats(strell_session* xsession, int stream_type, int kind)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session) {
        return 0;
    }
    int64_t value = 0;
    switch (kind) {
    case 3:
        value = session->getSentPackets(stream_type);
        break;
    case 4:
        value = session->getSentBytes(stream_type);
        break;
    case 5:
        value = session->getSentFlaggedPackets(stream_type);
        break;
    case 6:
        value = session->getSentFlaggedBytes(stream_type);
        break;
    case 7:
        value = session->getReceivedPackets(stream_type);
        break;
    case 8:
        value = session->getReceivedBytes(stream_type);
        break;
    default:
        return 0;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
}

int strell_xsession_traceroute(strell_session* xsession, int stream_type, char* buf, int buf_len)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session) {
        return -1;
    }
    const std::string text = session->getTraceroute(stream_type);
    if (buf && buf_len > 0 && text.size() < static_cast<std::size_t>(buf_len)) {
        std::memcpy(buf, text.c_str(), text.size() + 1);
    }
    return static_cast<int>(text.size());
}

void strell_xsession_outgoing_data(strell_session* xsession, uint8_t kind, const void* data, int len,
                                   int stream_type)
{
    if (len < 0 || (!data && len > 0)) {
        logger().warning("send xsession data error: %d bytes at %s refused", len,
                         std::string(data ? "data" : "null"));
        return;
    }
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session) {
        return;
    }
    strell::OutgoingPacket packet;
    packet.flag = kind;
    packet.data = static_cast<const uint8_t*>(data);
    packet.length = len;
    try {
        session->sendData(packet, stream_type);
    } catch (const std::exception&) {
        logger().warning("send xsession data error");
    }
}

int strell_xsession_send_msg(strell_session* xsession, int type, const char* to, const char* content)
{
    if (!to) {
        return -1;
    }
    if (!content) {
        return -2;
    }
    const std::string recipient(to);
    const std::string text(content);
    return XCall(xsession, "strell_xsession_send_msg",
                 [&](strell::StrellXSession& s) { return s.sendMessage(type, text, recipient); });
}

int strell_xsession_video_resolution_change(strell_session* xsession, int width, int height)
{
    return XCall(xsession, "strell_xsession_video_resolution_change",
                 [&](strell::StrellXSession& s) { return s.sendResolutionChanged(width, height); });
}

int strell_xsession_response_transaction(strell_session* xsession, const char* transaction_id, int code,
                                         const char* body)
{
    Poco::AutoPtr<strell::StrellXSession> session = XSessionOf(xsession);
    if (!session || !transaction_id) {
        return -1;
    }
    try {
        session->respondTransaction(transaction_id, code, body ? std::string(body) : std::string());
    } catch (const Poco::Exception& e) {
        logger().error("response tran error %s", e.displayText());
        return -1;
    } catch (const std::exception& e) {
        logger().error("response tran error %s", std::string(e.what()));
        return -1;
    } catch (...) {
        logger().error("response tran error unknow");
        return -1;
    }
    return 0;
}

int strell_xsession_bot100_list(bool aibot, strell_session* xsession, const char* channel)
{
    const std::string subject = channel && *channel ? channel : ".";
    return XCall(xsession, "strell_xsession_bot100_list",
                 [&](strell::StrellXSession& s) { return s.bot100List(aibot, subject); });
}

int strell_xsession_bot100_play(bool aibot, strell_session* xsession, const char* resource, int value)
{
    const std::string subject = resource ? resource : "";
    return XCall(xsession, "strell_xsession_bot100_play",
                 [&](strell::StrellXSession& s) { return s.bot100Play(aibot, subject, value); });
}

int strell_xsession_bot100_stop(bool aibot, strell_session* xsession, const char* key)
{
    const std::string subject = key ? key : "";
    return XCall(xsession, "strell_xsession_bot100_stop",
                 [&](strell::StrellXSession& s) { return s.bot100Stop(aibot, subject); });
}

int strell_xsession_bot100_set_pause(bool aibot, strell_session* xsession, const char* key, bool pause)
{
    const std::string subject = key ? key : "";
    return XCall(xsession, "strell_xsession_bot100_set_pause",
                 [&](strell::StrellXSession& s) { return s.bot100SetPause(aibot, subject, pause); });
}

int strell_xsession_error(strell_session* xsession)
{
    return strell_session_error(xsession);
}

int strell_xsession_config(strell_session* xsession)
{
    return strell_session_error(xsession);
}

int strell_xsession_info()
{
    return -1;
}

} // extern "C"

namespace strell {

std::vector<XSessionPublisher> PublisherVectorOf(const strell_publisher_list& list)
{
    return toPublisherVector(list);
}

void PublisherListOf(const std::vector<XSessionPublisher>& publishers, strell_publisher_list& out)
{
    toPublisherList(publishers, out);
}

} // namespace strell
