#pragma once

#include "common/QZExport.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>

// One ICMP echo result. Always handed around by shared pointer: a counted
// run refills the same record before every callback.
struct QZ_API SPingInfo
{
    std::string ip;
    std::string real_ip;
    std::string domain;
    int ping_result = 3; // 0 fast reply, 1 slow reply (>= 1000 ms), 2 no reply, 3 not pinged
    int delay = -1;      // round trip in ms of the last fast reply
    bool succeeded = false;
};

enum ENetPingToolError
{
    PingErrNoMemory = 1,
    PingErrOpenHandle = 2,
    PingErrBadAddress = 3,
    PingErrNoAddress = 4,
    PingErrResolve = 5,
};

// ICMP echo ("ping") of one IPv4 host.
//
// Threads: one controlling thread drives a tool. sync_start calls back on
// the caller's thread; the callback of start runs on the tool's own ping
// thread, from which stop/start/destruction must not be called.
class QZ_API INetPingTool
{
public:
    virtual ~INetPingTool() = default;
    virtual void setErrorCallback(std::function<void(ENetPingToolError)> callback) = 0;
    // Resolves the host and opens the echo socket.
    virtual bool init(const QString host) = 0;
    // count <= 0: once a second until stop.
    virtual void start(int count, std::function<void(std::shared_ptr<SPingInfo>)> callback) = 0;
    // One echo on the calling thread; closes the socket afterwards.
    virtual void sync_start(std::function<void(std::shared_ptr<SPingInfo>)> callback) = 0;
    virtual bool stop() = 0;

    static std::shared_ptr<INetPingTool> create();
};
