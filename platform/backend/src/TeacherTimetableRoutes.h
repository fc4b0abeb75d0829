#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <string>

// The teacher's timetable page and its pages (our own, in pages/teacher):
//
//  GET /Qz/Timetable/index?relId=N&token=..&...   the timetable page with
//      the account's lessons (name, times, the enter-class JSON Enter hands
//      over, the courseware content); relId and token must be the account's,
//      else the page reports "cpp_TokenError".
//  GET /Qz/Timetable/lessons?relId=N&token=..     the same lessons as JSON
//      ({"teacher", "lessons": [...]}), fetched by the page on a refresh
//      suggestion; {"error"} with 401 for a token that is not the account's.
//  The speech-grading answer page, the booking page and the help page are
//  written below DIR/pages/teacher at start and served by /pages/.
//
// Threads: any server thread; the seed is read only.
namespace backend {

class TeacherTimetableRoutes
{
public:
    using AccountLookup = std::function<const Account*(const std::string& token)>;
    TeacherTimetableRoutes(const SeedData& seed, std::string dataDir, AccountLookup lookup);
    void Register(Router& router);

private:
    // Null (and error set) when relId and token do not name one account.
    const Account* Caller(Poco::Net::HTTPServerRequest& request, std::string* error) const;
    std::string LessonsJson(const Account& account) const;
    void HandleIndex(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) const;
    void HandleLessons(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) const;

    const SeedData& m_seed;
    std::string m_dataDir;
    AccountLookup m_lookup;
};

} // namespace backend
