#pragma once

#include "imora/ImoraExport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

namespace imora {
class IDispatcher;
}

// The nine manager slots in creation order: slot, the interface its getter
// returns, the getter. Every list of managers below is made from this one.
#define IMORA_MANAGER_SLOTS(X)                                                                               \
    X(Conf, IConfMgr, GetConfMgr)                                                                            \
    X(Connect, IConnectMgr, GetConnectMgr)                                                                   \
    X(Chat, IChatMgr, GetChatMgr)                                                                            \
    X(Class, IClassMgr, GetClassMgr)                                                                         \
    X(Statis, IStatisMgr, GetStatisMgr)                                                                      \
    X(FTrans, IFTransMgr, GetFTransMgr)                                                                      \
    X(Contacts, IContactsMgr, GetContactsMgr)                                                                \
    X(Push, IPushMsgMgr, GetPushService)                                                                     \
    X(ClassLC, IClassMgrLC, GetClassMgrLC)

#define IMORA_DECLARE_FACE(Slot, Iface, Getter) class Iface;
IMORA_MANAGER_SLOTS(IMORA_DECLARE_FACE)
#undef IMORA_DECLARE_FACE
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
#define IMORA_GETTER(Slot, Iface, Getter) virtual Iface* Getter() = 0;
    IMORA_MANAGER_SLOTS(IMORA_GETTER)
#undef IMORA_GETTER
};

// The managers' slots, numbered from 1 in creation order.
enum class ManagerSlot : int
{
    None = 0, // no manager
#define IMORA_SLOT(Slot, Iface, Getter) Slot,
    IMORA_MANAGER_SLOTS(IMORA_SLOT)
#undef IMORA_SLOT
};
#define IMORA_COUNT_SLOT(Slot, Iface, Getter) +1
constexpr int kManagerSlots = 0 IMORA_MANAGER_SLOTS(IMORA_COUNT_SLOT);
#undef IMORA_COUNT_SLOT

// The interface a manager's getter returns, with its type: a getter hands
// out only the interface of its own slot, and nothing when a factory gave
// another.
#define IMORA_FACE_TYPE(Slot, Iface, Getter) , Iface*
using ManagerFace = std::variant<std::monostate IMORA_MANAGER_SLOTS(IMORA_FACE_TYPE)>;
#undef IMORA_FACE_TYPE

// What a manager's factory hands the transaction manager: the new manager
// (owned from then on), its routine base, the interface its getter returns,
// its registration operation, and for the connection manager the handler of
// socket-state events.
struct IMORA_API ManagerParts
{
    CTransacBase* manager = nullptr;
    IRoutineTask* routine = nullptr;
    ManagerFace iface;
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

#define IMORA_GETTER(Slot, Iface, Getter) static Iface* Getter();
    IMORA_MANAGER_SLOTS(IMORA_GETTER)
#undef IMORA_GETTER

    // Each manager's code registers how it is made, before the first Init;
    // a slot without a factory stays empty (its getter returns null).
    static void RegisterManagerFactory(ManagerSlot slot, ManagerFactory factory);

    static ITansactMgr* m_pTransactMgr;
};
