#pragma once

#include "Router.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace backend {

// The bandwidth test service: it holds test servers for the client's
// network test.
//
//  POST /api/iperf3/allocate?appkey=qz&token=..&ts=..
//       token: MD5 (hex) of the shared 12-character prefix and the start of the
//       current minute in seconds (the minute before or after also passes);
//       ts: seconds, within 5 minutes of now. Starts "iperf3 -s -p N" as a
//       child of its own on a free port (answering once it listens) and a UDP
//       echo endpoint, and answers
//       {"success":true,"message":"ok","iperf3_id","iperf3_ip","iperf3_port",
//       "latency_ip","latency_port"}; else {"success":false,"message":..}.
//  POST /api/iperf3/release?appkey=qz&token=..&ts=..  {"iperf3_id": N}
//       ends that hold: the child by its pid, the echo endpoint closed.
//
// Holds expire after 120 s; at most 8 at once. The prefix is the seed's
// "bandwidthTest": {"tokenPrefix"} (DIR/seed.json), "TavloBwTest1" unless
// set; the program DIR/iperf3_path names, else /usr/bin/iperf3 (missing:
// success false).
//
// Threads: handlers on any server thread; the holds are kept under a lock,
// each echo endpoint answers on a thread of its own.
class BandwidthTestRoutes
{
public:
    explicit BandwidthTestRoutes(std::string dataDir);
    ~BandwidthTestRoutes();
    void Register(Router& router);

private:
    struct Hold;
    void HandleAllocate(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleRelease(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // The refusal text, or "" when the query's token and time pass.
    std::string CheckToken(Poco::Net::HTTPServerRequest& request) const;
    void ExpireLocked();

    const std::string m_dataDir;
    std::mutex m_lock;
    std::map<int, std::unique_ptr<Hold>> m_holds;
    int m_nextId = 1;
};

} // namespace backend
