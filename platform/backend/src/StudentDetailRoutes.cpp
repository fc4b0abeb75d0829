/*
 * Answers questions about a single lesson: its details with the task list, and whether its papers
 * exist. It also records the visits a student reports. Those visits feed back into the details,
 * where Visited turns the treasure box to its opened state; they live only in memory, behind
 * m_lock, and are gone after a restart. The detail and visit-recording handlers pass through
 * Caller first, while the visit list and the paper checks ask for no identity. The lesson details
 * come whole from a fixture file when a readable one exists, else they are built from the seed and
 * the current time.
 */
#include "StudentDetailRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"
#include "LessonService.h"
#include "RouteParams.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/URI.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace backend {
namespace {

// The body limit Caller passes on, 65536 bytes.
constexpr size_t kMaxBodyBytes = 64 * 1024;

using route::Stringify;

// Clients get absolute links, so a server reached under several host names answers each client
// with the name it asked for.
std::string OriginOf(const Poco::Net::HTTPServerRequest& request)
{
    return std::string(request.secure() ? "https://" : "http://") + request.getHost();
}

// One entry of the built-in task list. The states used are 0 not open yet, 1 open and 2 done or
// over; an empty url marks a task without a page of its own. The awardType is the same for all of
// them.
Poco::JSON::Object::Ptr Node(int type, const std::string& name, int status, int award, const std::string& url)
{
    Poco::JSON::Object::Ptr node = new Poco::JSON::Object;
    node->set("type", type);
    node->set("name", name);
    node->set("status", status);
    node->set("awardType", 1);
    node->set("awardNum", award);
    node->set("url", url);
    return node;
}

// The course id the client reads from the enter-class JSON: the seeded
// "enterClass" courseId, else the plain class id.
uint64_t CourseIdOf(const Course& course)
{
    // Text that does not parse, is no object or holds an unusable courseId ends in the empty catch
    // and so in the plain id. For example {"courseId":77} gives 77, while {} gives the plain class
    // id.
    if (!course.enterClass.empty()) {
        try {
            const auto extra =
                Poco::JSON::Parser().parse(course.enterClass).extract<Poco::JSON::Object::Ptr>();
            if (extra->has("courseId")) {
                // Poco converts the value, so a courseId seeded as the string "77" works as well;
                // a negative one throws and falls back.
                return extra->getValue<uint64_t>("courseId");
            }
        } catch (const std::exception&) {
        }
    }
    return PlainClassId(course);
}

} // namespace

// Keeps a reference to the seed, which must therefore outlive the routes.
StudentDetailRoutes::StudentDetailRoutes(const SeedData& seed, std::string dataDir,
                                         ClassInfoService::TokenLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

// Both detail paths share one handler, so a running and a past lesson differ only by the clock.
// The paper paths differ in the key they look up, a string literal that stays valid for the
// lambda's whole life.
void StudentDetailRoutes::Register(Router& router)
{
    router.Add("POST", "/Lesson/detail", [this](auto& rq, auto& rs) { HandleDetail(rq, rs); });
    router.Add("POST", "/Lesson/historyDetail", [this](auto& rq, auto& rs) { HandleDetail(rq, rs); });
    router.Add("POST", "/Lesson/signAppointFlag",
               [this](auto& rq, auto& rs) { HandleSignAppointFlag(rq, rs); });
    router.Add("GET", "/_backend/student/visits", [this](auto&, auto& rs) { HandleVisits(rs); });
    router.Add("GET", "/paper/exist", [this](auto& rq, auto& rs) { HandlePaper(rq, rs, "preview"); });
    router.Add("GET", "/paper/review/exist", [this](auto& rq, auto& rs) { HandlePaper(rq, rs, "review"); });
}

// Null means the reply has been sent, and the handler must return without sending another.
const Account* StudentDetailRoutes::Caller(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response,
                                           std::map<std::string, std::string>& params)
{
    return SignedStudentCaller("StudentDetailRoutes", request, response, m_lookup, m_dataDir, kMaxBodyBytes,
                               params);
}

// The courseId is not compared, and repeated visits make no difference. It takes m_lock itself, so
// it must not be called with that lock held: the mutex is not recursive.
bool StudentDetailRoutes::Visited(uint64_t uid, uint64_t appointId, int type) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Visit& visit : m_visits) {
        if (visit.uid == uid && visit.appointId == appointId && visit.type == type) {
            return true;
        }
    }
    return false;
}

