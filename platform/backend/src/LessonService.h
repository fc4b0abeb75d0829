#pragma once

#include "Router.h"
#include "SeedData.h"

#include <Poco/JSON/Object.h>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace backend {

// A student web service request's "tsign": the upper-case MD5 of the sorted
// non-empty pairs and the salt; every request passes without a salt.
bool StudentSignOk(const std::map<std::string, std::string>& params, const std::string& salt);
// The account of a signed student web request: the query's and the form
// body's pairs go into params, "chatToken" must name an account and "tsign"
// must be present and pass (DIR/student_sign_salt). Null after answering
// 400 or 413 (unreadable body), 401 or 403, each logged under where.
const Account* SignedStudentCaller(const char* where, Poco::Net::HTTPServerRequest& request,
                                   Poco::Net::HTTPServerResponse& response,
                                   const std::function<const Account*(const std::string&)>& lookup,
                                   const std::string& dataDir, size_t maxBodyBytes,
                                   std::map<std::string, std::string>& params);
// The student web service's lesson details and the gateway's classroom
// uploads.
//
//  POST /Lesson/getEnterClassDetail?appointId=N&courseType=N&startTime=N&chatToken=..&tsign=..
//       -> {"code":10000,"msg":"success","res":{the lesson's enter-class JSON, CourseJson.h}}. The reply is
//       DIR/lessons/<appointId>.json as it stands when that file exists (fixtures), else one
//       made for a seed course the caller belongs to; {"code":10001,...} for an unknown lesson.
//       401 for a token no account holds, 400 for missing or non-numeric values. With
//       DIR/student_sign_salt the "tsign" (upper-case MD5 of the sorted non-empty pairs and
//       the salt) is checked too.
//  POST /teacher_tracking/api/tracking/event  JSON body of one teacher action; with
//       DIR/tracking_salt its "sign" (MD5 of teacherId, "teacher", timestamp and the salt) is
//       checked. Each accepted body is appended as one line to DIR/uploads/tracking_events.jsonl.
//  POST /prs/api/zod/audit/submit_demo_video_record  form body of a class video; the token
//       must be an account's, t_id that account's uid and duration a non-negative integer.
//       Each accepted record (tokens left out) goes to DIR/uploads/demo_video_records.jsonl.
//  GET  /user/image/get_temp_token  the object store's credentials service under the
//       gateway's own path (register after ObjectStorage).
//  POST /midplatform_user_learning/user_event_log/add?...&relId=N&token=..  JSON body of one
//       courseware event; the query's token must be an account's and relId that account's
//       uid (401 otherwise), the body an object with every key of the event record (400
//       otherwise). Each accepted body is appended as one line to DIR/cocos_events.jsonl.
//
// Threads: handlers run on any server thread; the record files are appended under a lock.
class LessonService
{
public:
    static constexpr size_t kMaxBodyBytes = 1024 * 1024;

    LessonService(const SeedData& seed, std::string dataDir);
    void Register(Router& router);

private:
    void HandleEnterClassDetail(Poco::Net::HTTPServerRequest& request,
                                Poco::Net::HTTPServerResponse& response);
    void HandleTrackingEvent(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleVideoRecord(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleCocosEvent(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // The first line of DIR/<name>, or empty when there is none.
    std::string Setting(const std::string& name) const;
    // Appends to DIR/uploads/<file>, or to DIR/<file> when atRoot.
    void Append(const std::string& file, const std::string& line, bool atRoot = false);

    const SeedData& m_seed;
    const std::string m_dataDir;
    std::mutex m_fileLock;
};

} // namespace backend
