#pragma once

#include "Router.h"
#include "SeedData.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace backend {

// The catalogue of video decorations (stickers) and its packages.
//
//  GET /QzConf/getQzVideoDressInfo?relId=N&token=..&...   the main service's catalogue;
//       {"code":10401,...} unless token is relId's chat token.
//  GET /Conf/getVideoDressInfo?..&chatToken=..&tsign=..    the student web service's, signed
//       (DIR/student_sign_salt); 401 for an unknown token, 403 for a bad signature.
//       Both answer {"code":1,"res":{"data":[groups]}} with the groups of
//       DIR/decorations/catalog.json (an object with "data", or the array itself); a zip_url
//       beginning with "/" gets the stand-in's own address in front. A catalogue that does not
//       read answers {"code":10500,...}.
//  GET /decorations/<name>.zip                             a package of DIR/decorations; a name
//       that is not plain (letters, digits, ".", "_", "-", no "..") or a missing file is 404.
//
// At construction the folder gets, when it has no catalogue, the catalogue
// naming our own packages (star, heart, sun and crown; the crown is the
// automatic decoration, group type "110"); each package is drawn when it is
// first asked for (they took most of the stand-in's start) and kept. Each package
// holds "thumbnail.png", "cover.png", "data.json" ({"single":{"image":
// [picture]}}) and "content/" with the picture as PNG and the SVG it was
// drawn from.
//
// Threads: handlers run on any server thread; the base is set before the
// server starts.
class DecorationRoutes
{
public:
    using AccountLookup = std::function<const Account*(const std::string& token)>;
    // Whether the class is one of the account's.
    using ClassCheck = std::function<bool(uint64_t classId, const Account& account)>;

    // Without a class check the teacher's catalogue takes any classId.
    DecorationRoutes(std::string dataDir, AccountLookup lookup, ClassCheck classCheck = ClassCheck());
    // base: "http[s]://127.0.0.1:<port>".
    void Prepare(const std::string& base) { m_base = base; }
    void Register(Router& router);

    // Writes the stand-in's own package of that name (star, heart, sun,
    // nose, award, suit, older, crown) as a zip at path; false for another
    // name or a write failure.
    static bool WritePackage(const std::string& name, const std::string& path);
    // A PNG of the sticker name at size × size pixels (RGBA).
    static std::string MakePicture(const std::string& name, int size);

private:
    void HandleCatalogue(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                         bool student);
    void HandlePackage(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // One of our own packages, written to target unless it is there.
    void MakeOwnPackage(const std::string& name, const std::filesystem::path& target);

    const std::string m_dataDir;
    AccountLookup m_lookup;
    ClassCheck m_classCheck;
    std::string m_base;
    std::mutex m_making;
};

} // namespace backend
