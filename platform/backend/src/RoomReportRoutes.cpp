#include "RoomReportRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"
#include "LessonService.h"
#include "RouteParams.h"
#include "StudentPages.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>
#include <Poco/URI.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace backend {

namespace {

constexpr const char* kWhere = "RoomReportRoutes";
constexpr const char* kPagesPrefix = "/pages/";

// The level page a one-to-one teacher sees: its button closes the window
// through the client's page call.
constexpr const char* kLevelPage = R"PAGE(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Student level</title></head>
<body>
<h3>Set the student's level</h3>
<p><label><input type="radio" name="level" value="1" checked> Starter</label>
<label><input type="radio" name="level" value="2"> Reader</label></p>
<button id="done" onclick="closePage()" > Done</ button>
                                   <script> function closePage()
{
    if (typeof window.QzJs_get == = 'function') {
        window.QzJs_get('close_cur_win', '');
    }
}
</script>
</body></html>
)PAGE";

using route::Get;
using route::Params;
using route::QueryOf;

// The seed course or group named room_id that uid belongs to.
bool InRoom(const SeedData& seed, uint64_t roomId, uint64_t uid)
{
    for (const Course& course : seed.courses) {
        if ((course.classId == roomId || PlainClassId(course) == roomId) && IsMember(course, uid)) {
            return true;
        }
        for (const Course::SubClass& group : course.subClasses) {
            if (group.subClassId == roomId && course.SubClassOf(uid) == roomId) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

void MergeSeedEnterClass(const Course& course, Poco::JSON::Object& data)
{
    if (course.enterClass.empty()) {
        return;
    }
    try {
        Poco::JSON::Parser parser;
        const Poco::JSON::Object::Ptr extra =
            parser.parse(course.enterClass).extract<Poco::JSON::Object::Ptr>();
        for (const auto& [name, value] : *extra) {
            data.set(name, value);
        }
    } catch (const Poco::Exception& e) {
        // The seed reader checked the object; a failure here is a fault of ours.
        Log(kWhere,
            "enterClass of course " + std::to_string(course.classId) + " unreadable: " + e.displayText());
    }
}

RoomReportRoutes::RoomReportRoutes(const SeedData& seed, std::string dataDir, AccountLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
    const fs::path pages = fs::path(m_dataDir) / "pages";
    const fs::path level = pages / "level.html";
    std::error_code ec;
    if (!fs::exists(level, ec)) {
        fs::create_directories(pages, ec);
        std::ofstream(level, std::ios::binary) << kLevelPage;
    }
    // The student pages are ours: written afresh at every start.
    fs::create_directories(pages / "student", ec);
    for (const char* name : {"common", "questions", "review", "unittask", "tokopark", "picturebook"}) {
        std::ofstream(pages / "student" / (std::string(name) + ".html"), std::ios::binary | std::ios::trunc)
            << kStudentCommonPage;
    }
}

void RoomReportRoutes::Register(Router& router)
{
    router.Add("GET", "/Im/login_room", [this](auto& rq, auto& rs) { HandleLoginRoom(rq, rs); });
    router.Add("GET", "/_backend/im/login_room", [this](auto& rq, auto& rs) { HandleReports(rq, rs); });
    router.AddPrefix("GET", kPagesPrefix, [this](auto& rq, auto& rs) { HandlePage(rq, rs); });
}

void RoomReportRoutes::HandleLoginRoom(Poco::Net::HTTPServerRequest& request,
                                       Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request, kWhere);
    const Account* account = m_lookup(Get(params, "chatToken"));
    if (account == nullptr) {
        Log(kWhere, "room report refused: unknown token");
        SendJsonError(response, 401, "invalid token");
        return;
    }
    if (params.find("tsign") == params.end() ||
        !StudentSignOk(params, ReadSettingFile(m_dataDir, "student_sign_salt"))) {
        Log(kWhere, "room report refused: bad tsign");
        SendJsonError(response, 403, "bad signature");
        return;
    }
    const std::string type = Get(params, "type");
    Poco::UInt64 roomId = 0;
    if ((type != "iin" && type != "iout") || !IsDigits(Get(params, "room_id")) ||
        !Poco::NumberParser::tryParseUnsigned64(Get(params, "room_id"), roomId)) {
        Log(kWhere, "room report refused: bad type or room_id");
        SendJsonError(response, 400, "bad type or room_id");
        return;
    }
    if (!InRoom(m_seed, roomId, account->uid)) {
        Log(kWhere, "room report refused: " + std::to_string(account->uid) + " is not in room " +
                        std::to_string(roomId));
        SendJsonError(response, 404, "not a member of the room");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reports.push_back({type, account->uid, roomId});
    }
    SendJson(response, 200, "{\"code\":10000,\"msg\":\"success\"}");
}

void RoomReportRoutes::HandleReports(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response)
{
    Poco::JSON::Array reports;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Report& r : m_reports) {
            Poco::JSON::Object o;
            o.set("type", r.type);
            o.set("uid", static_cast<Poco::UInt64>(r.uid));
            o.set("room_id", static_cast<Poco::UInt64>(r.roomId));
            reports.add(o);
        }
    }
    Poco::JSON::Object body;
    body.set("reports", reports);
    std::ostringstream out;
    body.stringify(out);
    SendJson(response, 200, out.str());
}

std::string RoomReportRoutes::PageFile(const std::string& decodedPath) const
{
    if (decodedPath.compare(0, std::strlen(kPagesPrefix), kPagesPrefix) != 0) {
        return std::string();
    }
    const std::string rest = decodedPath.substr(std::strlen(kPagesPrefix));
    if (rest.empty()) {
        return std::string();
    }
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t end = std::min(rest.find('/', start), rest.size());
        const std::string segment = rest.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return std::string();
        }
        for (unsigned char c : segment) {
            if (c < 0x20 || c == 0x7f || c == '\\') {
                return std::string();
            }
        }
        start = end + 1;
    }
    return (fs::path(m_dataDir) / "pages" / rest).string();
}

void RoomReportRoutes::HandlePage(Poco::Net::HTTPServerRequest& request,
                                  Poco::Net::HTTPServerResponse& response)
{
    std::string file;
    try {
        file = PageFile(Poco::URI(request.getURI()).getPath());
    } catch (const Poco::Exception& e) {
        Log(kWhere, "page path unreadable: " + e.displayText());
    }
    if (file.empty()) {
        Log(kWhere, "page path refused: " + request.getURI());
        SendJsonError(response, 400, "bad path");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    if (!in || !fs::is_regular_file(file, ec)) {
        SendJsonError(response, 404, "not found");
        return;
    }
    std::ostringstream content;
    content << in.rdbuf();
    const std::string bytes = content.str();
    const bool html = file.size() > 5 && file.compare(file.size() - 5, 5, ".html") == 0;
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType(html ? "text/html; charset=utf-8" : "application/octet-stream");
    response.setContentLength(static_cast<std::streamsize>(bytes.size()));
    response.send() << bytes;
}

} // namespace backend
