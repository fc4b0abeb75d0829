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
    mgr->Init();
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

#define IMORA_GETTER(Slot, Iface, Getter)                                                                    \
    Iface* CTransactSvc::Getter()                                                                            \
    {                                                                                                        \
        return Get(&ITansactMgr::Getter);                                                                    \
    }
IMORA_MANAGER_SLOTS(IMORA_GETTER)
#undef IMORA_GETTER
