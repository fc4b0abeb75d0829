/*
 * Serves the substitution state of a class, records the members' choices in memory and sends out
 * small head pictures. The teacher and student addresses share handlers: a student request passes
 * SignedStudent first, then its token and uid are copied to the names the other form uses, so that
 * MemberCourse can check both. The student's automatic setting belongs to no class and skips that
 * second check. State is read from a file per class, while choices go through Keep into m_choices
 * or m_auto under m_lock, to be listed by HandleRecords. A recorded choice does not alter the
 * state reply, and the records are lost when the object goes.
 */
#include "SubstituteRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"
#include "LessonService.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace backend {
namespace {

// 262144 bytes, the limit for state files and for head pictures alike.
constexpr size_t kMaxStateBytes = 256 * 1024;
constexpr const char* kImagePrefix = "/images/";

// A file name without folders: letters, digits, '.', '_' and '-', never
// only dots.
bool PlainFileName(const std::string& name)
{
    // find_first_not_of finds nothing in a name made of dots alone, so ".." is refused here while
    // "a..svg" passes.
    if (name.empty() || name.size() > 128 || name.find_first_not_of('.') == std::string::npos) {
        return false;
    }
    // The characters are taken as unsigned because isalnum is undefined for negative values, which
    // bytes above 127 could otherwise be.
    for (const unsigned char c : name) {
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

// Goes by the text after the last dot and minds the case: "a.b.png" is a PNG, while "a.PNG" falls
// through to the general binary type.
std::string ImageType(const std::string& name)
{
    const auto dot = name.rfind('.');
    const std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (suffix == "svg") {
        return "image/svg+xml";
    }
    if (suffix == "png") {
        return "image/png";
    }
    return suffix == "jpg" || suffix == "jpeg" ? "image/jpeg" : "application/octet-stream";
}

// A round head of one colour with a face.
std::string HeadPicture(const char* colour)
{
    // The colour is pasted into the attribute unescaped, so it must be a plain SVG colour such as
    // "#26b79b".
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"110\" height=\"110\" "
                       "viewBox=\"0 0 110 110\">\n"
                       "  <circle cx=\"55\" cy=\"55\" r=\"55\" fill=\"") +
           colour +
           "\"/>\n"
           "  <circle cx=\"55\" cy=\"44\" r=\"20\" fill=\"#ffe0bd\"/>\n"
           "  <path d=\"M22 96c6-20 19-30 33-30s27 10 33 30\" fill=\"#ffe0bd\"/>\n"
           "  <circle cx=\"48\" cy=\"42\" r=\"3\" fill=\"#333\"/>\n"
           "  <circle cx=\"62\" cy=\"42\" r=\"3\" fill=\"#333\"/>\n"
           "  <path d=\"M47 52q8 7 16 0\" fill=\"none\" stroke=\"#333\" stroke-width=\"2\"/>\n"
           "</svg>\n";
}

// Builds the body for replies sent with HTTP status 200, where the client learns the outcome from
// "code".
std::string Answer(int code, const std::string& message)
{
    Poco::JSON::Object reply;
    reply.set("code", code);
    reply.set("msg", message);
    std::ostringstream out;
    reply.stringify(out);
    return out.str();
}

// Nineteen digits are at most 9999999999999999999, below the 64-bit limit of 18446744073709551615,
// so stoull cannot overflow. On false, *out is left as it was.
bool ToId(const std::string& text, uint64_t* out)
{
    if (text.empty() || text.size() > 19 || !IsDigits(text)) {
        return false;
    }
    *out = std::stoull(text);
    return true;
}

// A name given twice keeps its last value: "status=1&status=2" yields 2. False means that the
// address could not be parsed.
bool Params(const Poco::Net::HTTPServerRequest& request, std::map<std::string, std::string>* params)
{
    try {
        for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
            (*params)[name] = value;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

SubstituteRoutes::SubstituteRoutes(const SeedData& seed, std::string dataDir, AccountLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
    WriteSeedImages();
}

void SubstituteRoutes::WriteSeedImages() const
{
    // With an empty data folder the path would be "images" under the working directory, so nothing
    // is written.
    if (m_dataDir.empty()) {
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(m_dataDir) / "images";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const auto& [name, colour] :
         {std::pair<const char*, const char*>{"teacher1.svg", "#26b79b"}, {"nova.svg", "#ffac00"}}) {
        // A picture already there is left alone, so a replaced one outlives a restart. Failures
        // here do not throw and so do not stop construction; the picture is then answered with
        // 404.
        if (!std::filesystem::exists(folder / name, error)) {
            std::ofstream(folder / name, std::ios::binary) << HeadPicture(colour);
        }
    }
}

void SubstituteRoutes::HandleImage(Poco::Net::HTTPServerRequest& request,
                                   Poco::Net::HTTPServerResponse& response)
{
    std::string path;
    try {
        // getPath returns the path decoded, so an escaped slash reaches the name check below as a
        // real one and is refused.
        path = Poco::URI(request.getURI()).getPath();
    } catch (const std::exception&) {
        path.clear();
    }
    const std::string prefix = kImagePrefix;
    // "/images/nova.svg" gives "nova.svg"; "/images/" alone gives an empty name, which
    // PlainFileName refuses.
    const std::string name = path.size() > prefix.size() ? path.substr(prefix.size()) : std::string();
    const std::filesystem::path file = std::filesystem::path(m_dataDir) / "images" / name;
    std::error_code error;
    // The name is judged before the disk is touched, which keeps the lookup inside the images
    // folder. When file_size fails it returns the largest value of its type, so that case is
    // refused by the size limit too.
    if (!PlainFileName(name) || !std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > kMaxStateBytes) {
        Log("SubstituteRoutes", "no head picture \"" + name + "\"");
        SendJsonError(response, 404, "no such picture");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration. The length sent
    // below is taken from these bytes, so it matches the body even if the file changes after the
    // size check.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType(ImageType(name));
    response.setContentLength(static_cast<std::streamsize>(bytes.size()));
    response.send().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The trailing flags select the form: HandleState takes student, HandleChoice takes automatic and
// then student. Swapping the last two would read the wrong parameter names and fill the wrong
// list.
void SubstituteRoutes::Register(Router& router)
{
    router.Add("GET", "/QzClass/getSubstituteData",
               [this](auto& rq, auto& rs) { HandleState(rq, rs, false); });
    router.Add("GET", "/QzClass/saveSubstituteData",
               [this](auto& rq, auto& rs) { HandleChoice(rq, rs, false, false); });
    router.Add("GET", "/User/setAllowSubstitute",
               [this](auto& rq, auto& rs) { HandleChoice(rq, rs, true, false); });
    router.Add("GET", "/ClassRoom/getSubstituteData",
               [this](auto& rq, auto& rs) { HandleState(rq, rs, true); });
    router.Add("GET", "/ClassRoom/saveSubstituteData",
               [this](auto& rq, auto& rs) { HandleChoice(rq, rs, false, true); });
    router.Add("GET", "/ClassRoom/setSubstitute",
               [this](auto& rq, auto& rs) { HandleChoice(rq, rs, true, true); });
    router.Add("GET", "/_backend/substitute", [this](auto&, auto& rs) { HandleRecords(rs); });
    // Matches by prefix, so the rest of the path is unchecked until HandleImage looks at it.
    router.AddPrefix("GET", kImagePrefix, [this](auto& rq, auto& rs) { HandleImage(rq, rs); });
}

// Sets *uid only on success. A bad class id, an unknown token, a foreign relId and a non-member
// all get the same reply, so the client cannot tell which check failed.
const Course* SubstituteRoutes::MemberCourse(const std::string& classId, const std::string& token,
                                             const std::string& relId, uint64_t* uid,
                                             Poco::Net::HTTPServerResponse& response)
{
    uint64_t id = 0;
    const Account* account = m_lookup(token);
    const Course* course = nullptr;
    // relId is compared as text with the uid, so "007" does not match uid 7.
    if (ToId(classId, &id) && account != nullptr && std::to_string(account->uid) == relId) {
        course = FindMemberCourse(m_seed, id, std::string(), account->uid);
    }
    if (course == nullptr) {
        Log("SubstituteRoutes",
            "refused: the token is not relId's or relId is no member of class " + classId);
        SendJson(response, 200, Answer(kRefused, "invalid token or class"));
        return nullptr;
    }
    *uid = account->uid;
    return course;
}

const Account* SubstituteRoutes::SignedStudent(const std::map<std::string, std::string>& params,
                                               Poco::Net::HTTPServerResponse& response)
{
    // The map is const, so operator[] cannot be used; a missing parameter reads as empty.
    const auto value = [&params](const char* name) {
        const auto found = params.find(name);
        return found != params.end() ? found->second : std::string();
    };
    const Account* account = m_lookup(value("chatToken"));
    if (account == nullptr || std::to_string(account->uid) != value("userId")) {
        Log("SubstituteRoutes", "student request refused: the chat token is not userId's");
        SendJsonError(response, 401, "invalid token");
        return nullptr;
    }
    // The check gets the whole map, so it has to run before the handlers write token and relId
    // into it; it then sees the parameters as they were sent.
    if (!StudentSignOk(params, ReadSettingFile(m_dataDir, "student_sign_salt"))) {
        Log("SubstituteRoutes", "student request refused: bad tsign");
        SendJsonError(response, 403, "bad signature");
        return nullptr;
    }
    return account;
}

// Both forms end in the same lookup and reply; the student one only adds a step that fills in
// token and relId.
void SubstituteRoutes::HandleState(Poco::Net::HTTPServerRequest& request,
                                   Poco::Net::HTTPServerResponse& response, bool student)
{
    std::map<std::string, std::string> params;
    uint64_t uid = 0;
    if (!Params(request, &params)) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    if (student) {
        const Account* account = SignedStudent(params, response);
        if (account == nullptr) {
            return;
        }
        // The member check below reads the signed caller's own token.
        params["token"] = params["chatToken"];
        // Overwrites a relId sent in the address, so a student can ask only as the account that
        // was checked.
        params["relId"] = std::to_string(account->uid);
    }
    const Course* course =
        MemberCourse(params["appointId"], params["token"], params["relId"], &uid, response);
    if (course == nullptr) {
        return;
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    // This default stands when the file is missing, too large or cannot be parsed as an object.
    res->set("status", -1);
    // The file name comes from the course that was found and not from the request's text, so
    // nothing the client typed enters the path.
    const std::filesystem::path file =
        std::filesystem::path(m_dataDir) / "substitute" / (std::to_string(PlainClassId(*course)) + ".json");
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error) &&
        std::filesystem::file_size(file, error) <= kMaxStateBytes) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        try {
            // The assignment comes last, so a throw from parse or extract leaves the default state
            // in res.
            res = Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
            // Head pictures given as paths are the stand-in's own.
            Poco::JSON::Object::Ptr data = res->getObject("substituteData");
            // data and teacher point into res, so setting the picture changes the reply itself.
            // "/images/nova.svg" gets coursewareBase put in front; a full address does not begin
            // with a slash and stays as it is. A missing teacher or picture is passed over.
            for (const char* who : {"originalTeaInfo", "nowTeaInfo"}) {
                Poco::JSON::Object::Ptr teacher = data ? data->getObject(who) : nullptr;
                const std::string url = teacher ? teacher->optValue<std::string>("teaPicUrl", "") : "";
                if (!url.empty() && url[0] == '/') {
                    teacher->set("teaPicUrl", m_seed.coursewareBase + url);
                }
            }
        } catch (const std::exception&) {
            Log("SubstituteRoutes", file.filename().string() + " is not a JSON object: no substitution");
        }
    }
    Poco::JSON::Object reply;
    reply.set("code", kTaken);
    reply.set("res", res);
    std::ostringstream out;
    reply.stringify(out);
    SendJson(response, 200, out.str());
}

// Turns four addresses into one call of Keep. The value is not looked at until then, so a refused
// caller gets the refusal even when the value is bad as well.
void SubstituteRoutes::HandleChoice(Poco::Net::HTTPServerRequest& request,
                                    Poco::Net::HTTPServerResponse& response, bool automatic, bool student)
{
    std::map<std::string, std::string> params;
    uint64_t uid = 0;
    if (!Params(request, &params)) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    if (student) {
        const Account* account = SignedStudent(params, response);
        if (account == nullptr) {
            return;
        }
        if (automatic) {
            // The student's own setting, of no class.
            Keep(true, 0, account->uid, params["isAllowSubstitute"], response);
            return;
        }
        params["token"] = params["chatToken"];
        params["relId"] = std::to_string(account->uid);
    }
    // The two forms spell their parameters differently: appoint_id and status for the automatic
    // one, appointId and isNeedSubstitute for the other.
    const std::string classId = automatic ? params["appoint_id"] : params["appointId"];
    const Course* course = MemberCourse(classId, params["token"], params["relId"], &uid, response);
    if (course == nullptr) {
        return;
    }
    Keep(automatic, PlainClassId(*course), uid, automatic ? params["status"] : params["isNeedSubstitute"],
         response);
}

// Accepts 0 to 3; "4", "-1" and empty text get code 10400 and leave no record. Each accepted call
// appends, so a member who chooses twice has two records, in order of arrival.
void SubstituteRoutes::Keep(bool automatic, uint64_t classId, uint64_t uid, const std::string& valueText,
                            Poco::Net::HTTPServerResponse& response)
{
    uint64_t value = 0;
    if (!ToId(valueText, &value) || value > 3) {
        SendJson(response, 200, Answer(10400, "no such choice"));
        return;
    }
    {
        // The lock covers the append alone; logging and sending happen after it, so a slow client
        // does not hold up other requests here.
        std::lock_guard<std::mutex> guard(m_lock);
        (automatic ? m_auto : m_choices).push_back({classId, uid, static_cast<int>(value)});
    }
    Log("SubstituteRoutes", std::string(automatic ? "automatic substitution " : "substitution choice ") +
                                valueText + " from " + std::to_string(uid) + " in class " +
                                std::to_string(classId));
    // Success has two codes, 10000 for the automatic setting and 1 for a choice, and each form's
    // client has to get its own.
    SendJson(response, 200, Answer(automatic ? kAutoTaken : kTaken, "success"));
}

void SubstituteRoutes::HandleRecords(Poco::Net::HTTPServerResponse& response)
{
    // One lock spans both lists, so the reply shows them as they stood at the same moment.
    std::lock_guard<std::mutex> guard(m_lock);
    // The lists share a layout and differ in the name of the value: a student's own setting of 1
    // by uid 7 is listed under "auto" as classId 0, uid 7, status 1.
    const auto list = [](const std::vector<Record>& records, const char* key) {
        Poco::JSON::Array::Ptr array = new Poco::JSON::Array;
        for (const Record& record : records) {
            Poco::JSON::Object::Ptr entry = new Poco::JSON::Object;
            entry->set("classId", static_cast<Poco::UInt64>(record.classId));
            entry->set("uid", static_cast<Poco::UInt64>(record.uid));
            entry->set(key, record.value);
            array->add(entry);
        }
        return array;
    };
    Poco::JSON::Object reply;
    reply.set("choices", list(m_choices, "isNeedSubstitute"));
    reply.set("auto", list(m_auto, "status"));
    std::ostringstream out;
    reply.stringify(out);
    SendJson(response, 200, out.str());
}

} // namespace backend
