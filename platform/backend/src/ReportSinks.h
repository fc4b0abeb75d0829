#pragma once

#include "Router.h"
#include "SeedData.h"

#include <mutex>
#include <string>
#include <vector>

namespace backend {

// The report program's upload sinks. Each stores what it accepts under DIR
// and records the arrival; refusals are logged.
//
//  POST /tuf/qzload        multipart form; the file part's name must be the seed's trace key
//                          followed by the local "MMddyyyyHH" of this hour or the next or the
//                          previous one, else 403. Stored as DIR/trace/<file name>.
//  PUT  /files/<path>      Basic authorisation of the seed's upload account, else 401; with
//                          "mkdir: true" missing folders are made, else 409. DIR/files/<path>.
//  POST /echo/upload       the body, named by "Content-Disposition: filename=<name>".
//                          DIR/echo/<name>.
//  POST /message/?topic=..&time=..&tag=http&key=http
//                          Accesskey = the seed's access key, time within 15 minutes (ms since
//                          1970), Signature = Base64(HMAC-SHA1(secret, topic\nProducerId\nbody\ntime)),
//                          or with the MD5 hex of the body in place of the body (the installer),
//                          else 401; a body over 64 KiB or empty is 400. One line per message in
//                          DIR/messages/<topic>.log.
//  GET  /_backend/report/arrivals
//                          {"arrivals": [{"kind", "name", "size"}, ...]} in arrival order.
//
// Threads: every handler may run on any server thread.
class ReportSinks
{
public:
    static constexpr size_t kMaxMessageBytes = 64 * 1024;
    static constexpr int64_t kMaxFileBytes = 256LL * 1024 * 1024;
    static constexpr int64_t kMaxSkewMs = 15LL * 60 * 1000;

    ReportSinks(const SeedData& seed, std::string dataDir);
    void Register(Router& router);

    // The trace part name for a local time: key + MMddyyyyHH.
    static std::string TracePartName(const std::string& key, int year, int month, int day, int hour);

private:
    struct Arrival
    {
        std::string kind;
        std::string name;
        int64_t size = 0;
    };
    void HandleTrace(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleFilePut(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleEcho(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleMessage(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleArrivals(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    bool TraceNameAccepted(const std::string& name) const;
    void Record(const std::string& kind, const std::string& name, int64_t size);

    const SeedData& m_seed;
    const std::string m_dataDir;
    std::mutex m_lock;
    std::vector<Arrival> m_arrivals;
};

} // namespace backend
