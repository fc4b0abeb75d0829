#pragma once

// Every wire record of the session managers (sign-in and session services,
// chat, configuration, contacts, file transfer, push, statistics), with its
// direction, for tools and tests that walk all of them.

#include "imora/ImoraExport.h"
#include "imora/Record.h"

#include <cstdint>
#include <vector>

namespace imora {

enum class RecordDirection : uint8_t
{
    ClientToServer = 1,
    ServerToClient,
    Both,
    Item, // nested in another record
};

struct IMORA_API RecordEntry
{
    const RecordLayout* layout;
    RecordDirection direction;
};

IMORA_API const std::vector<RecordEntry>& SessionRecordTable();

} // namespace imora
