/*
 * Serves the pages, lists and small media files that classroom tools load over HTTP. Pages are
 * text constants, some with markers filled in on request, while pictures and tones are computed
 * from the requested file name and not read from disk. The support sheet, its tickets and the
 * instruction list first pass one shared check that ties a token to an account and that account to
 * a class. The data folder holds the instruction list, written at construction if absent, and a
 * ticket file that requests append to under a lock.
 */
#include "ClassToolsService.h"

#include "BackendLog.h"
#include "ClassToolPages.h"
#include "CourseJson.h"
#include "RouteParams.h"
#include "ascii/AsciiCase.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/NumberParser.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace backend {

namespace {

constexpr const char* kWhere = "ClassTools";
constexpr const char* kInstructPrefix = "/Qz/instruct/";
constexpr size_t kMaxSheetBytes = 16 * 1024;

// Starting content of instructions.json. The addresses begin with "/" so that HandleInstructList
// can put the current host in front, and the names need no files behind them: HandleInstructFile
// makes each picture and tone from the name.
constexpr const char* kDefaultInstructions = R"JSON({
  "petImgUrl": "/Qz/instruct/pet.svg",
  "instructList": [
    {"type": "Classroom", "commandId": "listen", "is_qz_show": 1, "audio": "/Qz/instruct/listen.wav",
     "descEn": "Listen carefully", "desc": "认真听", "pic": "/Qz/instruct/listen.svg", "simplifyWord": "Listen"},
    {"type": "Classroom", "commandId": "repeat", "is_qz_show": 1, "audio": "/Qz/instruct/repeat.wav",
     "descEn": "Repeat after me", "desc": "跟我读", "pic": "/Qz/instruct/repeat.svg", "simplifyWord": "Repeat"},
    {"type": "Praise", "commandId": "great", "is_qz_show": 1, "audio": "/Qz/instruct/great.wav",
     "descEn": "Great job!", "desc": "真棒！", "pic": "/Qz/instruct/great.svg", "simplifyWord": "Great"}
  ]
}
)JSON";

using route::Get;
using route::Params;
using route::QueryOf;

// Replaces each occurrence of from. The search resumes behind the inserted text, so a replacement
// that itself contains from is not expanded again. from must not be empty, since an empty string
// matches at every position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string BaseUrlOf(Poco::Net::HTTPServerRequest& request)
{
    // Uses the local address and port of the connection rather than the Host header.
    return std::string(request.secure() ? "https://" : "http://") + request.serverAddress().toString();
}

void SendBody(Poco::Net::HTTPServerResponse& response, const std::string& type, const std::string& body)
{
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType(type);
    response.set("Cache-Control", "no-store");
    response.setContentLength(static_cast<std::streamsize>(body.size()));
    response.send().write(body.data(), static_cast<std::streamsize>(body.size()));
}

bool ParseId(const std::string& text, uint64_t& out)
{
    // Only digits pass, so signs, blanks and an empty text are refused before Poco parses. 20 is
    // the length of the largest 64-bit value, 18446744073709551615.
    return !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string::npos &&
           Poco::NumberParser::tryParseUnsigned64(text, out);
}

// Names of the instruction files: letters, digits, '-' and '_'.
bool SafeName(const std::string& name)
{
    // With no dot or slash allowed, a name cannot carry a path or a second extension, and its
    // characters need no escaping in the SVG text.
    return !name.empty() && name.size() <= 64 &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") ==
               std::string::npos;
}

void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// "/x" gets the host in front; other addresses stay.
void Absolute(Poco::JSON::Object& object, const std::string& key, const std::string& base)
{
    if (object.has(key) && object.get(key).isString()) {
        const std::string value = object.getValue<std::string>(key);
        if (!value.empty() && value[0] == '/') {
            object.set(key, base + value);
        }
    }
}

} // namespace

// Writes the default list only when none exists, so an edited one survives a restart. The body
// must use m_dataDir, because dataDir has been moved from. seed is held by reference and has to
// outlive the service.
ClassToolsService::ClassToolsService(const SeedData& seed, std::string dataDir, AccountLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
    const fs::path list = fs::path(m_dataDir) / "instructions.json";
    std::error_code ec;
    if (!fs::exists(list, ec)) {
        std::ofstream(list, std::ios::binary) << kDefaultInstructions;
    }
}

