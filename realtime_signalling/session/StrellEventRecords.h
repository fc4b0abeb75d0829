#pragma once

#include "core/StrellStates.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace strell {

// The records that sessions and media transports raise through their
// events (Poco::BasicEvent<T, Poco::FastMutex>). A raiser builds one as a
// local for one notification and passes it by reference; a handler copies
// what it keeps, and pointers into a packet are valid only during the call.

// One received media packet: its payload inside the transport's buffer.
struct DataPacket
{
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

// Media data received by an extended session, with the stream type of the
// transport that received it.
struct DataReceivedArgs
{
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t streamType = 0;
};

struct StrellMediaTrack
{
    int32_t ssrc = 0;
    int32_t ssrcRed = 0;
};

struct StrellMediaStream
{
    std::string name;
    std::string key;
    int32_t type = 0;
    std::vector<StrellMediaTrack> audios;
    std::vector<StrellMediaTrack> videos;
};

// One "media.session.update" of a media session: the update's type as
// received (1 add, 2 remove, 3 update, 4 sync) and its streams.
struct StrellMediaUpdate
{
    int32_t type = 0;
    std::vector<StrellMediaStream> streams;
};

struct XSessionStream
{
    int32_t streamId = 0;
    int32_t streamType = 0;
};

struct XSessionPublisher
{
    std::string key;
    std::map<int32_t, XSessionStream> streams;
};

// Remote publishers of an extended session: type 0 added, 1 removed.
struct XSessionPublisherUpdate
{
    int32_t type = 0;
    std::vector<XSessionPublisher> publishers;
};

struct XSessionRtmpUpdate
{
    std::string rtmp;
};

// type 0 (a media configuration arrived); param 0 call, 1 camera,
// 2 capture, 3 audio.
struct XSessionEventArgs
{
    int32_t type = 0;
    int32_t param = 0;
};

struct XSessionConfigUpdate
{
    std::map<std::string, std::string> configs;
};

struct XSessionMsg
{
    int32_t type = 0;
    std::string from;
    std::string content;
};

struct XSessionBOT100Notify
{
    std::string action;
    std::string cause;
    std::vector<std::string> args;
};

// The outcome of one BOT100 action: error empty on success, else "error",
// "invalid" or "timeout".
struct XSessionBOT100Action
{
    std::string action;
    std::vector<std::string> results;
    std::string error;
};

// An incoming INFO request that the caller answers by its cid.
struct XSessionTransaction
{
    std::string cid;
    std::string event;
    std::string body;
};

} // namespace strell
