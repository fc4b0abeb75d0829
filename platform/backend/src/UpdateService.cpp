/*
 * Offers update and roll-back packages from the data folder, each with its address, SHA-256 and an
 * Ed25519 signature, and records roll-back submissions. Init must succeed first, since it loads or
 * creates the signing key that DescribePackage uses. UpdateObject and HandleRollbackOffer read
 * their JSON files anew on each request and pass the package names through DescribePackage, which
 * signs a package at its first offer and keeps the result in a .sig file beside it. The addresses
 * it builds lead to HandlePackage. m_lock guards the key, the .sig records and the submissions
 * file.
 */
#include "UpdateService.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "RouteParams.h"
#include "SecretFiles.h"
#include "SetupRoutes.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <sstream>
#include <sys/stat.h>

namespace backend {
namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxBodyBytes = 256 * 1024;
// A larger JSON file is treated like a missing one.
constexpr uintmax_t kMaxJsonFileBytes = 256 * 1024;

using route::Stringify;

// Refusals carry their own code in the body and are sent with HTTP status 200 by the handlers
// here. The message appears twice, as msg and as res.remindMsg.
std::string Refusal(int code, const std::string& message)
{
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("remindMsg", message);
    Poco::JSON::Object reply;
    reply.set("code", code);
    reply.set("msg", message);
    reply.set("res", res);
    return Stringify(reply);
}

// The object in a JSON file of DIR; null when missing or not an object.
Poco::JSON::Object::Ptr ReadJsonObject(const fs::path& path)
{
    std::error_code ec;
    // With an error code, file_size returns the largest possible value on failure, so a file that
    // vanishes between the two calls also ends in null.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxJsonFileBytes) {
        return nullptr;
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    try {
        Poco::JSON::Parser parser;
        // The extract throws when the top value is an array or a plain value, so the catch covers
        // wrong shapes as well as broken JSON.
        return parser.parse(text.str()).extract<Poco::JSON::Object::Ptr>();
    } catch (const std::exception&) {
        Log("UpdateService", "ignored " + path.string() + ": not a JSON object");
        return nullptr;
    }
}

// Writes beside the target and then renames over it, so a reader sees the old content or the new,
// not a part. The mode is set on the temporary file, so the final name appears with it already in
// place.
bool WriteFile(const fs::path& path, const std::string& bytes, mode_t mode)
{
    const fs::path temporary = path.string() + ".tmp";
    {
        // The inner block closes the stream before the chmod and the rename, so buffered bytes are
        // written out first.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), std::streamsize(bytes.size()))) {
            return false;
        }
    }
    ::chmod(temporary.c_str(), mode);
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
}

