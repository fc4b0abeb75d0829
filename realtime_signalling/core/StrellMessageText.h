#pragma once

#include "mcs.pb.h"
#include "strell.pb.h"

#include <cstdint>
#include <string>

namespace strell {

// The fixed text forms in which the library logs envelopes and messages, and
// the checks that turn the server's media configuration into plain records.
// Every text function returns "<null>" for a null message and never fails.
//
// Threads: free functions without state; any thread.

// A text from the network made safe for one log line: bytes below 32 or
// above 126, the backslash and the double quote become a backslash and
// three octal digits.
std::string EscapeLogText(const std::string& text);

// The envelope for the debug log, one line per present field. The body of a
// REG request and of a SERVICE "get.access" request carries the password and
// is left out.
std::string StrellMessageToString(const StrellMessage* message);

// The type name, the encoded size and the printable runs of the encoding
// ("<serialization failed>" for a message with a required field missing).
std::string MessageShortText(const google::protobuf::Message* message);

std::string PublisherUpdateToString(const PublisherUpdate* update);
std::string XSessionConfigToString(const XSessionConfig* config);
std::string CallConfigToString(const XSessionCallConfig* config);
std::string AudioConfigToString(const XSessionAudioConfig* config);
std::string VideoConfigToString(const XSessionVideoConfig* config);
std::string XSessionMediaConfigToString(const XSessionMediaConfig* config);

struct CallConfigRecord
{
    int32_t maxBitrate = 0;
    int32_t minBitrate = 0;
    int32_t startBitrate = 0;
    int32_t reserveBitrate = 0;
};

struct AudioConfigRecord
{
    int32_t maxBitrate = 0;
    int32_t minBitrate = 0;
};

struct VideoConfigRecord
{
    int32_t maxBitrate = 0;
    int32_t minBitrate = 0;
    int32_t startBitrate = 0;
    int32_t targetBitrate = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t maxFramerate = 0;
    int32_t qp = 0;
    bool enforceMinBitrate = false;
    bool enable = false;
};

// Fill the record and return true, or log why and leave it as it was.
bool CallConfigToRecord(const XSessionCallConfig& config, CallConfigRecord& record);
bool AudioConfigToRecord(const XSessionAudioConfig& config, AudioConfigRecord& record);
bool VideoConfigToRecord(const XSessionVideoConfig& config, VideoConfigRecord& record);

} // namespace strell
