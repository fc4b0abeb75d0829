#include "StrellUserAgent.h"

#include "StrellSession.h"
#include "core/StrellCore.h"
#include "core/StrellLogger.h"
#include "core/StrellMessageText.h"
#include "lbs.pb.h"
#include "sap.pb.h"

#include <Poco/AbstractDelegate.h>
#include <Poco/Event.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/Timestamp.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

namespace strell {

namespace {

typedef StrellObjectLock::ScopedLock Lock;

// Records the timer's thread, so that a destructor running on it knows it
// must not join it.
class ThreadProbe : public Poco::Util::TimerTask
{
public:
    explicit ThreadProbe(std::atomic<std::thread::id>* id) : m_id(id) {}
    void run() override
    {
        m_id->store(std::this_thread::get_id());
        ran.set();
    }

    Poco::Event ran;

private:
    std::atomic<std::thread::id>* m_id;
};

// Stops a timer and joins its thread, from another thread. A logout's
// cancel clears the timer's whole queue when it runs, and a stop queued
// meanwhile goes with it, leaving the join waiting for ever: the stop waits
// until a probe has run, which is after every cancel queued before it (a
// probe such a cancel cleared is queued again). No cancel here: its
// notification would be let go inside Poco while its thread still signals.
void StopTimer(std::unique_ptr<Poco::Util::Timer> timer, const std::string& key)
{
    std::atomic<std::thread::id> thread{};
    std::vector<Poco::AutoPtr<ThreadProbe>> probes;
    bool probed = false;
    // The first probe usually goes with the cancel at once: short waits first.
    for (long waitMs = 5; !probed && waitMs <= 5120; waitMs *= 2) {
        probes.emplace_back(new ThreadProbe(&thread));
        timer->schedule(probes.back(), Poco::Timestamp());
        probed = probes.back()->ran.tryWait(waitMs);
        for (auto& probe : probes) {
            probed = probed || probe->ran.tryWait(0);
        }
    }
    if (!probed) {
        logger().error("user agent %s timer runs no probe", EscapeLogText(key));
    }
    timer.reset();
}

std::string AddressText(const Poco::Net::SocketAddress& address)
{
    return address.toString();
}

std::string Member(const char* name, const std::string& value)
{
    return std::string("{\"") + name + "\":\"" + value + "\"}";
}

int MapConnectionError(int error)
{
    switch (error) {
    case 200:
        return 4201;
    case 202:
        return 4202;
    case 201:
        return 4203;
    default:
        return 9999;
    }
}

// Runs a call with the agent's lock given up, when the thread holds it once;
// deeper holds (an event raised from inside the agent's own calls) keep it.
template <class Call> void WithoutLock(StrellObjectLock& lock, Call call)
{
    if (lock.heldByThisThread() != 1) {
        call();
        return;
    }
    lock.unlock();
    try {
        call();
    } catch (...) {
        lock.lock();
        throw;
    }
    lock.lock();
}

// The agent's handler on its connections, transactions and resolver: keeps
// the agent alive while it sits in the event and calls it without a lock of
// its own. A delegate lock held across the call would close a cycle with
// the agent's lock (the agent connects and closes under its lock, and those
// notify on its thread); a late call is harmless, since every handler
// checks its sender and state under the agent's lock.
template <class TArgs> class AgentDelegate : public Poco::AbstractDelegate<TArgs>
{
public:
    typedef void (StrellUserAgent::*Method)(const void*, TArgs&);
    AgentDelegate(StrellUserAgent* agent, Method method) : m_agent(agent, true), m_method(method) {}
    AgentDelegate(const AgentDelegate& other)
        : Poco::AbstractDelegate<TArgs>(other), m_agent(other.m_agent), m_method(other.m_method),
          m_disabled(other.m_disabled.load())
    {
    }
    bool notify(const void* sender, TArgs& arguments) override
    {
        if (m_disabled.load()) {
            return false;
        }
        Poco::AutoPtr<StrellUserAgent> agent = m_agent;
        (agent.get()->*m_method)(sender, arguments);
        return true;
    }
    bool equals(const Poco::AbstractDelegate<TArgs>& other) const override
    {
        const auto* same = dynamic_cast<const AgentDelegate*>(other.unwrap());
        return same && same->m_agent.get() == m_agent.get() && same->m_method == m_method;
    }
    Poco::AbstractDelegate<TArgs>* clone() const override { return new AgentDelegate(*this); }
    void disable() override { m_disabled = true; }

private:
    Poco::AutoPtr<StrellUserAgent> m_agent;
    Method m_method;
    std::atomic<bool> m_disabled{false};
};

class AgentVoidDelegate : public Poco::AbstractDelegate<void>
{
public:
    typedef void (StrellUserAgent::*Method)(const void*);
    AgentVoidDelegate(StrellUserAgent* agent, Method method) : m_agent(agent, true), m_method(method) {}
    AgentVoidDelegate(const AgentVoidDelegate& other)
        : Poco::AbstractDelegate<void>(other), m_agent(other.m_agent), m_method(other.m_method),
          m_disabled(other.m_disabled.load())
    {
    }
    bool notify(const void* sender) override
    {
        if (m_disabled.load()) {
            return false;
        }
        Poco::AutoPtr<StrellUserAgent> agent = m_agent;
        (agent.get()->*m_method)(sender);
        return true;
    }
    bool equals(const Poco::AbstractDelegate<void>& other) const override
    {
        const auto* same = dynamic_cast<const AgentVoidDelegate*>(other.unwrap());
        return same && same->m_agent.get() == m_agent.get() && same->m_method == m_method;
    }
    Poco::AbstractDelegate<void>* clone() const override { return new AgentVoidDelegate(*this); }
    void disable() override { m_disabled = true; }

private:
    Poco::AutoPtr<StrellUserAgent> m_agent;
    Method m_method;
    std::atomic<bool> m_disabled{false};
};

template <class TArgs>
AgentDelegate<TArgs> agentDelegate(StrellUserAgent* agent,
                                   void (StrellUserAgent::*method)(const void*, TArgs&))
{
    return AgentDelegate<TArgs>(agent, method);
}

AgentVoidDelegate agentDelegate(StrellUserAgent* agent, void (StrellUserAgent::*method)(const void*))
{
    return AgentVoidDelegate(agent, method);
}

} // namespace

namespace {

// Never destroyed: the last agent may go on a detached thread that still
// runs while the process exits.
struct LiveAgents
{
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
};

LiveAgents& Live()
{
    static LiveAgents* live = new LiveAgents();
    return *live;
}

std::shared_ptr<void> MakeLiveToken()
{
    LiveAgents& live = Live();
    {
        std::lock_guard<std::mutex> lock(live.lock);
        ++live.count;
    }
    return std::shared_ptr<void>(nullptr, [](void*) {
        LiveAgents& gone = Live();
        std::lock_guard<std::mutex> lock(gone.lock);
        --gone.count;
        gone.changed.notify_all();
    });
}

} // namespace

bool StrellUserAgent::WaitAllGone(int timeoutMs)
{
    LiveAgents& live = Live();
    std::unique_lock<std::mutex> lock(live.lock);
    return live.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&live]() { return live.count == 0; });
}

