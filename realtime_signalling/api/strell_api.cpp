// The C interface: one global recursive lock around every export, handle
// records looked up in their sets before use, and the delegates that turn
// the agents' events into the host's callbacks.
#include "strell/strell_api.h"

#include "StrellSessionHandles.h"
#include "core/StrellCore.h"
#include "core/StrellLogger.h"
#include "session/StrellMediaSession.h"
#include "session/StrellUserAgent.h"
#include "sts.pb.h"

#include <Poco/Delegate.h>
#include <Poco/Environment.h>
#include <Poco/ErrorHandler.h>
#include <Poco/JSON/Object.h>
#include <Poco/ThreadPool.h>
#include <Poco/Timestamp.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/utsname.h>
#include <thread>

using strell::interfaceLock;
using strell::logger;
using strell::StrellUserAgent;

namespace {

typedef Poco::Mutex::ScopedLock GlobalLock;

class StrellErrorHandler : public Poco::ErrorHandler
{
public:
    void exception(const Poco::Exception& e) override
    {
        logger().error("exception from strell %s", e.displayText());
    }
    void exception(const std::exception& e) override
    {
        logger().error("exception from strell %s", std::string(e.what()));
    }
    void exception() override { logger().error("unknow exception from strell"); }
};

// A handle record with the count of the callbacks that run for it: a
// delete during a callback frees it once that callback has returned.
struct UserRecord
{
    strell_user handle{};
    StrellUserAgent* agent = nullptr;
    int running = 0; // guarded by the global lock
    bool deleted = false;
};

// A C timer that knows whether its callback runs, so that its delete can
// wait for it.
class CTimer : public strell::strell_timer
{
public:
    CTimer(void (*callback)(void*, int), void* data, int arg)
        : strell_timer(data, callback, arg), callback(callback), data(data)
    {
    }
    void run() override
    {
        m_thread.store(std::this_thread::get_id());
        ++m_running;
        strell_timer::run();
        --m_running;
    }
    bool runningElsewhere() const
    {
        return m_running.load() > 0 && m_thread.load() != std::this_thread::get_id();
    }