// A file that cannot be opened gives an empty string; Init relies on this to notice an unreadable
// key.
std::string ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A bare file name: no separator, not "." or "..".
bool IsBareName(const std::string& name)
{
    // The null byte is refused because the system's file calls would end the path there and open
    // another name than the one checked.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Two lowercase digits per byte, high half first: 0xa5 gives 10 and 5, so "a5".
std::string HexOf(const unsigned char* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The result has no trailing slash; DescribePackage adds "/packages/" itself.
std::string BaseUrlOf(Poco::Net::HTTPServerRequest& request)
{
    // The address the request came in on, not its Host header.
    return std::string(request.secure() ? "https://" : "http://") + request.serverAddress().toString();
}

} // namespace

UpdateService::UpdateService(std::string dataDir, TokenLookup lookup)
    : m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

std::string UpdateService::PublicKeyPath() const
{
    return (fs::path(m_dataDir) / "package_key.pub.pem").string();
}

// Reuses the key pair on disk or makes a new one. On false the reason is in error, and
// m_privateKeyPem holds no usable key.
bool UpdateService::Init(std::string* error)
{
    const fs::path privatePath = fs::path(m_dataDir) / "package_key.pem";
    std::error_code ec;
    // Both halves must be present; if either is missing, a new pair is made and written over what
    // is there.
    if (fs::exists(privatePath, ec) && fs::exists(PublicKeyPath(), ec)) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_privateKeyPem = ReadAll(privatePath);
        // The comma expression stores the message and then yields false as the result.
        return !m_privateKeyPem.empty() || (*error = "cannot read " + privatePath.string(), false);
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            &EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> privateBio(BIO_new(BIO_s_mem()), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> publicBio(BIO_new(BIO_s_mem()), &BIO_free);
    // The null tests come first, so the PEM calls run only with a key and both buffers at hand.
    if (!key || !privateBio || !publicBio ||
        PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
        *error = "cannot make the package signing key";
        return false;
    }
    auto text = [](BIO* bio) {
        char* data = nullptr;
        // The pointer leads into the BIO's own memory and the text has no terminating zero, so it
        // is copied by its size while the BIO is alive.
        const long size = BIO_get_mem_data(bio, &data);
        return std::string(data, size_t(size));
    };
    const std::string privatePem = text(privateBio.get());
    // This also creates the data folder itself when it is missing, so it has to come before the
    // keys are written.
    fs::create_directories(fs::path(m_dataDir) / "packages", ec);
    std::string failed;
    // The private half goes through WriteSecretFile, while the public half is an ordinary file
    // readable by all. If the second write fails, the next start finds only one half and begins
    // again.
    if (!WriteSecretFile(privatePath.string(), privatePem, &failed) ||
        !WriteFile(PublicKeyPath(), text(publicBio.get()), 0644)) {
        *error = failed.empty() ? "cannot write the package signing key into " + m_dataDir : failed;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Taken over only after both files are written, so the service does not sign with a key that a
    // restart would lose.
    m_privateKeyPem = privatePem;
    return true;
}

void UpdateService::Register(Router& router)
{
    router.Add("POST", "/QzConf/qzQzRollbackVersionConf",
               [this](auto& rq, auto& rs) { HandleRollbackOffer(rq, rs); });
    router.Add("POST", "/Log/setQzRollbackVersionLog",
               [this](auto& rq, auto& rs) { HandleRollbackSubmit(rq, rs); });
    router.AddPrefix("GET", "/packages/", [this](auto& rq, auto& rs) { HandlePackage(rq, rs); });
}

// Fills the three outputs for one package. The address is set before the signing, so callers may
// use the outputs only when this returns true.
bool UpdateService::DescribePackage(const std::string& name, const std::string& baseUrl, std::string* url,
                                    std::string* sha256, std::string* signature)
{
    const fs::path folder = fs::path(m_dataDir) / "packages";
    const fs::path file = folder / name;
    std::error_code ec;
    // An absolute name would replace the folder when the path is joined, and ".." would leave it;
    // the name check comes first, so such a path is never looked up.
    if (!IsBareName(name) || !fs::is_regular_file(file, ec)) {
        Log("UpdateService", "no package \"" + name + "\" in " + folder.string());
        return false;
    }
    std::string encoded;
    // Escapes characters that would change the meaning of the address: "a b+1.zip" becomes
    // "a%20b%2B1.zip". HandlePackage gets the plain name back when it takes the decoded path.
    Poco::URI::encode(name, "?#/%&+ ", encoded);
    *url = baseUrl + "/packages/" + encoded;

    // Covers both the look for a record and its creation, so two first offers at once do not sign
    // and write the same .sig side by side.
    std::lock_guard<std::mutex> lock(m_lock);
    const fs::path sigPath = file.string() + ".sig";
    // A record found here is returned without reading the package again, so it describes the bytes
    // of the first offer. Whoever changes a package under the same name must delete its .sig file
    // too.
    if (Poco::JSON::Object::Ptr sig = ReadJsonObject(sigPath)) {
        *sha256 = sig->optValue<std::string>("sha256", "");
        *signature = sig->optValue<std::string>("signature", "");
        return true;
    }
    // First offer: sign what is on disk now.
    const std::string bytes = ReadAll(file);
    unsigned char digest[SHA256_DIGEST_LENGTH] = {};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(m_privateKeyPem.data(), int(m_privateKeyPem.size())), &BIO_free);
    // A failed buffer leads to a null key, so one test below covers both failures.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // An Ed25519 signature is exactly 64 bytes. rawSize goes in as the room available and comes
    // back as the length written.
    unsigned char raw[64] = {};
    size_t rawSize = sizeof raw;
    // The signed message is the 32 raw digest bytes, not the package and not the hex text, and a
    // verifier must check the same. No digest name is given because Ed25519 does its own hashing.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), raw, &rawSize, digest, sizeof digest) != 1) {
        Log("UpdateService", "cannot sign " + name);
        return false;
    }
    *sha256 = HexOf(digest, sizeof digest);
    *signature = Base64Text(std::string(reinterpret_cast<const char*>(raw), rawSize));
    Poco::JSON::Object record;
    record.set("sha256", *sha256);
    record.set("signature", *signature);
    // The reply does not depend on this write. If it fails, the next offer signs again, and
    // Ed25519 gives the same signature for the same key and bytes.
    WriteFile(sigPath, Stringify(record), 0644);
    Log("UpdateService", "signed package " + name);
    return true;
}

// Never null: without a usable update.json the answer is an object with isUpdate 0. Other fields
// of the file pass through as they stand.
Poco::JSON::Object::Ptr UpdateService::UpdateObject(const std::string& baseUrl)
{
    Poco::JSON::Object::Ptr update = ReadJsonObject(fs::path(m_dataDir) / "update.json");
    if (!update) {
        update = new Poco::JSON::Object;
        update->set("isUpdate", 0);
        return update;
    }
    // Maps the key that names a local file to the three keys sent in its place: "package": "a.zip"
    // becomes packageurl, packageSha256 and packageSignature.
    const struct
    {
        const char* file;
        const char* url;
        const char* sha;
        const char* sign;
    } packages[] = {{"package", "packageurl", "packageSha256", "packageSignature"},
                    {"latestPackage", "latestPackageUrl", "latestPackageSha256", "latestPackageSignature"}};
    for (const auto& p : packages) {
        // Without a local file name, address fields written directly in update.json are left
        // untouched.
        if (!update->has(p.file)) {
            continue;
        }
        std::string url, sha256, signature;
        if (DescribePackage(update->optValue<std::string>(p.file, ""), baseUrl, &url, &sha256, &signature)) {
            update->set(p.url, url);
            update->set(p.sha, sha256);
            update->set(p.sign, signature);
        }
        // Removed even when the package could not be described, so the local name does not reach
        // the client.
        update->remove(p.file);
    }
    return update;
}

Poco::JSON::Object::Ptr UpdateService::UpdateFor(Poco::Net::HTTPServerRequest& request)
{
    return UpdateObject(BaseUrlOf(request));
}

void UpdateService::HandleRollbackOffer(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    Poco::Net::HTMLForm form;
    if (ReadForm(request, kMaxBodyBytes, &form) != FormRead::Ok) {
        Log("UpdateService", "roll-back offer refused: malformed form");
        SendJson(response, 200, Refusal(10400, "malformed form"));
        return;
    }
    const Account* account = m_lookup(form.get("token", ""));
    // The null test must come first. A missing relId reads as empty text, which no uid equals, so
    // it is refused too.
    if (account == nullptr || std::to_string(account->uid) != form.get("relId", "")) {
        Log("UpdateService", "roll-back offer refused: the token is not the account's");
        SendJson(response, 200, Refusal(10401, "invalid token"));
        return;
    }
    // Stays empty when there is no rollback.json; the reply is still a success with code 1, only
    // without an offer.
    Poco::JSON::Array::Ptr data = new Poco::JSON::Array;
    if (Poco::JSON::Object::Ptr offer = ReadJsonObject(fs::path(m_dataDir) / "rollback.json")) {
        Poco::JSON::Object::Ptr item = new Poco::JSON::Object;
        item->set("gray_version", offer->optValue<std::string>("gray_version", ""));
        item->set("rollback_version", offer->optValue<std::string>("rollback_version", ""));
        const std::string base = BaseUrlOf(request);
        // The prefix forms the reply's keys, so the installer's address is sent as
        // rollback_version_url, next to the plain rollback_version.
        const struct
        {
            const char* file;
            const char* prefix;
        } packages[] = {{"zip", "zip"}, {"installer", "rollback_version"}};
        for (const auto& p : packages) {
            std::string url, sha256, signature;
            if (offer->has(p.file) &&
                DescribePackage(offer->optValue<std::string>(p.file, ""), base, &url, &sha256, &signature)) {
                item->set(std::string(p.prefix) + "_url", url);
                item->set(std::string(p.prefix) + "_sha256", sha256);
                item->set(std::string(p.prefix) + "_signature", signature);
            } else {
                // With no local package, the address written in rollback.json is passed on, or
                // empty text, and no hash or signature goes with it.
                item->set(std::string(p.prefix) + "_url",
                          offer->optValue<std::string>(std::string(p.prefix) + "_url", ""));
            }
        }
        data->add(item);
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("data", data);
    Poco::JSON::Object reply;
    reply.set("code", 1);
    reply.set("msg", "success");
    reply.set("res", res);
    Log("UpdateService",
        "roll-back offer for " + account->name + " (build " + form.get("buildver", "") + ")");
    SendJson(response, 200, Stringify(reply));
}

void UpdateService::HandleRollbackSubmit(Poco::Net::HTTPServerRequest& request,
                                         Poco::Net::HTTPServerResponse& response)
{
    Poco::Net::HTMLForm form;
    if (ReadForm(request, kMaxBodyBytes, &form) != FormRead::Ok) {
        Log("UpdateService", "roll-back submission refused: malformed form");
        SendJson(response, 200, Refusal(10400, "malformed form"));
        return;
    }
    const Account* account = m_lookup(form.get("token", ""));
    if (account == nullptr || std::to_string(account->uid) != form.get("relId", "")) {
        Log("UpdateService", "roll-back submission refused: the token is not the account's");
        SendJson(response, 200, Refusal(10401, "invalid token"));
        return;
    }
    const fs::path refuse = fs::path(m_dataDir) / "rollback_submit_refuse";
    std::error_code ec;
    // The presence of this file makes one submission fail with the text it holds. The text is read
    // before the file is removed, and the next submission goes through.
    if (fs::exists(refuse, ec)) {
        const std::string message = ReadSettingFile(m_dataDir, "rollback_submit_refuse");
        fs::remove(refuse, ec);
        Log("UpdateService", "roll-back submission refused once: " + message);
        SendJson(response, 200, Refusal(10500, message));
        return;
    }
    Poco::JSON::Object line;
    // All other form fields are kept as text under their own names; a repeated name keeps the last
    // value visited.
    for (const auto& field : form) {
        // The tokens stay out of the stored record.
        if (field.first != "token" && field.first != "ssoToken") {
            line.set(field.first, field.second);
        }
    }
    {
        // Server threads append to the same file, so the lock keeps two records from mixing.
        std::lock_guard<std::mutex> lock(m_lock);
        std::ofstream out(fs::path(m_dataDir) / "rollback_submissions.jsonl", std::ios::app);
        out << Stringify(line) << '\n';
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("remindMsg", "submitted");
    Poco::JSON::Object reply;
    reply.set("code", 1);
    reply.set("msg", "success");
    reply.set("res", res);
    Log("UpdateService", "roll-back submission of " + account->name);
    SendJson(response, 200, Stringify(reply));
}

void UpdateService::HandlePackage(Poco::Net::HTTPServerRequest& request,
                                  Poco::Net::HTTPServerResponse& response)
{
    // The path is decoded here, so an escaped slash in the name turns into a real one and
    // IsBareName refuses it.
    const std::string path = Poco::URI(request.getURI()).getPath();
    // Relies on the prefix given in Register, which is cut off by its length without being
    // compared again.
    const std::string name = path.substr(std::string("/packages/").size());
    const fs::path file = fs::path(m_dataDir) / "packages" / name;
    std::error_code ec;
    // The signature records lie in the same folder as the packages but are answered with 404, like
    // a name that does not exist.
    const bool signatureFile = name.size() > 4 && name.compare(name.size() - 4, 4, ".sig") == 0;
    if (!IsBareName(name) || signatureFile || !fs::is_regular_file(file, ec)) {
        Log("UpdateService", "no package for " + path);
        SendJsonError(response, 404, "no such package");
        return;
    }
    // Ranges, If-Modified-Since and the rest, as the setup programs' plain
    // port serves the same folder.
    ServePackageFile(m_dataDir, name, request, response);
}

} // namespace backend
