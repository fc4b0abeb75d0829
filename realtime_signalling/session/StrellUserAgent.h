#pragma once

#include "core/StrellObjectLock.h"
#include "core/StrellStates.h"
#include "net/StrellConnection.h"
#include "net/StrellResolver.h"
#include "net/StrellTransaction.h"
#include "strell_message.h"

#include <Poco/AutoPtr.h>
#include <Poco/BasicEvent.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Util/Timer.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace strell {

class StrellCore;
class StrellSession;

// What the agent keeps of the user: the C interface copies the caller's
// record into it.
struct StrellUserConfig
{
    std::string key;
    std::string password;
    std::string lbsAddresses; // "host:port|host:port"
    std::string carried[6];   // copied with the record, never read
    int32_t resolveTimeoutS = 5;
};

struct UserAgentEvent
{
    int type = 0;
    int code = 0;
    std::string detail;
};

enum UserAgentEventType
{
    UA_EVENT_RESOLVE = 1,
    UA_EVENT_LBS_CONNECT = 2,
    UA_EVENT_LBS = 3,
    UA_EVENT_SAP_CONNECT = 4,
    UA_EVENT_REGISTER = 5,
};

// One user of the signalling service: resolves the LBS list, asks one LBS
// after another for the access servers, registers with one of them, keeps
// the registration alive, and retries by a fixed policy or gives up in
// UA_STATE_ERROR. It stamps and sends every envelope of the user, keeps the
// open transactions and the joined sessions and routes what arrives to them.
//
// Threads: the C interface's callers (Login, Logout, settings), the socket
// thread (connection events and answers), the agent's own timer (time-outs,
// keep-alive, retries) and a pool thread (the resolver's result). The one
// recursive lock guards every member; transactions and sessions are called,
// and events raised, with it released.
class StrellUserAgent : public StrellTransactionOwner
{
public:
    StrellUserAgent(StrellCore* core, const StrellUserConfig& user);
    StrellUserAgent(const StrellUserAgent&) = delete;
    StrellUserAgent& operator=(const StrellUserAgent&) = delete;

    // 0 a step started, -1 no LBS to try, -2 not in UA_STATE_INIT or
    // UA_STATE_LBS_ADDR_READY. The first call resolves, the second (after
    // UA_STATE_LBS_ADDR_READY) logs in.
    int Login();
    void Logout();

    void AddSetting(const std::string& key, const std::string& value);
    Poco::AutoPtr<StrellRequest> CreateRequest(int method, const std::string& event);
    Poco::AutoPtr<StrellRequest> CreateRequest(int method, const std::string& event,
                                               const google::protobuf::Message& body);
    void RespondTransaction(const std::string& id, int code);
    void RespondTransaction(const std::string& id, int code, const std::string& body);

    virtual void AddSession(StrellSession* session);
    virtual void RemoveSession(StrellSession* session);
    void AddTransaction(StrellTransaction* transaction) override;
    void RemoveTransaction(StrellTransaction* transaction) override;
    void SendMessage(StrellRefMessage* holder) override;
    StrellCore* core() override { return m_core; }
    Poco::Util::Timer* agentTimer() override { return m_timer.get(); }

    UserAgentState GetState() const;
    std::string GetKey() const { return m_user.key; }
    int64_t GetUserId() const;
    std::string externalIp() const;
    int lastError() const;
    std::string info(const std::string& key, const std::string& defaultValue) const;
    std::map<std::string, std::string> settings() const;
    std::size_t transactionCount() const;
    std::size_t sessionCount() const;

    void* handle() const { return m_handle.load(); }
    void setHandle(void* handle) { m_handle.store(handle); }

    Poco::BasicEvent<UserAgentState> stateEvent;
    Poco::BasicEvent<Poco::AutoPtr<StrellTransaction>> transactionEvent;
    Poco::BasicEvent<RequestPtr> requestEvent;
    Poco::BasicEvent<ResponsePtr> responseEvent;
    // Delivered asynchronously on a pool thread.
    Poco::BasicEvent<UserAgentEvent> userEvent;

    // How many refusals in a row (error answers of the LBS or the access
    // server) end the login, and how long the agent waits before it asks
    // again after one.
    static constexpr int kMaxRefusals = 5;
    static constexpr int kRetryDelayMs = 2000;
    // A lost connection is tried again at once, then after
    // kFirstReconnectDelayMs, twice as long each time up to kRetryDelayMs,
    // kMaxReconnectAttempts times in all: a server back in a second has the
    // agent back within a second, one that stays away for longer is given
    // as long as before (ten seconds) before the login fails.
    static constexpr int kFirstReconnectDelayMs = 250;
    static constexpr int kMaxReconnectAttempts = 8;
    // While no LBS takes the connection (every connect refused: a server
    // restarting), the tries cost no server anything: they come every
    // kFirstReconnectDelayMs for this long after the loss, so a server back
    // within it is asked again within that first wait, and the login fails
    // after it as after the last attempt.
    static constexpr int kRefusedReconnectMs = 10000;
    // The wait before the given attempt of a reconnect (the first is 1).
    static int ReconnectDelayMs(int attempt);

