/*
 * Answers class, lesson and user requests from seed data, letting JSON files in the data folder
 * stand in for some generated answers. One group of handlers compares a token with the relId sent
 * along and reports failures as a code inside an HTTP 200 reply. The student handlers go through
 * one shared gate that merges parameters, checks token and signature, and has already answered
 * when it returns null. Profile edits are kept in memory under a lock and laid over the seed data
 * when the profile is read. Static pictures and the trial page need no token.
 */
#include "ClassroomService.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"
#include "LessonService.h"
#include "RouteParams.h"
#include "StudentCentreRoutes.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/URI.h>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {
namespace {

constexpr size_t kMaxBodyBytes = 64 * 1024;
constexpr const char* kWhere = "ClassroomService";

using route::Params;
using route::QueryOf;
using route::Stringify;

// Two codes count as success: 1 for class data and course configuration, 10000 for the student's
// lists, profile and links. Any other code is worded as refused.
std::string Reply(int code, const Poco::JSON::Object::Ptr& res)
{
    return route::CodeReply(code, code == 1 || code == 10000 ? "success" : "refused", res);
}

// The reason travels in res.remindMsg, and callers send it with HTTP status 200, so a client has
// to look at the code and not at the status.
std::string Refusal(int code, const std::string& message)
{
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("remindMsg", message);
    return Reply(code, res);
}

// The account's "studentInfo" object; empty when it has none.
Poco::JSON::Object::Ptr StudentInfoOf(const Account& account)
{
    // Callers dereference the result without a test, so unreadable text also ends in an empty
    // object instead of null or an exception.
    if (!account.studentInfo.empty()) {
        try {
            return Poco::JSON::Parser().parse(account.studentInfo).extract<Poco::JSON::Object::Ptr>();
        } catch (const std::exception&) {
            Log(kWhere, "studentInfo of " + account.name + " unreadable: ignored");
        }
    }
    return new Poco::JSON::Object;
}

const char* const kCoverSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"472\" height=\"354\" viewBox=\"0 0 472 354\">"
    "<rect width=\"472\" height=\"354\" fill=\"#8ecae6\"/><circle cx=\"360\" cy=\"90\" r=\"46\" "
    "fill=\"#ffd166\"/>"
    "<path d=\"M0 270 Q120 200 236 260 T472 240 V354 H0 Z\" fill=\"#06d6a0\"/>"
    "<rect x=\"70\" y=\"120\" width=\"150\" height=\"110\" rx=\"10\" fill=\"#ef476f\"/>"
    "<rect x=\"140\" y=\"120\" width=\"10\" height=\"110\" fill=\"#ffffff\"/></svg>";
const char* const kStudentSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"180\" height=\"180\" viewBox=\"0 0 180 180\">"
    "<rect width=\"180\" height=\"180\" fill=\"#bde0fe\"/><circle cx=\"90\" cy=\"80\" r=\"46\" "
    "fill=\"#ffcfa3\"/>"
    "<path d=\"M44 70 Q90 10 136 70 Q120 44 90 44 Q60 44 44 70Z\" fill=\"#6b4226\"/>"
    "<circle cx=\"74\" cy=\"80\" r=\"6\" fill=\"#333\"/><circle cx=\"106\" cy=\"80\" r=\"6\" fill=\"#333\"/>"
    "<path d=\"M72 100 Q90 116 108 100\" stroke=\"#c0392b\" stroke-width=\"5\" fill=\"none\"/>"
    "<path d=\"M30 180 Q90 120 150 180Z\" fill=\"#3a86ff\"/></svg>";
const char* const kTeacherSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"180\" height=\"180\" viewBox=\"0 0 180 180\">"
    "<rect width=\"180\" height=\"180\" fill=\"#ffe5ec\"/><circle cx=\"90\" cy=\"80\" r=\"46\" "
    "fill=\"#f1c27d\"/>"
    "<path d=\"M40 84 Q40 20 90 24 Q140 20 140 84 Q128 46 90 46 Q52 46 40 84Z\" fill=\"#e9c46a\"/>"
    "<circle cx=\"74\" cy=\"80\" r=\"6\" fill=\"#333\"/><circle cx=\"106\" cy=\"80\" r=\"6\" fill=\"#333\"/>"
    "<path d=\"M72 100 Q90 114 108 100\" stroke=\"#c0392b\" stroke-width=\"5\" fill=\"none\"/>"
    "<path d=\"M30 180 Q90 120 150 180Z\" fill=\"#2a9d8f\"/></svg>";

// The teacher's set has the whole board tool bar (highlighter, new eraser
// and moving included); a student's the drawing tools without undo and clear.
Poco::JSON::Object::Ptr ToolSet(bool teacher, bool rectangle)
{
    // Switches are the numbers 1 and 0, not JSON booleans. rectangle is a parameter of its own
    // because the student sets of the two class kinds differ in it alone.
    Poco::JSON::Object::Ptr tools = new Poco::JSON::Object;
    for (const char* key : {"pen", "eraser", "screen", "word", "sginpan"}) {
        tools->set(key, 1);
    }
    tools->set("rectangle", rectangle ? 1 : 0);
    tools->set("undo", teacher ? 1 : 0);
    tools->set("clear", teacher ? 1 : 0);
    tools->set("neweraser", teacher ? 1 : 0);
    tools->set("draft", 0);
    return tools;
}

// Stands in when class_popup.json is missing or empty. The sets differ by role, and between the
// class kinds only in the student's rectangle, which is 1 for normalclass and 0 for kidclass.
std::string DefaultClassPopup()
{
    Poco::JSON::Object::Ptr normal = new Poco::JSON::Object;
    normal->set("teacher", ToolSet(true, true));
    normal->set("student", ToolSet(false, true));
    Poco::JSON::Object::Ptr kid = new Poco::JSON::Object;
    kid->set("teacher", ToolSet(true, true));
    kid->set("student", ToolSet(false, false));
    Poco::JSON::Object::Ptr toolSets = new Poco::JSON::Object;
    toolSets->set("normalclass", normal);
    toolSets->set("kidclass", kid);
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("tool_sets", toolSets);
    return Reply(1, res);
}

} // namespace

