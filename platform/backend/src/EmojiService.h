#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <string>

namespace backend {

// The emoji packages a host program's emoji catalogue lists and downloads.
//
//  POST /Expression/getEmojiList   body: the form token=..&ssoToken=..&lang=..
//       {"code":1,"res":{"data":[{"id","ver","zh_name","en_name","zip_x1_url","zip_x2_url"}]}}
//       from DIR/emoji/list.json (an array, or an object with "data"); an address beginning
//       with "/" gets this server's address in front. {"code":10401} unless token or
//       ssoToken is a known account's; 400 for a body that is no form.
//  GET /emoji/<name>                a package the list names; 404 for any other name.
//
// Prepare writes, when the folder has no list, three packages of our own
// (cover.png, html.html, html.js each; one of version 2) and the list.
//
// Threads: Prepare before the server starts; the handlers on any server thread.
class EmojiService
{
public:
    static constexpr const char* kListPath = "/Expression/getEmojiList";
    static constexpr const char* kFilePrefix = "/emoji/";

    using AccountLookup = std::function<const Account*(const std::string& token)>;
    EmojiService(std::string dataDir, AccountLookup lookup);

    void Prepare(const std::string& base);
    void Register(Router& router);

private:
    void HandleList(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleFile(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // The list's items, or an empty array when it does not read.
    std::string ListItems(bool* ok) const;

    const std::string m_dataDir;
    AccountLookup m_lookup;
    std::string m_base;
};

} // namespace backend