StrellUserAgent::StrellUserAgent(StrellCore* core, const StrellUserConfig& user)
    : m_liveToken(MakeLiveToken()), m_user(user), m_core(core), m_timer(new Poco::Util::Timer())
{
    // Waited for: a queue cleared before the probe ran would leave the
    // destructor unable to tell it runs on the timer's thread.
    auto* probe = new ThreadProbe(&m_timerThread);
    m_timerProbe = probe;
    m_timer->schedule(m_timerProbe, Poco::Timestamp());
    if (!probe->ran.tryWait(5000)) {
        logger().error("user agent %s timer thread not started", EscapeLogText(m_user.key));
    }
}

StrellUserAgent::~StrellUserAgent()
{
    logger().information("user agent %s delete", EscapeLogText(m_user.key));
    m_resolver.reset();
    if (m_timer) {
        if (m_timerThread.load() == std::this_thread::get_id()) {
            // The last reference went on the timer's own thread, in a task or
            // while its queue is cleared under the queue's lock: cancelling
            // here would wait on that lock for ever. The timer's stop clears
            // what is left, once this returns.
            std::thread([timer = std::move(m_timer), key = m_user.key, live = m_liveToken]() mutable {
                StopTimer(std::move(timer), key);
            }).detach();
        } else {
            StopTimer(std::move(m_timer), m_user.key);
        }
    }
}

UserAgentState StrellUserAgent::GetState() const
{
    Lock lock(m_lock);
    return m_state;
}

int64_t StrellUserAgent::GetUserId() const
{
    Lock lock(m_lock);
    return m_userId;
}

std::string StrellUserAgent::externalIp() const
{
    Lock lock(m_lock);
    return m_externalIp;
}

int StrellUserAgent::lastError() const
{
    Lock lock(m_lock);
    return m_lastError;
}

std::string StrellUserAgent::info(const std::string& key, const std::string& defaultValue) const
{
    Lock lock(m_lock);
    const auto found = m_info.find(key);
    return found == m_info.end() ? defaultValue : found->second;
}

std::map<std::string, std::string> StrellUserAgent::settings() const
{
    Lock lock(m_lock);
    return m_settings;
}

std::size_t StrellUserAgent::transactionCount() const
{
    Lock lock(m_lock);
    return m_transactions.size();
}

std::size_t StrellUserAgent::sessionCount() const
{
    Lock lock(m_lock);
    return m_sessions.size();
}

bool StrellUserAgent::IsCurrent(const void* sender) const
{
    return m_connection && sender == m_connection.get();
}

void StrellUserAgent::RaiseUserEvent(int type, int code, const std::string& detail)
{
    UserAgentEvent event;
    event.type = type;
    event.code = code;
    event.detail = detail;
    userEvent.notifyAsync(this, event);
}

void StrellUserAgent::Schedule(Poco::AutoPtr<Poco::Util::TimerTask>& slot,
                               void (StrellUserAgent::*callback)(Poco::Util::TimerTask&), long delayMs)
{
    CancelTask(slot);
    if (!m_timer) {
        return;
    }
    slot = new StrellTimerWapper<StrellUserAgent>(this, callback);
    Poco::Timestamp at;
    at += static_cast<Poco::Timestamp::TimeDiff>(delayMs) * 1000;
    m_timer->schedule(slot, at);
}

