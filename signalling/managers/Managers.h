#pragma once

// Factories of the business managers, one per transaction-manager slot.

#include "imora/TransactSvc.h"

namespace imora {

ManagerParts MakeConfMgr();
ManagerParts MakeConnectMgr();
ManagerParts MakeChatMgr();
ManagerParts MakeStatisMgr();
ManagerParts MakeFTransMgr();
ManagerParts MakeContactsMgr();
ManagerParts MakePushMgr();

} // namespace imora
