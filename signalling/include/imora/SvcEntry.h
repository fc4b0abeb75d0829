#pragma once

#include "imora/TransactSvc.h"

#include <cstdint>
#include <memory>
#include <string>

// The library's entry points in one table, for a host that opens the
// library when it first needs it instead of linking it (the client maps
// neither this library nor ACE before its first window has painted).
// Looked up by the unmangled name below; a host checks the version.
struct ImoraSvcEntry
{
    int version;
    void (*SetDispatcher)(std::shared_ptr<imora::IDispatcher> dispatcher);
    int (*Init)();
    int (*Uninit)();
#define IMORA_ENTRY_GETTER(Slot, Iface, Getter) Iface* (*Getter)();
    IMORA_MANAGER_SLOTS(IMORA_ENTRY_GETTER)
#undef IMORA_ENTRY_GETTER
    bool (*InLockedSinkCall)();
    // The text of a request record of the class managers, as the send hooks
    // write it; empty for a command id that is not one.
    std::string (*ClassRequestText)(uint32_t cmdId, const void* record);
};

constexpr int kImoraSvcEntryVersion = 2;
constexpr const char* kImoraSvcEntrySymbol = "imora_svc_entry";

extern "C" IMORA_API const ImoraSvcEntry* imora_svc_entry();