void StrellUserAgent::CancelTask(Poco::AutoPtr<Poco::Util::TimerTask>& slot)
{
    if (slot) {
        slot->cancel();
        slot = nullptr;
    }
}

int StrellUserAgent::Login()
{
    Lock lock(m_lock);
    if (m_state == UA_STATE_INIT) {
        m_resolver.reset(new StrellResolver());
        m_resolver->resolved += agentDelegate(this, &StrellUserAgent::onResolveCompleted);
        const int64_t seconds = m_user.resolveTimeoutS < 5 ? 5 : m_user.resolveTimeoutS;
        const uint32_t budget = static_cast<uint32_t>(std::min<int64_t>(seconds * 1000, 0x7FFFFFFF));
        if (m_resolver->gethostbyname(m_user.lbsAddresses, budget) != 0) {
            // Nothing to resolve would leave the login waiting for ever.
            logger().error("no lbs address in %s, login failed", EscapeLogText(m_user.lbsAddresses));
            m_lastError = 4002;
            SetState(UA_STATE_ERROR);
            return -1;
        }
        return 0;
    }
    if (m_state == UA_STATE_LBS_ADDR_READY) {
        m_lbsAddresses = m_resolvedLbsAddresses;
        SetState(UA_STATE_REQUEST_LBS);
        if (ConnectNextLbs()) {
            return 0;
        }
        HandleError(4001);
        logger().error("no lbs to try,login failed");
        return -1;
    }
    logger().error("error state to call login");
    return -2;
}

void StrellUserAgent::onResolveCompleted(const void*, ResolverResult& result)
{
    std::ostringstream text;
    text << "{\"hosts\":[";
    for (std::size_t i = 0; i < result.hosts.size(); ++i) {
        const ResolverHost& host = result.hosts[i];
        std::string ips;
        for (const std::string& address : host.addresses) {
            ips += (ips.empty() ? "" : ",") + address;
        }
        text << (i ? "," : "") << "{\"name\":\"" << EscapeLogText(host.name)
             << "\",\"status\":" << host.status << ",\"duration\":" << host.duration << ",\"ip\":\"" << ips
             << "\"}";
    }
    text << "]}";
    logger().information("onResolveCompleted: %s.", text.str());
    RaiseUserEvent(UA_EVENT_RESOLVE, 0, text.str());

    std::vector<Poco::Net::SocketAddress> kept;
    std::set<std::string> seen;
    for (const ResolverHost& host : result.hosts) {
        for (const std::string& address : host.addresses) {
            try {
                Poco::Net::SocketAddress socketAddress(address, host.port);
                if (seen.insert(socketAddress.toString()).second) {
                    kept.push_back(socketAddress);
                }
            } catch (const Poco::Exception& e) {
                logger().warning("bad lbs address %s: %s", EscapeLogText(address), e.displayText());
            }
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Poco::Net::SocketAddress& a, const Poco::Net::SocketAddress& b) {
                         return a.family() == Poco::Net::SocketAddress::IPv4 &&
                                b.family() != Poco::Net::SocketAddress::IPv4;
                     });

    Lock lock(m_lock);
    // The resolver's worker has ended its run (this is its result): joined
    // here rather than at the agent's end, which a program that ends in a
    // hurry (its class end cut short with the server gone) never reaches.
    // One still running is a later run's, left alone.
    if (m_resolver && !m_resolver->running()) {
        m_resolver->cancel();
    }
    if (m_state == UA_STATE_LOGOUT) {
        return; // logged out meanwhile
    }
    if (m_state != UA_STATE_INIT) {
        m_lastError = 4004;
        SetState(UA_STATE_ERROR);
        return;
    }
    m_resolvedLbsAddresses.insert(m_resolvedLbsAddresses.end(), kept.begin(), kept.end());
    if (m_resolvedLbsAddresses.empty()) {
        HandleError(4002);
    } else {
        SetState(UA_STATE_LBS_ADDR_READY);
    }
}

bool StrellUserAgent::ConnectNextLbs()
{
    return ConnectNext(m_lbsAddresses, true);
}

bool StrellUserAgent::ConnectNextSap()
{
    return ConnectNext(m_sapAddresses, false);
}

bool StrellUserAgent::ConnectNext(std::deque<Poco::Net::SocketAddress>& list, bool lbs)
{
    CloseConnection();
    if (list.empty()) {
        return false;
    }
    const Poco::Net::SocketAddress address = list.front();
    list.pop_front();
    const std::string text = AddressText(address);
    logger().information(lbs ? "try to connect lbs %s" : "try to connect sap %s", text);
    m_info[lbs ? "lbs" : "sap"] = text;
    if (lbs) {
        m_lbsPort80 = address.port() == 80;
    }
    m_connection = new StrellConnection(address, m_core, m_timer.get());
    m_connection->stateChanged += agentDelegate(this, lbs ? &StrellUserAgent::OnLbsConnectionState
                                                          : &StrellUserAgent::OnSapConnectionState);
    m_connection->requestReceived += agentDelegate(this, &StrellUserAgent::OnRequest);
    m_connection->responseReceived += agentDelegate(this, &StrellUserAgent::OnResponse);
    Poco::AutoPtr<StrellConnection> connection = m_connection;
    connection->connect();
    return true;
}