    void (*callback)(void*, int);
    void* data;

private:
    std::atomic<int> m_running{0};
    std::atomic<std::thread::id> m_thread{};
};

struct Callbacks
{
    strell_user_state_callback userState = nullptr;
    strell_user_event_callback userEvent = nullptr;
    strell_state_changed_callback stateChanged = nullptr;
    strell_media_update_callback mediaUpdate = nullptr;
    strell_media_data_callback mediaData = nullptr;
    strell_session_callback session[9] = {}; // the x-session callbacks, in order
};

struct SessionRecord
{
    strell_session handle{};
    strell::StrellSession* session = nullptr;
    int running = 0; // guarded by the global lock
    bool deleted = false;
};

struct Library
{
    Callbacks callbacks;
    strell::StrellCore* core = nullptr;
    bool terminating = false;
    std::set<strell_user*> users;
    std::map<const void*, UserRecord*> userByAgent;
    std::set<strell_session*> sessions;
    std::map<const void*, SessionRecord*> sessionBySender;
    std::list<Poco::AutoPtr<CTimer>> timers;
};

Library& lib()
{
    static Library library;
    return library;
}

UserRecord* RecordOf(strell_user* user)
{
    return reinterpret_cast<UserRecord*>(user);
}

// The record of a known, live handle; null otherwise. Global lock held.
UserRecord* FindUser(strell_user* user)
{
    if (!user || lib().users.count(user) == 0) {
        return nullptr;
    }
    return RecordOf(user);
}

void FreeIfDone(UserRecord* record)
{
    if (record->deleted && record->running == 0) {
        delete record;
    }
}

// Takes the record of the agent that sent an event for one callback: null
// when terminating, not initialised, or the handle is gone. The sender is
// only a key: it may already be destroyed.
UserRecord* EnterUserCallback(const void* sender)
{
    GlobalLock lock(interfaceLock());
    if (lib().terminating || !lib().core) {
        return nullptr;
    }
    const auto found = lib().userByAgent.find(sender);
    if (found == lib().userByAgent.end() || found->second->deleted) {
        return nullptr;
    }
    ++found->second->running;
    return found->second;
}

void LeaveUserCallback(UserRecord* record)
{
    GlobalLock lock(interfaceLock());
    --record->running;
    FreeIfDone(record);
}

int MapUserState(strell::UserAgentState state)
{
    switch (state) {
    case strell::UA_STATE_INIT:
        return 0;
    case strell::UA_STATE_REQUEST_LBS:
        return 1;
    case strell::UA_STATE_LOGINED:
        return 2;
    case strell::UA_STATE_LOGOUT:
        return 3;
    case strell::UA_STATE_ERROR:
        return 4;
    case strell::UA_STATE_LBS_ADDR_READY:
        return 5;
    default:
        return -1;
    }
}

void OnUserStateChanged(const void* sender, strell::UserAgentState& state)
{
    const int value = MapUserState(state);
    if (value < 0) {
        return; // UA_STATE_LOGINING is not told
    }
    UserRecord* record = EnterUserCallback(sender);
    if (!record) {
        return;
    }
    strell_user_state_callback callback;
    {
        GlobalLock lock(interfaceLock());
        callback = lib().callbacks.userState;
    }
    if (callback) {
        callback(&record->handle, value);
    }
    LeaveUserCallback(record);
}

void OnUserEvent(const void* sender, strell::UserAgentEvent& event)
{
    UserRecord* record = EnterUserCallback(sender);
    if (!record) {
        return;
    }
    strell_user_event_callback callback;
    {
        GlobalLock lock(interfaceLock());
        callback = lib().callbacks.userEvent;
    }
    if (callback) {
        callback(&record->handle, event.type, event.code, event.detail);
    }
    LeaveUserCallback(record);
}

// The agent of a known handle, held for a call made after the global lock
// is given up: calls that reach the reactor (connect, send, close) never run
// under it, since a callback running inside a reactor handler waits for it.
Poco::AutoPtr<StrellUserAgent> AgentOf(strell_user* user)
{
    GlobalLock lock(interfaceLock());
    UserRecord* record = lib().core ? FindUser(user) : nullptr;
    return record ? Poco::AutoPtr<StrellUserAgent>(record->agent, true) : Poco::AutoPtr<StrellUserAgent>();
}

int MapSessionState(strell::SessionState state)
{
    switch (state) {
    case strell::SESSION_INIT:
        return 0;
    case strell::SESSION_PREPAREING:
    case strell::SESSION_JOINING:
        return 1;
    case strell::SESSION_JOINED:
        return 2;
    case strell::SESSION_LEAVE:
        return 3;
    case strell::SESSION_ERROR:
        return 4;
    }
    return 4;
}

void OnSessionStateChanged(const void* sender, strell::SessionState& state)
{
    SessionRecord* record = nullptr;
    strell_state_changed_callback callback = nullptr;
    {
        GlobalLock lock(interfaceLock());
        if (lib().terminating) {
            logger().error("OnSessionStateChanged terminating");
            return;
        }
        const auto found = lib().sessionBySender.find(sender);
        if (!lib().core || found == lib().sessionBySender.end() || found->second->deleted) {
            logger().error("session callbacks is null");
            return;
        }
        record = found->second;
        ++record->running;
        callback = lib().callbacks.stateChanged;
    }
    logger().error("OnSessionStateChanged state_changed_callback %?X",
                   static_cast<uint64_t>(reinterpret_cast<uintptr_t>(callback)));
    if (callback) {
        callback(&record->handle, MapSessionState(state));
    }
    GlobalLock lock(interfaceLock());
    --record->running;
    if (record->deleted && record->running == 0) {
        delete record;
    }
}

// The record of the session that raised an event, held for one callback;
// null when terminating or the handle is gone.
SessionRecord* EnterSessionCallback(const void* sender)
{
    GlobalLock lock(interfaceLock());
    if (lib().terminating) {
        return nullptr;
    }
    const auto found = lib().sessionBySender.find(sender);
    if (!lib().core || found == lib().sessionBySender.end() || found->second->deleted) {
        logger().error("session callbacks is null");
        return nullptr;
    }
    ++found->second->running;
    return found->second;
}

void LeaveSessionCallback(SessionRecord* record)
{
    GlobalLock lock(interfaceLock());
    --record->running;
    if (record->deleted && record->running == 0) {
        delete record;
    }
}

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
    SessionRecord* record = EnterSessionCallback(sender);
    if (!record) {
        return;
    }
    strell_media_data_callback callback;
    {
        GlobalLock lock(interfaceLock());
        callback = lib().callbacks.mediaData;
    }
    if (callback) {
        callback(&record->handle, packet.data, packet.size, video);
    }
    LeaveSessionCallback(record);
}

void OnSessionAudio(const void* sender, strell::DataPacket& packet)
{
    OnSessionData(sender, packet, 0);
}

