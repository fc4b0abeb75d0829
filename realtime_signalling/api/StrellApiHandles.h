#pragma once

// The handle model of the C interface: the handle records and their tables,
// the count of the host's callbacks running for each record, and the
// teardown of a termination. Every export's file works through these under
// the one global recursive lock.
#include "core/StrellCore.h"
#include "core/StrellLogger.h"
#include "session/StrellMediaSession.h"
#include "session/StrellUserAgent.h"
#include "session/StrellXSession.h"
#include "strell/strell_api.h"

#include <Poco/AutoPtr.h>
#include <atomic>
#include <list>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace strell::api {

typedef strell::StrellInterfaceLock::ScopedLock GlobalLock;

// How many of the host's callbacks run on this thread: a teardown asked for
// from inside one cannot wait for the library's threads, one of which is
// this one.
extern thread_local int t_callbackDepth;

// One call of an export into the library: an exception is logged with the
// export's own line and answered -1.
template <class Call> int Guarded(const char* failure, Call call)
{
    try {
        call();
    } catch (const std::exception&) {
        logger().error(failure);
        return -1;
    }
    return 0;
}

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
        ++t_callbackDepth;
        strell_timer::run();
        --t_callbackDepth;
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
    strell_data_received_callback dataReceived = nullptr;
    strell_publisher_update_callback publisherUpdate = nullptr;
    strell_config_update_callback configUpdate = nullptr;
    strell_rtmp_update_callback rtmpUpdate = nullptr;
    strell_xsession_event_callback xsessionEvent = nullptr;
    strell_xsession_msg_callback xsessionMsg = nullptr;
    strell_transaction_callback transaction = nullptr;
    strell_bot100_action_callback bot100Action = nullptr;
    strell_bot100_notify_callback bot100Notify = nullptr;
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
    // The teardown of a termination asked for from inside a callback; joined
    // by the next init or termination from outside, or at exit.
    std::thread teardown;
    ~Library()
    {
        if (teardown.joinable()) {
            teardown.join();
        }
    }
};

Library& lib();

// Global lock held.
UserRecord* FindUser(strell_user* user);
void FreeIfDone(UserRecord* record);
// One callback's hold on the record of the agent or session that raised an
// event; the leave frees a record deleted meanwhile.
UserRecord* EnterUserCallback(const void* sender);
void LeaveUserCallback(UserRecord* record);
SessionRecord* EnterSessionCallback(const void* sender);
// The same, with the host's callbacks as they are at the enter: one take of
// the global lock for both.
SessionRecord* EnterSessionCallback(const void* sender, Callbacks* callbacks);
void LeaveSessionCallback(SessionRecord* record);

// The objects of known handles, held for a call made after the global lock
// is given up.
Poco::AutoPtr<StrellUserAgent> AgentOf(strell_user* user);
Poco::AutoPtr<StrellSession> SessionOf(strell_session* handle);
Poco::AutoPtr<StrellMediaSession> MediaSessionOf(strell_session* handle);
Poco::AutoPtr<StrellXSession> XSessionOf(strell_session* handle);

template <class Callback> Callback TakeCallback(Callback Callbacks::*member)
{
    GlobalLock lock(interfaceLock());
    return lib().callbacks.*member;
}

// Hands an event of the session that raised it to the application's
// callback for it, when one is set, with the session's record held.
template <class Callback, class Call>
void CallSessionCallback(const void* sender, Callback Callbacks::*member, Call&& call)
{
    // Every media packet comes this way: the record and the callback are
    // taken under one hold of the global lock.
    Callbacks callbacks;
    SessionRecord* record = EnterSessionCallback(sender, &callbacks);
    if (!record) {
        return;
    }
    if (Callback callback = callbacks.*member) {
        call(callback, &record->handle);
    }
    LeaveSessionCallback(record);
}

int CopyText(const std::string& text, char* buf, long long bufLen);

void TearDown(StrellCore* core, std::set<strell_user*> users, std::set<strell_session*> sessions);
// Global lock held.
void TearDownLater(StrellCore* core, std::set<strell_user*> users, std::set<strell_session*> sessions);
void JoinPendingTeardown();

} // namespace strell::api
