#include "ClassroomService.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"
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
    if (const Course* course = FindMemberCourse(m_seed, std::stoull(id), params["style"], account->uid)) {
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
            data = ClassroomJson(m_seed, *course, *account, static_cast<int64_t>(std::time(nullptr)));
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
        Poco::JSON::Object::Ptr lesson = LessonRecord(m_seed, course, now);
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
