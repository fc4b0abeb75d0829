/*
 * Answers lesson detail requests and records the events and video records that clients post. The
 * handlers share one pattern: read the parameters or body, find the account or check a signature,
 * then reply from a fixture or the seed, or pass one JSON line to Append. Malformed or
 * unauthorised requests get an HTTP error status, while accepted ones get 200 with a code in the
 * body. Append is the one place that writes files, under m_fileLock. StudentSignOk and
 * SignedStudentCaller are free functions, so code outside the class can run the same student
 * check.
 */
#include "LessonService.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"
#include "RouteParams.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {

// Checks tsign against the other parameters; an empty salt turns the check off. The map's order by
// name fixes the order of the signed text, and empty values are left out. With b=2, a=1, c empty
// and salt "S", the hash is taken over "a=1&b=2S". The hash is put in upper case and tsign is not,
// so a tsign in lower case does not match.
bool StudentSignOk(const std::map<std::string, std::string>& params, const std::string& salt)
{
    if (salt.empty()) {
        return true;
    }
    std::string signedText;
    for (const auto& [name, value] : params) {
        if (name == "tsign" || value.empty()) {
            continue;
        }
        signedText += (signedText.empty() ? "" : "&") + name + "=" + value;
    }
    const auto tsign = params.find("tsign");
    return tsign != params.end() && Poco::toUpper(Md5Hex(signedText + salt)) == tsign->second;
}

// Returns the account, or null once an error reply has been sent, in which case the caller must
// return without replying. On success nothing has been sent, and params holds the query and form
// fields together. Pass an empty map: entries already in it are not cleared and would become part
// of the signed text.
const Account* SignedStudentCaller(const char* where, Poco::Net::HTTPServerRequest& request,
                                   Poco::Net::HTTPServerResponse& response,
                                   const std::function<const Account*(const std::string&)>& lookup,
                                   const std::string& dataDir, size_t maxBodyBytes,
                                   std::map<std::string, std::string>& params)
{
    for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
        params[name] = value;
    }
    Poco::Net::HTMLForm form;
    const FormRead read = ReadForm(request, maxBodyBytes, &form);
    if (read != FormRead::Ok) {
        Log(where, "student request refused: unreadable form body");
        SendJsonError(response, read == FormRead::TooLarge ? 413 : 400, "unreadable form");
        return nullptr;
    }
    // Form fields come second, so they win over query parameters of the same name.
    for (const auto& [name, value] : form) {
        params[name] = value;
    }
    // For a missing chatToken this adds an empty entry to params, which does not disturb the
    // signature because empty values are skipped.
    const Account* account = lookup(params["chatToken"]);
    if (account == nullptr) {
        Log(where, "student request refused: unknown token");
        SendJsonError(response, 401, "invalid token");
        return nullptr;
    }
    // The presence of tsign is tested here because StudentSignOk returns true without looking for
    // it when there is no salt.
    if (params.find("tsign") == params.end() ||
        !StudentSignOk(params, ReadSettingFile(dataDir, "student_sign_salt"))) {
        Log(where, "student request refused: bad tsign");
        SendJsonError(response, 403, "bad signature");
        return nullptr;
    }
    return account;
}

LessonService::LessonService(const SeedData& seed, std::string dataDir)
    : m_seed(seed), m_dataDir(std::move(dataDir))
{
}

void LessonService::Register(Router& router)
{
    router.Add("POST", "/Lesson/getEnterClassDetail",
               [this](auto& rq, auto& rs) { HandleEnterClassDetail(rq, rs); });
    router.Add("POST", "/teacher_tracking/api/tracking/event",
               [this](auto& rq, auto& rs) { HandleTrackingEvent(rq, rs); });
    router.Add("POST", "/prs/api/zod/audit/submit_demo_video_record",
               [this](auto& rq, auto& rs) { HandleVideoRecord(rq, rs); });
    router.Add("POST", "/midplatform_user_learning/user_event_log/add",
               [this](auto& rq, auto& rs) { HandleCocosEvent(rq, rs); });
    bool known = false;
    // The image token route reuses the handler of /oss/sts, so that route must be in the router
    // before this runs; otherwise the second path is not added. The handler is copied, so the new
    // route does not hang on the pointer Find returned.
    if (const Handler* credentials = router.Find("GET", "/oss/sts", &known)) {
        router.Add("GET", "/user/image/get_temp_token", Handler(*credentials));
    }
}

