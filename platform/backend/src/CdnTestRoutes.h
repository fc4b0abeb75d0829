#pragma once

#include "Router.h"

#include <map>
#include <mutex>
#include <string>

namespace backend {

// The CDN probe's test files, served per Host header so that one stand-in
// stands for several CDN domains (127.0.0.1, localhost, ...).
//
//  GET  /cdn-test/<name>            the file DIR/cdn_test/<name> (plain names only); the
//       Host's impairment first: a delay, then its status instead of the file.
//  POST /_backend/cdn/impair        {"host": "localhost", "delayMs": 300, "status": 0}: the
//       host's impairment (delayMs 0 to 10000, status 0 for none or 100..599); both 0 clears it.
//
// At the first start DIR/cdn_test/probe.bin (256 KiB) is written.
//
// Threads: handlers on any server thread (the impairments are locked).
class CdnTestRoutes
{
public:
    static constexpr const char* kFolder = "cdn_test";
    static constexpr const char* kDefaultFile = "probe.bin";
    static constexpr int kDefaultFileBytes = 256 * 1024;
    static constexpr int kMaxDelayMs = 10000;

    explicit CdnTestRoutes(std::string dataDir);
    void Register(Router& router);

private:
    struct Impairment
    {
        int delayMs = 0;
        int status = 0;
    };
    void HandleFile(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleImpair(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    const std::string m_dataDir;
    std::mutex m_lock;
    std::map<std::string, Impairment> m_impairments;
};

// The host of a Host header: without its port, lower case ("[::1]" keeps its brackets).
std::string HostOfHeader(const std::string& header);

} // namespace backend