void ClassToolsService::Register(Router& router)
{
    for (const char* path : {"/index.html", "/cn_chess/stu.html", "/cn_chess2/index.html"}) {
        router.Add("GET", path, [this](auto& rq, auto& rs) { HandlePage(rq, rs); });
    }
    router.Add("GET", "/QzTechnicalSupport/call", [this](auto& rq, auto& rs) { HandleSupportSheet(rq, rs); });
    router.Add("POST", "/QzTechnicalSupport/submit",
               [this](auto& rq, auto& rs) { HandleSupportSubmit(rq, rs); });
    router.Add("GET", "/Qz/QzConf/getInstructList",
               [this](auto& rq, auto& rs) { HandleInstructList(rq, rs); });
    router.AddPrefix("GET", kInstructPrefix, [this](auto& rq, auto& rs) { HandleInstructFile(rq, rs); });
}

// One handler for three paths: /index.html gets the clicker, /cn_chess/stu.html the student's
// board and the remaining path the teacher's. kToolBridge goes in last, so its text is not
// searched for the side marker.
void ClassToolsService::HandlePage(Poco::Net::HTTPServerRequest& request,
                                   Poco::Net::HTTPServerResponse& response)
{
    const std::string path = Poco::URI(request.getURI()).getPath();
    std::string page;
    if (path == "/index.html") {
        page = kClickerPage;
    } else {
        page = Replace(kChessPage, "/*SIDE*/", path == "/cn_chess/stu.html" ? "student" : "teacher");
    }
    SendBody(response, "text/html; charset=utf-8", Replace(page, "/*BRIDGE*/", kToolBridge));
}

const Account* ClassToolsService::MemberOf(const std::string& token, const std::string& uid,
                                           const std::string& classId, const std::string& what)
{
    const Account* account = token.empty() ? nullptr : m_lookup(token);
    uint64_t relId = 0;
    uint64_t cid = 0;
    if (account == nullptr || !ParseId(uid, relId) || account->uid != relId || !ParseId(classId, cid)) {
        Log(kWhere, what + ": token not the account's (uid " + uid + ")");
        return nullptr;
    }
    for (const Course& course : m_seed.courses) {
        // Either form of the class number counts. The loop goes on after a course that matches
        // without the member, as another course may match the same number.
        if ((course.classId == cid || PlainClassId(course) == cid) && IsMember(course, relId)) {
            return account;
        }
    }
    Log(kWhere, what + ": " + uid + " is no member of class " + classId);
    return nullptr;
}

void ClassToolsService::HandleSupportSheet(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response)
{
    const Params q = QueryOf(request, kWhere);
    if (MemberOf(Get(q, "token"), Get(q, "uid"), Get(q, "cid"), "support sheet") == nullptr) {
        SendJsonError(response, 403, "not a member of the class");
        return;
    }
    SendBody(response, "text/html; charset=utf-8", kSupportPage);
}

void ClassToolsService::HandleSupportSubmit(Poco::Net::HTTPServerRequest& request,
                                            Poco::Net::HTTPServerResponse& response)
{
    const Params q = QueryOf(request, kWhere);
    if (MemberOf(Get(q, "token"), Get(q, "uid"), Get(q, "cid"), "support ticket") == nullptr) {
        SendJsonError(response, 403, "not a member of the class");
        return;
    }
    std::string body;
    char chunk[4096];
    std::istream& in = request.stream();
    // The last read usually fails because it comes up short, yet its bytes count: a 5000-byte body
    // arrives as 4096, then 904 with the stream failed, and the third round ends on a gcount of 0.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        body.append(chunk, static_cast<size_t>(in.gcount()));
        if (body.size() > kMaxSheetBytes) {
            SendJsonError(response, 413, "ticket too large");
            return;
        }
    }
    Poco::JSON::Object::Ptr ticket;
    try {
        ticket = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception& e) {
        Log(kWhere, "support ticket that is no JSON object: " + e.displayText());
        SendJsonError(response, 400, "ticket must be a JSON object");
        return;
    }
    int sheet = 0;
    {
        // Numbering and appending share one lock, so lines follow their numbers and two tickets
        // cannot mix. The count starts at 1 in each run, while the file keeps growing across runs.
        std::lock_guard<std::mutex> guard(m_sheetLock);
        sheet = ++m_sheets;
        // Set after parsing, so these replace any fields of the same name the client sent.
        ticket->set("sheet", sheet);
        ticket->set("uid", Get(q, "uid"));
        ticket->set("cid", Get(q, "cid"));
        std::ofstream out(fs::path(m_dataDir) / "tech_support_sheets.jsonl",
                          std::ios::app | std::ios::binary);
        // Without an indent the ticket takes one line, which the .jsonl format needs.
        Poco::JSON::Stringifier::stringify(ticket, out);
        out << '\n';
    }
    SendJson(response, 200, "{\"code\":0,\"sheet\":" + std::to_string(sheet) + "}");
}

