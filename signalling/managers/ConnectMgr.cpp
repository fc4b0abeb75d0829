#include "imora/ConnectMgr.h"

#include "ConnectFlow.h"
#include "ManagerBase.h"
#include "Managers.h"
#include "codec/PacketParser.h"
#include "dispatch/TransactMgr.h"
#include "imora/Dispatcher.h"
#include "imora/ImoraSvc.h"
#include "log/TaskLog.h"
#include "str/ImoraStr.h"
#include "task/MainApp.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <thread>

namespace imora {
namespace {

// Looks names up one at a time off the window thread.
class Resolver
{
public:
    using Answer = std::function<void(uint64_t ticket, bool ok, uint32_t address)>;

    explicit Resolver(Answer answer) : answer_(std::move(answer)) {}
    ~Resolver() { Stop(); }

    void Lookup(const std::string& host, uint64_t ticket)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!thread_.joinable()) {
            thread_ = std::thread([this]() { Run(); });
        }
        queue_.emplace_back(host, ticket);
        changed_.notify_one();
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
            changed_.notify_one();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void Run()
    {
        ::SetCurrentThreadName("svc_resolver");
        for (;;) {
            std::pair<std::string, uint64_t> item;
            {
                std::unique_lock<std::mutex> guard(lock_);
                changed_.wait(guard, [this]() { return stop_ || !queue_.empty(); });
                if (stop_) {
                    return;
                }
                item = queue_.front();
                queue_.pop_front();
            }
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            uint32_t address = 0;
            const bool ok = getaddrinfo(item.first.c_str(), nullptr, &hints, &found) == 0 && found != nullptr;
            if (ok) {
                address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
            }
            if (found != nullptr) {
                freeaddrinfo(found);
            }
            answer_(item.second, ok, address);
        }
    }

    Answer answer_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::pair<std::string, uint64_t>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

class CConnectMgr : public CManagerBase, public IConnectMgr, public IConnDetailMgr, private IConnectPort
{
public:
    CConnectMgr()
        : flow_(*this, ConnectSettings::FromEnvironment()),
          resolver_([this](uint64_t ticket, bool ok, uint32_t address) {
              RunInFlow([ticket, ok, address](CConnectMgr& m) { m.flow_.OnResolved(ticket, ok, address); });
          }),
          life_(std::make_shared<Life>())
    {
        life_->mgr.store(this);
    }

    ~CConnectMgr() override
    {
        resolver_.Stop();
        life_->mgr.store(nullptr);
    }

    int InitCommands()
    {
        AddCmdRange(0x100000, 0x11FFFF);
        AddCmdRange(0x1F0000, 0x1FFFFF);
        On<CLbsConnect_S2C_V2>(&CConnectMgr::ConvertLbs, &CConnectMgr::NotifyNothing, kLbsConnectOldReply);
        On<CLbsConnect_S2C_V2>(&CConnectMgr::ConvertLbs, &CConnectMgr::NotifyNothing);
        On<CConnect_S2C>(&CConnectMgr::ConvertConnect, &CConnectMgr::NotifyNothing);
        On<Login_S2C>(&CConnectMgr::ConvertLogin, &CConnectMgr::NotifyLogin);
        On<ForceLogout_S2C>(&CConnectMgr::ConvertForceLogout, &CConnectMgr::NotifyForceLogout);
        On<COnlineState_S2C>(&CConnectMgr::ConvertOnlineState, &CConnectMgr::NotifyOnlineState);
        Register<ReqPingTest_S2C, &IConnectSink::OnReqPingTest>();
        Register<PingTest_S2C, &IConnectSink::OnPingTest>();
        Register<AppQANotify, &IConnectSink::OnAppQANotify>();
        Register<SetAppQARecipient_S2C, &IConnectSink::OnSetAppQARecipient>();
        Register<ResetAppQARecipient_S2C, &IConnectSink::OnResetAppQARecipient>();
        Register<GetOnlineUserNum_S2C, &IConnectSink::OnGetOnlineUserNum>();
        Register<GetUserDotDataSwitch_S2C, &IConnectSink::OnGetUserDotDataSwitch>();
        Register<SetUserDotDataSwitch_S2C, &IConnectSink::OnSetUserDotDataSwitch>();
        Register<GetTrailUserID_S2C, &IConnectSink::OnGetTrailUserID>();
        Register<GetNetTestCfg_S2C, &IConnectSink::OnGetNetTestCfg>();
        Register<UpLoadLogNow_S2C, &IConnectSink::OnUploadLogNow>();
        Register<GetSDKToken_S2C, &IConnectSink::OnGetSDKToken>();
        Register<GetDateTimeInterval_S2C, &IConnectSink::OnGetDateTimeInterval>();
        Register<GetDateTime_S2C, &IConnectSink::OnGetDateTime>();
        Register<GetExpireTime_S2C, &IConnectSink::OnGetExpireTime>();
        Register<QueryYYSDKIDByUIDRsp_S2C, &IConnectSink::OnQueryYYSDKIDByUIDRsp>();
        Register<QueryUIDByYYSDKIDRsp_S2C, &IConnectSink::OnQueryUIDByYYSDKIDRsp>();
        Register<RequestWebLogs_S2C, &IConnectSink::OnRequestWebLogs>();
        Register<RequestWebLogs_Notify_S2C, &IConnectSink::OnRequestWebLogsNotify>();
        Register<ResponseWebLogs_S2C, &IConnectSink::OnResponseWebLogs>();
        Register<ResponseWebLogs_Notify_S2C, &IConnectSink::OnResponseWebLogsNotify>();
        Register<SendUploadLogCmdRsp, &IConnectSink::OnSendUploadLogCmd>();
        return 0;
    }