void StudentDetailRoutes::HandleDetail(Poco::Net::HTTPServerRequest& request,
                                       Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    const Account* account = Caller(request, response, params);
    if (account == nullptr) {
        return;
    }
    const std::string appointId = params["appointId"];
    // Nineteen digits fit in 64 unsigned bits, so stoull cannot overflow. Digits only also keeps
    // separators and dots out of the fixture's file name.
    if (!IsDigits(appointId) || appointId.size() > 19) {
        Log("StudentDetailRoutes", "lesson detail refused: appointId must be a number");
        SendJson(response, 200, route::CodeReply(10400, "appointId must be a number"));
        return;
    }
    // Comes before the fixture is opened, so a fixture too is given only to a member of the
    // lesson.
    const Course* course = FindMemberCourse(m_seed, std::stoull(appointId), std::string(), account->uid);
    if (course == nullptr) {
        Log("StudentDetailRoutes", "lesson detail refused: no lesson " + appointId + " for " + account->name);
        SendJson(response, 200, route::CodeReply(10404, "no such lesson for this account"));
        return;
    }
    const std::string origin = OriginOf(request);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    Poco::JSON::Object::Ptr res;
    // Uses the id as it was sent, not the parsed number: "007" finds lesson 7 but looks for
    // 007.json.
    const std::filesystem::path fixture =
        std::filesystem::path(m_dataDir) / "details" / (appointId + ".json");
    std::ifstream file(fixture, std::ios::binary);
    // A missing file is the normal case. The file is read on each request, so an edit shows on the
    // next call.
    if (file) {
        try {
            // If parsing or the cast to an object throws, res stays null and the built reply below
            // takes over.
            res = Poco::JSON::Parser().parse(file).extract<Poco::JSON::Object::Ptr>();
            Log("StudentDetailRoutes", "lesson detail of " + appointId + " from its fixture");
        } catch (const std::exception&) {
            Log("StudentDetailRoutes", "details/" + appointId + ".json is not a JSON object: ignored");
        }
    }
    // A fixture replaces everything in this block; no field is added to it, so it must be complete
    // in itself.
    if (!res) {
        res = StudentClassJson(m_seed, *course, *account, now);
        const LessonTimes times = TimesOf(*course, now);
        // Keeps a courseId that the enter-class JSON already carries. The fields set after it
        // overwrite values of the same name.
        if (!res->has("courseId")) {
            res->set("courseId", static_cast<Poco::UInt64>(CourseIdOf(*course)));
        }
        res->set("courseCover", origin + "/static/covers/lesson.svg");
        res->set("courseName",
                 course->name.empty() ? "Lesson " + std::to_string(PlainClassId(*course)) : course->name);
        res->set("courseTypeName", course->style == 0 ? "1v1" : "Group");
        res->set("teachPic", origin + "/static/photos/teacher.svg");
        // The report link, the lesson status and the playback status all use the same test with
        // the same now, so one reply cannot call a lesson finished and its playback not ready.
        res->set("expReportUrl", now >= times.end ? origin + "/pages/student/common.html?kind=report" : "");
        res->set("status", now >= times.end ? "finished" : "normal");
        res->set("serviceTime", static_cast<Poco::Int64>(now));
        res->set("isExpiredCoursePlayback", 0);
        // The playback entry is shown before the class as well; only its status changes from 0 to
        // 1 at the end. The tip and the link are sent in both states.
        Poco::JSON::Object::Ptr lookBack = new Poco::JSON::Object;
        lookBack->set("type", "lookBack");
        lookBack->set("isShow", 1);
        lookBack->set("text", "Playback");
        lookBack->set("status", now >= times.end ? 1 : 0);
        lookBack->set("clickTip", "The playback is not ready yet");
        lookBack->set("isUseH5Url", true);
        lookBack->set("videoUrl", origin + "/pages/student/common.html?kind=playback");
        Poco::JSON::Array::Ptr menus = new Poco::JSON::Array;
        menus->add(lookBack);
        res->set("menus", menus);
        Poco::JSON::Object::Ptr preview = new Poco::JSON::Object;
        preview->set("isOld", 0);
        Poco::JSON::Object::Ptr work = new Poco::JSON::Object;
        work->set("isOld", 0);
        res->set("preview", preview);
        res->set("work", work);
        res->set("previewUrl", origin + "/pages/student/questions.html?kind=preview");
        res->set("reviewUrl", origin + "/pages/student/questions.html?kind=work");
        Poco::JSON::Array::Ptr nodes;
        if (!course->detailNodes.empty()) {
            // The seed text must be a JSON array: unlike the fixture's, its parse errors are not
            // caught in this method.
            nodes = Poco::JSON::Parser().parse(course->detailNodes).extract<Poco::JSON::Array::Ptr>();
            for (size_t i = 0; i < nodes->size(); ++i) {
                Poco::JSON::Object::Ptr node = nodes->getObject(static_cast<unsigned>(i));
                // getObject gives null for an element that is no object; such elements, and nodes
                // without a text url, stay as they are.
                if (node && node->has("url") && node->get("url").isString()) {
                    const std::string url = node->getValue<std::string>("url");
                    // "/pages/a.html" gets the origin in front, while full addresses and empty
                    // ones are kept. The node is shared with the array, so setting it changes the
                    // reply.
                    if (!url.empty() && url[0] == '/') {
                        node->set("url", origin + url);
                    }
                }
            }
        } else {
            // The tasks open in turn: the preview before the class, the
            // class an hour before it starts, the rest once it is over.
            const bool over = now >= times.end;
            // Signed arithmetic: once the class has begun the difference is negative and the test
            // stays true, which keeps the class open until its end.
            const bool soon = times.start - now <= 3600;
            const uint64_t id = PlainClassId(*course);
            // The 7 is the treasure box's own node type below. The visit is sought under the plain
            // class id, so it counts only if it was reported with that id as appointId.
            const int box = !over ? 0 : Visited(account->uid, id, 7) ? 2 : 1;
            nodes = new Poco::JSON::Array;
            // For a class from 10:00 to 10:30 the five states are 1,1,0,0,0 at 9:30, then
            // 2,1,0,0,0 at 10:15 and 2,2,2,2,1 at 10:30. The preview thus closes when the class
            // starts, not when it ends.
            nodes->add(Node(3, "Preview", over || now >= times.start ? 2 : 1, 2,
                            origin + "/pages/student/questions.html?kind=preview"));
            nodes->add(Node(4, "Class", over ? 2 : soon ? 1 : 0, 5, ""));
            nodes->add(
                Node(5, "Homework", over ? 2 : 0, 3, origin + "/pages/student/questions.html?kind=work"));
            nodes->add(Node(6, "Picture book", over ? 2 : 0, 2, origin + "/pages/student/picturebook.html"));
            nodes->add(Node(7, "Treasure box", box, 5, ""));
        }
        res->set("nodeList", nodes);
    }
    // Put together here because logId stands beside code and res. It follows from the lesson id,
    // so repeated calls carry the same one.
    Poco::JSON::Object reply;
    reply.set("code", 10000);
    reply.set("msg", "success");
    reply.set("logId", "details-" + appointId);
    reply.set("res", res);
    SendJson(response, 200, Stringify(reply));
}

