#pragma once

#include "imora/Dispatcher.h"
#include "log/TaskLog.h"

#include <cassert>

// Entry check of the library's thread-bound classes: logs (and asserts in
// debug builds) when called off the dispatcher's owner thread. A null
// dispatcher (none handed in yet) passes.
#define IMORA_CHECK_THREAD(dispatcher)                                                                       \
    do {                                                                                                     \
        const ::imora::IDispatcher* imoraCheckedDispatcher = (dispatcher);                                   \
        if (imoraCheckedDispatcher != nullptr && !imoraCheckedDispatcher->IsOwnerThread()) {                 \
            ::imora::LogError("%s called off its owner thread\n", __func__);                                 \
            assert(!"called off its owner thread");                                                          \
        }                                                                                                    \
    } while (0)
