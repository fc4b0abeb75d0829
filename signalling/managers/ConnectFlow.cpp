#include "ConnectFlow.h"

#include "ascii/AsciiCase.h"
#include "imora/Record.h"
#include "log/TaskLog.h"
#include "str/ImoraStr.h"
#include "task/ServiceTasks.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

namespace imora {
namespace {

std::string Utf8(const std::wstring& text)
{
    std::string out;
    ImoraStr::WideToUtf8(text, out);
    return out;
}

bool ParsePort(const std::string& text, uint16_t& port)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || end == nullptr || *end != '\0' || value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

} // namespace

std::vector<std::string> ConnectSettings::ParseHostList(const char* text)
{
    std::vector<std::string> out;
    std::string item;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            const size_t first = item.find_first_not_of(" \t");
            const size_t last = item.find_last_not_of(" \t");
            if (first != std::string::npos) {
                out.push_back(item.substr(first, last - first + 1));
            }
            item.clear();
            if (*p == '\0') {
                break;
            }
        } else {
            item.push_back(*p);
        }
    }
    return out;
}

bool ConnectSettings::ParsePortList(const char* what, const char* text, std::vector<uint16_t>& ports)
{
    std::vector<uint16_t> list;
    for (const std::string& item : ParseHostList(text)) {
        uint16_t port = 0;
        if (!ParsePort(item, port)) {
            LogError("%s: \"%.32s\" is not a port, list ignored\n", what, item.c_str());
            return false;
        }
        list.push_back(port);
    }
    if (list.empty()) {
        LogError("%s: no port, list ignored\n", what);
        return false;
    }
    ports = list;
    return true;
}

ConnectSettings ConnectSettings::FromEnvironment()
{
    ConnectSettings s;
    if (const char* hosts = std::getenv("TAVLO_SVC_LBS_HOSTS")) {
        const std::vector<std::string> list = ParseHostList(hosts);
        if (!list.empty()) {
            s.lbsHostFirst = list[0];
            s.lbsHostSecond = list.size() > 1 ? list[1] : list[0];
        }
    }
    if (const char* fallbacks = std::getenv("TAVLO_SVC_LBS_FALLBACKS")) {
        s.fallbackLbsHosts = ParseHostList(fallbacks);
        s.fallbacksFixed = true;
    }
    if (const char* ports = std::getenv("TAVLO_SVC_LBS_PORTS")) {
        s.portsFixed = ParsePortList("TAVLO_SVC_LBS_PORTS", ports, s.lbsPorts);
    }
    if (const char* timeout = std::getenv("TAVLO_SVC_LOGIN_TIMEOUT_MS")) {
        const long ms = std::strtol(timeout, nullptr, 10);
        if (ms > 0 && ms <= 600000) {
            s.loginPacketTimeoutMs = static_cast<int>(ms);
        }
    }
    return s;
}

ConnectFlow::ConnectFlow(IConnectPort& port, ConnectSettings settings)
    : port_(port), settings_(std::move(settings))
{
    lbsHostName_ = settings_.lbsHostFirst;
}

// ------------------------------------------------------------ configuration

void ConnectFlow::SetLbsHostName(bool abroad, const std::wstring* name)
{
    std::lock_guard<std::mutex> guard(configLock_);
    if (name != nullptr) {
        lbsHostName_ = Utf8(*name);
    }
    if (lbsHostName_.empty()) {
        lbsHostName_ = abroad ? settings_.lbsHostFirst : settings_.lbsHostSecond;
    }
}

void ConnectFlow::SetDefaultHost(const std::string& lbsHost, const std::string& accessHost, uint32_t lbsPort,
                                 uint32_t accessPort)
{
    std::lock_guard<std::mutex> guard(configLock_);
    defaultLbsHost_ = lbsHost;
    defaultAccHost_ = accessHost;
    lbsPort_ = lbsPort;
    accPort_ = accessPort;
}

void ConnectFlow::SetClientVersion(const std::wstring& version)
{
    std::lock_guard<std::mutex> guard(configLock_);
    clientVersion_ = version;
}

