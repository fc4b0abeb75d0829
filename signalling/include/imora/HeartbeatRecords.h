/*
 * Describes, field by field, the packets that keep the signalling connection alive, configure that
 * exchange and carry a file in pieces. Each struct is plain data; the IMORA_RECORD after it ties
 * it to a command id and lists its members in wire order, so a new member has to be added in both
 * places.
 */
#pragma once

#include "imora/CommandIds.h"
#include "imora/ImoraExport.h"
#include "imora/Record.h"

#include <cstdint>
#include <string>
#include <vector>

// Wire records of the heartbeat exchange and of the file upload over the
// signalling connection.

// No body; the process-wide heartbeat counter travels as the header's context.
struct IMORA_API CHeartBeatV2
{
    uint32_t context = 0;
};
// No member is listed for the body. The binding is Out only, so a received record keeps context at
// 0.
IMORA_RECORD(CHeartBeatV2, "CHeartBeatV2", imora::kCmdHeartBeatV2,
             imora::Header(&CHeartBeatV2::context, imora::HeaderField::Context, imora::HeaderFlow::Out));

struct IMORA_API CHBGetConfig_C2S
{
    int32_t version = 1;
    std::string text;
};
IMORA_RECORD(CHBGetConfig_C2S, "CHBGetConfig_C2S", imora::kCmdHBGetConfig, &CHBGetConfig_C2S::version,
             &CHBGetConfig_C2S::text);

struct IMORA_API CHBGetConfig_S2C
{
    uint16_t echo = 0;
    // Whole seconds in 16 bits: 66 s is already 66000 ms, so milliseconds need a wider variable.
    uint16_t sendIntervalSec = 0;
    uint16_t checkIntervalSec = 0;
    uint16_t deadTimeSec = 0;
    std::string text;
};
IMORA_RECORD(CHBGetConfig_S2C, "CHBGetConfig_S2C", imora::kCmdHBGetConfig, &CHBGetConfig_S2C::echo,
             &CHBGetConfig_S2C::sendIntervalSec, &CHBGetConfig_S2C::checkIntervalSec,
             &CHBGetConfig_S2C::deadTimeSec, &CHBGetConfig_S2C::text);

struct IMORA_API CHBUploadConfig
{
    uint16_t echo = 0;
    std::string text;
};
IMORA_RECORD(CHBUploadConfig, "CHBUploadConfig", imora::kCmdHBUploadConfig, &CHBUploadConfig::echo,
             &CHBUploadConfig::text);

struct IMORA_API CFTransSaveToDisk
{
    std::string name;
    std::string reserved;
    uint64_t size = 0;
    uint64_t offset = 0;
    std::vector<uint8_t> data;
};
// The number of data bytes goes ahead of them as a 32-bit count.
IMORA_RECORD(CFTransSaveToDisk, "CFTransSaveToDisk", imora::kCmdFTransSaveToDisk, &CFTransSaveToDisk::name,
             &CFTransSaveToDisk::reserved, &CFTransSaveToDisk::size, &CFTransSaveToDisk::offset,
             imora::Count<int32_t>(), imora::As<int8_t>(&CFTransSaveToDisk::data));
