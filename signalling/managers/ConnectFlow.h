#pragma once

// The sign-in state machine of the connection manager: LBS host list, access
// server list, connect request, login, online state, forced logout.
//
// Threads: every method but the configuration setters and the read-only
// getters runs on one thread (the manager's window thread; a test's own
// thread). Replies, socket events, name look-ups and time-outs are handed
// to it there, so a time-out that races a reply cannot open a second
// connection. The port's OpenConnection and CloseConnection may report a
// socket event back into OnSocketEvent from inside the call.

#include "imora/ConnectRecords.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SPacketBodyBase;

namespace imora {

enum ConnState : uint32_t
{
    kConnIdle = 0,
    kConnLbsConnecting = 1,
    kConnLbsConnected = 2,
    kConnLbsExhausted = 3,
    kConnLbsWaiting = 4,
    kConnLbsReplied = 5,
    kConnAccConnecting = 7,
    kConnAccConnected = 8,
    kConnConnectWaiting = 10,
    kConnConnectReplied = 11,
    kConnLoginWaiting = 13,
    kConnLoggedIn = 14,
};

constexpr uint32_t kOffline = 255;

// Deployment settings of the sign-in. The caller's configuration replaces
// the LBS ports and the fallback hosts (ConnectFlow::SetLbsSettings); the
// environment overrides each item for tests: TAVLO_SVC_LBS_HOSTS (the two
// LBS hosts used when the caller names none, "first,second"),
// TAVLO_SVC_LBS_FALLBACKS (comma list; empty for none), TAVLO_SVC_LBS_PORTS
// (comma list of the ports every LBS host is tried on, in order) and
// TAVLO_SVC_LOGIN_TIMEOUT_MS.
struct ConnectSettings
{
    // None built in: the caller's configuration names the LBS host.
    std::string lbsHostFirst;
    std::string lbsHostSecond;
    // None built in: an address no deployment serves costs a connect
    // time-out on every failed sign-in.
    std::vector<std::string> fallbackLbsHosts;
    std::vector<uint16_t> lbsPorts{6000, 80};
    int loginPacketTimeoutMs = 10000;
    // Set by the environment: the caller's configuration leaves it alone.
    bool fallbacksFixed = false;
    bool portsFixed = false;

    static ConnectSettings FromEnvironment();
    // "host, host": the non-empty items, trimmed.
    static std::vector<std::string> ParseHostList(const char* text);
    // "port, port": false (with a logged error) when an item is not a port
    // from 1 to 65535 or the list is empty.
    static bool ParsePortList(const char* what, const char* text, std::vector<uint16_t>& ports);
};

// What the state machine needs of its surroundings.
class IConnectPort
{
public:
    virtual ~IConnectPort() = default;

    // The connection object. OpenConnection's immediate failure and a
    // notifying close come back as OnSocketEvent from inside the call.
    virtual int OpenConnection(uint32_t address, uint16_t port) = 0;
    virtual void CloseConnection(bool notify) = 0;
    virtual void SetProxy(const std::string& user, const std::string& password, uint32_t address,
                          uint16_t port) = 0;
    virtual void Send(SPacketBodyBase& body) = 0;

    // A look-up off this thread; the answer comes back as OnResolved.
    virtual void Resolve(const std::string& host, uint64_t ticket) = 0;
    // One timer; its expiry comes back as OnTimer with the ticket.
    virtual void StartTimer(int ms, uint64_t ticket) = 0;
    virtual void StopTimer() = 0;

    // The sender id of every later packet.
    virtual void SetUserId(uint64_t userId) = 0;
    // OnLogin / OnlineStateChanged / OnForceLogout on the sinks, later, in
    // the order posted.
    virtual void PostLogin() = 0;
    virtual void PostOnlineState() = 0;
    virtual void PostForceLogout(std::unique_ptr<ForceLogout_S2C> record) = 0;
    // hook 1..4: the routine tasks' first four hooks; 5: the online state.
    virtual void CallRoutineHook(int hook, uint32_t value) = 0;
    virtual void ReportLbsIpList(const ClassGetLbsIpList_S2C& list) = 0;
    virtual void ReportUpgradeInfo(const ClientUpgradeInfo_C2S& info) = 0;

    // Connection-detail observers.
    virtual void NotifyLbsConnecting(const std::string& host, uint16_t port) = 0;
    virtual void NotifyLbsResult(int32_t code, const std::string& text) = 0;
    virtual void NotifyAccConnecting(const std::string& dotted, uint16_t port) = 0;
    virtual void NotifyAccResult(int32_t code, const std::string& text) = 0;

    virtual std::string HardwareAddress() = 0;
};

struct Endpoint
{
    std::string host;     // name or dotted text; empty when only address is known
    uint32_t address = 0; // IPv4, host order; 0 until resolved
    uint16_t port = 0;
};

class ConnectFlow
{
public:
    ConnectFlow(IConnectPort& port, ConnectSettings settings);