void ConnectFlow::SetLbsSettings(const char* lbsPorts, const char* fallbackHosts)
{
    std::lock_guard<std::mutex> guard(configLock_);
    if (lbsPorts != nullptr && !settings_.portsFixed) {
        ConnectSettings::ParsePortList("lbs ports", lbsPorts, settings_.lbsPorts);
    }
    if (fallbackHosts != nullptr && !settings_.fallbacksFixed) {
        settings_.fallbackLbsHosts = ConnectSettings::ParseHostList(fallbackHosts);
    }
}

std::string ConnectFlow::lbsHostName() const
{
    std::lock_guard<std::mutex> guard(configLock_);
    return lbsHostName_;
}

// ------------------------------------------------------------------- login

int ConnectFlow::Login(const CLoginInfo& info)
{
    LogDebug("login start, type:%u, account:%s, proxyip:%s, proxyuser:%s!\n", info.loginType,
             Utf8(info.account).c_str(), Utf8(info.proxyAddress).c_str(), Utf8(info.proxyUser).c_str());
    port_.SetUserId(0);
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        loginInfo_ = info;
        if (loginInfo_.onlineState == kOffline) {
            loginInfo_.onlineState = 0;
        }
    }
    StopLoginTimer();
    lookup_ = Lookup::None;
    proxyKnown_ = false;
    proxyAddress_ = 0;
    return ConnectLbs();
}

int ConnectFlow::ConnectLbs()
{
    LogDebug("begin connect lbs!\n");
    lbsHosts_.clear();
    std::string name;
    std::string defaultLbs;
    uint32_t lbsPort = 0;
    std::vector<uint16_t> ports;
    std::vector<std::string> fallbacks;
    {
        std::lock_guard<std::mutex> guard(configLock_);
        name = lbsHostName_;
        defaultLbs = defaultLbsHost_;
        lbsPort = lbsPort_;
        ports = settings_.lbsPorts;
        fallbacks = settings_.fallbackLbsHosts;
    }
    if (!defaultLbs.empty() && lbsPort != 0 && !ascii::EqualsIgnoringCase(defaultLbs, name)) {
        lbsHosts_.push_back(Endpoint{defaultLbs, 0, static_cast<uint16_t>(lbsPort)});
    }
    if (name.empty()) {
        LogError("no LBS host set: sign-in goes to the fallback hosts only\n");
    }
    for (uint16_t port : ports) {
        if (!name.empty()) {
            lbsHosts_.push_back(Endpoint{name, 0, port});
        }
        for (const std::string& fallback : fallbacks) {
            lbsHosts_.push_back(Endpoint{fallback, 0, port});
        }
    }
    online_.store(kOffline);
    SetState(kConnLbsConnecting);
    return TryNextLbsHost();
}

int ConnectFlow::TryNextLbsHost()
{
    SetState(kConnLbsConnecting);
    if (lbsHosts_.empty()) {
        LogDebug("try connect lbs list is empty!\n");
        SetState(kConnLbsExhausted);
        OnLoginError();
        return -1;
    }
    Endpoint next = lbsHosts_.front();
    lbsHosts_.pop_front();
    LogDebug("try connect lbs : host = %s, port = %u\n", next.host.c_str(), static_cast<unsigned>(next.port));
    return StartAttempt(std::move(next), Phase::Lbs);
}

int ConnectFlow::TryNextAccHost()
{
    SetState(kConnAccConnecting);
    if (accHosts_.empty()) {
        LogDebug("try connect acc list empty!\n");
        TryNextLbsHost();
        return -1;
    }
    Endpoint next = accHosts_.front();
    accHosts_.pop_front();
    LogDebug("try connect acc : ip = %u, port = %u\n", next.address, static_cast<unsigned>(next.port));
    StartAttempt(std::move(next), Phase::Access);
    return 0;
}

