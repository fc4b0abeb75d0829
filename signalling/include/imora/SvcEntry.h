#pragma once

#include "imora/TransactSvc.h"

#include <memory>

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
};

constexpr int kImoraSvcEntryVersion = 1;
constexpr const char* kImoraSvcEntrySymbol = "imora_svc_entry";

extern "C" IMORA_API const ImoraSvcEntry* imora_svc_entry();
