#pragma once

#include "core/StrellObjectLock.h"
#include "core/StrellStates.h"
#include "net/StrellConnection.h"
#include "strell_message.h"

#include <Poco/AutoPtr.h>
#include <Poco/BasicEvent.h>
#include <Poco/RefCountedObject.h>
#include <atomic>
#include <map>
#include <string>

namespace strell {

class StrellUserAgent;

// The base of the media and the extended session: what names the session
// on the media control server, its state and last error, its lock, its user
// agent, its information texts and the C interface's handle record. The
// derived classes decide which moves happen; the base files the session with
// its user agent while it is joined and tells every move but the one to
// SESSION_LEAVE.
//
// Threads: everything that changes a session runs under its lock; the plain
// accessors read without it; stateChanged is raised with the lock released.
class StrellSession : public Poco::RefCountedObject
{
public:
    StrellSession(const StrellSession&) = delete;
    StrellSession& operator=(const StrellSession&) = delete;

    SessionState getState() const { return m_state.load(); }
    std::string getKey() const { return m_key; }
    std::string getSid() const;
    int64_t getPeerId() const { return m_peerId.load(); }
    int32_t getError() const { return m_errorCode.load(); }
    std::string info(const std::string& key, const std::string& defaultValue) const;

    virtual int join() = 0;
    virtual void leave() = 0;
    virtual void setError(int32_t code);
    // After the user agent has logged in again: a joined session announces
    // itself to the new access server.
    virtual void keepAlive() = 0;
    virtual void onRequest(StrellRequest& request) = 0;
    virtual void onResponse(const void* sender, ResponsePtr& response) = 0;

    // The C interface's handle record; set, read and cleared by it alone.
    void* userData() const { return m_userData.load(); }
    void setUserData(void* data) { m_userData.store(data); }

    Poco::BasicEvent<SessionState> stateChanged;

protected:
    StrellSession(StrellUserAgent* userAgent, const std::string& key);
    ~StrellSession() override;

    // Lock held.
    void setState(SessionState state);
    // A move that is neither logged nor told (the first step of a join).
    void storeState(SessionState state) { m_state.store(state); }
    virtual void onStateChanged(SessionState oldState, SessionState newState);
    Poco::AutoPtr<StrellRequest> makeRequest(int method, const google::protobuf::Message& body,
                                             const std::string& event);
    Poco::AutoPtr<StrellRequest> makeRequest(int method, const std::string& event);

    void setSid(const std::string& sid);
    void setPeerId(int64_t id) { m_peerId.store(id); }
    void setInfo(const std::string& key, const std::string& value);

    StrellUserAgent* userAgent() const { return const_cast<StrellUserAgent*>(m_userAgent.get()); }

    mutable StrellObjectLock m_mutex;

private:
    void stampRequest(StrellRequest& request);

    const std::string m_key;
    std::string m_sid; // guarded by m_mutex
    std::atomic<SessionState> m_state{SESSION_INIT};
    std::atomic<int32_t> m_errorCode{0};
    std::atomic<int64_t> m_peerId{0};
    Poco::AutoPtr<StrellUserAgent> m_userAgent;
    std::atomic<void*> m_userData{nullptr};
    std::map<std::string, std::string> m_info; // guarded by m_mutex
};

} // namespace strell
