#pragma once

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace backend {

using Handler = std::function<void(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse&)>;

// The HTTP route table: each endpoint area adds its routes at start-up.
// Exact paths win over prefixes, longer prefixes over shorter ones. A path
// nobody serves gets 404, a known path with another method 405, both as a
// JSON error; a handler that throws gets 500. The stand-in's own control
// routes answer only a request that carries the admin secret
// (standin/AdminSecret.h), and 401 to any other: every route under
// "/_backend/" (checked before a route is looked up, so that nobody learns
// which exist) and every route added with AddAdmin, the controls that sit on
// the clients' paths.
//
// Threads: Add* before the server starts; Dispatch from the server's
// threads.
class Router
{
public:
    // method "" matches every method.
    void Add(const std::string& method, const std::string& path, Handler handler);
    void AddPrefix(const std::string& method, const std::string& prefix, Handler handler);
    // A control route outside "/_backend/": the admin secret as there.
    void AddAdmin(const std::string& method, const std::string& path, Handler handler);

    void Dispatch(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) const;
    // A request whose Host is "<bucket>.<anything>" (virtual-hosted object
    // storage) is served as the path "/<bucket>" + its path.
    void SetVirtualHostBucket(const std::string& bucket) { m_hostBucket = bucket; }
    // Without one, every control route refuses.
    void SetAdminSecret(const std::string& secret) { m_adminSecret = secret; }

    // Every route, in the order added.
    struct Listed
    {
        std::string method;
        std::string pattern;
        bool prefix = false;
        bool admin = false; // answers only the admin secret
    };
    std::vector<Listed> List() const;

    // The handler for a method and a decoded path; null when none.
    // *pathKnown tells whether some route serves the path at all;
    // *pattern (when given) receives the chosen route's path or prefix.
    const Handler* Find(const std::string& method, const std::string& path, bool* pathKnown,
                        std::string* pattern = nullptr) const;

private:
    struct Route
    {
        std::string method;
        std::string pattern;
        bool prefix = false;
        Handler handler;
        bool admin = false;
    };
    const Route* FindRoute(const std::string& method, const std::string& path, bool* pathKnown) const;
    static bool UnderAdminPrefix(const std::string& path);
    bool Admitted(const Poco::Net::HTTPServerRequest& request) const;

    std::vector<Route> m_routes;
    std::string m_hostBucket;
    std::string m_adminSecret;
};

// {"code": status, "msg": message} with that HTTP status.
void SendJsonError(Poco::Net::HTTPServerResponse& response, int status, const std::string& message);
void SendJson(Poco::Net::HTTPServerResponse& response, int status, const std::string& json);

} // namespace backend
