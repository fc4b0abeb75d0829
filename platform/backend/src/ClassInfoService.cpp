#include "ClassInfoService.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"

#include <Poco/JSON/Object.h>
#include <Poco/Net/HTMLForm.h>
#include <ctime>
#include <sstream>

namespace backend {
namespace {

constexpr size_t kMaxBodyBytes = 64 * 1024;

std::string Refusal(int code, const std::string& message)
{
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("remindMsg", message);
    Poco::JSON::Object reply;
    reply.set("code", code);
    reply.set("msg", message);
    reply.set("res", res);
    std::ostringstream out;
    reply.stringify(out);
    return out.str();
}

} // namespace

ClassInfoService::ClassInfoService(const SeedData& seed, TokenLookup lookup)
    : m_seed(seed), m_lookup(std::move(lookup))
{
}

void ClassInfoService::Register(Router& router)
{
    router.Add("POST", "/QzService/getSingleClassInfo",
               [this](auto& rq, auto& rs) { HandleSingleClassInfo(rq, rs); });
}

void ClassInfoService::HandleSingleClassInfo(Poco::Net::HTTPServerRequest& request,
                                             Poco::Net::HTTPServerResponse& response)
{
    Poco::Net::HTMLForm form;
    switch (ReadForm(request, kMaxBodyBytes, &form)) {
    case FormRead::TooLarge:
        SendJsonError(response, 413, "body too large");
        return;
    case FormRead::Malformed:
        Log("ClassInfoService", "class information refused: malformed form");
        SendJson(response, 200, Refusal(10400, "malformed form"));
        return;
    case FormRead::Ok:
        break;
    }
    const std::string id = form.get("id", "");
    const std::string relId = form.get("relId", "");
    if (!IsDigits(id) || !IsDigits(relId) || !IsDigits(form.get("style", ""), true)) {
        Log("ClassInfoService", "class information refused: id, style and relId must be numbers");
        SendJson(response, 200, Refusal(10400, "id, style and relId are required"));
        return;
    }
    const Account* account = m_lookup(form.get("token", ""));
    if (account == nullptr || std::to_string(account->uid) != relId) {
        Log("ClassInfoService", "class information refused: the token is not the account's");
        SendJson(response, 200, Refusal(10401, "invalid token"));
        return;
    }
    if (const Course* course =
            FindMemberCourse(m_seed, std::stoull(id), form.get("style", ""), account->uid)) {
        // The main service's enter-class JSON: the class manager turns it
        // into a course as it does the class-information lookup's.
        Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
        res->set("data", ClassroomJson(m_seed, *course, *account, static_cast<int64_t>(std::time(nullptr))));
        Poco::JSON::Object reply;
        reply.set("code", 1);
        reply.set("msg", "success");
        reply.set("res", res);
        std::ostringstream out;
        reply.stringify(out);
        Log("ClassInfoService", "class information of " + id + " for " + account->name);
        SendJson(response, 200, out.str());
        return;
    }
    Log("ClassInfoService", "class information refused: " + relId + " is not in class " + id);
    SendJson(response, 200, Refusal(10404, "no such class for this account"));
}

} // namespace backend
