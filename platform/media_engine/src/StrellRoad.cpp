#include "StrellRoad.h"

#include "EngineLog.h"

#include <chrono>
#include <cstring>
#include <strell/strell_api.h>
#include <vector>

namespace korbo {

namespace {

// The roads that callbacks may reach; a callback holds the lock while it
// runs, so a road's removal waits for it. Recursive: a call made from a
// callback may raise the next one on the same thread.
std::recursive_mutex g_roadsLock;
std::set<StrellRoad*> g_roads;

// The library is one per process: the open roads share it.
std::mutex g_libraryLock;
int g_libraryUsers = 0;

constexpr int kUserLoggedIn = 2;
constexpr int kUserError = 4;
constexpr int kUserLbsReady = 5;
constexpr int kSessionJoined = 2;
constexpr int kSessionLeft = 3;
constexpr int kSessionError = 4;

} // namespace

struct StrellRoadCallbacks
{
    // The live road behind a handle's user data, or null.
    static StrellRoad* Find(uintptr_t userData)
    {
        auto* road = reinterpret_cast<StrellRoad*>(userData);
        return g_roads.count(road) ? road : nullptr;
    }

    static void SetState(StrellRoad* road, int StrellRoad::*field, int state)
    {
        {
            std::lock_guard<std::mutex> lock(road->m_lock);
            road->*field = state;
        }
        road->m_changed.notify_all();
    }

    static void OnUserState(strell_user* user, int state)
    {
        std::lock_guard<std::recursive_mutex> guard(g_roadsLock);
        StrellRoad* road = Find(user->user_data);
        if (!road) {
            return;
        }
        if (state == kUserLbsReady) {
            strell_user_login(user); // the second step: the access server
        }
        SetState(road, &StrellRoad::m_userState, state);
    }

    static void OnSessionState(strell_session* session, int state)
    {
        std::lock_guard<std::recursive_mutex> guard(g_roadsLock);
        if (StrellRoad* road = Find(session->user_data)) {
            SetState(road, &StrellRoad::m_sessionState, state);
            if (road->m_sessionChanged) {
                road->m_sessionChanged();
            }
        }
    }

    static void OnData(strell_session* session, const void* data, int len, int type)
    {
        std::lock_guard<std::recursive_mutex> guard(g_roadsLock);
        StrellRoad* road = Find(session->user_data);
        if (road && road->m_packets && data && len > 0) {
            road->m_packets(type, static_cast<const uint8_t*>(data), len);
        }
    }

    static void OnMessage(strell_session* session, const strell_xsession_msg* msg)
    {
        std::lock_guard<std::recursive_mutex> guard(g_roadsLock);
        StrellRoad* road = Find(session->user_data);
        if (road && road->m_messages && msg && msg->from && msg->content) {
            road->m_messages(msg->type, msg->from, msg->content);
        }
    }

    static void OnRtmp(strell_session* session, const strell_text* rtmp)
    {
        std::lock_guard<std::recursive_mutex> guard(g_roadsLock);
        StrellRoad* road = Find(session->user_data);
        if (road && road->m_rtmp && rtmp && rtmp->text && rtmp->length >= 0) {
            road->m_rtmp(std::string(rtmp->text, static_cast<std::size_t>(rtmp->length)));
        }
    }

    static void Announce(StrellRoad* road, const strell_publisher_list& list, bool present)
    {
        std::vector<std::string> changed;
        {
            std::lock_guard<std::mutex> lock(road->m_lock);
            for (int i = 0; i < list.count && i < 36; ++i) {
                const std::string key(list.publishers[i].key,
                                      strnlen(list.publishers[i].key, sizeof(list.publishers[i].key)));
                if (present ? road->m_members.insert(key).second : road->m_members.erase(key) > 0) {
                    changed.push_back(key);
                }
            }
        }
        if (road->m_memberHandler) {
            for (const std::string& key : changed) {
                road->m_memberHandler(key, present);
            }
        }
    }

    static void OnConfigs(strell_session* session, const char** keys, const char** values, int count)
    {
        std::lock_guard<std::recursive_mutex> guard(g_roadsLock);
        StrellRoad* road = Find(session->user_data);
        for (int i = 0; road && keys && values && i < count; ++i) {
            if (keys[i] && values[i] && std::strcmp(keys[i], "av.client.info") == 0) {
                std::lock_guard<std::mutex> lock(road->m_lock);
                road->m_clientInfo = values[i];
            }
        }
    }

