#include "ObjectStorage.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "IssuedSecrets.h"

#include <Poco/Base64Encoder.h>
#include <Poco/DateTime.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/DigestEngine.h>
#include <Poco/HMACEngine.h>
#include <Poco/JSON/Object.h>
#include <Poco/MD5Engine.h>
#include <Poco/SHA1Engine.h>
#include <Poco/String.h>
#include <Poco/Timestamp.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace backend {
namespace fs = std::filesystem;

namespace {

std::string Base64(const Poco::DigestEngine::Digest& digest)
{
    return Base64Text(std::string(digest.begin(), digest.end()));
}

std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

void SendOssError(Poco::Net::HTTPServerResponse& response, int status, const std::string& code,
                  const std::string& message, const std::string& requestId, const std::string& extra)
{
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>" + XmlEscape(code) +
                       "</Code>\n  <Message>" + XmlEscape(message) + "</Message>\n  <RequestId>" +
                       XmlEscape(requestId) + "</RequestId>\n  <HostId>tavlo-backend</HostId>\n" + extra +
                       "</Error>\n";
    response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    response.setContentType("application/xml");
    response.set("x-oss-request-id", requestId);
    response.setContentLength(static_cast<std::streamsize>(body.size()));
    response.setKeepAlive(false);
    response.send() << body;
}

ObjectStorage::ObjectStorage(const SeedData& seed, std::string dataDir,
                             std::chrono::seconds credentialLifetime)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lifetime(credentialLifetime)
{
    if (!seed.ossKeyId.empty() && !seed.ossKeySecret.empty()) {
        Credentials standing;
        standing.accessKeyId = seed.ossKeyId;
        standing.accessKeySecret = seed.ossKeySecret;
        standing.expires = std::chrono::system_clock::time_point::max();
        m_issued[seed.ossKeyId] = standing;
    }
}

std::string ObjectStorage::Endpoint()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_endpoint;
}

void ObjectStorage::SetEndpoint(const std::string& endpoint)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_endpoint = endpoint;
}

void ObjectStorage::Register(Router& router)
{
    router.Add("GET", kCredentialsPath, [this](auto& rq, auto& rs) { HandleCredentials(rq, rs); });
    const std::string prefix = "/" + m_seed.bucket + "/";
    router.AddPrefix("PUT", prefix, [this](auto& rq, auto& rs) { HandlePut(rq, rs); });
    router.AddPrefix("GET", prefix, [this](auto& rq, auto& rs) { HandleGet(rq, rs); });
}

ObjectStorage::Credentials ObjectStorage::Issue(uint64_t uid)
{
    Credentials c;
    c.accessKeyId = IssuedSecrets::Remember("STS." + RandomHex(12));
    c.accessKeySecret = IssuedSecrets::Remember(RandomHex(20));
    c.securityToken = IssuedSecrets::Remember(RandomHex(32));
    c.expires = std::chrono::system_clock::now() + m_lifetime;
    c.uid = uid;
    std::lock_guard<std::mutex> g(m_lock);
    m_issued[c.accessKeyId] = c;
    return c;
}

std::string ObjectStorage::KeyOfPath(const std::string& bucket, const std::string& path)
{
    const std::string prefix = "/" + bucket + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) {
        return {};
    }
    const std::string key = path.substr(prefix.size());
    if (key.empty() || key.size() > 1023) {
        return {};
    }
    for (unsigned char c : key) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            return {};
        }
    }
    size_t start = 0;
    while (start <= key.size()) {
        const size_t end = std::min(key.find('/', start), key.size());
        const std::string segment = key.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return {};
        }
        start = end + 1;
    }
    return key;
}

