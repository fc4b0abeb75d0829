#pragma once

// What every route of the stand-in reads of a request and writes back: the
// query's parameters, a JSON reply's text and the coded reply most routes
// answer with.
//
// Threads: any; nothing is shared.

#include <Poco/JSON/Object.h>
#include <map>
#include <string>

namespace Poco {
namespace Net {
class HTTPServerRequest;
}
} // namespace Poco

namespace backend::route {

using Params = std::map<std::string, std::string>;

// The query's parameters (a key given twice keeps its last value, as a PHP
// back end reads it). A malformed query is logged under where and gives no
// parameters, with *ok false when ok is given.
Params QueryOf(const Poco::Net::HTTPServerRequest& request, const char* where, bool* ok = nullptr);
// The parameter's value; empty when it is missing.
std::string Get(const Params& params, const std::string& key);
std::string Stringify(const Poco::JSON::Object& object);
// A coded reply: its "code", its "msg" and, when given, its "res".
Poco::JSON::Object CodeObject(int code, const std::string& message,
                              const Poco::JSON::Object::Ptr& res = nullptr);
std::string CodeReply(int code, const std::string& message, const Poco::JSON::Object::Ptr& res = nullptr);

} // namespace backend::route
