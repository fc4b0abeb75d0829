/*
 * Fills the transaction service's manager slots with their factories while the program loads,
 * through the initialiser of g_registered.
 */
#include "Managers.h"
#include "imora/BusinessManagers.h"

namespace imora {

// Only function addresses are handed over, so no manager is constructed here; each factory must
// sit beside its own slot.
void RegisterBusinessManagers()
{
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Conf, &MakeConfMgr);
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Connect, &MakeConnectMgr);
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Chat, &MakeChatMgr);
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Statis, &MakeStatisMgr);
    CTransactSvc::RegisterManagerFactory(ManagerSlot::FTrans, &MakeFTransMgr);
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Contacts, &MakeContactsMgr);
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Push, &MakePushMgr);
}

namespace {
// Registered at load time, so the first getter finds them.
const bool g_registered = (RegisterBusinessManagers(), true);
} // namespace

} // namespace imora
