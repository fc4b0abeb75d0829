#pragma once

#include "Router.h"

#include <mutex>
#include <string>

namespace backend {

// What the setup programs talk to. On the plain HTTP port (--plain-http-port)
// and the main one alike, except the error sink, which is HTTPS only (on the
// main port the update service's package route serves the packages, through
// ServePackageFile):
//
//  POST /Qz/NewQzStat/install?version=&buildversion=&status=
//  POST /Qz/NewQzStat/uninstall?version=&buildversion=
//                          known status words only, else 400; one JSON line per request in
//                          DIR/install_status.jsonl ({"kind", "version", "buildversion", "status"}).
//                          The installer sends no body, so none is read.
//  GET  /packages/<name>   DIR/packages/<name> with Last-Modified (its modification time),
//                          If-Modified-Since (304), Range "bytes=N-" (206), "?chunked=1" for a
//                          chunked body and "?cut=N" to hang up after N body bytes. One JSON
//                          line per request in DIR/package_requests.jsonl
//                          ({"name", "range", "ifModifiedSince", "status"}).
//  GET  /redirect?to=<path>
//                          302 with the relative Location <path> (which must start with "/").
//  POST /?uid=999&topic=install
//                          (main port) the installer's error record: a JSON object of the eleven
//                          string members with log_type "install", else 400; one line in
//                          DIR/install_errors.jsonl.
//
// Threads: every handler may run on any server thread.
// DIR/packages/<name> with the package route's headers, ranges, chunks and
// cuts (above); 404 for a name that is not a plain file name there.
void ServePackageFile(const std::string& dataDir, const std::string& name,
                      Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

class SetupRoutes
{
public:
    static constexpr size_t kMaxRecordBytes = 16 * 1024;

    explicit SetupRoutes(std::string dataDir);
    // The plain port's routes.
    void RegisterPlain(Router& router);
    // The main port's: the status routes, the redirect and the error sink.
    void Register(Router& router);

private:
    void HandleStatus(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                      const std::string& kind);
    void HandleRedirect(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleInstallError(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void AppendLine(const std::string& file, const std::string& line);

    const std::string m_dataDir;
    std::mutex m_lock;
};

} // namespace backend