ClassroomService::ClassroomService(const SeedData& seed, std::string dataDir,
                                   ClassInfoService::TokenLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
    // The pictures the lesson list and the user information name; a data
    // folder may bring its own.
    const std::filesystem::path folder = std::filesystem::path(m_dataDir) / "static";
    std::error_code ec;
    for (const auto& [name, text] :
         {std::pair{"covers/lesson.svg", kCoverSvg}, std::pair{"photos/student.svg", kStudentSvg},
          std::pair{"photos/teacher.svg", kTeacherSvg}}) {
        const std::filesystem::path file = folder / name;
        // Only missing files are written, so a replaced picture survives a restart. The error_code
        // overloads keep a folder that cannot be written from throwing out of the constructor;
        // HandleStatic then answers 404 for the picture.
        if (!std::filesystem::exists(file, ec)) {
            std::filesystem::create_directories(file.parent_path(), ec);
            std::ofstream(file, std::ios::binary) << text;
        }
    }
}

// The handlers capture this, so the service must stay in place while the router can call them. Two
// routes share HandleClassPopup, and its last argument chooses how the caller is checked;
// getUserInfo is open to GET and POST, where StudentCaller reads a form body only for POST.
void ClassroomService::Register(Router& router)
{
    router.Add("GET", "/MyLesson/getSingleClassInfo",
               [this](auto& rq, auto& rs) { HandleClassInfo(rq, rs); });
    router.Add("POST", "/QzPopup/getClassPopup",
               [this](auto& rq, auto& rs) { HandleClassPopup(rq, rs, false); });
    router.Add("POST", "/Conf/getClassPopup", [this](auto& rq, auto& rs) { HandleClassPopup(rq, rs, true); });
    router.Add("POST", "/Mock/getLessonDetail", [this](auto& rq, auto& rs) { HandleLessonDetail(rq, rs); });
    router.Add("POST", "/Lesson/lessonList", [this](auto& rq, auto& rs) { HandleLessonList(rq, rs); });
    router.Add("POST", "/User/getUserInfo", [this](auto& rq, auto& rs) { HandleUserInfo(rq, rs); });
    router.Add("GET", "/User/getUserInfo", [this](auto& rq, auto& rs) { HandleUserInfo(rq, rs); });
    router.Add("POST", "/User/updateInfo", [this](auto& rq, auto& rs) { HandleUpdateInfo(rq, rs); });
    router.Add("POST", "/Conf/getGlobalConf", [this](auto& rq, auto& rs) { HandleGlobalConf(rq, rs); });
    router.Add("POST", "/AfterClass/afterClassEntrance",
               [this](auto& rq, auto& rs) { HandleAfterClassEntrance(rq, rs); });
    router.AddPrefix("GET", "/static/", [this](auto& rq, auto& rs) { HandleStatic(rq, rs); });
    router.Add("GET", "/trial/reserve", [this](auto& rq, auto& rs) { HandleTrialReserve(rq, rs); });
}

