/*
 * Serves a teacher's timetable in two forms, an HTML page with the data set into its script and
 * the same data as plain JSON, and writes three more teacher pages to disk when constructed. Both
 * handlers let Caller match the token to relId and LessonsJson build the data. They part on
 * refusal: the page is still sent, with an error object in place of the lessons, while the JSON
 * form answers 401.
 */
#include "TeacherTimetableRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"
#include "RouteParams.h"
#include "TeacherPages.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/URI.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {
namespace {

const char kWhere[] = "TeacherTimetable";

using route::Params;
using route::QueryOf;

// Replaces the first match only and returns the text unchanged when there is none, so a page
// without the marker goes out as it is.
std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// JSON inside a script element: "</" would end the element.
std::string ScriptSafe(std::string json)
{
    // Two characters become three, so the search goes on 3 further along, past the new text.
    // "</script>" turns into "<\/script>", and since JSON reads "\/" as "/", the parsed value
    // stays the same.
    for (size_t at = json.find("</"); at != std::string::npos; at = json.find("</", at + 3)) {
        json.replace(at, 2, "<\\/");
    }
    return json;
}

std::string WithReportScript(const char* page)
{
    return Replace(page, "/*REPORT_SCRIPT*/", kTeacherReportScript);
}

void SendHtml(Poco::Net::HTTPServerResponse& response, const std::string& html)
{
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType("text/html; charset=utf-8");
    // The timetable page holds one caller's lessons, so no cache may keep it for the next.
    response.set("Cache-Control", "no-store");
    response.setContentLength(static_cast<std::streamsize>(html.size()));
    response.send() << html;
}

} // namespace

TeacherTimetableRoutes::TeacherTimetableRoutes(const SeedData& seed, std::string dataDir,
                                               AccountLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
    // Ours: written afresh at every start, served by /pages/.
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(m_dataDir) / "pages" / "teacher";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::pair<const char*, const char*> pages[] = {{"answer.html", kTeacherAnswerPage},
                                                         {"book.html", kTeacherBookPage},
                                                         {"help.html", kTeacherHelpPage}};
    for (const auto& [name, text] : pages) {
        // The temporary stream closes at the end of the statement, so each page is fully written
        // before the next begins. A failed write does not throw, and construction goes on.
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << WithReportScript(text);
    }
}

void TeacherTimetableRoutes::Register(Router& router)
{
    router.Add("GET", "/Qz/Timetable/index", [this](auto& rq, auto& rs) { HandleIndex(rq, rs); });
    router.Add("GET", "/Qz/Timetable/lessons", [this](auto& rq, auto& rs) { HandleLessons(rq, rs); });
}

// Fills *error only when it returns null. relId is tested first, so a malformed one is reported
// before the token is looked up.
const Account* TeacherTimetableRoutes::Caller(Poco::Net::HTTPServerRequest& request, std::string* error) const
{
    std::map<std::string, std::string> params = QueryOf(request, kWhere);
    if (!IsDigits(params["relId"]) || params["relId"].empty()) {
        *error = "relId must be a number";
        return nullptr;
    }
    const Account* account = m_lookup(params["token"]);
    // Compared as text: "07" passes the digit test but does not match uid 7.
    if (account == nullptr || std::to_string(account->uid) != params["relId"]) {
        *error = "invalid token";
        return nullptr;
    }
    return account;
}

std::string TeacherTimetableRoutes::LessonsJson(const Account& account) const
{
    // Taken once, so all lessons in a reply are worked out for the same moment.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    Poco::JSON::Array::Ptr lessons = new Poco::JSON::Array;
    for (const Course& course : m_seed.courses) {
        // Only the courses this account belongs to are listed, in the seed's order.
        if (!IsMember(course, account.uid)) {
            continue;
        }
        const LessonTimes times = TimesOf(course, now);
        Poco::JSON::Object::Ptr lesson = new Poco::JSON::Object;
        lesson->set("id", PlainClassId(course));
        lesson->set("style", course.style);
        // A course without a name is shown by its number, such as "Lesson 12". The title further
        // down reads this value back, so it has to be set first.
        lesson->set("name",
                    course.name.empty() ? "Lesson " + std::to_string(PlainClassId(course)) : course.name);
        lesson->set("start", times.start);
        lesson->set("end", times.end);
        lesson->set("enterClass", ClassroomJson(m_seed, course, account, now));
        // What the courseware player is handed: the lesson's book, as text
        // with quotes, blanks and a line break, as real contents carry them.
        Poco::JSON::Object courseware;
        courseware.set("classId", PlainClassId(course));
        courseware.set("book", course.bookPdf.empty() ? "book.pdf" : course.bookPdf);
        courseware.set("title", "\"" + lesson->getValue<std::string>("name") + "\" unit 1\nlesson 1");
        std::ostringstream text;
        courseware.stringify(text);
        // Stored as a string and not as an object, so the page must parse it a second time. The
        // quotes and the line break in the title are therefore escaped twice in the final text.
        lesson->set("courseware", text.str());
        lessons->add(lesson);
    }
    Poco::JSON::Object data;
    data.set("teacher", account.name);
    data.set("lessons", lessons);
    std::ostringstream out;
    data.stringify(out);
    return out.str();
}

void TeacherTimetableRoutes::HandleIndex(Poco::Net::HTTPServerRequest& request,
                                         Poco::Net::HTTPServerResponse& response) const
{
    std::string error;
    const Account* account = Caller(request, &error);
    std::string data;
    if (account == nullptr) {
        Log(kWhere, "timetable refused: " + error);
        // A refusal takes the place of the lessons in the same page, still with HTTP status 200,
        // so the page's script has to look for "error".
        Poco::JSON::Object refusal;
        refusal.set("error", error);
        std::ostringstream out;
        refusal.stringify(out);
        data = out.str();
    } else {
        Log(kWhere, "timetable of " + account->name);
        data = LessonsJson(*account);
    }
    // The report script goes in first and the data last, so a marker text inside a lesson name is
    // not taken for the script's place. The data marker includes the "null" after it; leaving that
    // out would put a stray null behind the data.
    SendHtml(response,
             Replace(WithReportScript(kTeacherTimetablePage), "/*TIMETABLE_DATA*/null", ScriptSafe(data)));
}

void TeacherTimetableRoutes::HandleLessons(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response) const
{
    std::string error;
    const Account* account = Caller(request, &error);
    if (account == nullptr) {
        Log(kWhere, "lessons refused: " + error);
        // Every refusal by Caller is sent as 401, a relId that is no number included.
        SendJsonError(response, 401, error);
        return;
    }
    // Sent without ScriptSafe, since this JSON does not stand inside a script element.
    SendJson(response, 200, LessonsJson(*account));
}

} // namespace backend
