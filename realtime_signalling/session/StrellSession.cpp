#include "StrellSession.h"

#include "StrellUserAgent.h"
#include "core/StrellLogger.h"
#include "core/StrellMessageText.h"

namespace strell {

StrellSession::StrellSession(StrellUserAgent* userAgent, const std::string& key)
    : m_key(key), m_userAgent(userAgent, true)
{
}

StrellSession::~StrellSession() = default;

std::string StrellSession::getSid() const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return m_sid;
}

void StrellSession::setSid(const std::string& sid)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    m_sid = sid;
}

std::string StrellSession::info(const std::string& key, const std::string& defaultValue) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    const auto found = m_info.find(key);
    return found == m_info.end() ? defaultValue : found->second;
}

void StrellSession::setInfo(const std::string& key, const std::string& value)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    m_info[key] = value;
}

void StrellSession::setState(SessionState state)
{
    const SessionState old = m_state.load();
    logger().information("session %s, %?X state changed from %s to %s", EscapeLogText(m_key), m_peerId.load(),
                         std::string(StateName(old)), std::string(StateName(state)));
    if (state == SESSION_JOINED) {
        m_userAgent->AddSession(this);
    } else if ((state == SESSION_LEAVE || state == SESSION_ERROR) && old == SESSION_JOINED) {
        m_userAgent->RemoveSession(this);
    }
    m_state.store(state);
    onStateChanged(old, state);
}

void StrellSession::setError(int32_t code)
{
    m_errorCode.store(code);
    logger().error("session %s, %?X error code %?i", EscapeLogText(m_key), m_peerId.load(), code);
    setState(SESSION_ERROR);
}

void StrellSession::onStateChanged(SessionState oldState, SessionState newState)
{
    if (newState == SESSION_LEAVE) {
        return;
    }
    logger().information("StrellSession::onStateChanged old %s,newState %s", std::string(StateName(oldState)),
                         std::string(StateName(newState)));
    SessionState told = m_state.load();
    m_mutex.raise(stateChanged, this, told);
}

void StrellSession::stampRequest(StrellRequest& request)
{
    StrellMessage* envelope = request.message();
    envelope->mutable_to()->set_key(m_key);
    if (m_state.load() == SESSION_JOINED) {
        envelope->mutable_to()->set_id(m_peerId.load());
        envelope->set_sid(m_sid);
    }
    envelope->mutable_from()->set_key(m_userAgent->GetKey());
    if (m_userAgent->GetState() == UA_STATE_LOGINED) {
        envelope->mutable_from()->set_id(m_userAgent->GetUserId());
    }
}

Poco::AutoPtr<StrellRequest> StrellSession::makeRequest(int method, const google::protobuf::Message& body,
                                                        const std::string& event)
{
    Poco::AutoPtr<StrellRequest> request = CreateStrellRequest(method, body, event);
    stampRequest(*request);
    return request;
}

Poco::AutoPtr<StrellRequest> StrellSession::makeRequest(int method, const std::string& event)
{
    Poco::AutoPtr<StrellRequest> request = CreateStrellRequest(method, event);
    stampRequest(*request);
    return request;
}

} // namespace strell
