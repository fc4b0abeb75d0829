/*
 * Serves a signed-in student three things: pages of ended lessons, rotating name suggestions and
 * storage of an uploaded picture. Each handler starts with Caller, which reads the query, finds
 * the account and has already replied when it returns null, so the handler then just stops. Wrong
 * arguments are answered by Refuse with HTTP 200 and a code in the body, while a failed identity
 * check or a failed store uses an HTTP error status. m_lock covers both the name cursors and the
 * swap of picture files. AvatarFile finds again what the upload handler stored, with the file name
 * as the only link between them.
 */
#include "StudentCentreRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CourseJson.h"
#include "LessonService.h"
#include "RouteParams.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/PartHandler.h>
#include <Poco/URI.h>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace backend {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWhere = "StudentCentreRoutes";
// Counts the bytes of the picture part, not the whole multipart body. Exactly 2097152 bytes still
// pass, as the test is "greater than".
constexpr size_t kMaxAvatarBytes = 2 * 1024 * 1024;
// Both name lists hold 18 names, so a caller sees a whole list in three calls and the fourth
// starts over.
constexpr size_t kNamesPerCall = 6;

// Any type but 1 yields the girls' list, so callers must check the type first. The lists are
// static, which keeps the returned reference valid for the life of the process.
const std::vector<std::string>& NamesOf(int type)
{
    static const std::vector<std::string> kBoys{"Adam",   "Ben",   "Chris", "Daniel", "Eric",  "Frank",
                                                "George", "Henry", "Ian",   "Jack",   "Kevin", "Leo",
                                                "Max",    "Nick",  "Oscar", "Peter",  "Sam",   "Tom"};
    static const std::vector<std::string> kGirls{"Alice", "Bella", "Cathy",  "Daisy", "Emma",   "Fiona",
                                                 "Grace", "Helen", "Ivy",    "Jane",  "Kelly",  "Lily",
                                                 "Mia",   "Nancy", "Olivia", "Rose",  "Sophie", "Tina"};
    return type == 1 ? kBoys : kGirls;
}

using route::Stringify;

// The reason goes to the log and to the client alike, so its wording must suit both.
void Refuse(Poco::Net::HTTPServerResponse& response, int code, const std::string& why)
{
    Log(kWhere, "refused: " + why);
    SendJson(response, 200, route::CodeReply(code, why, nullptr));
}

// Takes the host from the request's Host header, so the links lead back to the address the client
// itself used. Poco throws when that header is absent.
std::string OriginOf(const Poco::Net::HTTPServerRequest& request)
{
    return std::string(request.secure() ? "https://" : "http://") + request.getHost();
}

// ".png" or ".jpg" from the picture's first bytes; "" for anything else.
std::string PictureKind(const std::string& bytes)
{
    static const std::string kPng("\x89PNG\r\n\x1a\n", 8);
    // compare() clamps the length to what is there, so an upload shorter than eight bytes, even an
    // empty one, is simply unequal and does not throw.
    if (bytes.compare(0, kPng.size(), kPng) == 0) {
        return ".png";
    }
    // The size test keeps the three index accesses in range. The casts matter where char is
    // signed: there a 0xFF byte would read as -1 and never equal 0xFF.
    if (bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF) {
        return ".jpg";
    }
    return std::string();
}

} // namespace

// The seed is held by reference and must outlive this object.
StudentCentreRoutes::StudentCentreRoutes(const SeedData& seed, std::string dataDir,
                                         ClassInfoService::TokenLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

// The handlers capture this, so the object must stay alive and in place as long as the router can
// call them.
void StudentCentreRoutes::Register(Router& router)
{
    router.Add("GET", "/Lesson/myLessonList", [this](auto& rq, auto& rs) { HandleMyLessons(rq, rs); });
    router.Add("GET", "/User/getEnglishNames", [this](auto& rq, auto& rs) { HandleEnglishNames(rq, rs); });
    router.Add("POST", "/User/uploadAvatar", [this](auto& rq, auto& rs) { HandleUploadAvatar(rq, rs); });
}

// Tries PNG before JPEG. An upload removes the other kind, so normally one of the two exists at
// most.
std::string StudentCentreRoutes::AvatarFile(const std::string& dataDir, uint64_t uid)
{
    for (const char* ext : {".png", ".jpg"}) {
        const std::string name = "avatars/" + std::to_string(uid) + ext;
        std::error_code ec;
        // With the error_code overload a missing folder counts as "no picture" instead of
        // throwing.
        if (fs::is_regular_file(fs::path(dataDir) / "static" / name, ec)) {
            return name;
        }
    }
    return std::string();
}

// Fills params from the query for the handler to use afterwards, and leaves a request body unread.
// The pointer it returns is the token lookup's, not owned by the handler.
const Account* StudentCentreRoutes::Caller(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response,
                                           std::map<std::string, std::string>& params)
{
    try {
        // A repeated name keeps its last value: page=1&page=3 gives page 3.
        for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
            params[name] = value;
        }
    } catch (const Poco::Exception& e) {
        Log(kWhere, "request refused: unreadable query: " + e.displayText());
        SendJsonError(response, 400, "unreadable query");
        return nullptr;
    }
    // A missing chatToken is looked up as an empty string; operator[] also leaves that empty entry
    // in params.
    const Account* account = m_lookup(params["chatToken"]);
    if (account == nullptr) {
        Log(kWhere, "request refused: unknown token");
        SendJsonError(response, 401, "invalid token");
        return nullptr;
    }
    // Comes after the token check, so a request with both a bad token and a bad signature gets
    // 401, not 403.
    if (!StudentSignOk(params, ReadSettingFile(m_dataDir, "student_sign_salt"))) {
        Log(kWhere, "request refused: bad tsign");
        SendJsonError(response, 403, "bad signature");
        return nullptr;
    }
    return account;
}

