#include "BookRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {
namespace {

constexpr int kTeacherRole = 1;
constexpr size_t kMaxBookFileBytes = 1024 * 1024;

std::string Answer(int code, const std::string& message)
{
    Poco::JSON::Object reply;
    reply.set("code", code);
    reply.set("msg", message);
    std::ostringstream out;
    reply.stringify(out);
    return out.str();
}

std::map<std::string, std::string> QueryParams(const Poco::Net::HTTPServerRequest& request)
{
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
        params[name] = value;
    }
    return params;
}

bool ToId(const std::string& text, uint64_t* out)
{
    if (!IsDigits(text) || text.empty() || text.size() > 19) {
        return false;
    }
    *out = std::stoull(text);
    return true;
}

} // namespace

BookRoutes::BookRoutes(const SeedData& seed, std::string dataDir, AccountLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
    WriteSeedBooks();
    WriteSeedMaterials();
}

void BookRoutes::WriteSeedMaterials() const
{
    if (m_dataDir.empty()) {
        return;
    }
    const std::filesystem::path file = std::filesystem::path(m_dataDir) / "cc_materials.json";
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        return;
    }
    std::ofstream(file, std::ios::binary)
        << "{\"list\": [\n"
           "  {\"book_id\": \""
        << kSeedMaterial
        << "\", \"book_name_info\": {\"course_name_cn\": \"数字 1 到 3\", \"course_name_en\": "
           "\"Numbers 1 to 3 (lecture)\"},\n"
           "   \"pdf_book_info\": {\"tea_pdf_url\": \"/courseware/book2.pdf\", \"stu_pdf_url\": "
           "\"/courseware/book2.pdf\"}}\n"
           "]}\n";
}

void BookRoutes::WriteSeedBooks() const
{
    const std::filesystem::path folder = std::filesystem::path(m_dataDir) / "books";
    const std::filesystem::path file = folder / (std::to_string(kSeedClass) + ".json");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (std::filesystem::exists(file, error)) {
        return;
    }
    std::ofstream(file, std::ios::binary)
        << "{\"bookPdfList\": [\n"
           "  {\"id\": "
        << kSeedFirstBook
        << ", \"name\": \"Numbers 1 to 5\", \"teaUrl\": \"/courseware/book.pdf\",\n"
           "   \"teaCourseSourceMd5\": \"\", \"stuUrl\": \"/courseware/book.pdf\", \"stuCourseSourceMd5\": "
           "\"\"},\n"
           "  {\"id\": "
        << kSeedSecondBook
        << ", \"name\": \"Numbers 1 to 3\", \"teaUrl\": \"/courseware/book2.pdf\",\n"
           "   \"teaCourseSourceMd5\": \"\", \"stuUrl\": \"/courseware/book2.pdf\", \"stuCourseSourceMd5\": "
           "\"\"}\n"
           "],\n"
           " \"bookH5List\": []}\n";
}

void BookRoutes::Register(Router& router)
{
    router.Add("GET", "/Qz/MyLesson/getTrailBookList",
               [this](auto& rq, auto& rs) { HandleBookList(rq, rs); });
    router.Add("GET", "/QzClass/updateAppointCoursePdfId",
               [this](auto& rq, auto& rs) { HandleChangeBook(rq, rs); });
    router.Add("GET", "/Qz/QzClass/qzForceUsePdf", [this](auto& rq, auto& rs) { HandleForcePdf(rq, rs); });
    router.Add("GET", "/CcFollowInQz/getBookList",
               [this](auto& rq, auto& rs) { HandleMaterialList(rq, rs); });
}

std::string BookRoutes::Absolute(const std::string& address) const
{
    return !address.empty() && address[0] == '/' ? m_seed.coursewareBase + address : address;
}

void BookRoutes::FillMd5(const Poco::JSON::Object& book, const char* urlKey, const char* md5Key,
                         Poco::JSON::Object& out) const
{
    static const std::string kCourseware = "/courseware/";
    if (!book.optValue<std::string>(md5Key, "").empty()) {
        return;
    }
    const std::string address = book.optValue<std::string>(urlKey, "");
    if (address.rfind(kCourseware, 0) != 0) {
        return;
    }
    const auto md5 = m_seed.coursewareMd5.find(address.substr(kCourseware.size()));
    if (md5 != m_seed.coursewareMd5.end()) {
        out.set(md5Key, md5->second);
    }
}