void OnSessionVideo(const void* sender, strell::DataPacket& packet)
{
    OnSessionData(sender, packet, 1);
}

// The session of a known handle, held for a call made after the global lock
// is given up (joins, leaves and sends reach the agent's connection).
Poco::AutoPtr<strell::StrellSession> SessionOf(strell_session* handle)
{
    GlobalLock lock(interfaceLock());
    if (!lib().core || !handle || lib().sessions.count(handle) == 0) {
        return Poco::AutoPtr<strell::StrellSession>();
    }
    auto* record = reinterpret_cast<SessionRecord*>(handle);
    return Poco::AutoPtr<strell::StrellSession>(record->session, true);
}

Poco::AutoPtr<strell::StrellMediaSession> MediaSessionOf(strell_session* handle)
{
    Poco::AutoPtr<strell::StrellSession> session = SessionOf(handle);
    auto* media = dynamic_cast<strell::StrellMediaSession*>(session.get());
    return Poco::AutoPtr<strell::StrellMediaSession>(media, true);
}

std::once_flag g_errorHandlerOnce;

int CopyText(const std::string& text, char* buf, long long bufLen)
{
    if (text.empty() || !buf || bufLen < static_cast<long long>(text.size()) + 1) {
        return -1;
    }
    std::memcpy(buf, text.data(), text.size());
    return static_cast<int>(text.size());
}

} // namespace

extern "C" {

int strell_core_init(const char* log_path, int log_level, strell_user_state_callback user_state_callback,
                     strell_user_event_callback user_event_callback,
                     strell_state_changed_callback state_changed_callback, strell_media_update_callback c4,
                     strell_media_data_callback c5, strell_session_callback c6, strell_session_callback c7,
                     strell_session_callback c8, strell_session_callback c9, strell_session_callback c10,
                     strell_session_callback c11, strell_session_callback c12, strell_session_callback c13,
                     strell_session_callback c14)
{
    GlobalLock lock(interfaceLock());
    if (lib().core || lib().terminating) {
        return -1;
    }
    std::call_once(g_errorHandlerOnce, []() {
        static StrellErrorHandler handler;
        Poco::ErrorHandler::set(&handler);
    });
    strell::StrellCoreOptions options;
    options.logLevel = log_level;
    if (log_path) {
        options.logPath = log_path;
    }
    lib().core = new strell::StrellCore(options);
    Callbacks& c = lib().callbacks;
    c.userState = user_state_callback;
    c.userEvent = user_event_callback;
    c.stateChanged = state_changed_callback;
    c.mediaUpdate = c4;
    c.mediaData = c5;
    strell_session_callback rest[9] = {c6, c7, c8, c9, c10, c11, c12, c13, c14};
    std::copy(rest, rest + 9, c.session);
    return 0;
}

void strell_core_run()
{
    GlobalLock lock(interfaceLock());
    if (lib().core) {
        lib().core->start();
    }
}

void strell_core_stop() {}

void strell_core_terminate()
{
    std::set<strell_user*> users;
    std::set<strell_session*> sessions;
    strell::StrellCore* core = nullptr;
    {
        GlobalLock lock(interfaceLock());
        if (lib().terminating || !lib().core) {
            return;
        }
        core = lib().core;
        lib().terminating = true;
        users = lib().users;
        sessions = lib().sessions;
    }
    for (strell_session* session : sessions) {
        strell::DetachSession(session);
    }
    for (strell_user* user : users) {
        strell_user_delete(user);
    }
    core->stop();
    // Joined, not stopped: a stopped default pool breaks the next init's
    // asynchronous events.
    Poco::ThreadPool::defaultPool().joinAll();
    // An agent's last reference can go on its own timer's thread, which a
    // detached thread then ends: a program that exits right after this call
    // would otherwise run agent code amid its static destructors.
    if (!StrellUserAgent::WaitAllGone(3000)) {
        logger().error("user agents still alive at terminate");
    }
    {
        GlobalLock lock(interfaceLock());
        lib().core = nullptr;
    }
    delete core;
    {
        GlobalLock lock(interfaceLock());
        lib().callbacks = Callbacks();
        lib().timers.clear();
        lib().terminating = false;
    }
}

int strell_core_system_info(char* buf, int buf_len)
{
    Poco::JSON::Object object;
    try {
        object.set("os", "linux");
        object.set("osa", Poco::Environment::osArchitecture());
        struct utsname name;
        if (::uname(&name) == 0) {
            object.set("osv", std::string(name.release) + " (Build " + name.version + ")");
        }
        object.set("name", Poco::Environment::nodeName());
        object.set("pc", static_cast<int>(Poco::Environment::processorCount()));
        Poco::Environment::NodeId id;
        Poco::Environment::nodeId(id);
        char text[18];
        std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", id[0], id[1], id[2], id[3], id[4],
                      id[5]);
        object.set("did", std::string(text));
    } catch (...) {
    }
    std::ostringstream out;
    object.stringify(out);
    const std::string text = out.str();
    if (!buf || buf_len < static_cast<int>(text.size()) + 1) {
        return -1;
    }
    std::memcpy(buf, text.data(), text.size());
    return static_cast<int>(text.size());
}

