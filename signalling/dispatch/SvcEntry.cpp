#include "imora/SvcEntry.h"

#include "codec/MsgDump.h"
#include "imora/ClassManagers.h"
#include "imora/SinkRegistration.h"

#include <unordered_map>

namespace {

std::string ClassRequestText(uint32_t cmdId, const void* record)
{
    static const std::unordered_map<uint32_t, const imora::RecordLayout*> layouts = [] {
        std::unordered_map<uint32_t, const imora::RecordLayout*> byId;
        for (const imora::CommandShape& shape : imora::ClassCommandsSent()) {
            byId.emplace(shape.cmdId, shape.record);
        }
        return byId;
    }();
    const auto it = layouts.find(cmdId);
    return it != layouts.end() && record != nullptr ? imora::DumpRecordText(*it->second, record)
                                                    : std::string();
}

} // namespace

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
        &ClassRequestText,
    };
    return &entry;
}
