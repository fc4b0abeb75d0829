#pragma once

#include "imora/Record.h"

#include <cstdint>
#include <string>

namespace imora {

// JSON-style text of a record for the host program's send and receive hooks:
// keys are positional ("K1", "K2", ...), in format order, every scalar value
// quoted; only double quotes in texts are escaped. Built only when asked for.
std::string DumpRecordText(const RecordLayout& layout, const void* record);
// {"cmdid":"0X120010","K1":<record text>}
std::string DumpPacketText(uint32_t cmdId, const SPacketBodyBase& body);

} // namespace imora
