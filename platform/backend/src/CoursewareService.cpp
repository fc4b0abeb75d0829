/*
 * Serves PDF files from a data folder and takes class reports posted as Base64 JSON, appending the
 * accepted ones to a file. Prepare() has to run before anyone relies on the seed's base address
 * and MD5s: it writes a missing built-in book with MakeNumberedPdf(), then hashes what the folder
 * holds. Register() connects the two handlers, which go back to the disk on each request. Reports
 * are matched against the seed's courses, and m_lock covers the append.
 */
#include "CoursewareService.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"

#include <Poco/Base64Decoder.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace backend {
namespace fs = std::filesystem;

namespace {

// Works on the raw, undecoded name from the URI, so '%' is refused too: "a%20b.pdf" gives false.
// The loop variable is unsigned because a signed char would make UTF-8 bytes negative and fail
// them against 0x20.
bool PlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255) {
        return false;
    }
    for (const unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7F || c == '%') {
            return false;
        }
    }
    return true;
}

// The insertion reads the buffer directly, so the stream keeps the state it had after opening. A
// file that can't be opened sets ok to false; an empty one sets it to true and gives an empty
// string.
std::string ReadFile(const fs::path& path, bool* ok)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    *ok = in.good() || in.eof();
    return out.str();
}

} // namespace

CoursewareService::CoursewareService(SeedData& seed, std::string dataDir)
    : m_seed(seed), m_dataDir(std::move(dataDir))
{
}

std::string CoursewareService::MakeNumberedPdf(int pages)
{
    std::vector<std::string> objects;
    std::string kids;
    // Objects 1 to 3 are the catalog, the page tree and the font; page i is then object 4 + 2i and
    // its content 5 + 2i. Three pages give kids 4, 6 and 8 and nine objects, so the push order
    // below must not change.
    const int firstPage = 4;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(firstPage + 2 * i) + " 0 R ";
    }
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
    for (int i = 0; i < pages; ++i) {
        const std::string content = "BT /F1 360 Tf 180 250 Td (" + std::to_string(i + 1) + ") Tj ET";
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 800 600] /Resources << /Font << /F1 3 0 R >> "
            ">> /Contents " +
            std::to_string(firstPage + 2 * i + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, since the xref table must point at
        // the first byte of "N 0 obj". Object 1 starts at 9, right after the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        // An xref entry must be exactly 20 bytes, which the space before the newline completes;
        // the buffer also holds the terminating zero.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void CoursewareService::Prepare(const std::string& base)
{
    const fs::path folder = fs::path(m_dataDir) / "courseware";
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& [name, pages] : {std::pair<const char*, int>{kDefaultBook, 5}, {kSecondBook, 3}}) {
        const fs::path book = folder / name;
        // A book that is already there is kept, so a replaced file survives a restart and is
        // hashed as it is.
        if (!fs::exists(book)) {
            std::ofstream(book, std::ios::binary) << MakeNumberedPdf(pages);
        }
    }
    m_seed.coursewareBase = base;
    // With ec given, a folder that can't be opened yields an empty loop. A file added later is
    // served, but has no MD5 until Prepare() runs again.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        bool ok = false;
        const std::string bytes = ReadFile(entry.path(), &ok);
        if (ok) {
            m_seed.coursewareMd5[entry.path().filename().string()] = Md5Hex(bytes);
        }
    }
}

void CoursewareService::Register(Router& router)
{
    router.AddPrefix("GET", "/courseware/", [this](auto& rq, auto& rs) { HandleFile(rq, rs); });
    router.Add("POST", "/reporthttp/reportbaseinfo", [this](auto& rq, auto& rs) { HandleReport(rq, rs); });
}

void CoursewareService::HandleFile(Poco::Net::HTTPServerRequest& request,
                                   Poco::Net::HTTPServerResponse& response)
{
    std::string name = request.getURI().substr(std::string("/courseware/").size());
    const size_t query = name.find('?');
    if (query != std::string::npos) {
        name.resize(query);
    }
    const fs::path path = fs::path(m_dataDir) / "courseware" / name;
    bool ok = false;
    // PlainFileName() comes first in the condition, so a refused name never reaches the file
    // system and leaves ok false, the same 404 as a missing file.
    const std::string bytes =
        PlainFileName(name) && fs::is_regular_file(path) ? ReadFile(path, &ok) : std::string();
    if (!ok) {
        Log("Courseware", "no courseware file \"" + name + "\"");
        SendJsonError(response, 404, "no such courseware");
        return;
    }
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType("application/pdf");
    response.setContentLength(static_cast<std::streamsize>(bytes.size()));
    response.send().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CoursewareService::HandleReport(Poco::Net::HTTPServerRequest& request,
                                     Poco::Net::HTTPServerResponse& response)
{
    std::string body;
    if (!ReadBody(request, kMaxReportBytes, &body)) {
        SendJsonError(response, 400, "report too large");
        return;
    }
    std::string text;
    try {
        std::istringstream in(body);
        Poco::Base64Decoder decoder(in);
        std::ostringstream out;
        out << decoder.rdbuf();
        text = out.str();
    } catch (...) {
        text.clear();
    }
    std::string classId;
    std::string line;
    try {
        Poco::JSON::Parser parser;
        const Poco::JSON::Object::Ptr report = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
        const Poco::JSON::Object::Ptr base = report ? report->getObject("baseInfo") : nullptr;
        classId = base ? base->optValue<std::string>("classId", "") : "";
        std::ostringstream compact;
        // Written out again without indentation, a report sent over several lines becomes one line
        // of the file.
        Poco::JSON::Stringifier::stringify(report, compact);
        line = compact.str();
    } catch (...) {
        // An empty id equals no std::to_string() result, so a report that doesn't parse ends in
        // the 400 below.
        classId.clear();
    }
    bool known = false;
    for (const Course& course : m_seed.courses) {
        // Compared as text, so "012" does not match 12.
        if (classId == std::to_string(course.classId) || classId == std::to_string(PlainClassId(course))) {
            known = true;
        }
    }
    if (!known) {
        Log("Courseware", "course report refused: no seeded course \"" + classId + "\"");
        SendJsonError(response, 400, "report names no course");
        return;
    }
    {
        // Handlers run on several threads; the lock keeps their lines from mixing.
        std::lock_guard<std::mutex> g(m_lock);
        std::ofstream(fs::path(m_dataDir) / "coursereports.jsonl", std::ios::app) << line << "\n";
    }
    // Looked up after the append, so a report answered with ecode 1 is stored as well.
    const bool fail = fs::exists(fs::path(m_dataDir) / "coursereport_fail");
    SendJson(response, 200, fail ? "{\"ecode\":1}" : "{\"ecode\":0}");
}

} // namespace backend