    // The transport's socket events. One that comes from inside the flow's
    // own connect or close is handled at once; the others are queued for
    // the flow's thread, tagged with the connection they belong to.
    int OnSocketStateChange(ImoraSvcApi::IImoraSvc*, uint32_t* state)
    {
        if (state == nullptr) {
            return 0;
        }
        const uint32_t event = *state;
        if (InFlow()) {
            flow_.OnSocketEvent(event);
            return 0;
        }
        const uint64_t generation = flow_.generation();
        RunInFlow([generation, event](CConnectMgr& m) {
            if (generation == m.flow_.generation()) {
                m.flow_.OnSocketEvent(event);
            } else {
                LogDebug("socket state %u of a closed connection dropped\n", event);
            }
        });
        return 0;
    }

    // ------------------------------------------------------------ IConnectMgr

    int AddSink(IConnectSink* sink) override { return CTransacBase::AddSink(sink); }
    int RemoveSink(IConnectSink* sink) override { return CTransacBase::RemoveSink(sink); }

    int SetLbsHostName(const uint8_t* abroad, const wchar_t* hostName) override
    {
        const bool first = abroad != nullptr && *abroad != 0;
        if (hostName != nullptr) {
            const std::wstring name(hostName);
            flow_.SetLbsHostName(first, &name);
        } else {
            flow_.SetLbsHostName(first, nullptr);
        }
        return 0;
    }

    int SetDefultHost(const char* lbsHost, const char* accessHost, uint32_t lbsPort,
                      uint32_t accessPort) override
    {
        flow_.SetDefaultHost(lbsHost != nullptr ? lbsHost : "", accessHost != nullptr ? accessHost : "",
                             lbsPort & 0xFFFF, accessPort & 0xFFFF);
        return 0;
    }

    int SetLbsSettings(const char* lbsPorts, const char* fallbackHosts) override
    {
        flow_.SetLbsSettings(lbsPorts, fallbackHosts);
        return 0;
    }

    int SetClientVersion(const wchar_t* version) override
    {
        if (version != nullptr) {
            flow_.SetClientVersion(version);
        }
        return 0;
    }

    int Login(CLoginInfo* info) override
    {
        if (info == nullptr) {
            return -1;
        }
        if (!TMainApp::instance().input_task().accepts_posts()) {
            return TReactorTask::kNoReactor;
        }
        if (info->onlineState == kOffline) {
            info->onlineState = 0;
        }
        const CLoginInfo copy = *info;
        RunInFlow([copy](CConnectMgr& m) { m.flow_.Login(copy); });
        return 0;
    }

    int Logout() override
    {
        flow_.SetOnlineStateForLogout();
        RunInFlow([](CConnectMgr& m) { m.flow_.Logout(); });
        for (size_t i = 0; i < sinks().size(); ++i) {
            if (auto* sink = static_cast<IConnectSink*>(sinks()[i])) {
                sink->OnLogout();
            }
        }
        return 0;
    }

    int GetOnlineState() override { return flow_.GetOnlineState(); }

    int ChangeOnlineState(uint32_t state) override
    {
        if (state == kOffline) {
            return Logout();
        }
        RunInFlow([state](CConnectMgr& m) { m.flow_.ChangeOnlineState(state); });
        return 0;
    }

