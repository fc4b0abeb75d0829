#include "imora/TransactBase.h"

#include <dlfcn.h>
#include <link.h>
#include <mutex>

namespace {

struct Hooks
{
    bool looked = false;
    bool enabled = false;
    bool messageHooksLooked = false;
    TransactHooks::MsgFn onRecv = nullptr;
    TransactHooks::MsgFn onSend = nullptr;
};

std::mutex g_hooksLock;
Hooks g_hooks;

struct Search
{
    const void* address = nullptr;
    bool inMain = false;
};

// The first object dl_iterate_phdr reports is the main program.
int CheckMain(struct dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<Search*>(data);
    const auto address = reinterpret_cast<ElfW(Addr)>(search->address);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) {
            continue;
        }
        const ElfW(Addr) start = info->dlpi_addr + ph.p_vaddr;
        if (address >= start && address < start + ph.p_memsz) {
            search->inMain = true;
        }
    }
    return 1;
}

// An export of the main program only, never one of a library.
void* FindInMain(const char* name)
{
    void* self = dlopen(nullptr, RTLD_NOW);
    if (self == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(self, name);
    dlclose(self);
    if (symbol == nullptr) {
        return nullptr;
    }
    Search search;
    search.address = symbol;
    dl_iterate_phdr(&CheckMain, &search);
    return search.inMain ? symbol : nullptr;
}

void LookUpMessageHooks(Hooks& hooks)
{
    if (hooks.messageHooksLooked) {
        return;
    }
    hooks.messageHooksLooked = true;
    hooks.onRecv = reinterpret_cast<TransactHooks::MsgFn>(FindInMain("OnRecvSVCMsg"));
    hooks.onSend = reinterpret_cast<TransactHooks::MsgFn>(FindInMain("OnSendSVCMsg"));
}

} // namespace

namespace TransactHooks {

bool DumpEnabled()
{
    std::lock_guard<std::mutex> guard(g_hooksLock);
    if (!g_hooks.looked) {
        g_hooks.looked = true;
        auto isEnable = reinterpret_cast<IsEnableFn>(FindInMain("IsVRXEnable"));
        g_hooks.enabled = isEnable != nullptr && isEnable(0) && isEnable(3);
    }
    return g_hooks.enabled;
}

void CallSendHook(uint32_t cmdId, const char* text)
{
    MsgFn hook = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_hooksLock);
        LookUpMessageHooks(g_hooks);
        hook = g_hooks.onSend;
    }
    if (hook != nullptr) {
        hook(cmdId, text);
    }
}

void CallRecvHook(uint32_t cmdId, const char* text)
{
    MsgFn hook = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_hooksLock);
        LookUpMessageHooks(g_hooks);
        hook = g_hooks.onRecv;
    }
    if (hook != nullptr) {
        hook(cmdId, text);
    }
}

void ResetForTest()
{
    std::lock_guard<std::mutex> guard(g_hooksLock);
    g_hooks = Hooks();
}

} // namespace TransactHooks
