#include "imora/TransactSvc.h"

#include "dispatch/TransactMgr.h"

#include <atomic>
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
// The manager once made, for the getters: a sink that asks for a manager
// while its own manager's lock is held must not wait for the init lock,
// which Init holds while it takes the managers' locks.
std::atomic<ITansactMgr*> g_current{nullptr};

template <class I> I* Get(I* (ITansactMgr::*getter)())
{
    if (ITansactMgr* current = g_current.load(std::memory_order_acquire)) {
        return (current->*getter)();
    }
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
    g_current.store(mgr, std::memory_order_release);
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
    g_current.store(nullptr, std::memory_order_release);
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