std::string LessonService::Setting(const std::string& name) const
{
    return ReadSettingFile(m_dataDir, name);
}

// Adds one line to a file in the data folder itself when atRoot is set, else in its uploads
// folder. The lock covers opening and writing, and out is closed before the guard lets go, so
// lines from two handler threads do not mix. The error_code form keeps create_directories from
// throwing when the folder cannot be made.
void LessonService::Append(const std::string& file, const std::string& line, bool atRoot)
{
    const std::filesystem::path dir =
        atRoot ? std::filesystem::path(m_dataDir) : std::filesystem::path(m_dataDir) / "uploads";
    std::lock_guard<std::mutex> guard(m_fileLock);
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::ofstream out(dir / file, std::ios::app | std::ios::binary);
    out << line << '\n';
}

// Takes its parameters from the query alone. A fixture file is tried first, then the seed's
// courses for this account, and last the "not found" reply.
void LessonService::HandleEnterClassDetail(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
        params[name] = value;
    }
    const std::string appointId = params["appointId"];
    // These checks come first because appointId goes into a file name and into stoull below, and
    // startTime into stoll. tsign must be given even when no salt is set.
    if (!IsDigits(appointId) || !IsDigits(params["courseType"], true) ||
        !IsDigits(params["startTime"], true) || params["tsign"].empty()) {
        Log("LessonService", "enter-class details refused: bad parameters");
        SendJsonError(response, 400, "appointId, courseType, startTime and tsign are required");
        return;
    }
    const Account* account = m_seed.FindByToken(params["chatToken"]);
    if (!account) {
        Log("LessonService", "enter-class details refused: unknown token");
        SendJsonError(response, 401, "invalid token");
        return;
    }
    if (!StudentSignOk(params, Setting("student_sign_salt"))) {
        Log("LessonService", "enter-class details refused: bad tsign");
        SendJsonError(response, 403, "bad signature");
        return;
    }

    // For appointId 123 this is lessons/123.json in the data folder. A fixture wins over the seed
    // and its text goes out without being parsed, so the file must itself hold the complete reply.
    std::ifstream fixture(std::filesystem::path(m_dataDir) / "lessons" / (appointId + ".json"),
                          std::ios::binary);
    if (fixture) {
        std::ostringstream text;
        text << fixture.rdbuf();
        Log("LessonService", "enter-class details of " + appointId + " from its fixture");
        SendJson(response, 200, text.str());
        return;
    }
    const Course* course = FindMemberCourse(m_seed, std::stoull(appointId), std::string(), account->uid);
    if (course != nullptr) {
        // The lesson the list announced: its start names the occurrence of
        // a lesson the seed gives no fixed time.
        const int64_t requested = std::stoll(params["startTime"]);
        // A startTime of 0 falls back to the present time; a positive one is passed on unchanged.
        Poco::JSON::Object::Ptr res = StudentClassJson(
            m_seed, *course, *account, requested > 0 ? requested : static_cast<int64_t>(std::time(nullptr)));
        Poco::JSON::Object reply;
        reply.set("code", 10000);
        reply.set("msg", "success");
        reply.set("res", res);
        std::ostringstream out;
        reply.stringify(out);
        SendJson(response, 200, out.str());
        return;
    }
    Log("LessonService", "enter-class details: no lesson " + appointId + " for this account");
    // An unknown lesson is an answer, not an HTTP error: status 200 with code 10001 in the body.
    SendJson(response, 200, route::CodeReply(10001, "lesson not found"));
}

