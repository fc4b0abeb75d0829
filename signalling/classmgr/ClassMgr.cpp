#include "classmgr/ClassMgr.h"

#include "classmgr/ClassMgrLC.h"
#include "dispatch/TransactMgr.h"
#include "imora/ClassManagers.h"

int CClassMgr::InitCommands()
{
    AddCmdRange(kFirstCmd, kLastCmd);
    RegisterEntryCommands();
    RegisterExpCommands();
    RegisterFeatureCommands();
    return 0;
}

uint64_t CClassMgr::Link() const
{
    return transact_mgr() != nullptr ? transact_mgr()->linkNumber() : 0;
}

int CClassMgr::AddSink(IClassSink* sink)
{
    if (sink != nullptr) {
        CTransacBase::AddSink(static_cast<void*>(sink));
    }
    return 0;
}

int CClassMgr::RemoveSink(IClassSink* sink)
{
    if (sink != nullptr) {
        CTransacBase::RemoveSink(static_cast<void*>(sink));
    }
    return 0;
}

namespace imora {

ManagerParts MakeClassMgr()
{
    return MakeManagerParts<CClassMgr, IClassMgr>();
}

ManagerParts MakeClassMgrLC()
{
    return MakeManagerParts<CClassMgrLC, IClassMgrLC>();
}

std::vector<CommandShape> ClassCommandsSent()
{
    std::vector<CommandShape> out;
    CClassMgr::AppendEntryRequests(out);
    CClassMgr::AppendExpRequests(out);
    CClassMgr::AppendFeatureRequests(out);
    CClassMgrLC::AppendRequests(out);
    return out;
}

void RegisterClassManagers()
{
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Class, &MakeClassMgr);
    CTransactSvc::RegisterManagerFactory(ManagerSlot::ClassLC, &MakeClassMgrLC);
}

namespace {
// Registered at load time, like the library's other managers, so the first
// getter finds them.
const bool g_registered = (RegisterClassManagers(), true);
} // namespace

} // namespace imora
