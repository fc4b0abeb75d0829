#include "OneToOneRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"
#include "ObjectStorage.h"

#include <Poco/DigestEngine.h>
#include <Poco/HMACEngine.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/SHA1Engine.h>
#include <Poco/URI.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {
namespace {

constexpr int kTaken = 1;
constexpr int kRefused = 10403;
constexpr int kSlotGranted = 75000;
constexpr int kSlotBadRequest = 75400;
constexpr int kSlotRefused = 75401;
constexpr size_t kMaxFormBytes = 4096;

std::map<std::string, std::string> QueryParams(const Poco::Net::HTTPServerRequest& request)
{
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
        params[name] = value;
    }
    return params;
}

std::string Answer(int code, const std::string& message)
{
    Poco::JSON::Object reply;
    reply.set("code", code);
    reply.set("msg", message);
    std::ostringstream out;
    reply.stringify(out);
    return out.str();
}

} // namespace

void AddOneToOneClassData(const SeedData& seed, const Course& course, Poco::JSON::Object& data)
{
    constexpr size_t kMaxNamedHosts = 26;
    std::vector<std::string> hosts;
    if (!seed.coursewareBase.empty()) {
        try {
            const Poco::URI base(seed.coursewareBase);
            hosts.push_back(base.getHost() + ":" + std::to_string(base.getPort()));
        } catch (const std::exception&) {
            Log("OneToOneRoutes",
                "courseware base " + seed.coursewareBase + " is no address: no own CDN host");
        }
    }
    for (const std::string& host : course.hosts) {
        if (!host.empty() && hosts.size() < kMaxNamedHosts) {
            hosts.push_back(host);
        }
    }
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    for (size_t i = 0; i < hosts.size(); ++i) {
        Poco::JSON::Object::Ptr entry = new Poco::JSON::Object;
        entry->set("name", std::string(1, static_cast<char>('A' + i)));
        entry->set("host", hosts[i]);
        list->add(entry);
    }
    data.set("teaH5Cdn", list);
}

OneToOneRoutes::OneToOneRoutes(const SeedData& seed, std::string dataDir, AccountLookup lookup,
                               std::function<int64_t()> clock)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup)), m_clock(std::move(clock)),
      m_secret(RandomHex(32))
{
    if (!m_clock) {
        m_clock = []() { return static_cast<int64_t>(std::time(nullptr)); };
    }
}

void OneToOneRoutes::Register(Router& router)
{
    router.Add("POST", "/Log/QzH5CourseHostActionLog",
               [this](auto& rq, auto& rs) { HandleHostAction(rq, rs); });
    router.Add("", kPresignedPath, [this](auto& rq, auto& rs) { HandlePresignedUrl(rq, rs); });
    router.AddPrefix("PUT", kUploadPrefix, [this](auto& rq, auto& rs) { HandleUpload(rq, rs); });
}

std::string OneToOneRoutes::Signature(const std::string& key, int64_t expires) const
{
    Poco::HMACEngine<Poco::SHA1Engine> hmac(m_secret);
    hmac.update("PUT\n" + key + "\n" + std::to_string(expires));
    return Poco::DigestEngine::digestToHex(hmac.digest());
}

