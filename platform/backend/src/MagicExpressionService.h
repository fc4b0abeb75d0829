#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <string>

namespace backend {

// The classroom's magic expressions: a catalogue and, for each entry, a
// picture and a zip package ("config.json" with "durationtime" and the
// frames "img/NN.png"), written once under <data>/magic at the first start.
//
//  GET /Expression/getMagicExpression?appointId=..&token=..&ssoToken=..
//       {"code":10000,"res":{"expression":[{"id","zh_name","en_name","pic","zip","add_time"}]}};
//       {"code":10403} unless token is a seed account's chat token.
//  GET /magic/<file>   a picture or package of the catalogue; 404 for any other name.
//
// Threads: Prepare before the server starts; the handlers on any server
// thread (they only read).
class MagicExpressionService
{
public:
    static constexpr const char* kListPath = "/Expression/getMagicExpression";
    static constexpr const char* kFilePrefix = "/magic/";

    using AccountLookup = std::function<const Account*(const std::string& token)>;
    MagicExpressionService(std::string dataDir, AccountLookup lookup);

    // Writes the missing files; base: this server's address for the catalogue's links.
    void Prepare(const std::string& base);
    void Register(Router& router);

    // A PNG of width x height filled with the colour, a disc of radius r drawn
    // in the second colour at the centre (RGBA colours).
    static std::string MakePng(int width, int height, uint32_t fill, uint32_t disc, int radius);
    // A zip archive of stored (uncompressed) entries.
    static std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries);

private:
    void HandleList(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleFile(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    const std::string m_dataDir;
    AccountLookup m_lookup;
    std::string m_base;
};

} // namespace backend
