#pragma once

#include "ClassInfoService.h"
#include "Router.h"
#include "SeedData.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace backend {

// The student's class history and personal centre extras. Every route
// checks the caller's chatToken (401) and, with DIR/student_sign_salt, the
// query's tsign (403).
//
//  GET  /Lesson/myLessonList?page=N&size=N&..  the caller's seed lessons that have ended, the
//       latest first, in pages of size (page from 1): {"code":10000,"res":{"list":[lesson
//       records with status, courseCover, courseTypeName, teaPic, ...], "lessonTypeList":
//       [{type, name}, one per course type of the caller's history]}}; a course's
//       "courseType"/"courseTypeName" seed fields name its type, else its style does. A page
//       past the end has an empty list; bad page or size: code 10400.
//  GET  /User/getEnglishNames?type=1|2&..  six English names (1 boys', 2 girls') from a fixed
//       list, the next six on each call of the caller: {"code":10000,"res":{"list":[{"en_name"}]}};
//       another type: code 10400.
//  POST /User/uploadAvatar?..  multipart form with one part "file": a PNG or JPEG picture of at
//       most 2 MB becomes the caller's picture, DIR/static/avatars/<uid>.png|.jpg:
//       {"code":10000,"res":{"avatar_url":..}}; anything else: code 10400 (10413 too large).
//       Later user information replies carry it as "pic".
//
// Threads: handlers run on any server thread; the name cursors are kept under a lock.
class StudentCentreRoutes
{
public:
    StudentCentreRoutes(const SeedData& seed, std::string dataDir, ClassInfoService::TokenLookup lookup);
    void Register(Router& router);

    // "avatars/<uid>.png" (or .jpg) under DIR/static when the account
    // uploaded a picture, else "".
    static std::string AvatarFile(const std::string& dataDir, uint64_t uid);

private:
    void HandleMyLessons(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleEnglishNames(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleUploadAvatar(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // The signed caller from the query, or null (answered).
    const Account* Caller(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                          std::map<std::string, std::string>& params);

    const SeedData& m_seed;
    const std::string m_dataDir;
    ClassInfoService::TokenLookup m_lookup;
    std::mutex m_lock;
    // (uid, type) -> where the next six names start.
    std::map<std::pair<uint64_t, int>, size_t> m_nameCursor;
};

} // namespace backend