    static void OnPublishers(strell_session* session, const strell_publisher_update* update)
    {
        std::lock_guard<std::recursive_mutex> guard(g_roadsLock);
        StrellRoad* road = Find(session->user_data);
        if (!road || !update) {
            return;
        }
        if (update->kind == 1) {
            const int result = strell_xsession_subscribe(session, &update->list);
            if (result != 0) {
                KORBO_ERROR("StrellRoad::OnPublishers", "subscribe refused: " + std::to_string(result));
            }
            Announce(road, update->list, true);
        } else if (update->kind == 2) {
            Announce(road, update->list, false);
        }
    }
};

StrellRoad::StrellRoad() = default;

StrellRoad::~StrellRoad()
{
    Close();
}

bool StrellRoad::WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&]() { return !m_open || done(); });
    return m_open && done();
}

bool StrellRoad::Keep(strell_user* user)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_open) {
            m_user = user;
            return true;
        }
    }
    if (user) {
        strell_user_delete(user);
    }
    return false;
}

bool StrellRoad::Keep(strell_session* session)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_open) {
            m_session = session;
            return true;
        }
    }
    if (session) {
        strell_xsession_delete(session);
    }
    return false;
}

void StrellRoad::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_shutdown = true;
    }
    Close();
}

int StrellRoad::State(int StrellRoad::*field) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return this->*field;
}

void StrellRoad::Fail(const std::string& reason)
{
    KORBO_ERROR("StrellRoad::Open", reason);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_error = reason;
    }
    Close();
}

int StrellRoad::Open(const Options& options, PacketHandler packets, MemberHandler members)
{
    Close();
    {
        std::lock_guard<std::mutex> lock(g_libraryLock);
        std::lock_guard<std::mutex> stateLock(m_lock);
        if (m_shutdown) {
            m_error = "the road is shut down";
            return -1;
        }
        if (g_libraryUsers == 0) {
            if (strell_core_init(nullptr, 6, &StrellRoadCallbacks::OnUserState, nullptr,
                                 &StrellRoadCallbacks::OnSessionState, nullptr, nullptr,
                                 &StrellRoadCallbacks::OnData, &StrellRoadCallbacks::OnPublishers,
                                 &StrellRoadCallbacks::OnConfigs, &StrellRoadCallbacks::OnRtmp, nullptr,
                                 &StrellRoadCallbacks::OnMessage, nullptr, nullptr, nullptr) != 0) {
                m_error = "the signalling library is in use";
                return -1;
            }
            strell_core_run();
        }
        ++g_libraryUsers;
        // From here on Close (also a Shutdown from another thread) undoes it.
        m_open = true;
        m_error.clear();
        m_userState = -1;
        m_sessionState = -1;
        m_members.clear();
        m_clientInfo.clear();
        m_packets = std::move(packets);
        m_memberHandler = std::move(members);
        m_messages = options.messages;
        m_rtmp = options.rtmp;
        m_sessionChanged = options.sessionChanged;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(g_roadsLock);
        g_roads.insert(this);
    }

    strell_user_config config{};
    config.key = options.key;
    config.password = options.password;
    config.lbs_addresses = options.lbs;
    config.resolve_timeout_s = 5;
    strell_user* user = strell_user_new(&config, reinterpret_cast<uintptr_t>(this));
    if (!Keep(user)) {
        return ClosedMeanwhile();
    }
    if (!user || strell_user_login(user) != 0) {
        Fail("sign-in refused at once");
        return -1;
    }
    if (!WaitFor([this]() { return m_userState == kUserLoggedIn || m_userState == kUserError; },
                 options.timeoutMs) ||
        State(&StrellRoad::m_userState) != kUserLoggedIn) {
        if (!IsOpen()) {
            return ClosedMeanwhile();
        }
        Fail("sign-in failed, error " + std::to_string(strell_user_error(user)));
        return -1;
    }

    strell_session* session =
        strell_xsession_new(user, options.session.c_str(), reinterpret_cast<uintptr_t>(this));
    if (!Keep(session)) {
        return ClosedMeanwhile();
    }
    const int32_t types[] = {kAudio, kVideo};
    if (!session || strell_xsession_join(session, types, 2) != 0) {
        Fail("join refused at once");
        return -1;
    }
    if (!WaitFor(
            [this]() {
                return m_sessionState == kSessionJoined || m_sessionState == kSessionLeft ||
                       m_sessionState == kSessionError;
            },
            options.timeoutMs) ||
        State(&StrellRoad::m_sessionState) != kSessionJoined) {
        if (!IsOpen()) {
            return ClosedMeanwhile();
        }
        Fail("join failed, error " + std::to_string(strell_xsession_error(session)));
        return -1;
    }
    if (strell_xsession_publish(session, types, 2) != 0) {
        Fail("publish refused");
        return -1;
    }
    // Members that published before this road joined were announced in the
    // join's answer, not by an update.
    strell_publisher_list present{};
    if (strell_xsession_get_publisher(session, &present) == 0 && present.count > 0) {
        std::lock_guard<std::recursive_mutex> guard(g_roadsLock);
        if (g_roads.count(this) != 0) {
            strell_xsession_subscribe(session, &present);
            StrellRoadCallbacks::Announce(this, present, true);
        }
    }
    KORBO_INFO("StrellRoad::Open", "joined " + options.session + " as " + options.key);
    return 0;
}