Poco::JSON::Object::Ptr BookRoutes::Books(uint64_t classId) const
{
    const std::filesystem::path file =
        std::filesystem::path(m_dataDir) / "books" / (std::to_string(classId) + ".json");
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > kMaxBookFileBytes) {
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
    } catch (const std::exception&) {
        Log("BookRoutes", "books/" + std::to_string(classId) + ".json is not a JSON object: no books");
        return nullptr;
    }
}

const Course* BookRoutes::CourseOf(const std::string& classId, const std::string& token,
                                   const std::string& relId, bool teacherOnly,
                                   Poco::Net::HTTPServerResponse& response, const char* what)
{
    uint64_t id = 0;
    const Account* account = m_lookup(token);
    if (!ToId(classId, &id) || account == nullptr || std::to_string(account->uid) != relId) {
        Log("BookRoutes", std::string(what) + " refused: no class id or the token is not relId's");
        SendJson(response, 200, Answer(kRefused, "invalid token or class"));
        return nullptr;
    }
    const Course* course = FindMemberCourse(m_seed, id, std::string(), account->uid);
    if (course == nullptr || (teacherOnly && account->role != kTeacherRole)) {
        Log("BookRoutes", std::string(what) + " refused: " + relId + " is not " +
                              (teacherOnly ? "the teacher" : "a member") + " of class " + classId);
        SendJson(response, 200, Answer(kRefused, teacherOnly ? "not the class's teacher" : "not a member"));
        return nullptr;
    }
    return course;
}