// A missing file and an empty one both give an empty string, which callers take as no fixture.
// relative is joined to the data folder as it is, so callers put request values into it only after
// IsDigits has passed them.
std::string ClassroomService::Fixture(const std::string& relative) const
{
    std::ifstream file(std::filesystem::path(m_dataDir) / relative, std::ios::binary);
    if (!file) {
        return std::string();
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Checks the number fields, then the token's account, then membership. The number check must come
// first, because id is later turned into a number and into a file name.
void ClassroomService::HandleClassInfo(Poco::Net::HTTPServerRequest& request,
                                       Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params = QueryOf(request, kWhere);
    const std::string id = params["id"];
    if (!IsDigits(id) || !IsDigits(params["relId"]) || !IsDigits(params["style"], true)) {
        Log(kWhere, "class information refused: id, style and relId must be numbers");
        SendJson(response, 200, Refusal(10400, "id, style and relId are required"));
        return;
    }
    const Account* account = m_lookup(params["token"]);
    // uid is compared as text, so relId must be written exactly as the number prints: for account
    // 7, "7" matches and "007" does not.
    if (account == nullptr || std::to_string(account->uid) != params["relId"]) {
        Log(kWhere, "class information refused: the token is not the account's");
        SendJson(response, 200, Refusal(10401, "invalid token"));
        return;
    }
    if (const Course* course = FindMemberCourse(m_seed, std::stoull(id), params["style"], account->uid)) {
        Poco::JSON::Object::Ptr data;
        // A file named after the class replaces the generated data for every member alike, but it
        // is only looked up once membership is proved.
        const std::string fixture = Fixture("classinfo/" + id + ".json");
        if (!fixture.empty()) {
            try {
                data = Poco::JSON::Parser().parse(fixture).extract<Poco::JSON::Object::Ptr>();
            } catch (const std::exception&) {
                Log(kWhere, "classinfo/" + id + ".json is not a JSON object: ignored");
            }
        }
        // Reached without data both when there is no file and when the file could not be parsed,
        // so a broken file falls back to the generated answer.
        if (!data) {
            data = ClassroomJson(m_seed, *course, *account, static_cast<int64_t>(std::time(nullptr)));
        }
        Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
        res->set("data", data);
        Log(kWhere, "class information of " + id + " for " + account->name);
        SendJson(response, 200, Reply(1, res));
        return;
    }
    Log(kWhere, "class information refused: " + params["relId"] + " is not in class " + id);
    SendJson(response, 200, Refusal(10404, "no such class for this account"));
}

// Identifies the caller of a student route. A null result means the refusal has already been sent,
// so the handler must return without writing to response. Refusals here use real HTTP statuses:
// 400 or 413 for the form, 401 for the token, 403 for the signature.
const Account* ClassroomService::StudentCaller(Poco::Net::HTTPServerRequest& request,
                                               Poco::Net::HTTPServerResponse& response,
                                               std::map<std::string, std::string>* out)
{
    std::map<std::string, std::string> params = QueryOf(request, kWhere);
    if (request.getMethod() == Poco::Net::HTTPRequest::HTTP_POST) {
        Poco::Net::HTMLForm form;
        const FormRead read = ReadForm(request, kMaxBodyBytes, &form);
        if (read != FormRead::Ok) {
            Log(kWhere, "student request refused: unreadable form body");
            SendJsonError(response, read == FormRead::TooLarge ? 413 : 400, "unreadable form");
            return nullptr;
        }
        // Form fields replace query fields of the same name, so the signature is checked over the
        // merged set that the handler will use.
        for (const auto& [name, value] : form) {
            params[name] = value;
        }
    }
    // Copied before the token and signature are checked, so out may be filled even when the result
    // is null; its content counts only with an account.
    if (out != nullptr) {
        *out = params;
    }
    const auto token = params.find("chatToken");
    const Account* account = m_lookup(token != params.end() ? token->second : std::string());
    if (account == nullptr) {
        Log(kWhere, "student request refused: unknown token");
        SendJsonError(response, 401, "invalid token");
        return nullptr;
    }
    if (params.find("tsign") == params.end() ||
        !StudentSignOk(params, ReadSettingFile(m_dataDir, "student_sign_salt"))) {
        Log(kWhere, "student request refused: bad tsign");
        SendJsonError(response, 403, "bad signature");
        return nullptr;
    }
    return account;
}

// The course configuration is the same for each caller; student only selects the check, either the
// signed student one or the token with relId.
void ClassroomService::HandleClassPopup(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response, bool student)
{
    if (student) {
        if (StudentCaller(request, response) == nullptr) {
            return;
        }
    } else {
        std::map<std::string, std::string> params = QueryOf(request, kWhere);
        const Account* account = m_lookup(params["token"]);
        if (account == nullptr || std::to_string(account->uid) != params["relId"]) {
            Log(kWhere, "course configuration refused: the token is not the account's");
            SendJson(response, 200, Refusal(10401, "invalid token"));
            return;
        }
    }
    const std::string fixture = Fixture("class_popup.json");
    // The file is sent as it stands, without parsing, so it must hold the whole reply with code
    // and res, as DefaultClassPopup builds it.
    SendJson(response, 200, fixture.empty() ? DefaultClassPopup() : fixture);
}

// Opens a lesson material as a class made up for the caller. Failures carry code 0 here, and the
// class data sits directly in res, not in res.data as in HandleClassInfo.
void ClassroomService::HandleLessonDetail(Poco::Net::HTTPServerRequest& request,
                                          Poco::Net::HTTPServerResponse& response)
{
    Poco::Net::HTMLForm form;
    if (ReadForm(request, kMaxBodyBytes, &form) != FormRead::Ok) {
        SendJson(response, 200, Refusal(0, "malformed form"));
        return;
    }
    const Account* account = m_lookup(form.get("token", ""));
    if (account == nullptr || std::to_string(account->uid) != form.get("relId", "")) {
        Log(kWhere, "lesson detail refused: the token is not the account's");
        SendJson(response, 200, Refusal(0, "invalid token"));
        return;
    }
    const std::string bookId = form.get("bookId", "");
    if (!IsDigits(bookId)) {
        Log(kWhere, "lesson detail refused: no material " + bookId);
        SendJson(response, 200, Refusal(0, "The material does not exist"));
        return;
    }
    Poco::JSON::Object::Ptr res;
    const std::string fixture = Fixture("mock/" + bookId + ".json");
    if (!fixture.empty()) {
        try {
            res = Poco::JSON::Parser().parse(fixture).extract<Poco::JSON::Object::Ptr>();
        } catch (const std::exception&) {
            Log(kWhere, "mock/" + bookId + ".json is not a JSON object: ignored");
        }
    }
    // No seed course is looked up; one is built with the caller as its sole member, so bookId 42
    // gives class 42 named "Mock 42". If mock/42.json exists and parses, it is used as it is,
    // without the isH5ClassRoom and recordConf set below.
    if (!res) {
        Course mock;
        mock.classId = std::stoull(bookId);
        mock.name = "Mock " + bookId;
        mock.members = {account->uid};
        res = ClassroomJson(m_seed, mock, *account, static_cast<int64_t>(std::time(nullptr)));
        res->set("isH5ClassRoom", form.get("isH5room", "0") == "1" ? 1 : 0);
        Poco::JSON::Object::Ptr record = new Poco::JSON::Object;
        record->set("isRecord", 1);
        res->set("recordConf", record);
    }
    SendJson(response, 200, Reply(1, res));
}

void ClassroomService::HandleLessonList(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    const Account* account = StudentCaller(request, response, &params);
    if (account == nullptr) {
        return;
    }
    // Pages of "size" lessons from page 1; without them, one page of all.
    const std::string pageText = params.count("page") != 0 ? params["page"] : "1";
    const std::string sizeText = params.count("size") != 0 ? params["size"] : "";
    // The length limits keep the products below far from overflow: at most 999999 times 1000,
    // which stays under a thousand million.
    if (!IsDigits(pageText) || std::stoull(pageText) == 0 || (!sizeText.empty() && !IsDigits(sizeText)) ||
        pageText.size() > 6 || sizeText.size() > 3) {
        Log(kWhere, "lesson list refused: page and size must be positive numbers");
        SendJson(response, 200, Refusal(10400, "page and size must be positive numbers"));
        return;
    }
    const uint64_t page = std::stoull(pageText);
    const uint64_t size = sizeText.empty() ? 1000 : std::max<uint64_t>(1, std::stoull(sizeText));
    // Links are built on the Host header, so they lead back to the address the client itself used.
    const std::string origin = std::string(request.secure() ? "https://" : "http://") + request.getHost();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    uint64_t index = 0;
    for (const Course& course : m_seed.courses) {
        if (!IsMember(course, account->uid)) {
            continue;
        }
        // Counts only the account's own courses and moves on before the page test, so skipped
        // lessons count too. Page 2 of size 10 keeps positions 10 to 19; a page past the end gives
        // an empty list with code 10000.
        const uint64_t at = index++;
        if (at < (page - 1) * size || at >= page * size) {
            continue;
        }
        Poco::JSON::Object::Ptr lesson = LessonRecord(m_seed, course, now);
        lesson->set("status", "normal");
        lesson->set("courseCover", origin + "/static/covers/lesson.svg");
        lesson->set("courseTypeName", course.style == 0 ? "1v1" : "Group");
        lesson->set("h5TagName", course.h5Pages > 0 ? "H5" : "");
        lesson->set("isSupportH5", course.h5Pages > 0 ? 1 : 0);
        lesson->set("teaPic", origin + "/static/photos/teacher.svg");
        list->add(lesson);
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("list", list);
    SendJson(response, 200, Reply(10000, res));
}

// Builds the profile in layers, each overriding the one before: fixed and account values, then the
// seed's studentInfo, then edits stored by HandleUpdateInfo. The order has to stay, or seed values
// would hide a user's edits.
void ClassroomService::HandleUserInfo(Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    const Account* account = StudentCaller(request, response, &params);
    if (account == nullptr) {
        return;
    }
    // The personal centre names the account: only the caller's own.
    const auto userId = params.find("userId");
    if (userId != params.end() && userId->second != std::to_string(account->uid)) {
        Log(kWhere, "user information refused: userId is not the caller's");
        SendJson(response, 200, Refusal(10403, "not your account"));
        return;
    }
    const std::string origin = std::string(request.secure() ? "https://" : "http://") + request.getHost();
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("relId", static_cast<Poco::UInt64>(account->uid));
    res->set("nickName", account->name);
    res->set("roleStyle", account->role);
    res->set("isAttendedExp", 1);
    res->set("sex", 1);
    res->set("constellation", "");
    res->set("birthday", "");
    res->set("name", account->name);
    const std::string avatar = StudentCentreRoutes::AvatarFile(m_dataDir, account->uid);
    res->set("pic", origin + "/static/" + (avatar.empty() ? std::string("photos/student.svg") : avatar));
    res->set("curLevel", 1);
    res->set("bean", 0);
    res->set("isBuy", account->IsBuy());
    // The range of a for loop keeps only what the dereference gives alive,
    // not the pointer that owns it: hold the pointer here.
    const Poco::JSON::Object::Ptr info = StudentInfoOf(*account);
    for (const auto& [key, value] : *info) {
        res->set(key, value);
    }
    {
        // Held through the loop because an update on another thread may insert into the map
        // meanwhile.
        std::lock_guard<std::mutex> guard(m_infoLock);
        const auto changes = m_infoChanges.find(account->uid);
        if (changes != m_infoChanges.end()) {
            for (const auto& [key, value] : changes->second) {
                // Edits are stored as text, but sex goes out as a number; stoi is given only "1"
                // or "2", as HandleUpdateInfo lets nothing else in.
                if (key == "sex") {
                    res->set("sex", std::stoi(value));
                } else if (key == "nickName") {
                    // A changed nickName goes out under name, while the nickName key keeps what
                    // the earlier layers gave.
                    res->set("name", value);
                } else {
                    res->set(key, value);
                }
            }
        }
    }
    SendJson(response, 200, Reply(10000, res));
}

// Collects the checked fields in changes first and stores them at the end, so one refused field
// leaves the whole profile as it was. Fields that are not sent keep their earlier value, and
// nothing is written to disk.
void ClassroomService::HandleUpdateInfo(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    const Account* account = StudentCaller(request, response, &params);
    if (account == nullptr) {
        return;
    }
    std::map<std::string, std::string> changes;
    auto refuse = [&response](const std::string& why) {
        Log(kWhere, "user information update refused: " + why);
        SendJson(response, 200, Refusal(10400, why));
    };
    if (params.count("nickName") != 0) {
        const std::string& name = params["nickName"];
        size_t characters = 0;
        for (unsigned char c : name) {
            // Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx:
            // "李a" is the bytes E6 9D 8E 61 and counts as 2. Counting bytes would cut the limit
            // for Chinese names to 6 characters.
            characters += (c & 0xC0) != 0x80 ? 1 : 0;
        }
        if (characters == 0 || characters > 20) {
            refuse("nickName must have 1 to 20 characters");
            return;
        }
        changes["nickName"] = name;
    }
    if (params.count("sex") != 0) {
        if (params["sex"] != "1" && params["sex"] != "2") {
            refuse("sex must be 1 or 2");
            return;
        }
        changes["sex"] = params["sex"];
    }
    if (params.count("birthday") != 0) {
        const std::string& day = params["birthday"];
        // The length test comes first, so the indexing and substr calls after it stay inside the
        // text. For "2015-06-09" the pieces are 2015, 06 and 09.
        const bool shaped = day.size() == 10 && day[4] == '-' && day[7] == '-' &&
                            IsDigits(day.substr(0, 4)) && IsDigits(day.substr(5, 2)) &&
                            IsDigits(day.substr(8, 2));
        const int month = shaped ? std::stoi(day.substr(5, 2)) : 0;
        const int date = shaped ? std::stoi(day.substr(8, 2)) : 0;
        if (!shaped || month < 1 || month > 12 || date < 1 || date > 31) {
            refuse("birthday must be yyyy-MM-dd");
            return;
        }
        changes["birthday"] = day;
    }
    if (changes.empty()) {
        refuse("nothing to change");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_infoLock);
        for (const auto& [key, value] : changes) {
            m_infoChanges[account->uid][key] = value;
        }
    }
    Log(kWhere, "user information of " + account->name + " changed");
    SendJson(response, 200, Reply(10000, new Poco::JSON::Object));
}

void ClassroomService::HandleGlobalConf(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    if (StudentCaller(request, response) == nullptr) {
        return;
    }
    const std::string origin = std::string(request.secure() ? "https://" : "http://") + request.getHost();
    Poco::JSON::Object::Ptr index = new Poco::JSON::Object;
    index->set("tokoParkUrl", origin + "/pages/student/tokopark.html");
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("index", index);
    SendJson(response, 200, Reply(10000, res));
}

void ClassroomService::HandleAfterClassEntrance(Poco::Net::HTTPServerRequest& request,
                                                Poco::Net::HTTPServerResponse& response)
{
    const Account* account = StudentCaller(request, response);
    if (account == nullptr) {
        return;
    }
    const std::string origin = std::string(request.secure() ? "https://" : "http://") + request.getHost();
    const Poco::JSON::Object::Ptr info = StudentInfoOf(*account);
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("reviewUrl", origin + "/pages/student/review.html");
    res->set("unitUrl", origin + "/pages/student/unittask.html");
    // The seed's studentInfo may set the counts; otherwise 1 and 0 stand in. The defaults are
    // wrapped in Var because both arms of the conditional need a common type with get.
    res->set("reviewNum", info->has("reviewNum") ? info->get("reviewNum") : Poco::Dynamic::Var(1));
    res->set("unitNum", info->has("unitNum") ? info->get("unitNum") : Poco::Dynamic::Var(0));
    SendJson(response, 200, Reply(10000, res));
}

// Maps a URL path to a file under the static folder, or gives an empty string to refuse it. It
// expects the path already percent-decoded, so that an encoded ".." is seen as such.
// "/static/photos/student.svg" is tested as the segments "photos" and "student.svg".
std::string ClassroomService::StaticFile(const std::string& decodedPath) const
{
    static const std::string kPrefix = "/static/";
    if (decodedPath.compare(0, kPrefix.size(), kPrefix) != 0 || decodedPath.size() == kPrefix.size()) {
        return std::string();
    }
    const std::string rest = decodedPath.substr(kPrefix.size());
    size_t start = 0;
    // The <= lets the loop look behind a trailing slash: "photos/" has 7 characters, start becomes
    // 7, and the empty segment found there is refused.
    while (start <= rest.size()) {
        const size_t end = std::min(rest.find('/', start), rest.size());
        const std::string segment = rest.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return std::string();
        }
        for (unsigned char c : segment) {
            // A backslash separates folders on Windows, so it could hide a ".." from the split at
            // "/".
            if (c < 0x20 || c == 0x7f || c == '\\') {
                return std::string();
            }
        }
        start = end + 1;
    }
    return (std::filesystem::path(m_dataDir) / "static" / rest).string();
}

void ClassroomService::HandleStatic(Poco::Net::HTTPServerRequest& request,
                                    Poco::Net::HTTPServerResponse& response)
{
    std::string file;
    // A URI that Poco cannot parse leaves file empty and so ends in the same 400 answer as a
    // refused path.
    try {
        file = StaticFile(Poco::URI(request.getURI()).getPath());
    } catch (const Poco::Exception& e) {
        Log(kWhere, "static path unreadable: " + e.displayText());
    }
    if (file.empty()) {
        Log(kWhere, "static path refused: " + request.getURI());
        SendJsonError(response, 400, "bad path");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    // Opening alone does not prove a file, since some systems let a folder be opened as a stream.
    if (!in || !std::filesystem::is_regular_file(file, ec)) {
        SendJsonError(response, 404, "not found");
        return;
    }
    std::ostringstream content;
    content << in.rdbuf();
    const std::string bytes = content.str();
    auto endsWith = [&file](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return file.size() > n && file.compare(file.size() - n, n, suffix) == 0;
    };
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType(endsWith(".svg")   ? "image/svg+xml"
                            : endsWith(".png") ? "image/png"
                                               : "application/octet-stream");
    response.setContentLength(static_cast<std::streamsize>(bytes.size()));
    response.send() << bytes;
}

// Sends a fixed page and asks for no token; the string is built once, on the first request.
void ClassroomService::HandleTrialReserve(Poco::Net::HTTPServerRequest&,
                                          Poco::Net::HTTPServerResponse& response)
{
    static const std::string kPage =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Trial lesson</title></head>"
        "<body style=\"font-family:sans-serif;background:#fff4e0;text-align:center;padding-top:80px\">"
        "<h1>Your trial lesson is reserved</h1>"
        "<p>A course consultant will call you to pick a time.</p></body></html>";
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType("text/html; charset=utf-8");
    response.setContentLength(static_cast<std::streamsize>(kPage.size()));
    response.send() << kPage;
}

} // namespace backend
