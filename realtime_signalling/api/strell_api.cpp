// The C interface: the core, its timers and the user agents, with the
// delegates that turn the agents' events into the host's callbacks.
#include "strell/strell_api.h"

#include "StrellApiHandles.h"
#include "net/fastrace.h"
#include "sts.pb.h"

#include <Poco/Delegate.h>
#include <Poco/Environment.h>
#include <Poco/ErrorHandler.h>
#include <Poco/JSON/Object.h>
#include <Poco/Timestamp.h>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sstream>
#include <sys/utsname.h>
#include <thread>

using strell::interfaceLock;
using strell::logger;
using strell::StrellUserAgent;
using namespace strell::api;

namespace {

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

std::once_flag g_errorHandlerOnce;

} // namespace

extern "C" {

int strell_core_init(const char* log_path, int log_level, strell_user_state_callback user_state_callback,
                     strell_user_event_callback user_event_callback,
                     strell_state_changed_callback state_changed_callback, strell_media_update_callback c4,
                     strell_media_data_callback c5, strell_data_received_callback c6,
                     strell_publisher_update_callback c7, strell_config_update_callback c8,
                     strell_rtmp_update_callback c9, strell_xsession_event_callback c10,
                     strell_xsession_msg_callback c11, strell_transaction_callback c12,
                     strell_bot100_action_callback c13, strell_bot100_notify_callback c14)
{
    JoinPendingTeardown();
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
    c.dataReceived = c6;
    c.publisherUpdate = c7;
    c.configUpdate = c8;
    c.rtmpUpdate = c9;
    c.xsessionEvent = c10;
    c.xsessionMsg = c11;
    c.transaction = c12;
    c.bot100Action = c13;
    c.bot100Notify = c14;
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
    JoinPendingTeardown();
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
        if (t_callbackDepth > 0) {
            // The teardown waits for the socket thread, the timers and the
            // pool, this thread among them: it runs on a thread of its own,
            // which waits for this callback to return. No callback comes
            // from here on.
            TearDownLater(core, std::move(users), std::move(sessions));
            return;
        }
    }
    TearDown(core, users, sessions);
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

int strell_traceroute(const char* host, int max_hops, int probes_per_hop, int timeout_ms, char* buf,
                      int buf_len)
{
    fastrace_options options;
    fastrace_init_options(&options);
    options.max_hops = max_hops;
    options.probes_per_hop = probes_per_hop;
    options.timeout_ms = timeout_ms;
    options.quiet = true;
    if (!host || timeout_ms < 1) {
        return -1;
    }
    fastrace_result result;
    std::memset(&result, 0, sizeof result);
    if (fastrace_run(nullptr, &options, host, &result) < 0) {
        fastrace_free_result(&result);
        return -1;
    }
    const std::string text = strell::FastraceReportJson(result);
    fastrace_free_result(&result);
    if (buf && buf_len > 0 && text.size() < static_cast<std::size_t>(buf_len)) {
        std::memcpy(buf, text.c_str(), text.size() + 1);
    }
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
    Poco::AutoPtr<StrellUserAgent> agent;
    strell_user* handle = nullptr;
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
        agent = new StrellUserAgent(lib().core, copy);
        auto* record = new UserRecord();
        record->handle.user_data = user_data;
        record->handle.object = agent.get();
        record->agent = agent.duplicate();
        agent->setHandle(&record->handle);
        lib().users.insert(&record->handle);
        lib().userByAgent[agent.get()] = record;
        handle = &record->handle;
    }
    // Without the interface's lock: a running callback holds its delegate's
    // lock and takes the interface's. Nothing is raised before the caller
    // has the handle and logs in.
    agent->stateEvent += Poco::delegate(&OnUserStateChanged);
    agent->userEvent += Poco::delegate(&OnUserEvent);
    return handle;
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
    Poco::AutoPtr<StrellUserAgent> agent = AgentOf(user);
    if (!agent || !key || !value) {
        return -1;
    }
    return Guarded("user add setting error", [&]() { agent->AddSetting(key, value); });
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
    Poco::AutoPtr<StrellUserAgent> agent = AgentOf(user);
    if (!agent || !key) {
        return -1;
    }
    return CopyText(agent->info(key, std::string()), buf, buf_len);
}

int strell_user_error(strell_user* user)
{
    Poco::AutoPtr<StrellUserAgent> agent = AgentOf(user);
    return agent ? agent->lastError() : -1;
}

const char* strell_user_get_client_info(strell_user* user, const char* key, std::string default_value)
{
    // A copy per calling thread: the stored entry may change under a
    // pointer into it.
    thread_local std::string result;
    Poco::AutoPtr<StrellUserAgent> agent = AgentOf(user);
    result = agent && key ? agent->info(key, default_value) : default_value;
    return result.c_str();
}

} // extern "C"
