#include "svc/LateImora.h"

#include "redact/LogLine.h"
#include "utils/LateLibrary.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace lateimora {

namespace {

constexpr const char* kLibrary = "libimora_svc.so";

std::atomic<const ImoraSvcEntry*> g_entry{nullptr};

const ImoraSvcEntry* Open()
{
    using EntryCall = const ImoraSvcEntry* (*)();
    const auto call = reinterpret_cast<EntryCall>(latelib::Symbol(kLibrary, kImoraSvcEntrySymbol));
    const ImoraSvcEntry* entry = call();
    if (entry == nullptr || entry->version != kImoraSvcEntryVersion) {
        logline::Print(logline::Stream::Err, "cannot use %s: entry table version %d, expected %d\n", kLibrary,
                       entry != nullptr ? entry->version : -1, kImoraSvcEntryVersion);
        std::fflush(stderr);
        std::abort();
    }
    g_entry.store(entry, std::memory_order_release);
    return entry;
}

} // namespace

const ImoraSvcEntry& Entry()
{
    static const ImoraSvcEntry* const entry = Open();
    return *entry;
}

bool InLockedSinkCall()
{
    const ImoraSvcEntry* entry = g_entry.load(std::memory_order_acquire);
    return entry != nullptr && entry->InLockedSinkCall();
}

} // namespace lateimora