void ObjectStorage::HandleCredentials(Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response)
{
    std::string businessType;
    std::string token;
    for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
        if (name == "business_type") {
            businessType = value;
        } else if (name == "token") {
            token = value;
        }
    }
    if (businessType.empty()) {
        Log("ObjectStorage", "credentials refused: no business_type");
        SendJsonError(response, 400, "business_type is required");
        return;
    }
    const Account* account = m_seed.FindByToken(token);
    if (!account) {
        Log("ObjectStorage", "credentials refused: unknown token");
        SendJsonError(response, 401, "invalid token");
        return;
    }
    const Credentials c = Issue(account->uid);
    std::string endpoint;
    {
        std::lock_guard<std::mutex> g(m_lock);
        endpoint = m_endpoint;
    }
    Poco::JSON::Object res;
    res.set("access_key_id", c.accessKeyId);
    res.set("access_key_secret", c.accessKeySecret);
    res.set("security_token", c.securityToken);
    res.set("bucket_name", m_seed.bucket);
    res.set("endpoint", endpoint);
    const auto expiresSec =
        std::chrono::duration_cast<std::chrono::seconds>(c.expires.time_since_epoch()).count();
    res.set("expiration", Poco::DateTimeFormatter::format(Poco::Timestamp::fromEpochTime(expiresSec),
                                                          Poco::DateTimeFormat::ISO8601_FORMAT));
    Poco::JSON::Object body;
    body.set("code", 0);
    body.set("msg", "success");
    body.set("res", res);
    std::ostringstream out;
    body.stringify(out);
    Log("ObjectStorage",
        "credentials issued to uid " + std::to_string(account->uid) + " for " + businessType);
    SendJson(response, 200, out.str());
}

bool ObjectStorage::CheckSignature(Poco::Net::HTTPServerRequest& request, const std::string& key, int* status,
                                   std::string* code, std::string* message, std::string* stringToSign)
{
    *status = 403;
    const std::string auth = request.get("Authorization", "");
    const size_t colon = auth.rfind(':');
    if (auth.compare(0, 4, "OSS ") != 0 || colon == std::string::npos || colon < 4) {
        *code = "AccessDenied";
        *message = "The request carries no OSS authorization.";
        return false;
    }
    const std::string keyId = auth.substr(4, colon - 4);
    const std::string signature = auth.substr(colon + 1);
    Credentials c;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const auto it = m_issued.find(keyId);
        if (it == m_issued.end()) {
            *code = "InvalidAccessKeyId";
            *message = "The OSS Access Key Id you provided does not exist in our records.";
            return false;
        }
        c = it->second;
    }
    if (c.expires < std::chrono::system_clock::now()) {
        *code = "SecurityTokenExpired";
        *message = "The security token you provided has expired.";
        return false;
    }
    if (!SameSecret(request.get("x-oss-security-token", ""), c.securityToken)) {
        *code = "InvalidSecurityToken";
        *message = "The security token you provided is invalid.";
        return false;
    }
    const std::string date = request.get("Date", "");
    Poco::DateTime when;
    int zone = 0;
    if (date.empty() ||
        !Poco::DateTimeParser::tryParse(Poco::DateTimeFormat::HTTP_FORMAT, date, when, zone)) {
        *code = "AccessDenied";
        *message = "The request needs a valid Date header.";
        return false;
    }
    const auto skew =
        (Poco::Timestamp() - (when.timestamp() - Poco::Timestamp::TimeDiff(zone) * 1000000)) / 1000000;
    if (skew > kMaxClockSkewSec || skew < -kMaxClockSkewSec) {
        *code = "RequestTimeTooSkewed";
        *message = "The difference between the request time and the current time is too large.";
        return false;
    }
    std::map<std::string, std::string> ossHeaders;
    for (const auto& [name, value] : request) {
        const std::string lower = Poco::toLower(name);
        if (lower.compare(0, 6, "x-oss-") == 0) {
            ossHeaders[lower] = Poco::trim(value);
        }
    }
    std::string text = request.getMethod() + "\n" + request.get("Content-MD5", "") + "\n" +
                       request.get("Content-Type", "") + "\n" + date + "\n";
    for (const auto& [name, value] : ossHeaders) {
        text += name + ":" + value + "\n";
    }
    text += "/" + m_seed.bucket + "/" + key;
    Poco::HMACEngine<Poco::SHA1Engine> hmac(c.accessKeySecret);
    hmac.update(text);
    if (!SameSecret(Base64(hmac.digest()), signature)) {
        *code = "SignatureDoesNotMatch";
        *message = "The request signature we calculated does not match the signature you provided.";
        *stringToSign = text;
        return false;
    }
    return true;
}