    int SendUserDotData(const UserDotData_C2S* r) override { return Send(r); }
    int ReqPingTest(const ReqPingTest_C2S* r) override { return Send(r); }
    int SendUserDotData2(const UserDotData2_C2S* r) override { return Send(r); }
    int SetAppQARecipient(const SetAppQARecipient_C2S* r) override { return Send(r); }
    int ResetAppQARecipient(const ResetAppQARecipient_C2S* r) override { return Send(r); }
    int GetOnlineUserNum(const GetOnlineUserNum_C2S* r) override { return Send(r); }
    int GetUserDotDataSwitch(const GetUserDotDataSwitch_C2S* r) override { return Send(r); }
    int SetUserDotDataSwitch(const SetUserDotDataSwitch_C2S* r) override { return Send(r); }
    int GetTrailUserID(const CSvcDataBase* r) override
    {
        CGetTrailUserID_C2S wire;
        wire.context = r != nullptr ? r->context : 0;
        return SendRecord(wire);
    }
    int ForceUserLogout(const ForceUserLogout_C2S* r) override { return Send(r); }
    int GetSDKToken(const GetSDKToken_C2S* r) override { return Send(r); }
    int ForceUserLeaveRoom(const ClassKickOff_C2S* r) override { return Send(r); }
    int GetDateTimeInterval() override { return SendRecord(CGetDateTimeInterval_C2S()); }
    int GetDateTime() override { return SendRecord(CGetDateTime_C2S()); }
    int GetExpireTime() override { return SendRecord(CGetExpireTime_C2S()); }
    int QueryYYSDKIDByUIDReq(const QueryYYSDKIDByUIDReq_C2S* r) override { return Send(r); }
    int QueryUIDByYYSDKIDReq(const QueryUIDByYYSDKIDReq_C2S* r) override { return Send(r); }
    int SetUIDYYSDKIDMap(const SetUIDYYSDKIDMap_C2S* r) override { return Send(r); }
    int RequestWebLogs(const RequestWebLogs_C2S* r) override { return Send(r); }
    int ResponseWebLogs(const ResponseWebLogs_C2S* r) override { return Send(r); }
    int SendUploadLogCmd(const SendUploadLogCmd_C2S* r) override { return Send(r); }
    uint32_t GetExternIp() override { return flow_.externalIp(); }
    IConnDetailMgr* GetConnDetailMgr() override { return this; }

    // --------------------------------------------------------- IConnDetailMgr

    bool AddObserver(IConnectDetail* observer) override
    {
        std::lock_guard<std::mutex> guard(observersLock_);
        observers_.emplace(observer, observer);
        return true;
    }

    bool RemoveObserver(IConnectDetail* observer) override
    {
        std::lock_guard<std::mutex> guard(observersLock_);
        return observers_.erase(observer) != 0;
    }

private:
    // Counts the flow steps running on this thread, so that an event raised
    // from inside one of them is recognised.
    class FlowScope
    {
    public:
        explicit FlowScope(CConnectMgr& m) : m_(m) { ++m_.flowDepth_; }
        ~FlowScope() { --m_.flowDepth_; }
        FlowScope(const FlowScope&) = delete;
        FlowScope& operator=(const FlowScope&) = delete;

    private:
        CConnectMgr& m_;
    };

    // The sign-in runs on the dispatcher's owner thread, one step at a
    // time, outside every manager's lock.
    IDispatcher* Dispatcher() const
    {
        return transact_mgr() != nullptr ? transact_mgr()->dispatcher() : nullptr;
    }

    bool InFlow() const
    {
        IDispatcher* dispatcher = Dispatcher();
        return dispatcher != nullptr && dispatcher->IsOwnerThread() && flowDepth_ > 0;
    }

    // Always queued, also from the flow's own thread: a caller may sit
    // inside a sink call with a manager's lock held, and the flow closes
    // connections, which waits for the packet being delivered.
    template <class Step> void RunInFlow(Step step)
    {
        IDispatcher* dispatcher = Dispatcher();
        if (dispatcher == nullptr) {
            LogError("CConnectMgr::RunInFlow no dispatcher, step dropped\n");
            return;
        }
        dispatcher->Post([life = life_, step = std::move(step)]() mutable {
            if (CConnectMgr* m = life->mgr.load()) {
                FlowScope scope(*m);
                step(*m);
            }
        });
    }

    template <class R> int Send(const R* record) { return record != nullptr ? SendRecord(*record) : 0; }

