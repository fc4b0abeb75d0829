#pragma once

#include <cstdint>

// Result codes of the pipe framework, one place for all of them.
//
// The message layer returns component-style codes that keep their Windows
// values, so a log line reads the same on both systems; the transport
// returns small negative integers; the serving side puts its outcome into
// the reply's Result.
namespace qzpipe {

using HResult = int32_t;

constexpr HResult kOk = 0;
constexpr HResult kFalse = 1; // nothing to do, or the wanted state already holds
constexpr HResult kEAbort = static_cast<HResult>(0x80004004u);
constexpr HResult kEFail = static_cast<HResult>(0x80004005u);
constexpr HResult kENoInterface = static_cast<HResult>(0x80004002u);
constexpr HResult kENotImpl = static_cast<HResult>(0x80004001u);
constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000Eu);
constexpr HResult kEInvalidArg = static_cast<HResult>(0x80070057u);

inline bool Failed(HResult hr)
{
    return hr < 0;
}

// What the serving side answers in the reply's Result.
enum ServeResult : int32_t
{
    kServeHandled = -1000,
    kServeReadFailed = -1002,
    kServeNoHandler = -1003,
    kServeDecodeFailed = -1004,
};

// What SendPipeMessage and PostPipeMessage return.
enum SendResult : int32_t
{
    kSendOk = 0,
    kSendPosted = 1,
    kSendNotCommonBody = -1,
    kSendBadArgument = -2,
    kSendMarshalFailed = -3,
    kSendBadReply = -4,
    kSendNoConnection = -5,
    kSendNoMemory = -6,
    kSendReadFailed = -7,
    kSendWriteFailed = -8,
    kSendBroadcastIncomplete = -13,
    kSendExpired = -14,
};

} // namespace qzpipe
