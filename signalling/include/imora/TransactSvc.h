#pragma once

#include "imora/ImoraExport.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace imora {
class IDispatcher;
}

class IConfMgr;
class IConnectMgr;
class IChatMgr;
class IClassMgr;
class IStatisMgr;
class IFTransMgr;
class IContactsMgr;
class IPushMsgMgr;
class IClassMgrLC;
class CTransacBase;
class CTransactMgr;

namespace ImoraSvcApi {
class IImoraSvc;
}

// Second base of every manager; the connection manager calls
// OnOnlineStateChange on every entry of the routine list when the online
// state changes.
class IMORA_API IRoutineTask
{
public:
    virtual ~IRoutineTask() = default;
    virtual int OnRoutineStart() = 0;
    virtual int OnRoutineStop() = 0;
    virtual int OnRoutineTimer() = 0;
    virtual int OnRoutineIdle() = 0;
    virtual int OnOnlineStateChange(uint32_t state) = 0;
};

// The one transaction manager of the process, as the entry points see it.
class IMORA_API ITansactMgr
{
public:
    virtual ~ITansactMgr() = default;
    virtual IConfMgr* GetConfMgr() = 0;
    virtual IConnectMgr* GetConnectMgr() = 0;
    virtual IChatMgr* GetChatMgr() = 0;
    virtual IClassMgr* GetClassMgr() = 0;
    virtual IStatisMgr* GetStatisMgr() = 0;
    virtual IFTransMgr* GetFTransMgr() = 0;
    virtual IContactsMgr* GetContactsMgr() = 0;
    virtual IPushMsgMgr* GetPushService() = 0;
    virtual IClassMgrLC* GetClassMgrLC() = 0;
};

// The nine managers, in creation order.
enum class ManagerSlot : int
{
    Conf = 1,
    Connect,
    Chat,
    Class,
    Statis,
    FTrans,
    Contacts,
    Push,
    ClassLC,
};
constexpr int kManagerSlots = 9;

// What a manager's factory hands the transaction manager: the new manager
// (owned from then on), its routine base, the interface its getter returns,
// its registration operation, and for the connection manager the handler of
// socket-state events.
struct IMORA_API ManagerParts
{
    CTransacBase* manager = nullptr;
    IRoutineTask* routine = nullptr;
    void* iface = nullptr;
    std::function<int()> registerCommands;
    std::function<int(ImoraSvcApi::IImoraSvc* connection, uint32_t* state)> socketState;
};
using ManagerFactory = ManagerParts (*)();

// The library's entry points. The host hands its dispatcher over before
// the first Init (or first getter); the dispatcher's owner thread runs every
// sink callback and the sign-in. Without one Init makes no managers.
class IMORA_API CTransactSvc
{
public:
    CTransactSvc() = delete;

    // The dispatcher the next Init hands to the transaction manager.
    static void SetDispatcher(std::shared_ptr<imora::IDispatcher> dispatcher);

    static int Init();
    static int Uninit();

    static IConfMgr* GetConfMgr();
    static IConnectMgr* GetConnectMgr();
    static IChatMgr* GetChatMgr();
    static IClassMgr* GetClassMgr();
    static IStatisMgr* GetStatisMgr();
    static IFTransMgr* GetFTransMgr();
    static IContactsMgr* GetContactsMgr();
    static IPushMsgMgr* GetPushService();
    static IClassMgrLC* GetClassMgrLC();

    // Each manager's code registers how it is made, before the first Init;
    // a slot without a factory stays empty (its getter returns null).
    static void RegisterManagerFactory(ManagerSlot slot, ManagerFactory factory);

    static ITansactMgr* m_pTransactMgr;
};