    // Waits until every agent made is gone, with its timer's thread; false
    // after timeoutMs. Library shutdown runs no agent code past this.
    static bool WaitAllGone(int timeoutMs);

protected:
    ~StrellUserAgent() override;

private:
    void onResolveCompleted(const void* sender, ResolverResult& result);
    void OnLbsConnectionState(const void* sender, ConnectionState& state);
    void OnSapConnectionState(const void* sender, ConnectionState& state);
    void OnRequest(const void* sender, RequestPtr& request);
    void OnResponse(const void* sender, ResponsePtr& response);
    void OnLbsResponse(const void* sender, ResponsePtr& response);
    void OnLbsTimeout(const void* sender);
    void OnRegisterResponse(const void* sender, ResponsePtr& response);
    void OnRegisterTimeout(const void* sender);
    void OnReconnectLbs(Poco::Util::TimerTask& task);
    void OnReconnectSap(Poco::Util::TimerTask& task);
    void OnKeepAliveTimer(Poco::Util::TimerTask& task);

    bool ConnectNextLbs();
    bool ConnectNextSap();
    bool ConnectNext(std::deque<Poco::Net::SocketAddress>& list, bool lbs);
    void CloseConnection();
    void SendLbsRequest();
    void SendRegister();
    void SendKeepAlive();
    void SetState(UserAgentState state);
    void HandleError(int code);
    // An error answer: AUTH ends the login at once, others are retried after
    // a pause, kMaxRefusals in a row end it.
    void HandleRefusal(int code, int serverCode);
    void HandleRegRequest(StrellRequest& request);
    void RaiseUserEvent(int type, int code, const std::string& detail);
    void Schedule(Poco::AutoPtr<Poco::Util::TimerTask>& slot,
                  void (StrellUserAgent::*callback)(Poco::Util::TimerTask&), long delayMs);
    void CancelTask(Poco::AutoPtr<Poco::Util::TimerTask>& slot);
    bool IsCurrent(const void* sender) const;
    void AddHeaders(StrellRequest& request);

    // First, so it goes last: counts this agent live until its members and
    // any thread that finishes its timer are gone.
    std::shared_ptr<void> m_liveToken;
    mutable StrellObjectLock m_lock;
    UserAgentState m_state = UA_STATE_INIT;
    std::deque<Poco::Net::SocketAddress> m_lbsAddresses;
    std::deque<Poco::Net::SocketAddress> m_resolvedLbsAddresses;
    std::deque<Poco::Net::SocketAddress> m_sapAddresses;
    const StrellUserConfig m_user;
    StrellCore* m_core = nullptr;
    int64_t m_userId = 0;
    std::map<std::string, std::string> m_info;
    std::string m_externalIp;
    int m_externalPort = 0;
    int m_lastError = 0;
    std::map<std::string, Poco::AutoPtr<StrellTransaction>> m_transactions;
    std::map<std::string, Poco::AutoPtr<StrellSession>> m_sessions;
    Poco::AutoPtr<StrellConnection> m_connection;
    Poco::AutoPtr<Poco::Util::TimerTask> m_keepAliveTask;
    Poco::AutoPtr<Poco::Util::TimerTask> m_reconnectTask;
    bool m_reconnecting = false;
    int m_reconnectAttempts = 0;
    // When the connection was lost that the reconnect runs for.
    std::chrono::steady_clock::time_point m_reconnectSince{};
    int m_refusals = 0;
    std::atomic<void*> m_handle{nullptr};
    std::map<std::string, std::string> m_settings;
    bool m_lbsPort80 = false;
    std::unique_ptr<StrellResolver> m_resolver;
    // One timer per agent: its time-outs, retries and keep-alive, and those
    // of its connections and transactions.
    std::unique_ptr<Poco::Util::Timer> m_timer;
    std::atomic<std::thread::id> m_timerThread{};
    // Let go only after the timer's thread is joined: the timer drops its own
    // reference inside Poco, where the thread checker cannot see it.
    Poco::AutoPtr<Poco::Util::TimerTask> m_timerProbe;
};

} // namespace strell
