#pragma once

#include "Router.h"
#include "SeedData.h"

#include <string>

namespace backend {

// The knowledge-graph character service the one-to-N room asks for the
// characters of its members:
//  GET /service/okg/v1/simulation/character?appkey&token
//      {"msg":"ok","data":[{"userId":N,"avatar":"...","character":"..."}]} for
//      every seed account with an "avatar" or a "character"; 401 for a wrong
//      key or token.
// The key and the token live in DIR/character_service.json
// {"appKey","token"} (0600), written at the first start with a fresh token;
// the settings writer hands them to the clients.
//
// Threads: handlers run on any server thread and only read.
class CharacterRoutes
{
public:
    static constexpr const char* kFileName = "character_service.json";
    static constexpr const char* kDefaultAppKey = "tavlo-okg";

    CharacterRoutes(const SeedData& seed, std::string dataDir);
    // Reads the key file, writing the default one when there is none; false
    // with *error when it is malformed or cannot be written.
    bool Init(std::string* error);
    void Register(Router& router);

private:
    void HandleCharacters(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    const SeedData& m_seed;
    const std::string m_dataDir;
    std::string m_appKey;
    std::string m_token;
};

} // namespace backend
