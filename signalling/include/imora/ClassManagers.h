#pragma once

#include "imora/ImoraExport.h"
#include "imora/Record.h"
#include "imora/TransactSvc.h"

#include <vector>

namespace imora {

// Factories of the class manager (IClassMgr) and the sub-class manager
// (IClassMgrLC). The library registers both when it is loaded; code that
// replaced them (tests) puts them back with RegisterClassManagers before
// the next CTransactSvc::Init.
IMORA_API ManagerParts MakeClassMgr();
IMORA_API ManagerParts MakeClassMgrLC();
IMORA_API void RegisterClassManagers();

// Every class and sub-class command the two managers send, with the record
// each packs (checked against what the back-end serves).
IMORA_API std::vector<CommandShape> ClassCommandsSent();

} // namespace imora