void ObjectStorage::HandlePut(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    const std::string requestId = RandomHex(12);
    const std::string key = KeyOfPath(m_seed.bucket, Poco::URI(request.getURI()).getPath());
    if (key.empty()) {
        Log("ObjectStorage", "PUT refused: bad object name");
        DrainBody(request, kMaxObjectBytes);
        SendOssError(response, 400, "InvalidObjectName", "The specified object is not valid.", requestId);
        return;
    }
    int status = 0;
    std::string code;
    std::string message;
    std::string stringToSign;
    if (!CheckSignature(request, key, &status, &code, &message, &stringToSign)) {
        Log("ObjectStorage", "PUT " + key + " refused: " + code);
        DrainBody(request, kMaxObjectBytes);
        SendOssError(response, status, code, message, requestId,
                     stringToSign.empty()
                         ? std::string()
                         : "  <StringToSign>" + XmlEscape(stringToSign) + "</StringToSign>\n");
        return;
    }

    const fs::path bucketDir = fs::path(m_dataDir) / "oss" / m_seed.bucket;
    const fs::path incomingDir = fs::path(m_dataDir) / "oss" / ".incoming";
    std::error_code ec;
    fs::create_directories(incomingDir, ec);
    const fs::path incoming = incomingDir / (requestId + ".part");
    Poco::MD5Engine md5;
    int64_t total = 0;
    bool tooLarge = false;
    {
        std::ofstream out(incoming, std::ios::binary | std::ios::trunc);
        char buffer[65536];
        std::istream& in = request.stream();
        while (in && out) {
            in.read(buffer, sizeof(buffer));
            const std::streamsize n = in.gcount();
            if (n <= 0) {
                break;
            }
            total += n;
            if (total > kMaxObjectBytes) {
                tooLarge = true;
                break;
            }
            md5.update(buffer, static_cast<unsigned>(n));
            out.write(buffer, n);
        }
        if (!out) {
            fs::remove(incoming, ec);
            Log("ObjectStorage", "PUT " + key + ": cannot write the incoming file");
            SendOssError(response, 500, "InternalError", "The object could not be stored.", requestId);
            return;
        }
    }
    if (tooLarge) {
        fs::remove(incoming, ec);
        Log("ObjectStorage", "PUT " + key + " refused: too large");
        SendOssError(response, 400, "EntityTooLarge",
                     "Your proposed upload exceeds the maximum allowed size.", requestId);
        return;
    }
    const Poco::DigestEngine::Digest digest = md5.digest();
    const std::string contentMd5 = request.get("Content-MD5", "");
    if (!contentMd5.empty() && contentMd5 != Base64(digest)) {
        fs::remove(incoming, ec);
        Log("ObjectStorage", "PUT " + key + " refused: Content-MD5 does not match");
        SendOssError(response, 400, "InvalidDigest",
                     "The Content-MD5 you specified did not match what we received.", requestId);
        return;
    }
    const fs::path target = bucketDir / fs::path(key);
    fs::create_directories(target.parent_path(), ec);
    fs::rename(incoming, target, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(incoming, ec);
        Log("ObjectStorage", "PUT " + key + ": cannot store: " + why);
        SendOssError(response, 409, "ObjectConflict", "The object cannot be stored under that key.",
                     requestId);
        return;
    }
    Log("ObjectStorage", "stored " + key + " (" + std::to_string(total) + " bytes)");
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.set("ETag", "\"" + Poco::toUpper(Poco::DigestEngine::digestToHex(digest)) + "\"");
    response.set("x-oss-request-id", requestId);
    response.setContentLength(0);
    response.send();
}

void ObjectStorage::HandleGet(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    const std::string requestId = RandomHex(12);
    const std::string key = KeyOfPath(m_seed.bucket, Poco::URI(request.getURI()).getPath());
    const fs::path file = fs::path(m_dataDir) / "oss" / m_seed.bucket / fs::path(key);
    std::error_code ec;
    if (key.empty() || !fs::is_regular_file(file, ec)) {
        SendOssError(response, 404, "NoSuchKey", "The specified key does not exist.", requestId);
        return;
    }
    response.set("x-oss-request-id", requestId);
    response.setContentType("application/octet-stream");
    response.sendFile(file.string(), "application/octet-stream");
}

} // namespace backend