void StrellUserAgent::CloseConnection()
{
    if (!m_connection) {
        return;
    }
    Poco::AutoPtr<StrellConnection> connection = m_connection;
    m_connection = nullptr;
    // Its late events find another current connection and are ignored.
    // Its delegates are not cleared here: clearing waits for a call running
    // on another thread, which may itself wait for a lock held above us.
    connection->close();
}

void StrellUserAgent::OnLbsConnectionState(const void* sender, ConnectionState& state)
{
    Lock lock(m_lock);
    if (!IsCurrent(sender)) {
        return;
    }
    if (state == CONNECTED) {
        if (m_state != UA_STATE_REQUEST_LBS) {
            return;
        }
        logger().information("start lbs transaction");
        m_reconnecting = false;
        m_reconnectAttempts = 0;
        CancelTask(m_reconnectTask);
        SendLbsRequest();
        return;
    }
    if ((state == DISCONNECTED || state == ERROR) &&
        (m_state == UA_STATE_REQUEST_LBS || m_state == UA_STATE_LBS_ADDR_READY)) {
        const int error = m_connection->errorCode();
        const std::string text = m_info["lbs"];
        logger().error("connect lbs %s failed(%d), try next.", text, error);
        RaiseUserEvent(UA_EVENT_LBS_CONNECT, MapConnectionError(error), Member("lbs", text));
        if (!ConnectNextLbs()) {
            logger().error("all lbs invalid");
            HandleError(4001);
        }
    }
}

void StrellUserAgent::AddHeaders(StrellRequest& request)
{
    for (const auto& setting : m_settings) {
        StrellHeader* header = request.message()->add_others();
        header->set_name(setting.first);
        header->set_value(setting.second);
    }
}

void StrellUserAgent::SendLbsRequest()
{
    LbsRequest body;
    body.set_key(m_user.key);
    body.set_password(m_user.password);
    Poco::AutoPtr<StrellRequest> request = CreateRequest(StrellMessage_Method_SERVICE, "get.access", body);
    if (m_lbsPort80) {
        StrellHeader* header = request->message()->add_others();
        header->set_name("bakport");
        header->set_value("80");
    }
    AddHeaders(*request);
    Poco::AutoPtr<StrellTransaction> transaction = StrellTransaction::Create(request.get(), this);
    transaction->timeoutEvent += agentDelegate(this, &StrellUserAgent::OnLbsTimeout);
    transaction->responseEvent += agentDelegate(this, &StrellUserAgent::OnLbsResponse);
    // Without the agent's lock: the transaction files itself with the agent
    // under its own lock, the order an answer takes too.
    WithoutLock(m_lock, [&transaction]() { transaction->SendRequest(); });
}

void StrellUserAgent::OnLbsResponse(const void*, ResponsePtr& holder)
{
    StrellResponse& response = *holder;
    Lock lock(m_lock);
    if (m_state != UA_STATE_REQUEST_LBS) {
        logger().error("error state(%s) receive lbs response", std::string(StateName(m_state)));
        if (m_state != UA_STATE_LOGOUT && m_state != UA_STATE_ERROR) {
            HandleError(4004);
        }
        return;
    }
    if (response.code() != 0) {
        logger().error("lbs response error code %d", response.code());
        RaiseUserEvent(UA_EVENT_LBS, 4003, Member("scode", std::to_string(response.code())));
        HandleRefusal(4003, response.code());
        return;
    }
    LbsResponse* body = response.getBody<LbsResponse>();
    if (!body || body->addresses_size() == 0) {
        logger().error("request lbs error, no sap address");
        HandleError(4005);
        return;
    }
    m_sapAddresses.clear();
    std::string joined;
    for (const LbsAddress& address : body->addresses()) {
        if (address.port() < 1 || address.port() > 65535) {
            logger().warning("skip sap address %s:%d, port out of 1..65535", EscapeLogText(address.ip()),
                             address.port());
            continue;
        }
        try {
            Poco::Net::SocketAddress socketAddress(address.ip(), static_cast<uint16_t>(address.port()));
            m_sapAddresses.push_back(socketAddress);
            joined += (joined.empty() ? "" : ",") + socketAddress.toString();
            logger().information("get sap address %s", socketAddress.toString());
        } catch (const Poco::Exception& e) {
            logger().warning("skip sap address %s: %s", EscapeLogText(address.ip()), e.displayText());
        }
    }
    Poco::JSON::Array::Ptr probes(new Poco::JSON::Array());
    for (const ProbeAddress& probe : body->probe_addresses()) {
        Poco::JSON::Object::Ptr item(new Poco::JSON::Object());
        item->set("label", probe.label());
        item->set("ip", probe.ip());
        item->set("port", probe.port());
        probes->add(item);
        logger().information("get probe address %s:%d", EscapeLogText(probe.ip()), probe.port());
    }
    Poco::JSON::Object detail;
    detail.set("sap", joined);
    detail.set("probe_addresses", probes);
    std::ostringstream detailText;
    detail.stringify(detailText);
    std::ostringstream probesText;
    probes->stringify(probesText);
    if (m_sapAddresses.empty()) {
        logger().error("request lbs error, no sap address");
        HandleError(4005);
        return;
    }
    RaiseUserEvent(UA_EVENT_LBS, 0, detailText.str());
    m_info["probe_addresses"] = probesText.str();
    SetState(UA_STATE_LOGINING);
    logger().information("try to connect sap");
    if (!ConnectNextSap()) {
        HandleError(4101);
    }
}