    // Unpacks a reply of the sign-in on the parse thread and hands it to the
    // flow; a reply that does not decode reaches the flow as null.
    template <class W, void (ConnectFlow::*Step)(const W*)> int ConvertForFlow(SPacket* packet)
    {
        auto reply = std::make_unique<W>();
        RecordRef<W> body(*reply);
        const bool ok = OnRecvPacket(packet, &body) == 0;
        const uint64_t generation = flow_.generation();
        RunInFlow([generation, reply = std::move(reply), ok](CConnectMgr& m) {
            if (generation != m.flow_.generation()) {
                LogDebug("reply of a closed connection dropped\n");
                return;
            }
            (m.flow_.*Step)(ok ? reply.get() : nullptr);
        });
        return ok ? 0 : -1;
    }

    int ConvertLbs(SPacket* packet, CSvcDataBase**)
    {
        return ConvertForFlow<CLbsConnect_S2C_V2, &ConnectFlow::OnLbsReply>(packet);
    }
    int ConvertConnect(SPacket* packet, CSvcDataBase**)
    {
        return ConvertForFlow<CConnect_S2C, &ConnectFlow::OnConnectReply>(packet);
    }
    int ConvertLogin(SPacket* packet, CSvcDataBase**)
    {
        return ConvertForFlow<Login_S2C, &ConnectFlow::OnLoginReply>(packet);
    }

    int ConvertForceLogout(SPacket* packet, CSvcDataBase**)
    {
        auto notice = std::make_unique<ForceLogout_S2C>();
        RecordRef<ForceLogout_S2C> body(*notice);
        if (OnRecvPacket(packet, &body) != 0) {
            return -1;
        }
        const uint64_t generation = flow_.generation();
        RunInFlow([generation, notice = std::move(notice)](CConnectMgr& m) {
            if (generation == m.flow_.generation()) {
                m.flow_.OnForceLogout(*notice);
            }
        });
        return 0;
    }

    int ConvertOnlineState(SPacket* packet, CSvcDataBase**)
    {
        COnlineState_S2C notice;
        RecordRef<COnlineState_S2C> body(notice);
        if (OnRecvPacket(packet, &body) != 0) {
            return -1;
        }
        const uint64_t generation = flow_.generation();
        const uint8_t state = notice.state;
        RunInFlow([generation, state](CConnectMgr& m) {
            if (generation == m.flow_.generation()) {
                m.flow_.OnOnlineStateNotice(state);
            }
        });
        return 0;
    }

    // The states as they are when the sinks are called.
    int NotifyLogin(const CSvcDataBase*)
    {
        const CLoginInfoEx info = flow_.LoginInfoEx();
        for (size_t i = 0; i < sinks().size(); ++i) {
            if (auto* sink = static_cast<IConnectSink*>(sinks()[i])) {
                sink->OnLogin(&info);
            }
        }
        return 0;
    }

    int NotifyOnlineState(const CSvcDataBase*)
    {
        const uint32_t state = flow_.onlineState();
        for (size_t i = 0; i < sinks().size(); ++i) {
            if (auto* sink = static_cast<IConnectSink*>(sinks()[i])) {
                sink->OnlineStateChanged(state);
            }
        }
        return 0;
    }

    int NotifyForceLogout(const CSvcDataBase* record)
    {
        return Notify<ForceLogout_S2C, &IConnectSink::OnForceLogout>(record);
    }

    // ------------------------------------------------------------ IConnectPort

    ImoraSvcApi::IImoraSvc* Connection() const
    {
        return transact_mgr() != nullptr ? transact_mgr()->connection() : nullptr;
    }

    int OpenConnection(uint32_t address, uint16_t port) override
    {
        ImoraSvcApi::IImoraSvc* connection = Connection();
        return connection != nullptr ? connection->Connect(port, address, 1) : -1;
    }

    void CloseConnection(bool notify) override
    {
        if (ImoraSvcApi::IImoraSvc* connection = Connection()) {
            connection->Close(notify ? 1 : 0);
        }
    }

    void SetProxy(const std::string& user, const std::string& password, uint32_t address,
                  uint16_t port) override
    {
        if (ImoraSvcApi::IImoraSvc* connection = Connection()) {
            connection->SetProxy(user.c_str(), password.c_str(), address, port);
        }
    }

    void Send(SPacketBodyBase& body) override { SendMsg(&body, 0, 0, 0); }

    void Resolve(const std::string& host, uint64_t ticket) override { resolver_.Lookup(host, ticket); }