void BookRoutes::HandleBookList(Poco::Net::HTTPServerRequest& request,
                                Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    try {
        params = QueryParams(request);
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    const Course* course =
        CourseOf(params["appoint_id"], params["token"], params["relId"], false, response, "book list");
    if (course == nullptr) {
        return;
    }
    Poco::JSON::Array::Ptr pdfs = new Poco::JSON::Array;
    Poco::JSON::Array::Ptr h5s = new Poco::JSON::Array;
    // The book in use ("bookId") is not one to switch to.
    uint64_t current = 0;
    const bool hasCurrent = ToId(params["bookId"], &current) && current != 0;
    if (const Poco::JSON::Object::Ptr books = Books(PlainClassId(*course))) {
        if (const Poco::JSON::Array::Ptr list = books->getArray("bookPdfList")) {
            for (size_t i = 0; i < list->size(); ++i) {
                Poco::JSON::Object::Ptr book = list->getObject(static_cast<unsigned>(i));
                if (!book || (hasCurrent && book->optValue<Poco::UInt64>("id", 0) == current)) {
                    continue;
                }
                Poco::JSON::Object::Ptr copy = new Poco::JSON::Object(*book);
                if (book->has("stuUrl") && book->get("stuUrl").isString()) {
                    copy->set("stuUrl", Absolute(book->getValue<std::string>("stuUrl")));
                }
                FillMd5(*book, "teaUrl", "teaCourseSourceMd5", *copy);
                FillMd5(*book, "stuUrl", "stuCourseSourceMd5", *copy);
                pdfs->add(copy);
            }
        }
        if (const Poco::JSON::Array::Ptr list = books->getArray("bookH5List")) {
            h5s = list;
        }
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("bookPdfList", pdfs);
    res->set("bookH5List", h5s);
    Poco::JSON::Object reply;
    reply.set("code", kTaken);
    reply.set("msg", "success");
    reply.set("res", res);
    std::ostringstream out;
    reply.stringify(out);
    SendJson(response, 200, out.str());
}

void BookRoutes::HandleChangeBook(Poco::Net::HTTPServerRequest& request,
                                  Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    try {
        params = QueryParams(request);
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    const Course* course =
        CourseOf(params["appointId"], params["token"], params["relId"], true, response, "book change");
    if (course == nullptr) {
        return;
    }
    uint64_t bookId = 0;
    const Poco::JSON::Object::Ptr books = Books(PlainClassId(*course));
    const Poco::JSON::Array::Ptr list = books ? books->getArray("bookPdfList") : nullptr;
    if (ToId(params["courseId"], &bookId) && list) {
        for (size_t i = 0; i < list->size(); ++i) {
            const Poco::JSON::Object::Ptr book = list->getObject(static_cast<unsigned>(i));
            if (!book || book->optValue<Poco::UInt64>("id", 0) != bookId) {
                continue;
            }
            BookChoices::Book chosen;
            chosen.id = bookId;
            chosen.teacherUrl = Absolute(book->optValue<std::string>("teaUrl", ""));
            Poco::JSON::Object filled(*book);
            FillMd5(*book, "teaUrl", "teaCourseSourceMd5", filled);
            FillMd5(*book, "stuUrl", "stuCourseSourceMd5", filled);
            chosen.teacherMd5 = filled.optValue<std::string>("teaCourseSourceMd5", "");
            chosen.studentUrl = Absolute(book->optValue<std::string>("stuUrl", ""));
            chosen.studentMd5 = filled.optValue<std::string>("stuCourseSourceMd5", "");
            m_seed.bookChoices->Choose(PlainClassId(*course), chosen);
            Log("BookRoutes", "class " + params["appointId"] + " now uses book " + params["courseId"]);
            SendJson(response, 200, Answer(kTaken, "success"));
            return;
        }
    }
    Log("BookRoutes", "book change refused: class " + params["appointId"] + " lists no PDF book \"" +
                          params["courseId"] + "\"");
    SendJson(response, 200, Answer(kUnknownBook, "no such book in this class"));
}

void BookRoutes::HandleForcePdf(Poco::Net::HTTPServerRequest& request,
                                Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    try {
        params = QueryParams(request);
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    const Course* course =
        CourseOf(params["appointId"], params["token"], params["relId"], true, response, "forced PDF");
    if (course == nullptr) {
        return;
    }
    m_seed.bookChoices->ForcePdf(PlainClassId(*course));
    Log("BookRoutes", "class " + params["appointId"] + " leaves its web material for PDF");
    SendJson(response, 200, Answer(kTaken, "success"));
}

void BookRoutes::HandleMaterialList(Poco::Net::HTTPServerRequest& request,
                                    Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    try {
        params = QueryParams(request);
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    const std::string& token = params["ssoToken"].empty() ? params["token"] : params["ssoToken"];
    const Account* account = m_lookup(token);
    if (account == nullptr || std::to_string(account->uid) != params["relId"] ||
        (account->role != 64 && account->role != 65)) {
        Log("BookRoutes", "material list refused: the token is not relId's or not a consultant's");
        SendJson(response, 200, Answer(kRefused, "not a course consultant"));
        return;
    }
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    const std::filesystem::path file = std::filesystem::path(m_dataDir) / "cc_materials.json";
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error) &&
        std::filesystem::file_size(file, error) <= kMaxBookFileBytes) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        try {
            const auto parsed = Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
            if (const Poco::JSON::Array::Ptr stored = parsed->getArray("list")) {
                list = stored;
            }
        } catch (const std::exception&) {
            Log("BookRoutes", "cc_materials.json is not a JSON object: no materials");
        }
    }
    // Addresses given as paths are the stand-in's own.
    for (size_t i = 0; i < list->size(); ++i) {
        Poco::JSON::Object::Ptr book = list->getObject(static_cast<unsigned>(i));
        Poco::JSON::Object::Ptr pdf = book ? book->getObject("pdf_book_info") : nullptr;
        for (const char* key : {"tea_pdf_url", "stu_pdf_url"}) {
            if (pdf && pdf->has(key) && pdf->get(key).isString()) {
                pdf->set(key, Absolute(pdf->getValue<std::string>(key)));
            }
        }
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("list", list);
    Poco::JSON::Object reply;
    reply.set("code", kMaterialsTaken);
    reply.set("msg", "success");
    reply.set("res", res);
    std::ostringstream out;
    reply.stringify(out);
    SendJson(response, 200, out.str());
}

} // namespace backend