void StudentDetailRoutes::HandleSignAppointFlag(Poco::Net::HTTPServerRequest& request,
                                                Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    const Account* account = Caller(request, response, params);
    if (account == nullptr) {
        return;
    }
    // References into the map stay valid while the later operator[] calls insert missing names, as
    // std::map does not move its entries.
    const std::string& appointId = params["appointId"];
    const std::string& courseId = params["courseId"];
    const std::string& type = params["type"];
    // A missing parameter arrives as an empty string. The length limits keep both ids within 64
    // bits and the type at 999 or less, so the conversions below cannot overflow.
    if (!IsDigits(appointId) || !IsDigits(courseId) || !IsDigits(type) || appointId.size() > 19 ||
        courseId.size() > 19 || type.size() > 3) {
        Log("StudentDetailRoutes", "visit refused: appointId, courseId and type must be numbers");
        SendJson(response, 200, route::CodeReply(10400, "appointId, courseId and type must be numbers"));
        return;
    }
    Visit visit;
    visit.uid = account->uid;
    visit.appointId = std::stoull(appointId);
    visit.courseId = std::stoull(courseId);
    visit.type = std::stoi(type);
    {
        // The visit is filled in beforehand, so the lock covers just the append. A visit reported
        // twice is kept twice.
        std::lock_guard<std::mutex> guard(m_lock);
        m_visits.push_back(visit);
    }
    Log("StudentDetailRoutes", "visit " + type + " of lesson " + appointId + " by " + account->name);
    SendJson(response, 200, route::CodeReply(10000, "success"));
}