    // One timer: a restart or a stop makes the armed generation stale.
    void StartTimer(int ms, uint64_t ticket) override
    {
        timerTicket_ = ticket;
        const uint64_t generation = ++timerGeneration_;
        if (IDispatcher* dispatcher = Dispatcher()) {
            dispatcher->PostDelayed(ms, [life = life_, generation]() {
                CConnectMgr* m = life->mgr.load();
                if (m != nullptr && m->timerGeneration_ == generation) {
                    FlowScope scope(*m);
                    m->flow_.OnTimer(m->timerTicket_);
                }
            });
        }
    }

    void StopTimer() override { ++timerGeneration_; }

    void SetUserId(uint64_t userId) override
    {
        if (transact_mgr() != nullptr) {
            transact_mgr()->setOwnUserId(userId);
        }
    }

    void PostLogin() override { Post(IdOf<Login_S2C>().value, nullptr); }
    void PostOnlineState() override { Post(IdOf<COnlineState_S2C>().value, nullptr); }
    void PostForceLogout(std::unique_ptr<ForceLogout_S2C> record) override
    {
        Post(IdOf<ForceLogout_S2C>().value, std::move(record));
    }

    void Post(uint32_t cmdId, std::unique_ptr<CSvcDataBase> record)
    {
        if (transact_mgr() != nullptr) {
            transact_mgr()->PostToUIThread(cmdId, std::move(record));
        }
    }

    void CallRoutineHook(int hook, uint32_t value) override
    {
        if (transact_mgr() == nullptr) {
            return;
        }
        std::vector<IRoutineTask*>& tasks = transact_mgr()->routineTaskList();
        for (size_t i = 0; i < tasks.size(); ++i) {
            IRoutineTask* task = tasks[i];
            if (task == nullptr) {
                continue;
            }
            switch (hook) {
            case 1:
                task->OnRoutineStart();
                break;
            case 2:
                task->OnRoutineStop();
                break;
            case 3:
                task->OnRoutineTimer();
                break;
            case 4:
                task->OnRoutineIdle();
                break;
            default:
                task->OnOnlineStateChange(value);
                break;
            }
        }
    }

    void ReportLbsIpList(const ClassGetLbsIpList_S2C& list) override
    {
        for (size_t i = 0; i < sinks().size(); ++i) {
            if (auto* sink = static_cast<IConnectSink*>(sinks()[i])) {
                sink->OnGetLbsIpList(&list);
            }
        }
    }

    void ReportUpgradeInfo(const ClientUpgradeInfo_C2S& info) override
    {
        for (size_t i = 0; i < sinks().size(); ++i) {
            if (auto* sink = static_cast<IConnectSink*>(sinks()[i])) {
                sink->OnClientUpgradeInfo(&info);
            }
        }
    }

    template <class F> void ForEachObserver(F f)
    {
        std::lock_guard<std::mutex> guard(observersLock_);
        for (auto& entry : observers_) {
            f(entry.second);
        }
    }

    void NotifyLbsConnecting(const std::string& host, uint16_t port) override
    {
        ForEachObserver([&](IConnectDetail* o) { o->OnLbsConnecting(host.c_str(), port); });
    }
    void NotifyLbsResult(int32_t code, const std::string& text) override
    {
        ForEachObserver([&](IConnectDetail* o) { o->OnLbsResult(code, text.c_str()); });
    }
    void NotifyAccConnecting(const std::string& dotted, uint16_t port) override
    {
        ForEachObserver([&](IConnectDetail* o) { o->OnAccConnecting(dotted.c_str(), port); });
    }
    void NotifyAccResult(int32_t code, const std::string& text) override
    {
        ForEachObserver([&](IConnectDetail* o) { o->OnAccResult(code, text.c_str()); });
    }

    std::string HardwareAddress() override { return FirstEthernetAddress(); }

    // Lets steps and time-outs still queued find out that the manager is gone.
    struct Life
    {
        std::atomic<CConnectMgr*> mgr{nullptr};
    };

    ConnectFlow flow_;
    Resolver resolver_;
    std::shared_ptr<Life> life_;
    uint64_t timerTicket_ = 0;
    uint64_t timerGeneration_ = 0;
    int flowDepth_ = 0;
    std::mutex observersLock_;
    std::map<IConnectDetail*, IConnectDetail*> observers_;
};

} // namespace

ManagerParts MakeConnectMgr()
{
    auto* m = new CConnectMgr();
    ManagerParts parts;
    parts.manager = m;
    parts.routine = m;
    parts.iface = static_cast<IConnectMgr*>(m);
    parts.registerCommands = [m]() { return m->InitCommands(); };
    parts.socketState = [m](ImoraSvcApi::IImoraSvc* connection, uint32_t* state) {
        return m->OnSocketStateChange(connection, state);
    };
    return parts;
}

} // namespace imora
