#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace backend {

// Teacher substitution of the one-to-one classes.
//
//  GET /QzClass/getSubstituteData?appointId=..&relId=..&token=..   the class's substitution state
//       from DIR/substitute/<classId>.json (an object: the reply's "res"; a teacher's "teaPicUrl"
//       given as a path is served from the stand-in), {"status": -1} without one:
//       {"code":1,"res":{...}}. Refused (code 10401) unless token is relId's and relId a
//       member of the class.
//  GET /QzClass/saveSubstituteData?appointId=..&relId=..&token=..&isNeedSubstitute=N   a member's
//       choice, recorded: {"code":1}.
//  GET /User/setAllowSubstitute?appoint_id=..&relId=..&token=..&status=N   a member allows
//       automatic substitution, recorded: {"code":10000}.
//  GET /ClassRoom/getSubstituteData?appointId=..&chatToken=..&userId=..&tsign=..
//  GET /ClassRoom/saveSubstituteData?appointId=..&isNeedSubstitute=N&chatToken=..&userId=..&tsign=..
//  GET /ClassRoom/setSubstitute?isAllowSubstitute=N&chatToken=..&userId=..&tsign=..
//       the student program's signed forms of the three above (the same replies; the automatic
//       setting belongs to no class, recorded with class 0): chatToken must be an account's and
//       userId that account's (401 otherwise); with DIR/student_sign_salt the "tsign" is checked
//       too (403).
//  GET /images/<name>   a teacher's head picture, DIR/images/<name> (plain names only;
//       "teacher1.svg" and "nova.svg" are written when missing), for the substitution window.
//  GET /_backend/substitute   {"choices": [{"classId","uid","isNeedSubstitute"}], "auto": [{...,"status"}]}
//
// Threads: any server thread; the records are kept under a lock.
class SubstituteRoutes
{
public:
    static constexpr int kTaken = 1;
    static constexpr int kAutoTaken = 10000;
    static constexpr int kRefused = 10401;

    using AccountLookup = std::function<const Account*(const std::string& token)>;
    SubstituteRoutes(const SeedData& seed, std::string dataDir, AccountLookup lookup);

    void Register(Router& router);

private:
    struct Record
    {
        uint64_t classId = 0;
        uint64_t uid = 0;
        int value = 0;
    };
    void HandleState(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                     bool student);
    void HandleChoice(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                      bool automatic, bool student);
    // The student program's signed caller; null after a refusal was sent.
    const Account* SignedStudent(const std::map<std::string, std::string>& params,
                                 Poco::Net::HTTPServerResponse& response);
    void Keep(bool automatic, uint64_t classId, uint64_t uid, const std::string& valueText,
              Poco::Net::HTTPServerResponse& response);
    void HandleRecords(Poco::Net::HTTPServerResponse& response);
    void HandleImage(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void WriteSeedImages() const;
    // The member's class of the class id text; null after a refusal was sent.
    const Course* MemberCourse(const std::string& classId, const std::string& token, const std::string& relId,
                               uint64_t* uid, Poco::Net::HTTPServerResponse& response);

    const SeedData& m_seed;
    const std::string m_dataDir;
    AccountLookup m_lookup;
    std::mutex m_lock;
    std::vector<Record> m_choices;
    std::vector<Record> m_auto;
};

} // namespace backend