void StudentDetailRoutes::HandleVisits(Poco::Net::HTTPServerResponse& response)
{
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    {
        // Held for the whole walk, because an append from another thread could move the vector's
        // storage. Turning the list into text happens after the lock is released.
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Visit& visit : m_visits) {
            Poco::JSON::Object::Ptr item = new Poco::JSON::Object;
            item->set("uid", static_cast<Poco::UInt64>(visit.uid));
            item->set("appointId", static_cast<Poco::UInt64>(visit.appointId));
            item->set("courseId", static_cast<Poco::UInt64>(visit.courseId));
            item->set("type", visit.type);
            list->add(item);
        }
    }
    Poco::JSON::Object reply;
    reply.set("visits", list);
    SendJson(response, 200, Stringify(reply));
}

// The parameter which is both the route's meaning and the key looked up in the course's papers. A
// bad id is answered with HTTP 400 here, not with a code in a 200 reply.
void StudentDetailRoutes::HandlePaper(Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response, const char* which)
{
    std::string businessId;
    for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
        if (name == "businessId") {
            businessId = value;
        }
    }
    if (!IsDigits(businessId) || businessId.size() > 19) {
        Log("StudentDetailRoutes", "paper check refused: businessId must be a number");
        SendJsonError(response, 400, "businessId must be a number");
        return;
    }
    const uint64_t id = std::stoull(businessId);
    bool exists = false;
    for (const Course& course : m_seed.courses) {
        // Either id matches, and the first such course in seed order decides, even if a later one
        // fits too.
        if (CourseIdOf(course) != id && PlainClassId(course) != id) {
            continue;
        }
        // A course without papers counts as having both.
        exists = true;
        if (!course.papers.empty()) {
            const auto papers = Poco::JSON::Parser().parse(course.papers).extract<Poco::JSON::Object::Ptr>();
            // A missing key or a value that is no boolean, such as 1 or "true", reads as false.
            // With {"preview":true} the preview exists and the review does not.
            exists = papers->has(which) && papers->get(which).isBoolean() && papers->getValue<bool>(which);
        }
        break;
    }
    Poco::JSON::Object reply;
    reply.set("isExisted", exists);
    SendJson(response, 200, Stringify(reply));
}

} // namespace backend