void StudentCentreRoutes::HandleMyLessons(Poco::Net::HTTPServerRequest& request,
                                          Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    const Account* account = Caller(request, response, params);
    if (account == nullptr) {
        return;
    }
    const std::string pageText = params.count("page") != 0 ? params["page"] : "1";
    const std::string sizeText = params.count("size") != 0 ? params["size"] : "20";
    // The digit and length tests run before stoull, which keeps long numbers from overflowing it.
    // Page ends at 999999 and size at 999, so page * size stays below 10^9. Zero is refused
    // because page - 1 would wrap around in the unsigned paging test below.
    if (!IsDigits(pageText) || !IsDigits(sizeText) || pageText.size() > 6 || sizeText.size() > 3 ||
        std::stoull(pageText) == 0 || std::stoull(sizeText) == 0) {
        Refuse(response, 10400, "page and size must be positive numbers");
        return;
    }
    const uint64_t page = std::stoull(pageText);
    const uint64_t size = std::stoull(sizeText);
    // Read once, so that filtering, sorting and the lesson records all judge times by the same
    // moment.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::vector<const Course*> history;
    for (const Course& course : m_seed.courses) {
        if (IsMember(course, account->uid) && TimesOf(course, now).end < now) {
            history.push_back(&course);
        }
    }
    // Stable, so lessons with the same start keep their seed order and do not move between pages
    // from one call to the next.
    std::stable_sort(history.begin(), history.end(), [now](const Course* a, const Course* b) {
        return TimesOf(*a, now).start > TimesOf(*b, now).start;
    });
    const std::string origin = OriginOf(request);
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    Poco::JSON::Array::Ptr types = new Poco::JSON::Array;
    std::vector<int> typesSeen;
    // Runs over the whole history, not just the page, because the type list must also name types
    // whose lessons lie on other pages.
    for (size_t i = 0; i < history.size(); ++i) {
        const Course& course = *history[i];
        // A negative courseType means the seed sets none. Code and name fall back separately, so a
        // seed may give one without the other.
        const int type = course.courseType >= 0 ? course.courseType : ClassTypeCodeOf(course.style);
        const std::string typeName = !course.courseTypeName.empty() ? course.courseTypeName
                                     : course.style == 0            ? "1v1"
                                                                    : "Group";
        // The first lesson met, which is the latest, decides the name listed for its type.
        if (std::find(typesSeen.begin(), typesSeen.end(), type) == typesSeen.end()) {
            typesSeen.push_back(type);
            Poco::JSON::Object::Ptr entry = new Poco::JSON::Object;
            entry->set("type", type);
            entry->set("name", typeName);
            types->add(entry);
        }
        // Page 2 of size 20 keeps indexes 20 to 39. Past the end every index is skipped and the
        // list stays empty.
        if (i < (page - 1) * size || i >= page * size) {
            continue;
        }
        Poco::JSON::Object::Ptr lesson = LessonRecord(m_seed, course, now);
        lesson->set("status", "finished");
        lesson->set("courseCover", origin + "/static/covers/lesson.svg");
        lesson->set("courseType", type);
        lesson->set("courseTypeName", typeName);
        lesson->set("h5TagName", course.h5Pages > 0 ? "H5" : "");
        lesson->set("isSupportH5", course.h5Pages > 0 ? 1 : 0);
        lesson->set("teaPic", origin + "/static/photos/teacher.svg");
        list->add(lesson);
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("list", list);
    res->set("lessonTypeList", types);
    Log(kWhere, "class history page " + pageText + " for " + account->name + ": " +
                    std::to_string(list->size()) + " lessons");
    SendJson(response, 200, route::CodeReply(10000, "success", res));
}

void StudentCentreRoutes::HandleEnglishNames(Poco::Net::HTTPServerRequest& request,
                                             Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    const Account* account = Caller(request, response, params);
    if (account == nullptr) {
        return;
    }
    const std::string typeText = params["type"];
    // Compares the text itself, so "01" is refused and the stoi below cannot fail.
    if (typeText != "1" && typeText != "2") {
        Refuse(response, 10400, "type must be 1 or 2");
        return;
    }
    const int type = std::stoi(typeText);
    const std::vector<std::string>& names = NamesOf(type);
    size_t start = 0;
    {
        // Reading and advancing the cursor are one step under the lock, so two calls at once from
        // one caller get different names. The lists never change and are read outside it.
        std::lock_guard<std::mutex> guard(m_lock);
        // A new caller starts at 0, then goes 6, 12 and back to 0. The type is part of the key, so
        // asking for one list does not move the other's cursor.
        size_t& cursor = m_nameCursor[{account->uid, type}];
        start = cursor;
        cursor = (cursor + kNamesPerCall) % names.size();
    }
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    for (size_t i = 0; i < kNamesPerCall; ++i) {
        Poco::JSON::Object::Ptr entry = new Poco::JSON::Object;
        entry->set("en_name", names[(start + i) % names.size()]);
        list->add(entry);
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("list", list);
    SendJson(response, 200, route::CodeReply(10000, "success", res));
}

void StudentCentreRoutes::HandleUploadAvatar(Poco::Net::HTTPServerRequest& request,
                                             Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    const Account* account = Caller(request, response, params);
    if (account == nullptr) {
        // The reply is out but the body is still unread; at most 8 MiB of it is drained.
        DrainBody(request, 4 * static_cast<int64_t>(kMaxAvatarBytes));
        return;
    }
    // Poco hands over only the parts that carry a filename; plain fields land in the form and are
    // not counted here.
    struct Handler : Poco::Net::PartHandler
    {
        void handlePart(const Poco::Net::MessageHeader& header, std::istream& stream) override
        {
            std::string disposition;
            Poco::Net::NameValueCollection fields;
            Poco::Net::MessageHeader::splitParameters(header.get("Content-Disposition", ""), disposition,
                                                      fields);
            const bool wanted = fields.get("name", "") == "file";
            parts += 1;
            files += wanted ? 1 : 0;
            char buffer[8192];
            // The last, short read sets the fail bit but still delivers bytes, which the gcount
            // test picks up. Unwanted parts are read to their end too, so that the parser can go
            // on.
            while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
                // Once over the limit nothing more is appended, so the buffer exceeds it by 8192
                // bytes at most.
                if (wanted && !tooLarge) {
                    bytes.append(buffer, static_cast<size_t>(stream.gcount()));
                    tooLarge = bytes.size() > kMaxAvatarBytes;
                }
            }
        }
        int parts = 0;
        int files = 0;
        std::string bytes;
        bool tooLarge = false;
    } handler;
    Poco::Net::HTMLForm form;
    try {
        form.load(request, request.stream(), handler);
    } catch (const std::exception& e) {
        Refuse(response, 10400, std::string("malformed form: ") + e.what());
        return;
    }
    // Both counts must be 1: files alone would let a second part with another name through.
    if (handler.files != 1 || handler.parts != 1) {
        Refuse(response, 10400, "the form must hold one part \"file\"");
        return;
    }
    if (handler.tooLarge) {
        Refuse(response, 10413, "the picture is larger than 2 MB");
        return;
    }
    // Goes by the content; the client's file name and content type play no role in the stored
    // extension.
    const std::string ext = PictureKind(handler.bytes);
    if (ext.empty()) {
        Refuse(response, 10400, "the file is no PNG or JPEG picture");
        return;
    }
    const fs::path folder = fs::path(m_dataDir) / "static" / "avatars";
    std::error_code ec;
    // A failure is not tested here, since opening the file below then fails and gives the 500.
    fs::create_directories(folder, ec);
    const std::string name = std::to_string(account->uid) + ext;
    // Lies in the target folder so that the rename stays on one file system, and has a random name
    // so that parallel uploads do not write to the same file.
    const fs::path temp = folder / (".incoming-" + RandomHex(8));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(handler.bytes.data(), static_cast<std::streamsize>(handler.bytes.size()));
        if (!out) {
            fs::remove(temp, ec);
            Log(kWhere, "avatar upload failed: cannot write " + temp.string());
            SendJsonError(response, 500, "cannot store the picture");
            return;
        }
    }
    {
        // Without the lock a PNG and a JPEG upload of one account could each remove the other's
        // old file first and then both rename, leaving two pictures.
        std::lock_guard<std::mutex> guard(m_lock);
        // One picture an account: the other kind goes.
        fs::remove(folder / (std::to_string(account->uid) + (ext == ".png" ? ".jpg" : ".png")), ec);
        // Replaces an older picture of the same kind, and overwrites ec, so only the rename's
        // outcome counts below.
        fs::rename(temp, folder / name, ec);
    }
    if (ec) {
        fs::remove(temp, ec);
        SendJsonError(response, 500, "cannot store the picture");
        return;
    }
    Log(kWhere,
        "avatar of " + account->name + " stored (" + std::to_string(handler.bytes.size()) + " bytes)");
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("avatar_url", OriginOf(request) + "/static/avatars/" + name);
    SendJson(response, 200, route::CodeReply(10000, "success", res));
}

} // namespace backend
