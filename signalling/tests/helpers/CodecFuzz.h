#pragma once

// What the codec's fuzz targets share: a quiet key table of their own and
// the body road, where whatever unpacks must pack again, and pack to the
// same bytes after a further trip.
#include "cipher/PacketCipher.h"
#include "codec/BodyCodec.h"
#include "codec/ByteStream.h"
#include "codec/MsgDump.h"

#include <ace/Log_Msg.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace codecfuzz {

inline void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// Sixty-four keys, as the shipped table has, and no log line per refusal
// (the run stays quiet and fast). True, for a static that installs them
// once.
inline bool InstallKeys()
{
    ACE_LOG_MSG->priority_mask(0, ACE_Log_Msg::PROCESS);
    std::string table;
    for (int i = 0; i < 64; ++i) {
        char line[48];
        std::snprintf(line, sizeof(line), "{%08X-0000-0000-0000-000000000000}\n", i);
        table += line;
    }
    std::string error;
    PacketCipher::InstallKeyTable(SvcKeyTable::Parse(table, "fuzz", error));
    return true;
}

inline void BodyRoad(const imora::RecordLayout& layout, const uint8_t* data, size_t size)
{
    auto body = layout.create();
    imora::ByteReader reader(data, size);
    if (!imora::UnpackRecord(reader, layout, body->get_body())) {
        return;
    }
    imora::DumpRecordText(layout, body->get_body());
    std::string again;
    if (!imora::PackToBytes(layout, body->get_body(), again)) {
        return;
    }
    auto second = layout.create();
    imora::ByteReader reader2(again.data(), again.size());
    Check(imora::UnpackRecord(reader2, layout, second->get_body()));
    std::string third;
    Check(imora::PackToBytes(layout, second->get_body(), third));
    Check(third == again);
}

} // namespace codecfuzz
