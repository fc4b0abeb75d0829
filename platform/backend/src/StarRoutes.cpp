#include "StarRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "ClassExtras.h"
#include "CourseJson.h"
#include "LessonService.h"
#include "RouteParams.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>
#include <Poco/URI.h>
#include <algorithm>
#include <sstream>

namespace backend {

namespace {

constexpr const char* kWhere = "StarRoutes";

using route::Get;
using route::Params;
using route::QueryOf;

bool ParseId(const std::string& text, uint64_t* out)
{
    Poco::UInt64 value = 0;
    if (!IsDigits(text) || !Poco::NumberParser::tryParseUnsigned64(text, value)) {
        return false;
    }
    *out = value;
    return true;
}

// An award's star count: 1 to the limit.
bool ParseStars(const std::string& text, uint32_t* out)
{
    uint64_t value = 0;
    if (!ParseId(text, &value) || value == 0 || value > StarRoutes::kMaxStarsPerAward) {
        return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

} // namespace

StarRoutes::StarRoutes(const SeedData& seed, std::string dataDir, AccountLookup lookup, ClassExtras& stars)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup)), m_stars(stars)
{
}

void StarRoutes::Register(Router& router)
{
    router.Add("", "/StuStars/syncClassStars", [this](auto& rq, auto& rs) { HandleSync(rq, rs, false); });
    router.Add("", "/StuStars/sendStarsToPerson",
               [this](auto& rq, auto& rs) { HandleSendPerson(rq, rs, false); });
    router.Add("", "/StuStars/sendStarsToGroup", [this](auto& rq, auto& rs) { HandleSendGroup(rq, rs); });
    router.Add("", "/User/syncClassStars", [this](auto& rq, auto& rs) { HandleSync(rq, rs, true); });
    router.Add("", "/ClassRoom/sendStarsToPerson",
               [this](auto& rq, auto& rs) { HandleSendPerson(rq, rs, true); });
    router.Add("GET", "/Credit/awardStar", [this](auto& rq, auto& rs) { HandleAward(rq, rs); });
    router.Add("GET", "/_backend/stars", [this](auto& rq, auto& rs) { HandleState(rq, rs); });
}

std::string StarRoutes::PhpSign(const Params& params, const std::string& salt)
{
    std::string text;
    for (const auto& [key, value] : params) {
        if (key == "sign") {
            continue;
        }
        if (!text.empty()) {
            text += '&';
        }
        text += key + '=' + value;
    }
    return Md5Hex(text + salt);
}

bool StarRoutes::CheckPhpSign(const Params& params, Poco::Net::HTTPServerResponse& response) const
{
    std::string salt = ReadSettingFile(m_dataDir, "php_sign_salt");
    if (salt.empty()) {
        salt = kDefaultPhpSalt;
    }
    const auto sign = params.find("sign");
    if (sign == params.end() || !SameSecret(PhpSign(params, salt), sign->second)) {
        Log(kWhere, "star request refused: bad sign");
        SendJsonError(response, 403, "bad signature");
        return false;
    }
    return true;
}

bool StarRoutes::CheckStudentWeb(const Params& params, Poco::Net::HTTPServerResponse& response) const
{
    if (m_lookup(Get(params, "chatToken")) == nullptr) {
        Log(kWhere, "star request refused: unknown token");
        SendJsonError(response, 403, "invalid token");
        return false;
    }
    if (params.find("tsign") == params.end() ||
        !StudentSignOk(params, ReadSettingFile(m_dataDir, "student_sign_salt"))) {
        Log(kWhere, "star request refused: bad tsign");
        SendJsonError(response, 403, "bad signature");
        return false;
    }
    return true;
}

const Course* StarRoutes::CourseOf(const Params& params, Poco::Net::HTTPServerResponse& response) const
{
    uint64_t cid = 0;
    if (!ParseId(Get(params, "cid"), &cid)) {
        SendJsonError(response, 400, "cid is no number");
        return nullptr;
    }
    const std::string style = Get(params, "ctype");
    for (const Course& course : m_seed.courses) {
        if (NamesCourse(course, cid, style)) {
            return &course;
        }
    }
    Log(kWhere, "star request refused: no class " + std::to_string(cid));
    SendJsonError(response, 403, "no such class");
    return nullptr;
}

uint64_t StarRoutes::MemberOf(const Course& course, const std::string& id) const
{
    uint64_t value = 0;
    if (!ParseId(id, &value) || value == 0) {
        return 0;
    }
    const Account* account = m_seed.FindBySignallingUid(value);
    if (account == nullptr) {
        account = m_seed.FindByUid(value);
    }
    if (account != nullptr) {
        return IsMember(course, account->uid) ? account->SignallingUid() : 0;
    }
    return IsMember(course, value) ? value : 0;
}

std::string StarRoutes::PersonJson(const Course& course, const std::vector<uint64_t>& only) const
{
    const std::map<uint64_t, uint32_t> totals = m_stars.Stars(course.classId);
    Poco::JSON::Array person;
    auto add = [&](uint64_t uid) {
        Poco::JSON::Object row;
        row.set("sid", std::to_string(uid));
        const auto it = totals.find(uid);
        row.set("stars", it == totals.end() ? 0u : it->second);
        person.add(row);
    };
    if (!only.empty()) {
        for (uint64_t uid : only) {
            add(uid);
        }
    } else {
        for (uint64_t member : course.members) {
            const Account* account = m_seed.FindByUid(member);
            if (account == nullptr || account->role == 0) {
                add(account != nullptr ? account->SignallingUid() : member);
            }
        }
    }
    std::ostringstream out;
    person.stringify(out);
    return out.str();
}

void StarRoutes::HandleSync(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                            bool studentWeb)
{
    const Params params = QueryOf(request, kWhere);
    if (studentWeb ? !CheckStudentWeb(params, response) : !CheckPhpSign(params, response)) {
        return;
    }
    const Course* course = CourseOf(params, response);
    if (course == nullptr) {
        return;
    }
    const uint64_t asker = MemberOf(*course, Get(params, "uid"));
    if (asker == 0) {
        Log(kWhere, "star totals refused: " + Get(params, "uid") + " is not in the class");
        SendJsonError(response, 403, "not a member of the class");
        return;
    }
    // A one-to-one class has one student: the asking one, else the first.
    std::vector<uint64_t> only;
    if (course->style == 0) {
        const Account* account = m_seed.FindBySignallingUid(asker);
        if (account == nullptr || account->role != 0) {
            account = nullptr;
            for (uint64_t member : course->members) {
                const Account* candidate = m_seed.FindByUid(member);
                if (candidate != nullptr && candidate->role == 0) {
                    account = candidate;
                    break;
                }
            }
        }
        if (account != nullptr) {
            only.push_back(account->SignallingUid());
        }
    }
    const std::string data = "{\"person\":" + PersonJson(*course, only) + "}";
    SendJson(response, 200,
             studentWeb ? "{\"code\":10000,\"msg\":\"success\",\"res\":{\"data\":" + data + "}}"
                        : "{\"code\":0,\"message\":\"ok\",\"data\":" + data + "}");
}

void StarRoutes::AddAndReply(const Course& course, const std::vector<uint64_t>& receivers, uint32_t stars,
                             Poco::Net::HTTPServerResponse& response, bool studentWeb)
{
    for (uint64_t uid : receivers) {
        m_stars.AddStars(course.classId, uid, stars);
    }
    const std::string data = "{\"person\":" + PersonJson(course, receivers) + "}";
    SendJson(response, 200,
             studentWeb ? "{\"code\":10000,\"msg\":\"success\",\"res\":{\"data\":" + data + "}}"
                        : "{\"code\":0,\"message\":\"ok\",\"data\":" + data + "}");
}

void StarRoutes::HandleSendPerson(Poco::Net::HTTPServerRequest& request,
                                  Poco::Net::HTTPServerResponse& response, bool studentWeb)
{
    const Params params = QueryOf(request, kWhere);
    if (studentWeb ? !CheckStudentWeb(params, response) : !CheckPhpSign(params, response)) {
        return;
    }
    const Course* course = CourseOf(params, response);
    if (course == nullptr) {
        return;
    }
    uint32_t stars = 0;
    if (!ParseStars(Get(params, "stars"), &stars)) {
        SendJsonError(response, 400, "stars must be 1 to " + std::to_string(kMaxStarsPerAward));
        return;
    }
    if (MemberOf(*course, Get(params, "sender_id")) == 0) {
        Log(kWhere, "stars refused: sender " + Get(params, "sender_id") + " is not in the class");
        SendJsonError(response, 403, "sender is not a member of the class");
        return;
    }
    std::vector<std::string> ids;
    if (studentWeb) {
        try {
            Poco::JSON::Parser parser;
            const auto list = parser.parse(Get(params, "person")).extract<Poco::JSON::Array::Ptr>();
            for (size_t i = 0; list && i < list->size(); ++i) {
                const auto row = list->getObject(static_cast<unsigned>(i));
                ids.push_back(row && row->has("sid") ? row->get("sid").toString() : std::string());
            }
        } catch (const Poco::Exception& e) {
            SendJsonError(response, 400, "person is no JSON array: " + e.displayText());
            return;
        }
    } else {
        for (size_t i = 0;; ++i) {
            const auto sid = params.find("person[" + std::to_string(i) + "][sid]");
            if (sid == params.end()) {
                break;
            }
            ids.push_back(sid->second);
        }
    }
    if (ids.empty()) {
        SendJsonError(response, 400, "no receivers");
        return;
    }
    std::vector<uint64_t> receivers;
    for (const std::string& id : ids) {
        const uint64_t uid = MemberOf(*course, id);
        if (uid == 0) {
            Log(kWhere, "stars refused: receiver " + id + " is not in the class");
            SendJsonError(response, 403, "receiver is not a member of the class");
            return;
        }
        receivers.push_back(uid);
    }
    AddAndReply(*course, receivers, stars, response, studentWeb);
}

void StarRoutes::HandleSendGroup(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request, kWhere);
    if (!CheckPhpSign(params, response)) {
        return;
    }
    const Course* course = CourseOf(params, response);
    if (course == nullptr) {
        return;
    }
    uint32_t stars = 0;
    if (!ParseStars(Get(params, "stars"), &stars)) {
        SendJsonError(response, 400, "stars must be 1 to " + std::to_string(kMaxStarsPerAward));
        return;
    }
    if (MemberOf(*course, Get(params, "sender_id")) == 0) {
        SendJsonError(response, 403, "sender is not a member of the class");
        return;
    }
    std::vector<uint64_t> groups;
    std::istringstream list(Get(params, "gids"));
    for (std::string id; std::getline(list, id, ',');) {
        uint64_t gid = 0;
        const bool known = ParseId(id, &gid) &&
                           std::any_of(course->subClasses.begin(), course->subClasses.end(),
                                       [gid](const Course::SubClass& g) { return g.subClassId == gid; });
        if (!known) {
            Log(kWhere, "group stars refused: " + id + " is no group of the class");
            SendJsonError(response, 403, "not a group of the class");
            return;
        }
        groups.push_back(gid);
    }
    if (groups.empty()) {
        SendJsonError(response, 400, "no groups");
        return;
    }
    AddAndReply(*course, groups, stars, response, false);
}

