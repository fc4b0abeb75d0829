#pragma once

#include "imora/TransactSvc.h"

namespace imora {

// Factories of the class manager (IClassMgr) and the sub-class manager
// (IClassMgrLC), for CTransactSvc::RegisterManagerFactory.
ManagerParts MakeClassMgr();
ManagerParts MakeClassMgrLC();

} // namespace imora
