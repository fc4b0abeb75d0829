#pragma once

#include "Router.h"
#include "SeedData.h"

#include <Poco/JSON/Object.h>
#include <functional>
#include <mutex>
#include <string>

namespace backend {

// The update and roll-back services of the main host, and the signed
// packages they offer.
//
//  GET  /QzConf/getUserUpdateInfo is the sign-in service's token check,
//       whose answer carries res.update = UpdateFor(request).
//  POST /QzConf/qzQzRollbackVersionConf  form relId, token, buildver, ...: the
//       offer {"code":1,"msg":"success","res":{"data":[offer]}} from
//       DIR/rollback.json ("data":[] without it).
//  POST /Log/setQzRollbackVersionLog  form relId, token, data (Base64), ...:
//       appended as one JSON line to DIR/rollback_submissions.jsonl, answered
//       {"code":1,...}. When DIR/rollback_submit_refuse exists it is removed
//       and the submission refused once with its first line as remindMsg.
//  GET  /packages/<name>  a file of DIR/packages.
//
// DIR/update.json is the update object, returned as it stands except that
// "package" and "latestPackage" (file names in DIR/packages) become
// "packageurl"/"latestPackageUrl" with "packageSha256"/"packageSignature"
// and "latestPackageSha256"/"latestPackageSignature". DIR/rollback.json
// holds gray_version, rollback_version and the file names "zip" and
// "installer", which become zip_url/zip_sha256/zip_signature and
// rollback_version_url/rollback_version_sha256/rollback_version_signature.
//
// Signing: an Ed25519 key pair made once in DIR (package_key.pem, 0600, and
// package_key.pub.pem); each package is signed once, when first offered,
// into DIR/packages/<name>.sig ({"sha256", "signature"} over the 32 digest
// bytes), so a package changed afterwards no longer matches its signature.
//
// Threads: handlers on any server thread; the key and signing under a lock.
class UpdateService
{
public:
    using TokenLookup = std::function<const Account*(const std::string& token)>;

    UpdateService(std::string dataDir, TokenLookup lookup);
    // False with *error when the key pair cannot be made or read.
    bool Init(std::string* error);
    void Register(Router& router);

    // The res.update object; packages as URLs under baseUrl
    // ("http://host:port").
    Poco::JSON::Object::Ptr UpdateObject(const std::string& baseUrl);
    // The same, under the address the request came in on.
    Poco::JSON::Object::Ptr UpdateFor(Poco::Net::HTTPServerRequest& request);
    std::string PublicKeyPath() const;

private:
    void HandleRollbackOffer(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleRollbackSubmit(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandlePackage(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // Fills <prefix>url/<prefix>sha256/<prefix>signature style members for
    // one package; false when the file is missing or cannot be signed.
    bool DescribePackage(const std::string& name, const std::string& baseUrl, std::string* url,
                         std::string* sha256, std::string* signature);

    const std::string m_dataDir;
    TokenLookup m_lookup;
    std::mutex m_lock;
    std::string m_privateKeyPem;
};

} // namespace backend