void StarRoutes::HandleAward(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request, kWhere);
    const Account* account = m_lookup(Get(params, "token"));
    if (account == nullptr) {
        Log(kWhere, "star award refused: unknown token");
        SendJsonError(response, 403, "invalid token");
        return;
    }
    uint64_t appointId = 0;
    uint32_t stars = 0;
    if (!ParseId(Get(params, "appoint_id"), &appointId) || !ParseStars(Get(params, "star_num"), &stars)) {
        SendJsonError(response, 400, "bad appoint_id or star_num");
        return;
    }
    const Course* course = FindMemberCourse(m_seed, appointId, std::string(), account->uid);
    const uint64_t student = course != nullptr ? MemberOf(*course, Get(params, "student_id")) : 0;
    if (student == 0) {
        Log(kWhere, "star award refused: " + std::to_string(account->uid) +
                        " or the student is not in class " + std::to_string(appointId));
        SendJsonError(response, 403, "not a member of the class");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_awards.push_back(
            {course->classId, account->SignallingUid(), student, stars, Get(params, "sender")});
    }
    SendJson(response, 200, "{\"code\":0,\"message\":\"ok\"}");
}

void StarRoutes::HandleState(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    uint64_t classId = 0;
    if (!ParseId(Get(QueryOf(request, kWhere), "classId"), &classId)) {
        SendJsonError(response, 400, "needs classId");
        return;
    }
    Poco::JSON::Object stars;
    for (const auto& [uid, total] : m_stars.Stars(classId)) {
        stars.set(std::to_string(uid), total);
    }
    Poco::JSON::Array awards;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Award& a : m_awards) {
            if (a.appointId != classId) {
                continue;
            }
            Poco::JSON::Object o;
            o.set("appointId", std::to_string(a.appointId));
            o.set("sender", std::to_string(a.sender));
            o.set("student", std::to_string(a.student));
            o.set("stars", a.stars);
            o.set("kind", a.kind);
            awards.add(o);
        }
    }
    Poco::JSON::Object body;
    body.set("classId", std::to_string(classId));
    body.set("stars", stars);
    body.set("awards", awards);
    std::ostringstream out;
    body.stringify(out);
    SendJson(response, 200, out.str());
}

} // namespace backend