int ConnectFlow::StartAttempt(Endpoint endpoint, Phase phase)
{
    lookup_ = Lookup::None;
    pending_ = std::move(endpoint);
    pendingPhase_ = phase;
    if (!proxyKnown_) {
        std::string proxy;
        {
            std::lock_guard<std::mutex> guard(recordLock_);
            proxy = Utf8(loginInfo_.proxyAddress);
        }
        if (proxy.empty() || ParseDotted(proxy, proxyAddress_)) {
            proxyKnown_ = true;
        } else {
            lookup_ = Lookup::Proxy;
            lookupTicket_ = nextTicket_++;
            port_.Resolve(proxy, lookupTicket_);
            return 0;
        }
    }
    return ContinueAttempt();
}

// After the proxy is known: the proxy goes to the connection, the LBS host
// is announced, then the target is looked up when it is a name.
int ConnectFlow::ContinueAttempt()
{
    ApplyProxy();
    if (pendingPhase_ == Phase::Lbs) {
        port_.NotifyLbsConnecting(pending_.host, pending_.port);
    }
    if (pending_.address == 0 && !ParseDotted(pending_.host, pending_.address)) {
        if (pending_.host.empty()) {
            LogError("resolve host error : host = \n");
            OnSocketEvent(1);
            return -1;
        }
        lookup_ = Lookup::Target;
        lookupTicket_ = nextTicket_++;
        port_.Resolve(pending_.host, lookupTicket_);
        return 0;
    }
    return OpenNow(pending_, pendingPhase_);
}

int ConnectFlow::OpenNow(const Endpoint& endpoint, Phase phase)
{
    const uint32_t waiting = phase == Phase::Lbs ? kConnLbsConnecting : kConnAccConnecting;
    if (phase == Phase::Access) {
        port_.NotifyAccConnecting(Dotted(endpoint.address), endpoint.port);
    }
    CloseQuietly();
    const uint64_t events = eventsSeen_;
    const int result = port_.OpenConnection(endpoint.address, endpoint.port);
    // A refusal normally comes back as event 1 from inside the call; one
    // that did not (the network thread not up yet) must still move on.
    if (result != 0 && eventsSeen_ == events && state_.load() == waiting) {
        LogError("connect error without event : result = %d, ip = %u\n", result, endpoint.address);
        OnSocketEvent(1);
    }
    return result;
}

void ConnectFlow::OnResolved(uint64_t ticket, bool ok, uint32_t address)
{
    if (lookup_ == Lookup::None || ticket != lookupTicket_) {
        return;
    }
    const Lookup what = lookup_;
    lookup_ = Lookup::None;
    if (what == Lookup::Proxy) {
        proxyKnown_ = true;
        proxyAddress_ = ok ? address : 0;
        if (!ok) {
            LogError("resolve proxy host error\n");
        }
        ContinueAttempt();
        return;
    }
    if (!ok || address == 0) {
        LogError("resolve host error : host = %.255s\n", pending_.host.c_str());
        OnSocketEvent(1);
        return;
    }
    pending_.address = address;
    OpenNow(pending_, pendingPhase_);
}

void ConnectFlow::ApplyProxy()
{
    CLoginInfo info;
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        info = loginInfo_;
    }
    if (info.proxyAddress.empty()) {
        port_.SetProxy(std::string(), std::string(), 0, 0);
        return;
    }
    port_.SetProxy(Utf8(info.proxyUser), Utf8(info.proxyPassword), proxyAddress_, info.proxyPort);
}

// ------------------------------------------------------------ socket events

