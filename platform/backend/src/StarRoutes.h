#pragma once

#include "Router.h"
#include "SeedData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace backend {

class ClassExtras;

// The star services of the back-end, on the class's one star state (the
// totals the signalling's star requests and POST /_backend/class/stars use).
// A class is named by its plain id and style ("cid", "ctype") and kept under
// the seed course's key; a member by its signalling uid.
//
// Main service, signed with "sign": the MD5 of the other parameters in key
// order ("k=v&..."), values as sent, followed by the PHP salt
// (DIR/php_sign_salt, else the client's default):
//  POST /StuStars/syncClassStars?appid&timestamp&cid&ctype&gid&uid&urole&sign
//       uid (a plain id or a signalling uid) must be a member of the class;
//       {"code":0,"data":{"person":[{"sid":"<uid>","stars":N}]}} for the class's students (in a
//       one-to-one class its one student: the asking one, else the first of the seed).
//  POST /StuStars/sendStarsToPerson?appid&timestamp&cid&ctype&stars&sender_type&sender_id
//       &person[i][gid]&person[i][sid]&sign   adds stars to each receiver.
//  POST /StuStars/sendStarsToGroup?...&gids=g1,g2&sign   adds stars to each group of the class.
// Student web service, with "chatToken" and "tsign" (DIR/student_sign_salt):
//  GET|POST /User/syncClassStars?uid&cid&ctype&gid   {"code":10000,"res":{"data":{"person":[...]}}}
//  GET|POST /ClassRoom/sendStarsToPerson?...&person=[{"sid","gid"}]   adds stars.
// The one-to-one room's credit award (not a star total: the same award
// reaches the totals through the star upload):
//  GET  /Credit/awardStar?appoint_id&token&time&ssoToken&terminal_os&student_id&star_num&sender
//       token an account's, appoint_id a class of it, student_id a member; recorded.
// Refusals: 403 for a missing or wrong signature, an unknown token or a
// sender or receiver outside the class; 400 for malformed numbers.
// Control route:
//  GET  /_backend/stars?classId=N   {"classId", "stars": {"<uid>": N}, "awards":
//       [{"appointId", "sender", "student", "stars", "kind"}]}
//
// Threads: handlers run on any server thread; the totals are locked by
// ClassExtras, the awards here.
class StarRoutes
{
public:
    using AccountLookup = std::function<const Account*(const std::string& token)>;
    // The salt the client signs with unless its settings name another.
    static constexpr const char* kDefaultPhpSalt =
        "u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8dKLzdocJ2isAjIhKtJ0RlgLKOmxgJ";
    static constexpr uint32_t kMaxStarsPerAward = 100;

    StarRoutes(const SeedData& seed, std::string dataDir, AccountLookup lookup, ClassExtras& stars);
    void Register(Router& router);

    using Params = std::map<std::string, std::string>;
    // The "sign" of the other parameters with the salt.
    static std::string PhpSign(const Params& params, const std::string& salt);

private:
    struct Award
    {
        uint64_t appointId = 0;
        uint64_t sender = 0;
        uint64_t student = 0;
        uint32_t stars = 0;
        std::string kind;
    };

    void HandleSync(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                    bool studentWeb);
    void HandleSendPerson(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                          bool studentWeb);
    void HandleSendGroup(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleAward(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleState(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    // The caller's check; false after the refusal was sent.
    bool CheckPhpSign(const Params& params, Poco::Net::HTTPServerResponse& response) const;
    bool CheckStudentWeb(const Params& params, Poco::Net::HTTPServerResponse& response) const;
    // The course "cid"/"ctype" name; null (refusal sent) for none.
    const Course* CourseOf(const Params& params, Poco::Net::HTTPServerResponse& response) const;
    // The member of the course a plain id or signalling uid names; 0 for none.
    uint64_t MemberOf(const Course& course, const std::string& id) const;
    void AddAndReply(const Course& course, const std::vector<uint64_t>& receivers, uint32_t stars,
                     Poco::Net::HTTPServerResponse& response, bool studentWeb);
    std::string PersonJson(const Course& course, const std::vector<uint64_t>& only) const;

    const SeedData& m_seed;
    const std::string m_dataDir;
    AccountLookup m_lookup;
    ClassExtras& m_stars;
    std::mutex m_lock;
    std::vector<Award> m_awards;
};

} // namespace backend
