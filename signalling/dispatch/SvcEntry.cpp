#include "imora/SvcEntry.h"

#include "imora/SinkRegistration.h"

extern "C" const ImoraSvcEntry* imora_svc_entry()
{
    static const ImoraSvcEntry entry{
        kImoraSvcEntryVersion,
        &CTransactSvc::SetDispatcher,
        &CTransactSvc::Init,
        &CTransactSvc::Uninit,
#define IMORA_ENTRY_GETTER(Slot, Iface, Getter) &CTransactSvc::Getter,
        IMORA_MANAGER_SLOTS(IMORA_ENTRY_GETTER)
#undef IMORA_ENTRY_GETTER
            & imora::InLockedSinkCall,
    };
    return &entry;
}
