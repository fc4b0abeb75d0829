#include "ChatService.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "LessonService.h"
#include "RouteParams.h"
#include "ascii/AsciiCase.h"
#include "roles/ClassRoles.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/PartHandler.h>
#include <Poco/URI.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace backend {
namespace {

const char* const kWhere = "ChatService";
constexpr size_t kMaxBodyBytes = 64 * 1024;
constexpr size_t kMaxPictureBytes = 8 * 1024 * 1024;
constexpr size_t kMaxQueryTextBytes = 4096;

using route::Get;
using route::Params;
using route::QueryOf;
using route::Stringify;

std::string Lower(const std::string& text)
{
    return ascii::ToLower(text);
}

std::vector<std::string> SensitiveWords(const std::string& dataDir)
{
    std::ifstream file(fs::path(dataDir) / "sensitive_words.txt");
    if (!file) {
        return {"badword"};
    }
    std::vector<std::string> words;
    std::string line;
    while (std::getline(file, line)) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
            line.pop_back();
        }
        if (!line.empty()) {
            words.push_back(Lower(line));
        }
    }
    return words;
}

int CountWords(const std::string& text, const std::vector<std::string>& words)
{
    const std::string lower = Lower(text);
    int count = 0;
    for (const std::string& word : words) {
        for (size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + word.size())) {
            ++count;
        }
    }
    return count;
}

bool IsMember(const Course& course, const Account& account)
{
    return std::find(course.members.begin(), course.members.end(), account.uid) != course.members.end();
}

// The account a uid names: its relId or its signalling uid.
const Account* AccountOfUid(const SeedData& seed, uint64_t uid)
{
    const Account* account = seed.FindByUid(uid);
    return account != nullptr ? account : seed.FindBySignallingUid(uid);
}

bool Exists(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The dictionary of the translation stand-in: word, phonetic, meanings.
struct Entry
{
    const char* word;
    const char* phonetic;
    const char* explains;
};
const Entry kDictionary[] = {
    {"hello", "həˈləʊ", "int. 你好"},
    {"apple", "ˈæpl", "n. 苹果"},
    {"teacher", "ˈtiːtʃə(r)", "n. 老师"},
    {"你好", "nǐ hǎo", "hello"},
};

} // namespace