void StrellUserAgent::OnLbsTimeout(const void*)
{
    logger().error("lbs request timeout");
    RaiseUserEvent(UA_EVENT_LBS, 4006, std::string());
    Lock lock(m_lock);
    if (m_state != UA_STATE_REQUEST_LBS) {
        logger().error("error state(%s) receive lbs timeout.", std::string(StateName(m_state)));
        if (m_state != UA_STATE_LOGOUT && m_state != UA_STATE_ERROR) {
            HandleError(4004);
        }
        return;
    }
    if (!ConnectNextLbs()) {
        logger().error("failed to login, all lbs invalid.");
        HandleError(4001);
    }
}

void StrellUserAgent::OnSapConnectionState(const void* sender, ConnectionState& state)
{
    Lock lock(m_lock);
    if (!IsCurrent(sender)) {
        return;
    }
    const bool lost = state == DISCONNECTED || state == ERROR;
    const std::string text = m_info["sap"];
    if (m_state == UA_STATE_LOGINING) {
        if (state == CONNECTED) {
            SendRegister();
        } else if (lost) {
            const int error = m_connection->errorCode();
            logger().error("connect sap %s failed(%d), try next.", text, error);
            RaiseUserEvent(UA_EVENT_SAP_CONNECT, MapConnectionError(error), Member("sap", text));
            if (!ConnectNextSap()) {
                logger().error("all sap invalid");
                HandleError(4101);
            }
        }
    } else if (m_state == UA_STATE_LOGINED && lost) {
        const int error = m_connection->errorCode();
        logger().error("sap connection %s disconnected", text);
        RaiseUserEvent(UA_EVENT_SAP_CONNECT, MapConnectionError(error), Member("sap", text));
        HandleError(4103);
    }
}

void StrellUserAgent::SendRegister()
{
    RegRequest body;
    body.set_key(m_user.key);
    body.set_password(m_user.password);
    Poco::AutoPtr<StrellRequest> request = CreateRequest(StrellMessage_Method_REG, "access", body);
    StrellHeader* header = request->message()->add_others();
    header->set_name("timeout");
    header->set_value("60");
    AddHeaders(*request);
    Poco::AutoPtr<StrellTransaction> transaction = StrellTransaction::Create(request.get(), this);
    transaction->timeoutEvent += agentDelegate(this, &StrellUserAgent::OnRegisterTimeout);
    transaction->responseEvent += agentDelegate(this, &StrellUserAgent::OnRegisterResponse);
    // Without the agent's lock: the transaction files itself with the agent
    // under its own lock, the order an answer takes too.
    WithoutLock(m_lock, [&transaction]() { transaction->SendRequest(); });
}

void StrellUserAgent::OnRegisterResponse(const void*, ResponsePtr& holder)
{
    StrellResponse& response = *holder;
    Lock lock(m_lock);
    if (m_state != UA_STATE_LOGINING) {
        return;
    }
    if (response.code() != 0) {
        logger().error("reg failed, response code %d", response.code());
        RaiseUserEvent(UA_EVENT_REGISTER, 4107, Member("scode", std::to_string(response.code())));
        HandleRefusal(4107, response.code());
        return;
    }
    RegResponse* body = response.getBody<RegResponse>();
    if (!body || body->id() == 0) {
        logger().error("reg failed, body == null");
        RaiseUserEvent(UA_EVENT_REGISTER, 4107, Member("msg", "no reg body."));
        HandleRefusal(4107, 0);
        return;
    }
    m_userId = body->id();
    m_externalIp = body->clientip();
    m_externalPort = body->clientport();
    m_info["ip"] = m_externalIp;
    logger().information("read reg config: ");
    for (const StrellEntry& entry : body->configs()) {
        m_info[entry.key()] = entry.value();
        logger().information(" %s", MessageShortText(&entry));
    }
    m_core->updateConfig(m_info);
    logger().information("logined local %s, external %s:%?i, sap %s",
                         m_connection ? m_connection->localAddress().toString() : std::string(),
                         EscapeLogText(m_externalIp), m_externalPort,
                         m_connection ? m_connection->remoteAddress().toString() : std::string());
    SetState(UA_STATE_LOGINED);
}

void StrellUserAgent::OnRegisterTimeout(const void*)
{
    Lock lock(m_lock);
    if (m_state != UA_STATE_LOGINING) {
        return;
    }
    logger().error("register to sap %s timeout, try next", m_info["sap"]);
    RaiseUserEvent(UA_EVENT_REGISTER, 4102, std::string());
    if (!ConnectNextSap()) {
        logger().error("login failed, no sap to try");
        HandleError(4102);
    }
}