    // Configuration; any thread; used from the next Login on.
    void SetLbsHostName(bool abroad, const std::wstring* name);
    void SetDefaultHost(const std::string& lbsHost, const std::string& accessHost, uint32_t lbsPort,
                        uint32_t accessPort);
    void SetClientVersion(const std::wstring& version);
    // Comma lists; null keeps the current value, an empty fallback list
    // means none, a port list that does not parse is refused (logged). An
    // item the environment set is kept.
    void SetLbsSettings(const char* lbsPorts, const char* fallbackHosts);

    // The flow's thread.
    int Login(const CLoginInfo& info);
    void Logout();
    void ChangeOnlineState(uint32_t state);
    void OnSocketEvent(uint32_t event);
    void OnTimer(uint64_t ticket);
    void OnResolved(uint64_t ticket, bool ok, uint32_t address);
    // A null reply is one that did not decode.
    void OnLbsReply(const CLbsConnect_S2C_V2* reply);
    void OnConnectReply(const CConnect_S2C* reply);
    void OnLoginReply(const Login_S2C* reply);
    void OnForceLogout(const ForceLogout_S2C& notice);
    void OnOnlineStateNotice(uint8_t state);

    // Any thread.
    uint32_t state() const { return state_.load(); }
    uint32_t onlineState() const { return online_.load(); }
    int GetOnlineState() const;
    uint32_t externalIp() const { return externalIp_.load(); }
    // Changes whenever the flow drops or opens a connection: what was
    // received or reported before belongs to an older one.
    uint64_t generation() const { return generation_.load(); }
    // The OnLogin record with the states of this moment.
    CLoginInfoEx LoginInfoEx() const;
    void SetOnlineStateForLogout() { online_.store(kOffline); }

    // For tests and logs.
    std::vector<Endpoint> lbsHosts() const;
    std::vector<Endpoint> accHosts() const;
    std::string lbsHostName() const;

    static std::string Dotted(uint32_t address);
    static bool ParseDotted(const std::string& text, uint32_t& address);
    // The access order of an LBS reply: one port of each server per pass.
    static std::vector<Endpoint> RoundRobin(const std::vector<ServerAddr>& servers);
    static ClientUpgradeInfo_C2S ParseUpgradeText(const std::wstring& text);

private:
    enum class Phase : uint8_t
    {
        Lbs = 1,
        Access,
    };
    enum class Lookup : uint8_t
    {
        None = 0,
        Proxy,
        Target,
    };

    int ConnectLbs();
    int TryNextLbsHost();
    int TryNextAccHost();
    int StartAttempt(Endpoint endpoint, Phase phase);
    int ContinueAttempt();
    int OpenNow(const Endpoint& endpoint, Phase phase);
    void ApplyProxy();
    void SendLbsRequest();
    void SendConnectRequest();
    void SendLoginRequest();
    void OnLoginError();
    void SetOnlineState(uint32_t state);
    void StartLoginTimer();
    void StopLoginTimer();
    void CloseQuietly();
    void CloseNotifying();
    void AttemptFailedAfterReply(const char* what);
    void SetState(uint32_t s) { state_.store(s); }

    IConnectPort& port_;
    // The LBS ports and fallbacks are under configLock_.
    ConnectSettings settings_;

    // Configuration, written by the setters on any thread.
    mutable std::mutex configLock_;
    std::string lbsHostName_;
    std::wstring clientVersion_;
    std::string defaultLbsHost_;
    std::string defaultAccHost_;
    uint32_t lbsPort_ = 0;
    uint32_t accPort_ = 0;

    std::atomic<uint32_t> state_{kConnIdle};
    std::atomic<uint32_t> online_{kOffline};
    std::atomic<uint32_t> externalIp_{0};
    std::atomic<uint64_t> generation_{1};

    // Read by the window thread for OnLogin.
    mutable std::mutex recordLock_;
    CLoginInfo loginInfo_;
    Login_S2C loginReply_;

    std::deque<Endpoint> lbsHosts_;
    std::deque<Endpoint> accHosts_;
    CLbsConnect_S2C_V2 lastLbsReply_;

    // The attempt waiting for a look-up.
    Lookup lookup_ = Lookup::None;
    uint64_t lookupTicket_ = 0;
    Endpoint pending_;
    Phase pendingPhase_ = Phase::Lbs;
    bool proxyKnown_ = false;
    uint32_t proxyAddress_ = 0;

    // Socket events handled so far; tells whether a refused connect was
    // already reported from inside the call.
    uint64_t eventsSeen_ = 0;
    bool timerArmed_ = false;
    uint64_t timerTicket_ = 0;
    uint64_t nextTicket_ = 1;
};

// "00-1A-2B-3C-4D-5E" for the bytes of a hardware address.
std::string FormatHardwareAddress(const uint8_t* bytes, size_t count);
// The address of the first Ethernet adapter, formatted; empty when none.
std::string FirstEthernetAddress();

} // namespace imora
