#pragma once

#include "Router.h"
#include "SeedData.h"

#include <Poco/JSON/Object.h>
#include <functional>
#include <string>

namespace backend {

// The one-to-one class's book lists and the teacher's book changes.
//
//  GET /Qz/MyLesson/getTrailBookList?appoint_id=..&relId=..&token=..   the class's books from
//       DIR/books/<classId>.json ({"bookPdfList": [...], "bookH5List": [...]}): {"code":1,
//       "res":{"bookPdfList","bookH5List"}}; a PDF book's "stuUrl" given as a path is served
//       from the stand-in, and an empty MD5 of a book there is that file's; the book "bookId"
//       names (the one in use) is left out. Refused (code 10401) unless token is relId's and
//       relId a member.
//  GET /QzClass/updateAppointCoursePdfId?relId=..&token=..&appointId=..&courseId=..   the class's
//       teacher switches to one of its PDF books; the class's later enter-class texts carry
//       it as "courseId" and its courseware addresses. 10401 for anyone else, 10404 for a book
//       the class does not list.
//  GET /Qz/QzClass/qzForceUsePdf?relId=..&token=..&appointId=..   the class's teacher leaves
//       the web material for good: later enter-class texts are not H5.
//
//  GET /CcFollowInQz/getBookList?relId=..&ssoToken=..   the lecture materials a course consultant
//       (account role 64 or 65; token or ssoToken is relId's) may show while it controls a class:
//       {"code":10000,"res":{"list":[book data]}} from DIR/cc_materials.json ({"list": [...]}, each
//       {"book_id","book_name_info":{"course_name_cn","course_name_en"},"pdf_book_info":
//       {"tea_pdf_url","stu_pdf_url"},"h5_book_info":{...}}; addresses given as paths are served
//       from the stand-in). 10401 for anyone else.
//
// DIR/books/900001.json, the seeded one-to-one class's two PDF books (the
// stand-in's "book.pdf" and "book2.pdf"), and DIR/cc_materials.json, one
// lecture material on "book2.pdf", are written when missing.
//
// Threads: any server thread; the choices live in the seed's BookChoices.
class BookRoutes
{
public:
    static constexpr int kTaken = 1;
    static constexpr int kRefused = 10401;
    static constexpr int kUnknownBook = 10404;
    static constexpr uint64_t kSeedClass = 900001;
    static constexpr uint64_t kSeedFirstBook = 7001;
    static constexpr uint64_t kSeedSecondBook = 7002;
    static constexpr uint64_t kSeedMaterial = 8001;
    static constexpr int kMaterialsTaken = 10000;

    using AccountLookup = std::function<const Account*(const std::string& token)>;
    BookRoutes(const SeedData& seed, std::string dataDir, AccountLookup lookup);

    void Register(Router& router);

private:
    void HandleBookList(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleChangeBook(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleForcePdf(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleMaterialList(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // The course of the class id text that the token's account belongs to
    // (teacherOnly: as its teacher); null after a refusal was sent.
    const Course* CourseOf(const std::string& classId, const std::string& token, const std::string& relId,
                           bool teacherOnly, Poco::Net::HTTPServerResponse& response, const char* what);
    // The class's book file as an object; null when missing or malformed.
    Poco::JSON::Object::Ptr Books(uint64_t classId) const;
    std::string Absolute(const std::string& address) const;
    // An empty md5Key of a book on the stand-in's courseware route gets that
    // file's MD5.
    void FillMd5(const Poco::JSON::Object& book, const char* urlKey, const char* md5Key,
                 Poco::JSON::Object& out) const;
    void WriteSeedBooks() const;
    void WriteSeedMaterials() const;

    const SeedData& m_seed;
    const std::string m_dataDir;
    AccountLookup m_lookup;
};

} // namespace backend