void OneToOneRoutes::HandlePresignedUrl(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    Poco::Net::HTMLForm form;
    try {
        params = QueryParams(request);
        if (ReadForm(request, kMaxFormBytes, &form) != FormRead::Ok) {
            SendJson(response, 200, Answer(kSlotBadRequest, "malformed form"));
            return;
        }
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    const std::string relId = params["relId"];
    const std::string timestamp = params["timestamp"];
    const Account* byChat = m_lookup(params["token"]);
    const Account* bySso = m_lookup(params["ssoToken"]);
    if (byChat == nullptr || byChat != bySso || std::to_string(byChat->uid) != relId) {
        Log("OneToOneRoutes", "upload slot refused: the tokens are not those of " + relId);
        SendJson(response, 200, Answer(kSlotRefused, "invalid token"));
        return;
    }
    if (!IsDigits(timestamp) || timestamp.size() > 18 ||
        std::llabs(std::stoll(timestamp) - m_clock()) > kMaxActionSkewSec) {
        Log("OneToOneRoutes", "upload slot refused: timestamp " + timestamp + " too far from now");
        SendJson(response, 200, Answer(kSlotRefused, "timestamp too far from now"));
        return;
    }
    const std::string extension = form.get("file_ext", params["file_ext"]);
    const std::string task = form.get("t_id", params["t_id"]);
    if (extension != ".mp4" || !IsDigits(task) || task.size() > 20) {
        Log("OneToOneRoutes", "upload slot refused: extension \"" + extension + "\", task \"" + task + "\"");
        SendJson(response, 200, Answer(kSlotBadRequest, "only .mp4 files with a numeric task id"));
        return;
    }
    if (m_seed.coursewareBase.empty()) {
        SendJson(response, 200, Answer(kSlotBadRequest, "no storage address yet"));
        return;
    }
    const std::string key = "video/" + relId + "_" + task + extension;
    const int64_t expires = m_clock() + kSlotLifetimeSec;
    Poco::JSON::Object::Ptr slot = new Poco::JSON::Object;
    slot->set("method", "PUT");
    slot->set("content_type", "video/mp4");
    slot->set("upload_url", m_seed.coursewareBase + kUploadPrefix + m_seed.bucket + "/" + key + "?expires=" +
                                std::to_string(expires) + "&signature=" + Signature(key, expires));
    slot->set("cdn_url", m_seed.coursewareBase + "/" + m_seed.bucket + "/" + key);
    Poco::JSON::Object reply;
    reply.set("code", kSlotGranted);
    reply.set("msg", "success");
    reply.set("data", slot);
    std::ostringstream out;
    reply.stringify(out);
    Log("OneToOneRoutes", "upload slot " + key + " for " + relId);
    SendJson(response, 200, out.str());
}

void OneToOneRoutes::HandleUpload(Poco::Net::HTTPServerRequest& request,
                                  Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    std::string path;
    try {
        const Poco::URI uri(request.getURI());
        path = uri.getPath();
        params = QueryParams(request);
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    const std::string storePath = path.substr(std::string(kUploadPrefix).size() - 1);
    const std::string key = ObjectStorage::KeyOfPath(m_seed.bucket, storePath);
    const std::string expires = params["expires"];
    const bool signedOk = !key.empty() && IsDigits(expires) && expires.size() <= 18 &&
                          SameSecret(Signature(key, std::stoll(expires)), params["signature"]);
    if (!signedOk || std::stoll(expires) < m_clock()) {
        Log("OneToOneRoutes",
            "presigned upload refused: " + (signedOk ? std::string("expired") : "bad signature") + " for " +
                storePath);
        DrainBody(request, 64 * 1024);
        SendJsonError(response, 403, signedOk ? "the upload address has expired" : "bad signature");
        return;
    }
    // The slot was signed for one content type and a declared length, as a
    // real store's presigned PUT is.
    if (request.getContentType() != "video/mp4") {
        Log("OneToOneRoutes",
            "presigned upload refused: content type \"" + request.getContentType() + "\" for " + storePath);
        DrainBody(request, 64 * 1024);
        SendJsonError(response, 403, "the upload address was signed for video/mp4");
        return;
    }
    if (!request.hasContentLength()) {
        SendJsonError(response, 411, "Content-Length required");
        return;
    }
    if (request.getContentLength64() > ObjectStorage::kMaxObjectBytes) {
        DrainBody(request, 64 * 1024);
        SendJsonError(response, 413, "object too large");
        return;
    }
    const std::filesystem::path target = std::filesystem::path(m_dataDir) / "oss" / m_seed.bucket / key;
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    const std::filesystem::path partial = target.string() + ".part";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    std::istream& in = request.stream();
    char buffer[64 * 1024];
    int64_t written = 0;
    while (out && in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        if (got <= 0) {
            break;
        }
        written += got;
        if (written > ObjectStorage::kMaxObjectBytes) {
            out.close();
            std::filesystem::remove(partial, error);
            SendJsonError(response, 413, "object too large");
            return;
        }
        out.write(buffer, got);
    }
    out.close();
    if (!out || (request.hasContentLength() && written != request.getContentLength64())) {
        std::filesystem::remove(partial, error);
        Log("OneToOneRoutes", "presigned upload of " + key + " incomplete");
        SendJsonError(response, 400, "incomplete upload");
        return;
    }
    std::filesystem::rename(partial, target, error);
    if (error) {
        SendJsonError(response, 500, "cannot store the object");
        return;
    }
    Log("OneToOneRoutes", "presigned upload of " + key + " (" + std::to_string(written) + " bytes)");
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentLength(0);
    response.send();
}

void OneToOneRoutes::HandleHostAction(Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    try {
        for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
            params[name] = value;
        }
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    DrainBody(request, 64 * 1024);
    const std::string user = params["user_id"];
    const std::string classId = params["class_id"];
    const std::string actionTime = params["action_time"];
    if (!IsDigits(user) || !IsDigits(classId) || !IsDigits(actionTime) || user.size() > 20 ||
        classId.size() > 20 || actionTime.size() > 18) {
        Log("OneToOneRoutes", "host action refused: user_id, class_id and action_time must be numbers");
        SendJson(response, 200, Answer(kRefused, "user_id, class_id and action_time must be numbers"));
        return;
    }
    uint64_t uid = 0;
    uint64_t key = 0;
    try {
        uid = std::stoull(user);
        key = std::stoull(classId);
    } catch (const std::exception&) {
        SendJson(response, 200, Answer(kRefused, "user_id or class_id out of range"));
        return;
    }
    const Course* course = nullptr;
    for (const Course& candidate : m_seed.courses) {
        if (candidate.classId == key) {
            course = &candidate;
        }
    }
    if (course == nullptr || !IsMember(*course, uid)) {
        Log("OneToOneRoutes", "host action refused: " + user + " is not in class " + classId);
        SendJson(response, 200, Answer(kRefused, "not a member of this class"));
        return;
    }
    const int64_t skew = std::stoll(actionTime) - m_clock();
    if (skew > kMaxActionSkewSec || skew < -kMaxActionSkewSec) {
        Log("OneToOneRoutes",
            "host action refused: action_time " + actionTime + " is " + std::to_string(skew) + " s from now");
        SendJson(response, 200, Answer(kRefused, "action_time too far from now"));
        return;
    }
    Log("OneToOneRoutes", "host action of " + user + " in class " + classId + " (type " +
                              params["class_type"] + ", position " + params["position"] + ")");
    SendJson(response, 200, Answer(kTaken, "success"));
}

} // namespace backend