bool StrellRoad::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_open;
}

int StrellRoad::ClosedMeanwhile()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_error = "the road was closed during its opening";
    return -1;
}
void StrellRoad::Close()
{
    strell_user* user = nullptr;
    strell_session* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_open) {
            return;
        }
        m_open = false;
        user = m_user;
        session = m_session;
        m_user = nullptr;
        m_session = nullptr;
    }
    m_changed.notify_all(); // an Open waiting on another thread gives up
    {
        // Waits for a running callback; none finds the road afterwards.
        std::lock_guard<std::recursive_mutex> guard(g_roadsLock);
        g_roads.erase(this);
    }
    if (session) {
        strell_xsession_delete(session);
    }
    if (user) {
        strell_user_delete(user);
    }
    std::lock_guard<std::mutex> lock(g_libraryLock);
    if (--g_libraryUsers == 0) {
        strell_core_terminate();
    }
}

bool StrellRoad::Send(int32_t type, const uint8_t* data, int size)
{
    strell_session* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_sessionState != kSessionJoined) {
            return false;
        }
        session = m_session;
    }
    if (!session || !data || size <= 0) {
        return false;
    }
    // An unknown handle (closed meanwhile) is refused by the library.
    strell_xsession_outgoing_data(session, 0, data, size, type);
    return true;
}

bool StrellRoad::Tell(const std::string& to, int32_t type, const std::string& text)
{
    strell_session* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_sessionState != kSessionJoined) {
            return false;
        }
        session = m_session;
    }
    // An unknown handle (closed meanwhile) is refused by the library.
    return session && strell_xsession_send_msg(session, type, to.c_str(), text.c_str()) == 0;
}

bool StrellRoad::Joined() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_open && m_session != nullptr && m_sessionState == kSessionJoined;
}

std::string StrellRoad::RouteTrace(int32_t type) const
{
    strell_session* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        session = m_session;
    }
    if (!session) {
        return std::string();
    }
    // Asked for its length first; a text refreshed in between is asked again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int length = strell_xsession_traceroute(session, type, nullptr, 0);
        if (length <= 0) {
            return std::string();
        }
        std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
        if (strell_xsession_traceroute(session, type, text.data(), length + 1) == length) {
            return std::string(text.data(), static_cast<std::size_t>(length));
        }
    }
    return std::string();
}

int StrellRoad::PathFigure(int32_t type, Figure figure) const
{
    strell_session* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        session = m_session;
    }
    // An unknown handle (closed meanwhile) answers -1.
    return session ? strell_xsession_stats(session, type, figure) : -1;
}

std::set<std::string> StrellRoad::Members() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_members;
}

std::string StrellRoad::ClientInfo() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_clientInfo.empty() ? "{}" : m_clientInfo;
}

std::string StrellRoad::lastError() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_error;
}

} // namespace korbo
