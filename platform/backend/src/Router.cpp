#include "Router.h"

#include "BackendLog.h"
#include "standin/AdminSecret.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/URI.h>
#include <openssl/crypto.h>
#include <sstream>

namespace backend {

bool Router::UnderAdminPrefix(const std::string& path)
{
    return path.rfind(standin::kAdminRoutePrefix, 0) == 0;
}

void Router::Add(const std::string& method, const std::string& path, Handler handler)
{
    m_routes.push_back({method, path, false, std::move(handler), UnderAdminPrefix(path)});
}

void Router::AddPrefix(const std::string& method, const std::string& prefix, Handler handler)
{
    m_routes.push_back({method, prefix, true, std::move(handler), UnderAdminPrefix(prefix)});
}

void Router::AddAdmin(const std::string& method, const std::string& path, Handler handler)
{
    m_routes.push_back({method, path, false, std::move(handler), true});
}

std::vector<Router::Listed> Router::List() const
{
    std::vector<Listed> out;
    for (const Route& r : m_routes) {
        out.push_back({r.method, r.pattern, r.prefix, r.admin});
    }
    return out;
}

const Handler* Router::Find(const std::string& method, const std::string& path, bool* pathKnown,
                            std::string* pattern) const
{
    const Route* best = FindRoute(method, path, pathKnown);
    if (pattern) {
        *pattern = best ? best->pattern : std::string();
    }
    return best ? &best->handler : nullptr;
}

const Router::Route* Router::FindRoute(const std::string& method, const std::string& path,
                                       bool* pathKnown) const
{
    const Route* best = nullptr;
    bool known = false;
    for (const Route& r : m_routes) {
        const bool matches = r.prefix ? path.compare(0, r.pattern.size(), r.pattern) == 0 : path == r.pattern;
        if (!matches) {
            continue;
        }
        known = true;
        if (!r.method.empty() && r.method != method) {
            continue;
        }
        // Exact beats prefix; a longer prefix beats a shorter one.
        if (!best || (best->prefix && !r.prefix) ||
            (best->prefix && r.prefix && r.pattern.size() > best->pattern.size())) {
            best = &r;
        }
    }
    if (pathKnown) {
        *pathKnown = known;
    }
    return best;
}

void Router::Dispatch(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) const
{
    std::string path;
    try {
        path = Poco::URI(request.getURI()).getPath();
    } catch (const Poco::Exception& e) {
        Log("Router", "bad request target: " + e.displayText());
        SendJsonError(response, 400, "bad request target");
        return;
    }
    // A request may come without a Host (HTTP/1.0): served by its path alone.
    if (!m_hostBucket.empty() &&
        request.get(Poco::Net::HTTPRequest::HOST, std::string()).rfind(m_hostBucket + ".", 0) == 0) {
        path = "/" + m_hostBucket + path;
        request.setURI("/" + m_hostBucket + request.getURI());
    }
    if (UnderAdminPrefix(path) && !Admitted(request)) {
        Log("Router", request.getMethod() + " " + path + ": refused without the admin secret");
        SendJsonError(response, 401, "admin secret required");
        return;
    }
    bool known = false;
    const Route* route = FindRoute(request.getMethod(), path, &known);
    const Handler* handler = route ? &route->handler : nullptr;
    if (route && route->admin && !Admitted(request)) {
        Log("Router", request.getMethod() + " " + path + ": refused without the admin secret");
        SendJsonError(response, 401, "admin secret required");
        return;
    }
    if (!handler) {
        Log("Router", request.getMethod() + " " + path + (known ? ": method not allowed" : ": no route"));
        SendJsonError(response, known ? 405 : 404, known ? "method not allowed" : "not found");
        return;
    }
    try {
        (*handler)(request, response);
    } catch (const std::exception& e) {
        Log("Router", request.getMethod() + " " + path + " failed: " + e.what());
        if (!response.sent()) {
            SendJsonError(response, 500, "internal error");
        }
    }
}

bool Router::Admitted(const Poco::Net::HTTPServerRequest& request) const
{
    const std::string given = request.get(standin::kAdminSecretHeader, std::string());
    return !m_adminSecret.empty() && given.size() == m_adminSecret.size() &&
           CRYPTO_memcmp(given.data(), m_adminSecret.data(), given.size()) == 0;
}

void SendJson(Poco::Net::HTTPServerResponse& response, int status, const std::string& json)
{
    response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    response.setContentType("application/json; charset=utf-8");
    response.setContentLength(static_cast<std::streamsize>(json.size()));
    response.send() << json;
}

void SendJsonError(Poco::Net::HTTPServerResponse& response, int status, const std::string& message)
{
    Poco::JSON::Object body;
    body.set("code", status);
    body.set("msg", message);
    std::ostringstream out;
    body.stringify(out);
    SendJson(response, status, out.str());
}

} // namespace backend