void StrellUserAgent::SetState(UserAgentState state)
{
    const UserAgentState old = m_state;
    logger().information("ua %s state changed,from %s to %s", EscapeLogText(m_user.key),
                         std::string(StateName(old)), std::string(StateName(state)));
    m_state = state;
    if (state != UA_STATE_LOGINED) {
        CancelTask(m_keepAliveTask);
    }
    if (state == UA_STATE_ERROR && m_lastError == 0) {
        m_lastError = 9999;
    }
    if (state == UA_STATE_LOGINED) {
        m_refusals = 0;
        // Joined sessions are kept alive at once on every login, so that an
        // access server that restarted learns of them (or sends them away)
        // now. Not only while reconnecting: the LBS step of a reconnect ends
        // that mark before the login. At the first login none is joined.
        {
            // Called on a copy once the lock is given up: a session may hold
            // its own lock and wait for the agent's.
            std::vector<Poco::AutoPtr<StrellSession>> sessions;
            for (const auto& entry : m_sessions) {
                sessions.push_back(entry.second);
            }
            WithoutLock(m_lock, [&sessions]() {
                for (auto& session : sessions) {
                    session->keepAlive();
                }
            });
        }
        if (m_timer) {
            const long interval = std::max<int32_t>(1, m_core->options().userAgentIntervalMs.load());
            m_keepAliveTask =
                new StrellTimerWapper<StrellUserAgent>(this, &StrellUserAgent::OnKeepAliveTimer);
            m_timer->schedule(m_keepAliveTask, interval, interval);
        }
    }
    if (state == UA_STATE_LOGINED || state == UA_STATE_ERROR || state == UA_STATE_LOGOUT) {
        CancelTask(m_reconnectTask);
        m_reconnecting = false;
        m_reconnectAttempts = 0;
    }
    if (state != UA_STATE_LOGOUT && !m_reconnecting) {
        UserAgentState told = m_state;
        m_lock.raise(stateEvent, this, told);
    }
}

void StrellUserAgent::HandleRefusal(int code, int serverCode)
{
    m_lastError = code;
    logger().error("ua %s error code %?i", EscapeLogText(m_user.key), code);
    if (serverCode == StrellMessage_Code_AUTH) {
        SetState(UA_STATE_ERROR);
        return;
    }
    if (++m_refusals >= kMaxRefusals) {
        logger().error("ua %s refused %?i times in a row, login failed", EscapeLogText(m_user.key),
                       m_refusals);
        SetState(UA_STATE_ERROR);
        return;
    }
    m_reconnecting = true;
    m_reconnectAttempts = 1;
    m_reconnectSince = std::chrono::steady_clock::now();
    CloseConnection();
    Schedule(m_reconnectTask, &StrellUserAgent::OnReconnectLbs, kRetryDelayMs);
}

int StrellUserAgent::ReconnectDelayMs(int attempt)
{
    if (attempt <= 1) {
        return 0;
    }
    int delay = kFirstReconnectDelayMs;
    for (int i = 2; i < attempt && delay < kRetryDelayMs; ++i) {
        delay *= 2;
    }
    return std::min(delay, kRetryDelayMs);
}

void StrellUserAgent::HandleError(int code)
{
    Lock lock(m_lock);
    m_lastError = code;
    logger().error("ua %s error code %?i", EscapeLogText(m_user.key), code);
    if (code == 4105 || code == 4106) {
        SetState(UA_STATE_ERROR);
        return;
    }
    const bool lbsClass = code == 4001 || code == 4003 || code == 4004 || code == 4005;
    const bool sapClass = code == 4101 || code == 4102 || code == 4103 || code == 4107;
    const auto now = std::chrono::steady_clock::now();
    if (m_state != UA_STATE_LOGOUT && lbsClass) {
        CancelTask(m_reconnectTask);
        if (!m_reconnecting) {
            m_reconnecting = true;
            m_reconnectAttempts = 1;
            m_reconnectSince = now;
            Schedule(m_reconnectTask, &StrellUserAgent::OnReconnectLbs, 0);
        } else if (code == 4001 && now - m_reconnectSince < std::chrono::milliseconds(kRefusedReconnectMs)) {
            Schedule(m_reconnectTask, &StrellUserAgent::OnReconnectLbs, kFirstReconnectDelayMs);
        } else if (code != 4001 && ++m_reconnectAttempts <= kMaxReconnectAttempts) {
            Schedule(m_reconnectTask, &StrellUserAgent::OnReconnectLbs,
                     ReconnectDelayMs(m_reconnectAttempts));
        } else {
            m_reconnecting = false;
            m_reconnectAttempts = 0;
            SetState(UA_STATE_ERROR);
        }
        return;
    }
    if (m_state != UA_STATE_LOGOUT && sapClass) {
        CancelTask(m_reconnectTask);
        if (!m_reconnecting && !m_sapAddresses.empty()) {
            m_reconnectAttempts = 1;
            m_reconnecting = true;
            m_reconnectSince = now;
            Schedule(m_reconnectTask, &StrellUserAgent::OnReconnectSap, 0);
        } else if (m_reconnecting && ++m_reconnectAttempts <= static_cast<int>(m_sapAddresses.size())) {
            Schedule(m_reconnectTask, &StrellUserAgent::OnReconnectSap,
                     ReconnectDelayMs(m_reconnectAttempts));
        } else {
            if (!m_reconnecting) {
                m_reconnectSince = now;
            }
            m_reconnecting = true;
            m_reconnectAttempts = 1;
            Schedule(m_reconnectTask, &StrellUserAgent::OnReconnectLbs, 0);
        }
        return;
    }
    m_reconnecting = false;
    m_reconnectAttempts = 0;
    SetState(UA_STATE_ERROR);
}

