#pragma once

// The command ids of the wire records by name (CommandIds.def). An id given
// two names does not compile: the switch in CommandName has a case per row.
//
// Threads: none; constants.

#include <cstdint>

namespace imora {

#define IMORA_COMMAND(name, id) constexpr uint32_t name = id;
#include "imora/CommandIds.def"
#undef IMORA_COMMAND

// The name of a command id ("kCmdChatMsg"), or nullptr for one with none.
constexpr const char* CommandName(uint32_t id)
{
    switch (id) {
#define IMORA_COMMAND(name, id)                                                                              \
    case id:                                                                                                 \
        return #name;
#include "imora/CommandIds.def"
#undef IMORA_COMMAND
    default:
        return nullptr;
    }
}

} // namespace imora
