#include "imora/TransactSvc.h"

#include "dispatch/TransactMgr.h"

#include <mutex>

ITansactMgr* CTransactSvc::m_pTransactMgr = nullptr;

namespace {

std::recursive_mutex& InitLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::mutex g_factoriesLock;
ManagerFactory g_factories[kManagerSlots] = {};
std::shared_ptr<imora::IDispatcher> g_dispatcher;

template <class I> I* Get(I* (ITansactMgr::*getter)())
{
    CTransactSvc::Init();
    std::lock_guard<std::recursive_mutex> guard(InitLock());
    ITansactMgr* mgr = CTransactSvc::m_pTransactMgr;
    return mgr != nullptr ? (mgr->*getter)() : nullptr;
}

} // namespace

ManagerFactory ImoraManagerFactory(ManagerSlot slot)
{
    const int i = static_cast<int>(slot) - 1;
    std::lock_guard<std::mutex> guard(g_factoriesLock);
    return i >= 0 && i < kManagerSlots ? g_factories[i] : nullptr;
}

void CTransactSvc::RegisterManagerFactory(ManagerSlot slot, ManagerFactory factory)
{
    const int i = static_cast<int>(slot) - 1;
    if (i < 0 || i >= kManagerSlots) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_factoriesLock);
    g_factories[i] = factory;
}

void CTransactSvc::SetDispatcher(std::shared_ptr<imora::IDispatcher> dispatcher)
{
    std::lock_guard<std::recursive_mutex> guard(InitLock());
    g_dispatcher = std::move(dispatcher);
}

int CTransactSvc::Init()
{
    // Any thread may make the first call; the lock keeps a second one from
    // building another manager meanwhile.
    std::lock_guard<std::recursive_mutex> guard(InitLock());
    if (m_pTransactMgr != nullptr) {
        return 0;
    }
    auto* mgr = new CTransactMgr();
    m_pTransactMgr = mgr;
    mgr->Init(g_dispatcher);
    return 0;
}

int CTransactSvc::Uninit()
{
    std::lock_guard<std::recursive_mutex> guard(InitLock());
    if (m_pTransactMgr == nullptr) {
        return 0;
    }
    auto* mgr = dynamic_cast<CTransactMgr*>(m_pTransactMgr);
    if (mgr == nullptr) {
        return -1;
    }
    mgr->Uninit();
    delete mgr;
    m_pTransactMgr = nullptr;
    return 0;
}

IConfMgr* CTransactSvc::GetConfMgr()
{
    return Get(&ITansactMgr::GetConfMgr);
}
IConnectMgr* CTransactSvc::GetConnectMgr()
{
    return Get(&ITansactMgr::GetConnectMgr);
}
IChatMgr* CTransactSvc::GetChatMgr()
{
    return Get(&ITansactMgr::GetChatMgr);
}
IClassMgr* CTransactSvc::GetClassMgr()
{
    return Get(&ITansactMgr::GetClassMgr);
}
IStatisMgr* CTransactSvc::GetStatisMgr()
{
    return Get(&ITansactMgr::GetStatisMgr);
}
IFTransMgr* CTransactSvc::GetFTransMgr()
{
    return Get(&ITansactMgr::GetFTransMgr);
}
IContactsMgr* CTransactSvc::GetContactsMgr()
{
    return Get(&ITansactMgr::GetContactsMgr);
}
IPushMsgMgr* CTransactSvc::GetPushService()
{
    return Get(&ITansactMgr::GetPushService);
}
IClassMgrLC* CTransactSvc::GetClassMgrLC()
{
    return Get(&ITansactMgr::GetClassMgrLC);
}
