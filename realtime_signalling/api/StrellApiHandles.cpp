// The handle records of the C interface, their tables, the callback counts
// that keep a record deleted during a callback alive until it returns, and
// the teardown of a termination.
#include "StrellApiHandles.h"

#include "StrellSessionHandles.h"

#include <Poco/Delegate.h>
#include <Poco/ThreadPool.h>
#include <chrono>
#include <thread>

namespace strell::api {

thread_local int t_callbackDepth = 0;

Library& lib()
{
    static Library library;
    return library;
}

namespace {

UserRecord* RecordOf(strell_user* user)
{
    return reinterpret_cast<UserRecord*>(user);
}

} // namespace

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
    ++t_callbackDepth;
    return found->second;
}

void LeaveUserCallback(UserRecord* record)
{
    GlobalLock lock(interfaceLock());
    --t_callbackDepth;
    --record->running;
    FreeIfDone(record);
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

namespace {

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
        ++t_callbackDepth;
        callback = lib().callbacks.stateChanged;
    }
    logger().error("OnSessionStateChanged state_changed_callback %?X",
                   static_cast<uint64_t>(reinterpret_cast<uintptr_t>(callback)));
    if (callback) {
        callback(&record->handle, MapSessionState(state));
    }
    GlobalLock lock(interfaceLock());
    --t_callbackDepth;
    --record->running;
    if (record->deleted && record->running == 0) {
        delete record;
    }
}

} // namespace

// The record of the session that raised an event, held for one callback;
// null when terminating or the handle is gone.
SessionRecord* EnterSessionCallback(const void* sender)
{
    Callbacks unused;
    return EnterSessionCallback(sender, &unused);
}

SessionRecord* EnterSessionCallback(const void* sender, Callbacks* callbacks)
{
    GlobalLock lock(interfaceLock());
    *callbacks = lib().callbacks;
    if (lib().terminating) {
        return nullptr;
    }
    const auto found = lib().sessionBySender.find(sender);
    if (!lib().core || found == lib().sessionBySender.end() || found->second->deleted) {
        logger().error("session callbacks is null");
        return nullptr;
    }
    ++found->second->running;
    ++t_callbackDepth;
    return found->second;
}

void LeaveSessionCallback(SessionRecord* record)
{
    GlobalLock lock(interfaceLock());
    --t_callbackDepth;
    --record->running;
    if (record->deleted && record->running == 0) {
        delete record;
    }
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

// The x-session of a known handle, held for a call made after the global
// lock is given up; null for unknown and media-session handles.
Poco::AutoPtr<strell::StrellXSession> XSessionOf(strell_session* handle)
{
    Poco::AutoPtr<strell::StrellSession> session = SessionOf(handle);
    auto* xsession = dynamic_cast<strell::StrellXSession*>(session.get());
    return Poco::AutoPtr<strell::StrellXSession>(xsession, true);
}

int CopyText(const std::string& text, char* buf, long long bufLen)
{
    if (text.empty() || !buf || bufLen < static_cast<long long>(text.size()) + 1) {
        return -1;
    }
    std::memcpy(buf, text.data(), text.size());
    return static_cast<int>(text.size());
}

namespace {

constexpr int kIdlePoolWaitMs = 10000;

bool WaitForIdlePool(int timeoutMs)
{
    Poco::ThreadPool& pool = Poco::ThreadPool::defaultPool();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pool.used() > 0) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

// The steps of a termination after the terminating mark is set.
void TearDown(strell::StrellCore* core, std::set<strell_user*> users, std::set<strell_session*> sessions)
{
    for (strell_session* session : sessions) {
        strell::DetachSession(session);
    }
    for (strell_user* user : users) {
        strell_user_delete(user);
    }
    core->stop();
    // Joined, not stopped: a stopped default pool breaks the next init's
    // asynchronous events. The join holds the pool's lock while it waits,
    // and a task still running may start another (a resolver's completion
    // raises its event through the pool), which needs that lock: the join
    // comes once the pool runs nothing.
    if (!WaitForIdlePool(kIdlePoolWaitMs)) {
        logger().error("the shared thread pool still runs %d task(s) at terminate",
                       Poco::ThreadPool::defaultPool().used());
    }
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

namespace {

// A teardown's state for its own thread (a type of this file only, so the
// thread's record stays out of the library's exports).
struct PendingTeardown
{
    strell::StrellCore* core;
    std::set<strell_user*> users;
    std::set<strell_session*> sessions;
    void operator()() const { TearDown(core, users, sessions); }
};

} // namespace

void TearDownLater(StrellCore* core, std::set<strell_user*> users, std::set<strell_session*> sessions)
{
    lib().teardown = std::thread(PendingTeardown{core, std::move(users), std::move(sessions)});
}

// Waits for the teardown of a termination asked for inside a callback;
// inside a callback it cannot, and leaves it running.
void JoinPendingTeardown()
{
    std::thread pending;
    {
        GlobalLock lock(interfaceLock());
        if (t_callbackDepth > 0 || !lib().teardown.joinable()) {
            return;
        }
        pending.swap(lib().teardown);
    }
    pending.join();
}

} // namespace strell::api

namespace strell {

using namespace api;

strell_session* AttachSession(StrellSession* session, uintptr_t userData)
{
    strell_session* handle = nullptr;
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
        lib().sessions.insert(&record->handle);
        lib().sessionBySender[session] = record;
        handle = &record->handle;
    }
    // Without the interface's lock, like the agent's delegates: nothing is
    // raised before the caller has the handle and joins.
    session->stateChanged += Poco::delegate(&OnSessionStateChanged);
    return handle;
}

void DetachSession(strell_session* handle, bool xsession)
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
    // The local reference is the library's: the handle's object field is
    // already cleared and never read again.
    try {
        session->leave();
        if (xsession) {
            logger().information("xsession count %?i before release", session->referenceCount());
        }
    } catch (const std::exception&) {
        logger().error(xsession ? "x session delete error" : "session delete error");
    }
}

} // namespace strell
