#pragma once

#include "ClassInfoService.h"
#include "Router.h"
#include "SeedData.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace backend {

// The student class details page's routes. The student ones check the
// caller's chatToken and tsign as the other student routes do.
//
//  POST /Lesson/detail?appointId=N&courseType=N&..&chatToken=..&tsign=..  (and
//       /Lesson/historyDetail): {"code":10000,"res":{the lesson's enter-class JSON plus courseCover,
//       courseName, courseTypeName, times, teachName, teachPic, expReportUrl, status, serviceTime,
//       isExpiredCoursePlayback, "menus" with a "lookBack" entry, "preview"/"work" {isOld},
//       previewUrl, reviewUrl, "nodeList"}} for one of the caller's seed lessons, else code 10404.
//       The nodes are the course's "nodes" (relative "url"s get the stand-in's origin), else preview,
//       class, after-class work, picture book and treasure box with states by the lesson's time; a
//       treasure box the caller opened (a visit of type 7) reads 2. DIR/details/<appointId>.json
//       replaces res.
//  POST /Lesson/signAppointFlag?appointId=N&courseId=N&type=N&..  recorded: {"code":10000}.
//  GET  /_backend/student/visits  {"visits":[{uid, appointId, courseId, type}]} in arrival order.
//  GET  /paper/exist?businessId=N, /paper/review/exist?businessId=N (unsigned, the textbook service):
//       {"isExisted": bool} from the course (by its courseId or plain id) "papers" ("preview",
//       "review"; both true when the course has none); false for an unknown course.
//
// Threads: handlers run on any server thread; the visits are kept under a lock.
class StudentDetailRoutes
{
public:
    StudentDetailRoutes(const SeedData& seed, std::string dataDir, ClassInfoService::TokenLookup lookup);
    void Register(Router& router);

    struct Visit
    {
        uint64_t uid = 0;
        uint64_t appointId = 0;
        uint64_t courseId = 0;
        int type = 0;
    };

private:
    void HandleDetail(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleSignAppointFlag(Poco::Net::HTTPServerRequest& request,
                               Poco::Net::HTTPServerResponse& response);
    void HandleVisits(Poco::Net::HTTPServerResponse& response);
    void HandlePaper(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                     const char* which);
    const Account* Caller(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                          std::map<std::string, std::string>& params);
    bool Visited(uint64_t uid, uint64_t appointId, int type) const;

    const SeedData& m_seed;
    const std::string m_dataDir;
    ClassInfoService::TokenLookup m_lookup;
    mutable std::mutex m_lock;
    std::vector<Visit> m_visits;
};

} // namespace backend