int strell_core_timer_new(void (*callback)(void*, int), void* data, int interval_ms, int arg)
{
    GlobalLock lock(interfaceLock());
    if (!lib().core || !callback || interval_ms <= 0) {
        return -1;
    }
    for (const auto& timer : lib().timers) {
        if (timer->callback == callback && timer->data == data) {
            return -1;
        }
    }
    Poco::AutoPtr<CTimer> timer(new CTimer(callback, data, arg));
    lib().timers.push_back(timer);
    lib().core->timer().schedule(timer, interval_ms, interval_ms);
    return 0;
}

int strell_core_timer_delete(void (*callback)(void*, int), void* data)
{
    Poco::AutoPtr<CTimer> found;
    {
        GlobalLock lock(interfaceLock());
        if (!lib().core) {
            return -1;
        }
        for (auto it = lib().timers.begin(); it != lib().timers.end(); ++it) {
            if ((*it)->callback == callback && (*it)->data == data) {
                found = *it;
                found->cancel();
                lib().timers.erase(it);
                break;
            }
        }
    }
    if (!found) {
        return -1;
    }
    // A run already past its check ends before the caller frees the data;
    // the wait is outside the lock, which the callback may need.
    while (found->runningElsewhere()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

strell_user* strell_user_new(const strell_user_config* config, uintptr_t user_data)
{
    GlobalLock lock(interfaceLock());
    if (!lib().core || lib().terminating || !config) {
        return nullptr;
    }
    strell::StrellUserConfig copy;
    copy.key = config->key;
    copy.password = config->password;
    copy.lbsAddresses = config->lbs_addresses;
    const std::string* carried[6] = {&config->app_id,      &config->device_id, &config->client_version,
                                     &config->client_type, &config->network,   &config->extra};
    for (int i = 0; i < 6; ++i) {
        copy.carried[i] = *carried[i];
    }
    // Signed: a negative count is below 5 too.
    copy.resolveTimeoutS = config->resolve_timeout_s < 5 ? 5 : config->resolve_timeout_s;
    Poco::AutoPtr<StrellUserAgent> agent(new StrellUserAgent(lib().core, copy));
    agent->stateEvent += Poco::delegate(&OnUserStateChanged);
    agent->userEvent += Poco::delegate(&OnUserEvent);
    auto* record = new UserRecord();
    record->handle.user_data = user_data;
    record->handle.object = agent.get();
    record->agent = agent.duplicate();
    agent->setHandle(&record->handle);
    lib().users.insert(&record->handle);
    lib().userByAgent[agent.get()] = record;
    return &record->handle;
}

void strell_user_delete(strell_user* user)
{
    Poco::AutoPtr<StrellUserAgent> agent;
    {
        GlobalLock lock(interfaceLock());
        UserRecord* record = lib().core ? FindUser(user) : nullptr;
        if (!record) {
            return;
        }
        // From here on the handle is unknown and the agent's events find
        // no record; the record itself goes when its last callback ends.
        agent = Poco::AutoPtr<StrellUserAgent>(record->agent, false); // the library's reference
        agent->setHandle(nullptr);
        lib().users.erase(user);
        lib().userByAgent.erase(agent.get());
        record->deleted = true;
        record->agent = nullptr;
        record->handle.object = nullptr;
        FreeIfDone(record);
    }
    try {
        agent->userEvent.clear();
        agent->Logout();
    } catch (const Poco::Exception&) {
        logger().error("delete user error");
    } catch (const std::exception&) {
        logger().error("delete user error");
    }
}

int strell_user_setting(strell_user* user, const char* key, const char* value)
{
    GlobalLock lock(interfaceLock());
    UserRecord* record = lib().core ? FindUser(user) : nullptr;
    if (!record || !key || !value) {
        return -1;
    }
    try {
        record->agent->AddSetting(key, value);
    } catch (const std::exception&) {
        logger().error("user add setting error");
        return -1;
    }
    return 0;
}

int strell_user_login(strell_user* user)
{
    Poco::AutoPtr<StrellUserAgent> agent = AgentOf(user);
    if (!agent) {
        return -1;
    }
    try {
        return agent->Login();
    } catch (const Poco::NullPointerException& e) {
        logger().error("exception catch for login: %s", e.displayText());
        return -1;
    }
}

void strell_user_logout(strell_user* user)
{
    Poco::AutoPtr<StrellUserAgent> agent = AgentOf(user);
    if (!agent) {
        return;
    }
    try {
        agent->Logout();
    } catch (const std::exception&) {
        logger().error("user logout error");
    }
}

void strell_user_report(strell_user* user, const strell_report* report)
{
    if (!report || !report->json) {
        return;
    }
    Poco::AutoPtr<StrellUserAgent> agent = AgentOf(user);
    if (!agent) {
        return;
    }
    try {
        StatsRequest body;
        body.set_type(report->type);
        body.set_json(report->json);
        body.set_uid(agent->GetKey());
        body.set_time(Poco::Timestamp().epochMicroseconds() / 1000);
        Poco::AutoPtr<strell::StrellRequest> request =
            agent->CreateRequest(StrellMessage_Method_NOTIFY, "client.report", body);
        agent->SendMessage(request.get());
    } catch (const std::exception&) {
        logger().error("user report error");
    }
}

int strell_user_info(strell_user* user, const char* key, char* buf, unsigned buf_len)
{
    GlobalLock lock(interfaceLock());
    UserRecord* record = lib().core ? FindUser(user) : nullptr;
    if (!record || !key) {
        return -1;
    }
    return CopyText(record->agent->info(key, std::string()), buf, buf_len);
}

int strell_user_error(strell_user* user)
{
    GlobalLock lock(interfaceLock());
    UserRecord* record = lib().core ? FindUser(user) : nullptr;
    return record ? record->agent->lastError() : -1;
}

const char* strell_user_get_client_info(strell_user* user, const char* key, std::string default_value)
{
    // A copy per calling thread: the stored entry may change under a
    // pointer into it.
    thread_local std::string result;
    GlobalLock lock(interfaceLock());
    UserRecord* record = lib().core ? FindUser(user) : nullptr;
    result = record && key ? record->agent->info(key, default_value) : default_value;
    return result.c_str();
}

strell_session* strell_session_new(strell_user* user, const char* name, uintptr_t user_data)
{
    GlobalLock lock(interfaceLock());
    UserRecord* record = lib().core && !lib().terminating ? FindUser(user) : nullptr;
    if (!record || !name) {
        return nullptr;
    }
    // The session holds its own reference to the agent.
    Poco::AutoPtr<strell::StrellMediaSession> session(new strell::StrellMediaSession(record->agent, name));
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
    try {
        session->leave();
    } catch (const std::exception&) {
        logger().error("session leave error");
        return -1;
    }
    return 0;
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

namespace strell {

strell_session* AttachSession(StrellSession* session, uintptr_t userData)
{
    GlobalLock lock(interfaceLock());
    if (!lib().core || lib().terminating || !session) {
        return nullptr;
    }
    auto* record = new SessionRecord();
    record->handle.user_data = userData;
    record->handle.object = session;
    record->session = session;
    session->duplicate(); // the library's reference
    session->setUserData(&record->handle);
    session->stateChanged += Poco::delegate(&OnSessionStateChanged);
    lib().sessions.insert(&record->handle);
    lib().sessionBySender[session] = record;
    return &record->handle;
}

void DetachSession(strell_session* handle)
{
    Poco::AutoPtr<StrellSession> session;
    {
        GlobalLock lock(interfaceLock());
        if (!handle || lib().sessions.count(handle) == 0) {
            return;
        }
        auto* record = reinterpret_cast<SessionRecord*>(handle);
        session = Poco::AutoPtr<StrellSession>(record->session, false);
        session->setUserData(nullptr);
        lib().sessions.erase(handle);
        lib().sessionBySender.erase(session.get());
        record->deleted = true;
        record->session = nullptr;
        record->handle.object = nullptr;
        if (record->running == 0) {
            delete record;
        }
    }
    try {
        session->leave();
    } catch (const std::exception&) {
        logger().error("session delete error");
    }
}

} // namespace strell