// Stores a posted event once its fields and, when tracking_salt is set, its sign have been
// checked. No account is looked up here.
void LessonService::HandleTrackingEvent(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    std::string body;
    if (!ReadBody(request, kMaxBodyBytes, &body)) {
        SendJsonError(response, 413, "body too large");
        return;
    }
    Poco::JSON::Object::Ptr event;
    try {
        event = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
    } catch (const std::exception&) {
        Log("LessonService", "tracking event refused: not a JSON object");
        SendJsonError(response, 400, "body must be a JSON object");
        return;
    }
    // Only the presence of each field is checked, not its type. The reply names the first one
    // missing in this order.
    for (const char* key : {"teacherId", "role", "lessonId", "action", "timestamp", "sign", "data"}) {
        if (!event || !event->has(key)) {
            Log("LessonService", std::string("tracking event refused: no ") + key);
            SendJsonError(response, 400, std::string(key) + " is required");
            return;
        }
    }
    const std::string salt = Setting("tracking_salt");
    if (!salt.empty()) {
        const std::string teacherId = std::to_string(event->getValue<uint64_t>("teacherId"));
        // For teacherId 7, timestamp 1700 and salt "S" the hashed text is "7teacher1700S". The
        // word "teacher" is fixed and not taken from the event's role.
        const std::string expected =
            Md5Hex(teacherId + "teacher" + event->getValue<std::string>("timestamp") + salt);
        if (expected != event->getValue<std::string>("sign")) {
            Log("LessonService", "tracking event refused: bad sign");
            SendJsonError(response, 403, "bad signature");
            return;
        }
    }
    // The whole event is written, including fields beyond the required ones. stringify without an
    // indent gives a single line, which the one-record-per-line file relies on.
    std::ostringstream line;
    event->stringify(line);
    Append("tracking_events.jsonl", line.str());
    SendJson(response, 200, route::CodeReply(0, "success"));
}

// Stores the fields of a posted form as one JSON line. The account comes from the form's token,
// and t_id must be that account's uid.
void LessonService::HandleVideoRecord(Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response)
{
    Poco::Net::HTMLForm form;
    switch (ReadForm(request, kMaxBodyBytes, &form)) {
    case FormRead::TooLarge:
        SendJsonError(response, 413, "body too large");
        return;
    case FormRead::Malformed:
        SendJsonError(response, 400, "malformed form");
        return;
    case FormRead::Ok:
        break;
    }
    const Account* account = m_seed.FindByToken(form.get("token", ""));
    if (!account) {
        Log("LessonService", "video record refused: unknown token");
        SendJsonError(response, 401, "invalid token");
        return;
    }
    const std::string uid = std::to_string(account->uid);
    // A missing field reads as an empty text, so it fails the same test as a wrong t_id or an
    // empty video_url.
    if (form.get("t_id", "") != uid || form.get("video_url", "").empty() ||
        !IsDigits(form.get("duration", ""))) {
        Log("LessonService", "video record refused: bad t_id, video_url or duration");
        SendJsonError(response, 400, "t_id, video_url and a non-negative duration are required");
        return;
    }
    Poco::JSON::Object record;
    for (const auto& [name, value] : form) {
        // The tokens are left out so that the record file holds no sign-in. The other fields are
        // kept as texts, so a duration of 12 is stored as "12".
        if (name != "token" && name != "ssoToken") {
            record.set(name, value);
        }
    }
    std::ostringstream line;
    record.stringify(line);
    Append("demo_video_records.jsonl", line.str());
    SendJson(response, 200, route::CodeReply(0, "success"));
}

// The caller is identified by the query and the event comes in the body, so an unknown caller is
// refused before the body is read.
void LessonService::HandleCocosEvent(Poco::Net::HTTPServerRequest& request,
                                     Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
        params[name] = value;
    }
    const Account* account = m_seed.FindByToken(params["token"]);
    // A missing relId reads as empty and never equals a uid, which has at least one digit. The
    // account is tested first because the comparison reads from it.
    if (!account || params["relId"] != std::to_string(account->uid)) {
        Log("LessonService", "courseware event refused: unknown token or relId");
        SendJsonError(response, 401, "invalid token");
        return;
    }
    std::string body;
    if (!ReadBody(request, kMaxBodyBytes, &body)) {
        SendJsonError(response, 413, "body too large");
        return;
    }
    Poco::JSON::Object::Ptr event;
    try {
        event = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
    } catch (const std::exception&) {
        Log("LessonService", "courseware event refused: not a JSON object");
        SendJsonError(response, 400, "body must be a JSON object");
        return;
    }
    for (const char* key :
         {"uuid", "user_id", "appoint_id", "material_id", "page_no", "textbook_lesson_id", "user_role",
          "step_info", "from", "biz_type", "event_type", "sub_event_type", "event_action", "json_data"}) {
        if (!event || !event->has(key)) {
            Log("LessonService", std::string("courseware event refused: no ") + key);
            SendJsonError(response, 400, std::string(key) + " is required");
            return;
        }
    }
    std::ostringstream line;
    event->stringify(line);
    // The last argument puts this file directly in the data folder, while the other two record
    // files go to uploads.
    Append("cocos_events.jsonl", line.str(), true);
    SendJson(response, 200, route::CodeReply(0, "success"));
}

} // namespace backend