void StrellUserAgent::OnReconnectLbs(Poco::Util::TimerTask& task)
{
    Lock lock(m_lock);
    if (task.isCancelled() || !m_reconnecting || m_reconnectTask.get() != &task) {
        return;
    }
    m_reconnectTask = nullptr;
    logger().information("re-connect lbs times %?i", m_reconnectAttempts);
    SetState(UA_STATE_REQUEST_LBS);
    m_lbsAddresses = m_resolvedLbsAddresses;
    if (!ConnectNextLbs()) {
        HandleError(4001);
        logger().error("re-connect no lbs to try, login failed");
    }
}

void StrellUserAgent::OnReconnectSap(Poco::Util::TimerTask& task)
{
    Lock lock(m_lock);
    if (task.isCancelled() || !m_reconnecting || m_reconnectTask.get() != &task) {
        return;
    }
    m_reconnectTask = nullptr;
    logger().information("re-connect sap times %?i", m_reconnectAttempts);
    SetState(UA_STATE_LOGINING);
    if (!ConnectNextSap()) {
        HandleError(4101);
    }
}

void StrellUserAgent::Logout()
{
    Lock lock(m_lock);
    m_reconnecting = false;
    m_reconnectAttempts = 0;
    CancelTask(m_reconnectTask);
    if (m_state == UA_STATE_LOGINED || m_state == UA_STATE_LOGINING) {
        std::vector<Poco::AutoPtr<StrellTransaction>> transactions;
        for (const auto& entry : m_transactions) {
            transactions.push_back(entry.second);
        }
        WithoutLock(m_lock, [&transactions]() {
            for (auto& transaction : transactions) {
                transaction->Cancel();
            }
        });
        std::vector<Poco::AutoPtr<StrellSession>> sessions;
        for (const auto& entry : m_sessions) {
            sessions.push_back(entry.second);
        }
        WithoutLock(m_lock, [&sessions]() {
            for (auto& session : sessions) {
                session->leave();
            }
        });
        if (m_connection && m_connection->state() == CONNECTED) {
            Poco::AutoPtr<StrellRequest> request = CreateRequest(StrellMessage_Method_REG, "access");
            StrellHeader* header = request->message()->add_others();
            header->set_name("timeout");
            header->set_value("0");
            if (m_state == UA_STATE_LOGINED) {
                request->message()->mutable_from()->set_id(m_userId);
            }
            m_connection->SendMessage(request.get());
        }
    }
    CloseConnection();
    SetState(UA_STATE_LOGOUT);
    m_lbsAddresses.clear();
    m_resolvedLbsAddresses.clear();
    m_sapAddresses.clear();
    // Transactions still filed (an LBS request in flight) end here, so they
    // let go of the agent.
    std::vector<Poco::AutoPtr<StrellTransaction>> rest;
    for (const auto& entry : m_transactions) {
        rest.push_back(entry.second);
    }
    WithoutLock(m_lock, [&rest]() {
        for (auto& transaction : rest) {
            transaction->Cancel();
        }
    });
    if (m_resolver) {
        std::unique_ptr<StrellResolver> resolver = std::move(m_resolver);
        WithoutLock(m_lock, [&resolver]() { resolver.reset(); });
    }
    // Cancelled tasks would stay queued (each holding the agent) until
    // their due time; a logged-out agent needs none of them.
    if (m_timer) {
        m_timer->cancel(false);
    }
}

void StrellUserAgent::AddSetting(const std::string& key, const std::string& value)
{
    Lock lock(m_lock);
    if (m_state == UA_STATE_INIT || m_state == UA_STATE_LBS_ADDR_READY) {
        logger().information("user agent add setting %s:%s", EscapeLogText(key), EscapeLogText(value));
        m_settings[key] = value;
    } else {
        logger().information("user agent update info %s:%s", EscapeLogText(key), EscapeLogText(value));
    }
}

Poco::AutoPtr<StrellRequest> StrellUserAgent::CreateRequest(int method, const std::string& event)
{
    Lock lock(m_lock);
    Poco::AutoPtr<StrellRequest> request = CreateStrellRequest(method, event);
    request->message()->mutable_to()->set_key(m_user.key);
    request->message()->mutable_from()->set_key(m_user.key);
    if (m_state == UA_STATE_LOGINED) {
        request->message()->mutable_to()->set_id(m_userId);
        request->message()->mutable_from()->set_id(m_userId);
    }
    return request;
}

Poco::AutoPtr<StrellRequest> StrellUserAgent::CreateRequest(int method, const std::string& event,
                                                            const google::protobuf::Message& body)
{
    Lock lock(m_lock);
    Poco::AutoPtr<StrellRequest> request = CreateStrellRequest(method, body, event);
    request->message()->mutable_to()->set_key(m_user.key);
    request->message()->mutable_from()->set_key(m_user.key);
    if (m_state == UA_STATE_LOGINED) {
        request->message()->mutable_to()->set_id(m_userId);
        request->message()->mutable_from()->set_id(m_userId);
    }
    return request;
}

