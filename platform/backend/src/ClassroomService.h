#pragma once

#include "ClassInfoService.h"
#include "Router.h"
#include "SeedData.h"

#include <Poco/JSON/Object.h>
#include <map>
#include <mutex>
#include <string>

namespace backend {

// What the main program asks around entering a class. Every route checks
// the caller's token (and, where a class is named, membership); a fixture
// file under DIR replaces the built answer.
//
//  GET  /MyLesson/getSingleClassInfo?id=N&style=N&relId=N&token=..  the main service's
//       enter-class JSON (CourseJson.h) of a seed course the account relId belongs to, named
//       by its plain id and style or by its key:
//       {"code":1,"res":{"data":{...}}}; a course with "webQzUrl" carries "WebQzUrl".
//       DIR/classinfo/<id>.json replaces data. Code 10401 (token), 10404 (not a member),
//       10400 (bad fields), each with res.remindMsg.
//  POST /QzPopup/getClassPopup?relId=N&token=..  the course configuration:
//       {"code":1,"res":{"tool_sets":{...}}}; DIR/class_popup.json is sent as it stands.
//  POST /Conf/getClassPopup?..&chatToken=..&tsign=..  the same for the student web service.
//  POST /Mock/getLessonDetail  form bookId, isH5room, role, relId, type, token, ...: a
//       mock lesson of a numeric material: {"code":1,"res":{enter-class JSON}};
//       DIR/mock/<bookId>.json replaces res; another material gives
//       {"code":0,"res":{"remindMsg":..}}.
//  POST /Lesson/lessonList?..&chatToken=..&tsign=..  the account's seed courses:
//       {"code":10000,"res":{"list":[{appointId, courseType, qzCourseType, courseNameCn,
//       courseNameEn, startTime, endTime, ...}]}} (CourseJson.h).
//  POST /User/getUserInfo?..&chatToken=..&tsign=..  {"code":10000,"res":{relId, nickName,
//       roleStyle}}; also by GET, with "userId" the caller's own uid (else code 10403).
//       Its "pic" is the picture the account uploaded (StudentCentreRoutes.h), else the default.
//  POST /User/updateInfo?nickName=..&sex=1|2&birthday=yyyy-MM-dd&..  the personal centre's
//       changes (a name of 1 to 20 characters; code 10400 for anything else), carried by later
//       user information replies.
//
// Threads: handlers run on any server thread; nothing is kept.
class ClassroomService
{
public:
    ClassroomService(const SeedData& seed, std::string dataDir, ClassInfoService::TokenLookup lookup);
    void Register(Router& router);

private:
    void HandleClassInfo(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleClassPopup(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                          bool student);
    void HandleLessonDetail(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleLessonList(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleUserInfo(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleUpdateInfo(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleGlobalConf(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleAfterClassEntrance(Poco::Net::HTTPServerRequest& request,
                                  Poco::Net::HTTPServerResponse& response);
    void HandleStatic(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleTrialReserve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // The account of a signed student web service request, or null (answered).
    // Its parameters travel in the query or, for a POST, in a form body too
    // (params, when given, receives them all).
    const Account* StudentCaller(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response,
                                 std::map<std::string, std::string>* params = nullptr);
    // The file under DIR/static a decoded "/static/..." path names, or ""
    // when a segment is empty, "." or "..", or holds a control character or
    // a backslash.
    std::string StaticFile(const std::string& decodedPath) const;
    // DIR/<relative> as text, or empty.
    std::string Fixture(const std::string& relative) const;

    const SeedData& m_seed;
    const std::string m_dataDir;
    ClassInfoService::TokenLookup m_lookup;
    // What the students changed on their personal centre (uid -> key -> value).
    mutable std::mutex m_infoLock;
    std::map<uint64_t, std::map<std::string, std::string>> m_infoChanges;
};

} // namespace backend