bool IsChatPictureName(const std::string& name)
{
    if (name.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < 32; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    const std::string ext = name.substr(32);
    return ext == ".jpg" || ext == ".png";
}

ChatService::ChatService(const SeedData& seed, std::string dataDir, TokenLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

void ChatService::Register(Router& router)
{
    router.Add("GET", "/text/sensiword/v1/filter",
               [this](auto& rq, auto& rs) { HandleFilter(rq, rs, false); });
    router.Add("GET", "/text/sensiword/v2/filter",
               [this](auto& rq, auto& rs) { HandleFilter(rq, rs, true); });
    router.Add("POST", "/Upload/picExist", [this](auto& rq, auto& rs) { HandlePicExist(rq, rs); });
    router.Add("POST", "/Upload/talkLogPic", [this](auto& rq, auto& rs) { HandleUpload(rq, rs); });
    router.AddPrefix("GET", "/upload/talk_pic/", [this](auto& rq, auto& rs) { HandleDownload(rq, rs); });
    router.Add("POST", "/MsgPicCheck", [this](auto& rq, auto& rs) { HandlePicCheck(rq, rs); });
    router.Add("GET", "/QzRule/kick_out", [this](auto& rq, auto& rs) { HandleKick(rq, rs); });
    router.Add("GET", "/Qz/Trans/Trans_index",
               [this](auto& rq, auto& rs) { HandleTranslate(rq, rs, "youdao"); });
    router.Add("GET", "/Qz/SoGouTrans/Trans_index",
               [this](auto& rq, auto& rs) { HandleTranslate(rq, rs, "sogou"); });
    router.Add("GET", "/SendMessage/SendSvcMessage",
               [this](auto& rq, auto& rs) { HandlePrivateMessage(rq, rs); });
}

void ChatService::HandleFilter(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                               bool signedForm)
{
    const Params params = QueryOf(request, kWhere);
    const Account* account = m_lookup(Get(params, signedForm ? "chatToken" : "token"));
    if (account == nullptr) {
        Log(kWhere, "sensitive-word filter refused: unknown token");
        SendJsonError(response, 401, "invalid token");
        return;
    }
    if (signedForm && (params.find("tsign") == params.end() ||
                       !StudentSignOk(params, ReadSettingFile(m_dataDir, "student_sign_salt")))) {
        Log(kWhere, "sensitive-word filter refused: bad tsign");
        SendJsonError(response, 403, "bad signature");
        return;
    }
    const std::string text = Get(params, "text");
    if (text.size() > kMaxQueryTextBytes) {
        Log(kWhere, "sensitive-word filter refused: text too long");
        SendJsonError(response, 400, "text too long");
        return;
    }
    // A test's stand-in answers its checks late, each after a wait of its own
    // of up to the data folder's "text_check_jitter_ms", so that answers come
    // out of the order asked (the server's threads answer side by side).
    const int jitterMs = std::atoi(ReadSettingFile(m_dataDir, "text_check_jitter_ms").c_str());
    if (jitterMs > 0) {
        thread_local std::mt19937 random(std::random_device{}());
        std::this_thread::sleep_for(
            std::chrono::milliseconds(random() % (static_cast<unsigned>(jitterMs) + 1)));
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("word_count", CountWords(text, SensitiveWords(m_dataDir)));
    Poco::JSON::Object reply;
    reply.set("code", 0);
    reply.set("res", res);
    SendJson(response, 200, Stringify(reply));
}

void ChatService::HandlePicExist(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    DrainBody(request, kMaxBodyBytes);
    const std::string name = Get(QueryOf(request, kWhere), "fileName");
    if (!IsChatPictureName(name)) {
        Log(kWhere, "picture existence check refused: bad file name");
        SendJsonError(response, 400, "bad file name");
        return;
    }
    Poco::JSON::Object reply;
    reply.set("code", Exists(fs::path(m_dataDir) / "pictures" / name) ? "302" : "404");
    SendJson(response, 200, Stringify(reply));
}

void ChatService::HandleUpload(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    struct Handler : Poco::Net::PartHandler
    {
        void handlePart(const Poco::Net::MessageHeader& header, std::istream& stream) override
        {
            std::string disposition;
            Poco::Net::NameValueCollection params;
            Poco::Net::MessageHeader::splitParameters(header.get("Content-Disposition", ""), disposition,
                                                      params);
            char buffer[8192];
            const bool wanted = params.get("name", "") == "upfile" && files++ == 0;
            if (wanted) {
                fileName = fs::path(params.get("filename", "")).filename().string();
            }
            while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
                if (wanted && !tooLarge) {
                    bytes.append(buffer, static_cast<size_t>(stream.gcount()));
                    tooLarge = bytes.size() > kMaxPictureBytes;
                }
            }
        }
        int files = 0;
        std::string fileName;
        std::string bytes;
        bool tooLarge = false;
    } handler;
    Poco::Net::HTMLForm form;
    try {
        form.load(request, request.stream(), handler);
    } catch (const std::exception& e) {
        Log(kWhere, std::string("picture upload refused: malformed form: ") + e.what());
        SendJsonError(response, 400, "malformed form");
        return;
    }
    if (handler.files == 0 || handler.bytes.empty() || handler.tooLarge) {
        Log(kWhere, "picture upload refused: no picture, or one too large");
        SendJsonError(response, 400, "no picture");
        return;
    }
    const std::string md5 = Md5Hex(handler.bytes);
    const std::string filename = form.get("filename", "");
    if (!SameSecret(filename, md5)) {
        Log(kWhere, "picture upload refused: filename is not the MD5 of the picture");
        SendJsonError(response, 400, "filename mismatch");
        return;
    }
    std::string salt = ReadSettingFile(m_dataDir, "upload_pic_salt");
    if (salt.empty()) {
        salt = kDefaultUploadSalt;
    }
    if (!SameSecret(form.get("key", ""), Md5Hex(filename + salt))) {
        Log(kWhere, "picture upload refused: bad key");
        SendJsonError(response, 403, "bad key");
        return;
    }
    const std::string ext = Lower(fs::path(handler.fileName).extension().string());
    if (ext != ".jpg" && ext != ".png") {
        Log(kWhere, "picture upload refused: neither .jpg nor .png");
        SendJsonError(response, 400, "bad picture kind");
        return;
    }
    const fs::path folder = fs::path(m_dataDir) / "pictures";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path temp = folder / (".incoming-" + RandomHex(8));
    {
        std::ofstream out(temp, std::ios::binary);
        out.write(handler.bytes.data(), static_cast<std::streamsize>(handler.bytes.size()));
        if (!out) {
            Log(kWhere, "picture upload failed: cannot write " + temp.string());
            fs::remove(temp, ec);
            SendJsonError(response, 500, "cannot store");
            return;
        }
    }
    fs::rename(temp, folder / (md5 + ext), ec);
    if (ec) {
        fs::remove(temp, ec);
        SendJsonError(response, 500, "cannot store");
        return;
    }
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType("text/plain");
    response.send() << "200 OK";
}

void ChatService::HandleDownload(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    std::string path;
    try {
        path = Poco::URI(request.getURI()).getPath();
    } catch (const Poco::Exception&) {
    }
    const std::string prefix = "/upload/talk_pic/";
    const std::string rest = path.size() > prefix.size() ? path.substr(prefix.size()) : std::string();
    const size_t slash = rest.rfind('/');
    const std::string name = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    // The two folder levels are the name's first letter and the next two.
    if (!IsChatPictureName(name) || rest != name.substr(0, 1) + "/" + name.substr(1, 2) + "/" + name) {
        Log(kWhere, "picture download refused: bad address");
        SendJsonError(response, 404, "no such picture");
        return;
    }
    std::ifstream file(fs::path(m_dataDir) / "pictures" / name, std::ios::binary);
    if (!file) {
        SendJsonError(response, 404, "no such picture");
        return;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType(name.substr(33) == "png" ? "image/png" : "image/jpeg");
    const std::string body = bytes.str();
    response.setContentLength(static_cast<std::streamsize>(body.size()));
    response.send().write(body.data(), static_cast<std::streamsize>(body.size()));
}

void ChatService::HandlePicCheck(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    std::string body;
    if (!ReadBody(request, kMaxBodyBytes, &body)) {
        SendJsonError(response, 400, "body too large");
        return;
    }
    Poco::JSON::Object::Ptr object;
    try {
        object = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception& e) {
        Log(kWhere, "picture check refused: body is not a JSON object");
        SendJsonError(response, 400, "malformed body");
        return;
    }
    const std::string image = object->optValue<std::string>("image", "");
    const std::string courseId = object->optValue<std::string>("courseid", "");
    const size_t slash = image.rfind('/');
    const std::string name = slash == std::string::npos ? image : image.substr(slash + 1);
    if (!IsChatPictureName(name) || !IsDigits(courseId)) {
        Log(kWhere, "picture check refused: bad image or courseid");
        SendJsonError(response, 400, "bad fields");
        return;
    }
    Poco::JSON::Object reply;
    reply.set("checkresult", Exists(fs::path(m_dataDir) / "pic_review" / name) ? "review" : "PASS");
    SendJson(response, 200, Stringify(reply));
}

void ChatService::HandleKick(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request, kWhere);
    const Account* caller = m_lookup(Get(params, "token"));
    if (caller == nullptr) {
        Log(kWhere, "kick refused: unknown token");
        SendJson(response, 200, route::CodeReply(10401, "invalid token"));
        return;
    }
    const std::string kicked = Get(params, "u_id");
    const std::string classId = Get(params, "c_id");
    if (!IsDigits(kicked) || !IsDigits(classId)) {
        Log(kWhere, "kick refused: u_id and c_id must be numbers");
        SendJson(response, 200, route::CodeReply(10400, "bad fields"));
        return;
    }
    const uint64_t cid = std::stoull(classId);
    const Course* course = nullptr;
    for (const Course& c : m_seed.courses) {
        if (c.classId == cid) {
            course = &c;
        }
    }
    if (course == nullptr || !IsMember(*course, *caller) || !roles::IsTeachingRole(caller->RoleStyle())) {
        Log(kWhere, "kick refused: the caller does not teach class " + classId);
        SendJson(response, 200, route::CodeReply(10403, "not the class's teacher"));
        return;
    }
    const Account* target = AccountOfUid(m_seed, std::stoull(kicked));
    if (target == nullptr || !IsMember(*course, *target)) {
        Log(kWhere, "kick refused: " + kicked + " is no member of class " + classId);
        SendJson(response, 200, route::CodeReply(10404, "not a member"));
        return;
    }
    Log(kWhere, "kick: " + kicked + " out of class " + classId);
    SendJson(response, 200, route::CodeReply(1, "success"));
}

void ChatService::HandleTranslate(Poco::Net::HTTPServerRequest& request,
                                  Poco::Net::HTTPServerResponse& response, const std::string& engine)
{
    const Params params = QueryOf(request, kWhere);
    if (m_lookup(Get(params, "ssoToken")) == nullptr) {
        Log(kWhere, "translation refused: unknown token");
        SendJsonError(response, 401, "invalid token");
        return;
    }
    const std::string query = Get(params, "q");
    if (query.empty() || query.size() > kMaxQueryTextBytes) {
        Log(kWhere, "translation refused: q is empty or too long");
        SendJsonError(response, 400, "bad q");
        return;
    }
    Poco::JSON::Object reply;
    reply.set("query", query);
    // The translation page names the engine under its result.
    reply.set("source_cn", engine == "youdao" ? "有道翻译" : "搜狗翻译");
    reply.set("source_en", engine == "youdao" ? "Youdao" : "Sogou");
    if (Exists(fs::path(m_dataDir) / ("translate_down_" + engine))) {
        reply.set("errorCode", "203");
        SendJson(response, 200, Stringify(reply));
        return;
    }
    reply.set("errorCode", "0");
    const std::string key = Lower(query);
    for (const Entry& entry : kDictionary) {
        if (key == entry.word) {
            Poco::JSON::Object::Ptr basic = new Poco::JSON::Object;
            basic->set("phonetic", std::string(entry.phonetic));
            basic->set("uk-phonetic", std::string(entry.phonetic));
            Poco::JSON::Array::Ptr explains = new Poco::JSON::Array;
            explains->add(std::string(entry.explains));
            basic->set("explains", explains);
            reply.set("basic", basic);
        }
    }
    if (!reply.has("basic")) {
        Poco::JSON::Array::Ptr translation = new Poco::JSON::Array;
        translation->add("[" + engine + "] " + query);
        reply.set("translation", translation);
    }
    SendJson(response, 200, Stringify(reply));
}

void ChatService::HandlePrivateMessage(Poco::Net::HTTPServerRequest& request,
                                       Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request, kWhere);
    const std::string userId = Get(params, "user_id");
    const Account* teacher = IsDigits(userId) ? m_seed.FindByUid(std::stoull(userId)) : nullptr;
    if (teacher == nullptr || !roles::IsTeachingRole(teacher->RoleStyle())) {
        Log(kWhere, "private message refused: user_id is no teacher");
        SendJson(response, 200, route::CodeReply(10404, "no such teacher"));
        return;
    }
    const std::string content = Get(params, "content");
    if (content.size() > kMaxQueryTextBytes) {
        SendJson(response, 200, route::CodeReply(10400, "content too long"));
        return;
    }
    Poco::JSON::Object line;
    line.set("user_id", userId);
    line.set("user_type", Get(params, "user_type"));
    line.set("content", content);
    line.set("time", static_cast<int64_t>(std::time(nullptr)));
    {
        std::lock_guard<std::mutex> guard(m_messageLock);
        std::ofstream out(fs::path(m_dataDir) / "private_messages.jsonl", std::ios::app);
        out << Stringify(line) << '\n';
    }
    SendJson(response, 200, route::CodeReply(1, "success"));
}

} // namespace backend