void ClassToolsService::HandleInstructList(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response)
{
    const Params q = QueryOf(request, kWhere);
    if (MemberOf(Get(q, "token"), Get(q, "relId"), Get(q, "appoint_id"), "instruction list") == nullptr) {
        SendJsonError(response, 403, "not a member of the class");
        return;
    }
    std::ifstream in(fs::path(m_dataDir) / "instructions.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Poco::JSON::Object::Ptr res;
    try {
        res = Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception& e) {
        Log(kWhere, "instructions.json unreadable: " + e.displayText());
        SendJsonError(response, 500, "instruction list unreadable");
        return;
    }
    const std::string base = BaseUrlOf(request);
    Absolute(*res, "petImgUrl", base);
    if (const Poco::JSON::Array::Ptr items = res->getArray("instructList")) {
        for (size_t i = 0; i < items->size(); ++i) {
            if (Poco::JSON::Object::Ptr item = items->getObject(static_cast<unsigned>(i))) {
                Absolute(*item, "pic", base);
                Absolute(*item, "audio", base);
            }
        }
    }
    Poco::JSON::Object reply;
    reply.set("code", 0);
    reply.set("res", res);
    std::ostringstream out;
    reply.stringify(out);
    SendJson(response, 200, out.str());
}

void ClassToolsService::HandleInstructFile(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response)
{
    const std::string name =
        Poco::URI(request.getURI()).getPath().substr(std::string(kInstructPrefix).size());
    // Split at the last dot: "listen.svg" gives "listen" and "svg". "a.b.svg" leaves the stem
    // "a.b", which SafeName refuses, and a name without a dot has an empty stem and is refused
    // too.
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? std::string() : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (!SafeName(stem) || (ext != "svg" && ext != "wav")) {
        Log(kWhere, "no instruction file \"" + name + "\"");
        SendJsonError(response, 404, "no such file");
        return;
    }
    if (ext == "svg") {
        SendBody(response, "image/svg+xml", LetterSvg(stem));
    } else {
        SendBody(response, "audio/wav", ToneWav(stem));
    }
}

// Builds the file in memory: a 44-byte header, then 40000 samples of a sine. The name is hashed to
// one of eight pitches from 330 to 715 Hz, so a name keeps its tone; "a" hashes to 97, 97 % 8 is
// 1, and the pitch is 385 Hz.
std::string ClassToolsService::ToneWav(const std::string& name)
{
    constexpr uint32_t kRate = 16000;
    // Long enough for the bubble that shows while it plays to be seen.
    constexpr uint32_t kSamples = kRate * 5 / 2; // 2.5 s
    uint32_t seed = 0;
    for (char c : name) {
        seed = seed * 31 + static_cast<unsigned char>(c);
    }
    const double pitch = 330.0 + (seed % 8) * 55.0;
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 36 of header plus 80000 of samples.
    PutLe(out, 36 + kSamples * 2, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, 1, 2); // mono
    PutLe(out, kRate, 4);
    PutLe(out, kRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, kSamples * 2, 4);
    const double pi = std::acos(-1.0);
    for (uint32_t i = 0; i < kSamples; ++i) {
        // A short fade at both ends keeps the tone from clicking.
        const double fade = std::min(1.0, std::min(i, kSamples - i) / 400.0);
        // The fade covers 400 samples, or 25 ms, at each end. 8000 is about a quarter of the
        // 16-bit maximum, so the cast cannot overflow.
        const auto sample = static_cast<int16_t>(8000.0 * fade * std::sin(2 * pi * pitch * i / kRate));
        PutLe(out, static_cast<uint16_t>(sample), 2);
    }
    return out;
}

// name must not be empty, as its first character is read; HandleInstructFile makes sure of that
// through SafeName. The hash is the one ToneWav uses, taken modulo 5 for the colour: "a" gives 97
// % 5 = 2 and so #7ED321.
std::string ClassToolsService::LetterSvg(const std::string& name)
{
    static const char* const kColours[] = {"#FFB401", "#4A90D9", "#7ED321", "#D0021B", "#9013FE"};
    uint32_t seed = 0;
    for (char c : name) {
        seed = seed * 31 + static_cast<unsigned char>(c);
    }
    const std::string letter(1, ascii::Upper(name[0]));
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"56\" height=\"56\" viewBox=\"0 0 56 56\">"
           "<circle cx=\"28\" cy=\"28\" r=\"26\" fill=\"" +
           std::string(kColours[seed % 5]) +
           "\"/><text x=\"28\" y=\"37\" font-size=\"26\" text-anchor=\"middle\" fill=\"#fff\" "
           "font-family=\"sans-serif\">" +
           letter + "</text></svg>";
}

} // namespace backend
