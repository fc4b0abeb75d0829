#include "ClassroomService.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "LessonService.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/URI.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {
namespace {

constexpr size_t kMaxBodyBytes = 64 * 1024;
constexpr int64_t kLessonSeconds = 1800;
constexpr int64_t kBeijingOffsetSeconds = 8 * 3600;
constexpr int kLectureStyle = 26;
constexpr uint64_t kIdMask = 0x00FFFFFFFFFFFFFFull;

std::string Stringify(const Poco::JSON::Object& object)
{
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

std::string Reply(int code, const Poco::JSON::Object::Ptr& res)
{
    Poco::JSON::Object reply;
    reply.set("code", code);
    reply.set("msg", code == 1 || code == 10000 ? "success" : "refused");
    reply.set("res", res);
    return Stringify(reply);
}

std::string Refusal(int code, const std::string& message)
{
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("remindMsg", message);
    return Reply(code, res);
}

// "YYYY-mm-dd HH:MM:SS" in Beijing time, as the classroom's JSON carries it.
std::string BeijingText(int64_t seconds)
{
    const std::time_t shifted = static_cast<std::time_t>(seconds + kBeijingOffsetSeconds);
    std::tm parts{};
    gmtime_r(&shifted, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::map<std::string, std::string> QueryOf(const Poco::Net::HTTPServerRequest& request)
{
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
        params[name] = value;
    }
    return params;
}

Poco::JSON::Object::Ptr ToolSet(bool undo, bool rectangle)
{
    Poco::JSON::Object::Ptr tools = new Poco::JSON::Object;
    for (const char* key : {"pen", "eraser", "screen", "word"}) {
        tools->set(key, 1);
    }
    tools->set("rectangle", rectangle ? 1 : 0);
    tools->set("undo", undo ? 1 : 0);
    tools->set("clear", undo ? 1 : 0);
    for (const char* key : {"sginpan", "draft", "neweraser"}) {
        tools->set(key, 0);
    }
    return tools;
}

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

const Account* Peer(const SeedData& seed, const Course& course, const Account& account, int role)
{
    for (uint64_t uid : course.members) {
        const Account* member = seed.FindByUid(uid);
        if (member != nullptr && member->role == role && member != &account) {
            return member;
        }
    }
    return nullptr;
}

} // namespace

ClassroomService::ClassroomService(const SeedData& seed, std::string dataDir,
                                   ClassInfoService::TokenLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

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
}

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

Poco::JSON::Object::Ptr ClassroomService::ClassroomJson(const SeedData& seed, const Course& course,
                                                        const Account& account, int64_t now)
{
    const Account* teacher = account.role == 1 ? &account : Peer(seed, course, account, 1);
    const Account* student = account.role == 0 ? &account : Peer(seed, course, account, 0);
    const int64_t start = course.startTime != 0 ? course.startTime : now;
    const int64_t end = course.endTime != 0 ? course.endTime : start + kLessonSeconds;
    Poco::JSON::Object::Ptr data = new Poco::JSON::Object;
    data->set("id", static_cast<Poco::UInt64>(course.classId));
    data->set("courseName", course.name.empty() ? "Lesson " + std::to_string(course.classId) : course.name);
    data->set("startTime", BeijingText(start));
    data->set("endTime", BeijingText(end));
    data->set("courseTypeEx", 0);
    data->set("courseStyle", course.style);
    data->set("courseRole", account.role == 1 ? 1 : 2);
    data->set("courseSourceType", "pdf");
    data->set("courseSourceURL", "");
    data->set("courseSourceMd5", "");
    data->set("courseSourceScale", 1);
    data->set("teaUID", 0);
    data->set("teaId", static_cast<Poco::UInt64>(teacher != nullptr ? teacher->uid : 0));
    data->set("teaRole", 1);
    data->set("teaName", teacher != nullptr ? teacher->name : std::string("teacher"));
    data->set("roomType", 1);
    data->set("recordMode", 0);
    data->set("sdkType", 8);
    data->set("sdkId", static_cast<Poco::UInt64>(course.classId));
    Poco::JSON::Object::Ptr oneToOne = new Poco::JSON::Object;
    oneToOne->set("stuId", static_cast<Poco::UInt64>(student != nullptr ? student->uid : 0));
    oneToOne->set("stuRole", 0);
    oneToOne->set("stuUID", 0);
    oneToOne->set("stuName", student != nullptr ? student->name : std::string("student"));
    data->set("1v1", oneToOne);
    if (course.style == kLectureStyle) {
        // The member's group, by its id below the style byte.
        Poco::JSON::Object::Ptr lecture = new Poco::JSON::Object;
        lecture->set("sub_class_type", course.subClassType);
        lecture->set("sub_class_id", static_cast<Poco::UInt64>(course.SubClassOf(account.uid) & kIdMask));
        Poco::JSON::Object::Ptr teacherInfo = new Poco::JSON::Object;
        teacherInfo->set("tea_real_name", teacher != nullptr ? teacher->name : std::string("teacher"));
        lecture->set("teacher_info", teacherInfo);
        data->set("1VMLC", lecture);
    }
    if (!course.webQzUrl.empty()) {
        data->set("WebQzUrl", course.webQzUrl);
    }
    return data;
}

void ClassroomService::HandleClassInfo(Poco::Net::HTTPServerRequest& request,
                                       Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params = QueryOf(request);
    const std::string id = params["id"];
    if (!IsDigits(id) || !IsDigits(params["relId"]) || !IsDigits(params["style"], true)) {
        Log("ClassroomService", "class information refused: id, style and relId must be numbers");
        SendJson(response, 200, Refusal(10400, "id, style and relId are required"));
        return;
    }
    const Account* account = m_lookup(params["token"]);
    if (account == nullptr || std::to_string(account->uid) != params["relId"]) {
        Log("ClassroomService", "class information refused: the token is not the account's");
        SendJson(response, 200, Refusal(10401, "invalid token"));
        return;
    }
    const uint64_t classId = std::stoull(id);
    for (const Course& course : m_seed.courses) {
        if (course.classId != classId || !IsMember(course, account->uid)) {
            continue;
        }
        Poco::JSON::Object::Ptr data;
        const std::string fixture = Fixture("classinfo/" + id + ".json");
        if (!fixture.empty()) {
            try {
                data = Poco::JSON::Parser().parse(fixture).extract<Poco::JSON::Object::Ptr>();
            } catch (const std::exception&) {
                Log("ClassroomService", "classinfo/" + id + ".json is not a JSON object: ignored");
            }
        }
        if (!data) {
            data = ClassroomJson(m_seed, course, *account, static_cast<int64_t>(std::time(nullptr)));
        }
        Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
        res->set("data", data);
        Log("ClassroomService", "class information of " + id + " for " + account->name);
        SendJson(response, 200, Reply(1, res));
        return;
    }
    Log("ClassroomService", "class information refused: " + params["relId"] + " is not in class " + id);
    SendJson(response, 200, Refusal(10404, "no such class for this account"));
}

const Account* ClassroomService::StudentCaller(Poco::Net::HTTPServerRequest& request,
                                               Poco::Net::HTTPServerResponse& response)
{
    const std::map<std::string, std::string> params = QueryOf(request);
    const auto token = params.find("chatToken");
    const Account* account = m_lookup(token != params.end() ? token->second : std::string());
    if (account == nullptr) {
        Log("ClassroomService", "student request refused: unknown token");
        SendJsonError(response, 401, "invalid token");
        return nullptr;
    }
    if (params.find("tsign") == params.end() ||
        !StudentSignOk(params, ReadSettingFile(m_dataDir, "student_sign_salt"))) {
        Log("ClassroomService", "student request refused: bad tsign");
        SendJsonError(response, 403, "bad signature");
        return nullptr;
    }
    return account;
}

void ClassroomService::HandleClassPopup(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response, bool student)
{
    if (student) {
        if (StudentCaller(request, response) == nullptr) {
            return;
        }
    } else {
        std::map<std::string, std::string> params = QueryOf(request);
        const Account* account = m_lookup(params["token"]);
        if (account == nullptr || std::to_string(account->uid) != params["relId"]) {
            Log("ClassroomService", "course configuration refused: the token is not the account's");
            SendJson(response, 200, Refusal(10401, "invalid token"));
            return;
        }
    }
    const std::string fixture = Fixture("class_popup.json");
    SendJson(response, 200, fixture.empty() ? DefaultClassPopup() : fixture);
}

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
        Log("ClassroomService", "lesson detail refused: the token is not the account's");
        SendJson(response, 200, Refusal(0, "invalid token"));
        return;
    }
    const std::string bookId = form.get("bookId", "");
    if (!IsDigits(bookId)) {
        Log("ClassroomService", "lesson detail refused: no material " + bookId);
        SendJson(response, 200, Refusal(0, "The material does not exist"));
        return;
    }
    Poco::JSON::Object::Ptr res;
    const std::string fixture = Fixture("mock/" + bookId + ".json");
    if (!fixture.empty()) {
        try {
            res = Poco::JSON::Parser().parse(fixture).extract<Poco::JSON::Object::Ptr>();
        } catch (const std::exception&) {
            Log("ClassroomService", "mock/" + bookId + ".json is not a JSON object: ignored");
        }
    }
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
    const Account* account = StudentCaller(request, response);
    if (account == nullptr) {
        return;
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    for (const Course& course : m_seed.courses) {
        if (!IsMember(course, account->uid)) {
            continue;
        }
        Poco::JSON::Object::Ptr lesson = new Poco::JSON::Object;
        const int64_t start = course.startTime != 0 ? course.startTime : now;
        lesson->set("appointId", static_cast<Poco::UInt64>(course.classId));
        lesson->set("courseType", 1);
        lesson->set("courseStyle", course.style);
        lesson->set("courseName",
                    course.name.empty() ? "Lesson " + std::to_string(course.classId) : course.name);
        lesson->set("startTime", start);
        lesson->set("endTime", course.endTime != 0 ? course.endTime : start + kLessonSeconds);
        list->add(lesson);
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("list", list);
    SendJson(response, 200, Reply(10000, res));
}

void ClassroomService::HandleUserInfo(Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response)
{
    const Account* account = StudentCaller(request, response);
    if (account == nullptr) {
        return;
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("relId", static_cast<Poco::UInt64>(account->uid));
    res->set("nickName", account->name);
    res->set("roleStyle", account->role);
    SendJson(response, 200, Reply(10000, res));
}

} // namespace backend