void StrellUserAgent::SendMessage(StrellRefMessage* holder)
{
    Lock lock(m_lock);
    if (!m_connection || !holder) {
        return;
    }
    if (holder->type() == StrellMessage_Type_REQUEST) {
        holder->message()->mutable_from()->set_key(m_user.key);
        if (m_state == UA_STATE_LOGINED) {
            holder->message()->mutable_from()->set_id(m_userId);
        }
    }
    m_connection->SendMessage(holder);
}

void StrellUserAgent::AddTransaction(StrellTransaction* transaction)
{
    Lock lock(m_lock);
    m_transactions[transaction->id()] = Poco::AutoPtr<StrellTransaction>(transaction, true);
}

void StrellUserAgent::RemoveTransaction(StrellTransaction* transaction)
{
    Poco::AutoPtr<StrellTransaction> removed;
    Lock lock(m_lock);
    const auto found = m_transactions.find(transaction->id());
    if (found != m_transactions.end() && found->second.get() == transaction) {
        removed = found->second;
        m_transactions.erase(found);
    }
}

void StrellUserAgent::AddSession(StrellSession* session)
{
    Lock lock(m_lock);
    m_sessions[session->getSid()] = Poco::AutoPtr<StrellSession>(session, true);
}

void StrellUserAgent::RemoveSession(StrellSession* session)
{
    Poco::AutoPtr<StrellSession> removed;
    Lock lock(m_lock);
    const auto found = m_sessions.find(session->getSid());
    if (found != m_sessions.end()) {
        removed = found->second;
        m_sessions.erase(found);
    }
}

void StrellUserAgent::HandleRegRequest(StrellRequest& request)
{
    if (request.event() == "disaccess") {
        if (request.message()->has_code()) {
            logger().error("ua %s got disaccess code %d.", EscapeLogText(m_user.key), request.code());
        }
        RaiseUserEvent(UA_EVENT_REGISTER, 4106, Member("scode", std::to_string(request.code())));
        HandleError(4106);
    } else if (request.event() == "kick" && m_state == UA_STATE_LOGINED) {
        RaiseUserEvent(UA_EVENT_REGISTER, 4105, std::string());
        HandleError(4105);
    }
}

void StrellUserAgent::OnRequest(const void*, RequestPtr& holder)
{
    StrellRequest& request = *holder;
    Lock lock(m_lock);
    if (m_state == UA_STATE_ERROR || m_state == UA_STATE_LOGOUT) {
        return;
    }
    if (request.method() == StrellMessage_Method_KA) {
        return;
    }
    if (request.method() == StrellMessage_Method_REG) {
        HandleRegRequest(request);
        if (m_state == UA_STATE_ERROR) {
            return;
        }
    }
    const auto found = m_sessions.find(request.sid());
    if (!request.sid().empty() && found != m_sessions.end()) {
        Poco::AutoPtr<StrellSession> session = found->second;
        WithoutLock(m_lock, [&session, &request]() { session->onRequest(request); });
        return;
    }
    if (request.method() == StrellMessage_Method_NOTIFY || request.method() == StrellMessage_Method_SKA ||
        request.method() == StrellMessage_Method_REG) {
        m_lock.raise(requestEvent, this, holder);
        return;
    }
    Poco::AutoPtr<StrellTransaction> transaction = StrellTransaction::CreateServer(&request, this);
    m_lock.raise(transactionEvent, this, transaction);
}

void StrellUserAgent::OnResponse(const void*, ResponsePtr& holder)
{
    StrellResponse& response = *holder;
    Lock lock(m_lock);
    if (m_state == UA_STATE_ERROR || m_state == UA_STATE_LOGOUT) {
        return;
    }
    const auto found = m_transactions.find(response.cid());
    if (!response.cid().empty() && found != m_transactions.end()) {
        Poco::AutoPtr<StrellTransaction> transaction = found->second;
        WithoutLock(m_lock, [&transaction, &response]() { transaction->OnResponse(response); });
        return;
    }
    m_lock.raise(responseEvent, this, holder);
}

void StrellUserAgent::RespondTransaction(const std::string& id, int code)
{
    RespondTransaction(id, code, std::string());
}

void StrellUserAgent::RespondTransaction(const std::string& id, int code, const std::string& body)
{
    Lock lock(m_lock);
    const auto found = m_transactions.find(id);
    if (found == m_transactions.end()) {
        if (body.empty()) {
            logger().error("can not find transaction id %s", EscapeLogText(id));
        } else {
            logger().error("can not find transaction id %s,drop response %s", EscapeLogText(id),
                           EscapeLogText(body));
        }
        return;
    }
    Poco::AutoPtr<StrellTransaction> transaction = found->second;
    WithoutLock(m_lock, [&transaction, code, &body]() { transaction->Respond(code, body); });
}

void StrellUserAgent::OnKeepAliveTimer(Poco::Util::TimerTask& task)
{
    Lock lock(m_lock);
    if (m_state == UA_STATE_LOGINED && m_keepAliveTask.get() == &task) {
        SendKeepAlive();
        return;
    }
    task.cancel();
    if (m_keepAliveTask.get() == &task) {
        CancelTask(m_keepAliveTask);
    }
}

void StrellUserAgent::SendKeepAlive()
{
    Poco::AutoPtr<StrellRequest> request = CreateRequest(StrellMessage_Method_KA, std::string());
    SendMessage(request.get());
}

} // namespace strell