void ConnectFlow::OnSocketEvent(uint32_t event)
{
    LogDebug("socket state change: %u!\n", event);
    ++eventsSeen_;
    const uint32_t s = state_.load();
    switch (event) {
    case 1:
        if (s == kConnLbsConnecting || s == kConnLbsWaiting) {
            port_.NotifyLbsResult(1, "connectlbsfail");
            TryNextLbsHost();
        } else if (s == kConnAccConnecting || s == kConnConnectWaiting || s == kConnLoginWaiting) {
            port_.NotifyAccResult(1, "connectaccfail");
            TryNextAccHost();
        }
        break;
    case 2:
        if (s == kConnLbsConnecting) {
            SetState(kConnLbsConnected);
            SendLbsRequest();
            StartLoginTimer();
        } else if (s == kConnAccConnecting) {
            SetState(kConnAccConnected);
            SendConnectRequest();
            StartLoginTimer();
        }
        break;
    case 3:
        StopLoginTimer();
        if (s == kConnLoggedIn) {
            SetOnlineState(kOffline);
        } else if (s >= 1 && s <= 6) {
            port_.NotifyLbsResult(3, "connectlbsbreak");
            TryNextLbsHost();
        } else if (s >= 7 && s <= 15) {
            port_.NotifyAccResult(3, "connectaccbreak");
            TryNextAccHost();
        } else {
            OnLoginError();
        }
        break;
    case 4:
        if (s == kConnLoggedIn) {
            SetOnlineState(kOffline);
        }
        break;
    default:
        break;
    }
}

void ConnectFlow::OnTimer(uint64_t ticket)
{
    if (!timerArmed_ || ticket != timerTicket_) {
        return;
    }
    timerArmed_ = false;
    LogDebug("login packet timeout!\n");
    CloseQuietly();
    OnSocketEvent(1);
}

void ConnectFlow::StartLoginTimer()
{
    timerArmed_ = true;
    timerTicket_ = nextTicket_++;
    port_.StartTimer(settings_.loginPacketTimeoutMs, timerTicket_);
}

void ConnectFlow::StopLoginTimer()
{
    timerArmed_ = false;
    port_.StopTimer();
}

void ConnectFlow::CloseQuietly()
{
    port_.CloseConnection(false);
    generation_.fetch_add(1);
}

void ConnectFlow::CloseNotifying()
{
    port_.CloseConnection(true);
    generation_.fetch_add(1);
}

// ------------------------------------------------------------------ requests

void ConnectFlow::SendLbsRequest()
{
    SetState(kConnLbsWaiting);
    CLbsConnect_C2S_V2 request;
    RecordRef<CLbsConnect_C2S_V2> body(request);
    port_.Send(body);
}

void ConnectFlow::SendConnectRequest()
{
    SetState(kConnConnectWaiting);
    CConnect_C2S request;
    {
        std::lock_guard<std::mutex> guard(configLock_);
        request.clientVersion = clientVersion_;
    }
    request.hardwareAddress = port_.HardwareAddress();
    // The newest-system branch of the version check.
    request.osFlag = 1;
    RecordRef<CConnect_C2S> body(request);
    port_.Send(body);
}

void ConnectFlow::SendLoginRequest()
{
    SetState(kConnLoginWaiting);
    CLogin_C2S request;
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        request.account = loginInfo_.account;
        request.onlineState = static_cast<uint8_t>(loginInfo_.onlineState & 0xFF);
        // The member's proof, in the text a server that does not check
        // leaves unread.
        request.text = Utf8(loginInfo_.text1);
    }
    RecordRef<CLogin_C2S> body(request);
    port_.Send(body);
}

// ------------------------------------------------------------------ replies

// A reply that does not decode ends the attempt like a refused connection,
// at once, instead of leaving the sign-in to the caller's own time-out.
void ConnectFlow::AttemptFailedAfterReply(const char* what)
{
    LogError("%s reply does not decode, next access server\n", what);
    CloseQuietly();
    port_.NotifyAccResult(1, "connectaccfail");
    TryNextAccHost();
}

