#pragma once

#include "imora/ImoraExport.h"

#include <cstdint>

// Base of the event records the managers build from a received wire record
// and hand to their sinks; context carries the received header's context.
struct IMORA_API CSvcDataBase
{
    virtual ~CSvcDataBase() = default;
    uint32_t context = 0;
};
