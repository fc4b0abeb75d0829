#include "OneToOneRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/URI.h>
#include <ctime>
#include <map>
#include <sstream>

namespace backend {
namespace {

constexpr int kTaken = 1;
constexpr int kRefused = 10403;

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

OneToOneRoutes::OneToOneRoutes(const SeedData& seed, std::function<int64_t()> clock)
    : m_seed(seed), m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = []() { return static_cast<int64_t>(std::time(nullptr)); };
    }
}

void OneToOneRoutes::Register(Router& router)
{
    router.Add("POST", "/Log/QzH5CourseHostActionLog",
               [this](auto& rq, auto& rs) { HandleHostAction(rq, rs); });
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
