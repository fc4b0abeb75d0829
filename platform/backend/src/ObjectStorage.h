#pragma once

#include "Router.h"
#include "SeedData.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace backend {

// The object store and its temporary-credentials service.
//
//  GET  /oss/sts?business_type=..&token=..  -> {"code":0,"msg":"success","res":{access_key_id,
//       access_key_secret, security_token, bucket_name, endpoint, expiration}}; 400 without a
//       business type, 401 for a token no account holds.
//  PUT  /<bucket>/<key>   V1 header signature with issued credentials; the bytes go to
//       DIR/oss/<bucket>/<key>. Refusals are the store's XML error documents.
//  GET  /<bucket>/<key>   the stored bytes (the bucket is public-read).
//
// Threads: every handler may run on any server thread.
class ObjectStorage
{
public:
    static constexpr const char* kCredentialsPath = "/oss/sts";
    static constexpr int64_t kMaxObjectBytes = 256LL * 1024 * 1024;
    static constexpr int kMaxClockSkewSec = 15 * 60;

    ObjectStorage(const SeedData& seed, std::string dataDir, std::chrono::seconds credentialLifetime);

    void Register(Router& router);
    // "host:port" handed out as the endpoint (known once the port is bound).
    void SetEndpoint(const std::string& endpoint);
    std::string Endpoint();
    const std::string& Bucket() const { return m_seed.bucket; }

    struct Credentials
    {
        std::string accessKeyId;
        std::string accessKeySecret;
        std::string securityToken;
        std::chrono::system_clock::time_point expires;
        uint64_t uid = 0;
    };
    Credentials Issue(uint64_t uid);

    // The object key of a store path "/<bucket>/<key>" (decoded), or empty
    // when the key is not acceptable: empty, over 1023 bytes, or with empty,
    // "." or ".." segments, backslashes or control characters.
    static std::string KeyOfPath(const std::string& bucket, const std::string& path);

private:
    void HandleCredentials(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandlePut(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleGet(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // The request's credentials check; empty when it passes, else fills the
    // error code and message.
    bool CheckSignature(Poco::Net::HTTPServerRequest& request, const std::string& key, int* status,
                        std::string* code, std::string* message, std::string* stringToSign);

    const SeedData& m_seed;
    const std::string m_dataDir;
    const std::chrono::seconds m_lifetime;
    std::mutex m_lock;
    std::string m_endpoint;
    std::map<std::string, Credentials> m_issued; // by access key id
};

// The store's error document.
void SendOssError(Poco::Net::HTTPServerResponse& response, int status, const std::string& code,
                  const std::string& message, const std::string& requestId, const std::string& extra = {});

} // namespace backend
