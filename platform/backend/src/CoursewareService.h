#pragma once

#include "Router.h"
#include "SeedData.h"

#include <mutex>
#include <string>

namespace backend {

// The PDF courseware of the seeded courses and the whiteboard's course
// information report.
//
//  GET  /courseware/<file>        a file of DIR/courseware; a name that is not a plain file name
//                                 (separators, "..", control characters) or a missing file is 404.
//                                 "book.pdf", a 5-page PDF with big page numbers, is written there
//                                 when missing: the book of every course without one; and
//                                 "book2.pdf", 3 pages, the book a class switches to.
//  POST /reporthttp/reportbaseinfo
//                                 Base64 of a JSON object whose "baseInfo" names a seeded course
//                                 ("classId": its key or class id, decimal text), else 400;
//                                 {"ecode":0}, or {"ecode":1} while DIR/coursereport_fail exists.
//                                 Each accepted report is one line of DIR/coursereports.jsonl.
//
// Threads: every handler may run on any server thread.
class CoursewareService
{
public:
    static constexpr const char* kDefaultBook = "book.pdf";
    static constexpr const char* kSecondBook = "book2.pdf";
    static constexpr size_t kMaxReportBytes = 256 * 1024;

    CoursewareService(SeedData& seed, std::string dataDir);
    // Writes the default book and fills the seed's courseware MD5s; base is
    // "http[s]://127.0.0.1:<port>".
    void Prepare(const std::string& base);
    void Register(Router& router);

    // A PDF of pages big page numbers.
    static std::string MakeNumberedPdf(int pages);

private:
    void HandleFile(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleReport(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    SeedData& m_seed;
    const std::string m_dataDir;
    std::mutex m_lock;
};

} // namespace backend