void ConnectFlow::OnLbsReply(const CLbsConnect_S2C_V2* reply)
{
    if (state_.load() != kConnLbsWaiting) {
        LogError("lbs reply in state %u dropped\n", state_.load());
        return;
    }
    StopLoginTimer();
    SetState(kConnLbsReplied);
    CloseQuietly();
    SetState(kConnAccConnecting);
    if (reply == nullptr) {
        LogError("lbs reply does not decode, next lbs host\n");
        port_.NotifyLbsResult(1, "connectlbsfail");
        TryNextLbsHost();
        return;
    }
    lastLbsReply_ = *reply;

    std::string text;
    ImoraStr::Format(text, 64, "acc host from lbs : num = %d, host = {", reply->serverCount);
    for (const ServerAddr& server : reply->servers) {
        text += Dotted(server.address);
        text += ":";
        for (uint16_t p : server.ports) {
            text += std::to_string(static_cast<int>(static_cast<int16_t>(p)));
            text += ",";
        }
        text += "|";
    }
    text += "}\n";
    LogDebug("%s", text.c_str());
    port_.NotifyLbsResult(0, text);

    accHosts_.clear();
    std::string defaultAcc;
    uint32_t accPort = 0;
    {
        std::lock_guard<std::mutex> guard(configLock_);
        defaultAcc = defaultAccHost_;
        accPort = accPort_;
    }
    if (!defaultAcc.empty() && accPort != 0) {
        Endpoint first{defaultAcc, 0, static_cast<uint16_t>(accPort)};
        ParseDotted(defaultAcc, first.address);
        accHosts_.push_back(first);
    }
    for (Endpoint& e : RoundRobin(reply->servers)) {
        accHosts_.push_back(std::move(e));
    }
    TryNextAccHost();

    ClassGetLbsIpList_S2C list;
    list.httpCount = reply->httpCount;
    list.servers = reply->httpServers;
    port_.ReportLbsIpList(list);
}

void ConnectFlow::OnConnectReply(const CConnect_S2C* reply)
{
    if (state_.load() != kConnConnectWaiting) {
        LogError("connect reply in state %u dropped\n", state_.load());
        return;
    }
    LogDebug("recv connect package!\n");
    StopLoginTimer();
    SetState(kConnConnectReplied);
    if (reply == nullptr) {
        AttemptFailedAfterReply("connect");
        return;
    }
    externalIp_.store(reply->externalIp);
    port_.NotifyAccResult(0, "success");
    if (!reply->upgradeText.empty()) {
        port_.ReportUpgradeInfo(ParseUpgradeText(reply->upgradeText));
    }
    port_.CallRoutineHook(1, 0);
    SendLoginRequest();
    StartLoginTimer();
}

void ConnectFlow::OnLoginReply(const Login_S2C* reply)
{
    if (state_.load() != kConnLoginWaiting) {
        LogError("login reply in state %u dropped\n", state_.load());
        return;
    }
    StopLoginTimer();
    SetState(kConnLoggedIn);
    if (reply == nullptr) {
        AttemptFailedAfterReply("login");
        return;
    }
    const bool accepted = reply->result == 0;
    uint32_t requested = 0;
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        loginReply_ = *reply;
        loginReply_.context = 0;
        requested = loginInfo_.onlineState;
    }
    if (accepted) {
        port_.SetUserId(static_cast<uint64_t>(reply->userId));
        online_.store(requested);
    } else {
        // A refused login is offline, whatever state byte the reply holds.
        LogError("login refused : result = %d\n", reply->result);
        SetState(kConnIdle);
        online_.store(kOffline);
        CloseNotifying();
    }
    port_.PostLogin();
    SetOnlineState(accepted ? reply->onlineState : kOffline);
    port_.CallRoutineHook(2, 0);
    port_.CallRoutineHook(3, 0);
    if (accepted) {
        CLoginComplete_C2S complete;
        RecordRef<CLoginComplete_C2S> body(complete);
        port_.Send(body);
    }
}

void ConnectFlow::OnLoginError()
{
    LogDebug("login error!\n");
    online_.store(kOffline);
    StopLoginTimer();
    port_.PostLogin();
}

void ConnectFlow::SetOnlineState(uint32_t state)
{
    online_.store(state);
    port_.CallRoutineHook(5, state);
    port_.PostOnlineState();
}

void ConnectFlow::OnOnlineStateNotice(uint8_t state)
{
    SetOnlineState(state);
}

