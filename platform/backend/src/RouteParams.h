#pragma once

// What every route of the stand-in reads of a request and writes back: the
// query's parameters and a JSON reply's text.
//
// Threads: any; nothing is shared.

#include <map>
#include <string>

namespace Poco {
namespace Net {
class HTTPServerRequest;
}
namespace JSON {
class Object;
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

} // namespace backend::route
