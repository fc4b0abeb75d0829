#include "RouteParams.h"

#include "BackendLog.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/URI.h>
#include <sstream>

namespace backend::route {

Params QueryOf(const Poco::Net::HTTPServerRequest& request, const char* where, bool* ok)
{
    Params params;
    if (ok != nullptr) {
        *ok = true;
    }
    try {
        for (const auto& [key, value] : Poco::URI(request.getURI()).getQueryParameters()) {
            params[key] = value;
        }
    } catch (const Poco::Exception& e) {
        Log(where, "malformed query: " + e.displayText());
        params.clear();
        if (ok != nullptr) {
            *ok = false;
        }
    }
    return params;
}

std::string Get(const Params& params, const std::string& key)
{
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

std::string Stringify(const Poco::JSON::Object& object)
{
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

Poco::JSON::Object CodeObject(int code, const std::string& message, const Poco::JSON::Object::Ptr& res)
{
    Poco::JSON::Object reply;
    reply.set("code", code);
    reply.set("msg", message);
    if (res) {
        reply.set("res", res);
    }
    return reply;
}

std::string CodeReply(int code, const std::string& message, const Poco::JSON::Object::Ptr& res)
{
    return Stringify(CodeObject(code, message, res));
}

} // namespace backend::route