void ConnectFlow::OnForceLogout(const ForceLogout_S2C& notice)
{
    auto record = std::make_unique<ForceLogout_S2C>(notice);
    StopLoginTimer();
    lookup_ = Lookup::None;
    CloseNotifying();
    online_.store(kOffline);
    SetState(kConnIdle);
    port_.PostForceLogout(std::move(record));
}

void ConnectFlow::Logout()
{
    LogDebug("logout!\n");
    port_.CallRoutineHook(4, 0);
    StopLoginTimer();
    lookup_ = Lookup::None;
    CloseNotifying();
    online_.store(kOffline);
    SetState(kConnIdle);
}

void ConnectFlow::ChangeOnlineState(uint32_t state)
{
    online_.store(state);
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        loginInfo_.onlineState = state;
    }
    COnlineState_C2S request;
    request.state = static_cast<uint8_t>(state);
    RecordRef<COnlineState_C2S> body(request);
    port_.Send(body);
}

// ------------------------------------------------------------------ getters

int ConnectFlow::GetOnlineState() const
{
    return state_.load() == kConnLoggedIn ? static_cast<int>(online_.load()) : static_cast<int>(kOffline);
}

CLoginInfoEx ConnectFlow::LoginInfoEx() const
{
    CLoginInfoEx ex;
    std::lock_guard<std::mutex> guard(recordLock_);
    ex.onlineState = online_.load();
    ex.loginState = state_.load();
    ex.loginInfo = loginInfo_;
    ex.loginReply = loginReply_;
    return ex;
}

std::vector<Endpoint> ConnectFlow::lbsHosts() const
{
    return std::vector<Endpoint>(lbsHosts_.begin(), lbsHosts_.end());
}

std::vector<Endpoint> ConnectFlow::accHosts() const
{
    return std::vector<Endpoint>(accHosts_.begin(), accHosts_.end());
}

// ------------------------------------------------------------------ helpers

std::string ConnectFlow::Dotted(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

bool ConnectFlow::ParseDotted(const std::string& text, uint32_t& address)
{
    in_addr parsed{};
    if (text.empty() || inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

std::vector<Endpoint> ConnectFlow::RoundRobin(const std::vector<ServerAddr>& servers)
{
    std::vector<Endpoint> out;
    std::vector<ServerAddr> work = servers;
    std::vector<size_t> next(work.size(), 0);
    while (!work.empty()) {
        for (size_t i = 0; i < work.size(); ++i) {
            if (next[i] >= work[i].ports.size()) {
                work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
                next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
            out.push_back(Endpoint{std::string(), work[i].address, work[i].ports[next[i]++]});
        }
    }
    return out;
}

ClientUpgradeInfo_C2S ConnectFlow::ParseUpgradeText(const std::wstring& text)
{
    ClientUpgradeInfo_C2S info;
    std::wstring type;
    ImoraStr::GetBetween(text, L"uT=", L"|", type);
    info.upgradeType = type.empty() ? 0 : static_cast<uint32_t>(std::wcstoul(type.c_str(), nullptr, 10));
    ImoraStr::GetBetween(text, L"cV=", L"|", info.clientVersion);
    ImoraStr::GetBetween(text, L"aV=", L"|", info.appVersion);
    ImoraStr::GetBetween(text, L"uA=", L"|", info.upgradeAddress);
    ImoraStr::GetBetween(text, L"uM=", L"|", info.upgradeMessage);
    return info;
}

std::string FormatHardwareAddress(const uint8_t* bytes, size_t count)
{
    std::string out;
    char piece[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(piece, sizeof(piece), i == 0 ? "%02X" : "-%02X", bytes[i]);
        out += piece;
    }
    return out;
}

std::string FirstEthernetAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return std::string();
    }
    std::string out;
    for (ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
        if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_PACKET) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
        if (link->sll_hatype == ARPHRD_ETHER && link->sll_halen > 0 && link->sll_halen <= 8) {
            out = FormatHardwareAddress(link->sll_addr, link->sll_halen);
            break;
        }
    }
    freeifaddrs(list);
    return out;
}

} // namespace imora
