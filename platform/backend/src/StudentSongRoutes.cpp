/*
 * Answers two signed student POST requests: one hands out object-storage credentials, the other
 * returns a unit's song slices with links to its audio and video. Both handlers start with Caller,
 * and a null from it ends the request at once. The song path runs from the unit id to its slices
 * in seed.json, then to the two media files, made with ffmpeg on first need, and last to their MD5
 * digests for the links. m_makeLock is held while the files are checked and made, so two server
 * threads do not write the same file together.
 */
#include "StudentSongRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "LessonService.h"
#include "RouteParams.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DigestStream.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/Timestamp.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace backend {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxBodyBytes = 64 * 1024;
const char* const kFfmpeg = "/usr/bin/ffmpeg";
// Two slices in a four-second song.
const char* const kDefaultContents =
    R"([{"startTime":500,"endTime":1500},{"startTime":2000,"endTime":3200}])";

// Streams the file through the digest in blocks, so a large video need not fit in memory. The
// result is 32 lowercase hex digits.
std::string FileMd5(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Poco::MD5Engine md5;
    Poco::DigestOutputStream out(md5);
    Poco::StreamCopier::copyStream(in, out);
    // The stream buffers its output; closing pushes the last bytes into the engine, and without it
    // the digest would miss the tail of the file.
    out.close();
    return Poco::DigestEngine::digestToHex(md5.digest());
}

using route::Stringify;

// Blocks the calling thread until the child ends; only exit status 0 counts as success. The
// arguments go to the program as a list without a shell, so paths need no quoting.
bool RunFfmpeg(const Poco::Process::Args& args)
{
    try {
        Poco::ProcessHandle child = Poco::Process::launch(kFfmpeg, args);
        return child.wait() == 0;
    } catch (const std::exception& e) {
        Log("StudentSongRoutes", std::string("ffmpeg could not run: ") + e.what());
        return false;
    }
}

} // namespace

StudentSongRoutes::StudentSongRoutes(ObjectStorage& storage, std::string dataDir,
                                     ClassInfoService::TokenLookup lookup)
    : m_storage(storage), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

// The lambdas capture this, so the object must live as long as the router can call them.
void StudentSongRoutes::Register(Router& router)
{
    router.Add("POST", "/user/image/get_temp_token", [this](auto& rq, auto& rs) { HandleTempToken(rq, rs); });
    router.Add("POST", "/User/getChildrenSongs", [this](auto& rq, auto& rs) { HandleSongs(rq, rs); });
}

const Account* StudentSongRoutes::Caller(Poco::Net::HTTPServerRequest& request,
                                         Poco::Net::HTTPServerResponse& response,
                                         std::map<std::string, std::string>& params)
{
    return SignedStudentCaller("StudentSongRoutes", request, response, m_lookup, m_dataDir, kMaxBodyBytes,
                               params);
}

void StudentSongRoutes::HandleTempToken(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    const Account* account = Caller(request, response, params);
    if (account == nullptr) {
        return;
    }
    // A missing name reads as an empty string here, so absent and empty are refused alike. The
    // value itself is not used any further.
    if (params["business_type"].empty()) {
        SendJsonError(response, 400, "business_type is required");
        return;
    }
    const ObjectStorage::Credentials c = m_storage.Issue(account->uid);
    Poco::JSON::Object res;
    res.set("access_key_id", c.accessKeyId);
    res.set("access_key_secret", c.accessKeySecret);
    res.set("security_token", c.securityToken);
    res.set("bucket_name", m_storage.Bucket());
    res.set("endpoint", m_storage.Endpoint());
    // Fractions of a second are dropped, since fromEpochTime takes whole seconds: 1700000000.9
    // becomes 1700000000 and is sent as 2023-11-14T22:13:20Z.
    const auto expiresSec =
        std::chrono::duration_cast<std::chrono::seconds>(c.expires.time_since_epoch()).count();
    res.set("expiration", Poco::DateTimeFormatter::format(Poco::Timestamp::fromEpochTime(expiresSec),
                                                          Poco::DateTimeFormat::ISO8601_FORMAT));
    res.set("request_id", Hex(static_cast<uint64_t>(Poco::Timestamp().epochMicroseconds())));
    Poco::JSON::Object body;
    body.set("code", 10000);
    body.set("success", true);
    body.set("msg", "success");
    body.set("res", res);
    Log("StudentSongRoutes", "student credentials issued to " + account->name);
    SendJson(response, 200, Stringify(body));
}

// Reads seed.json anew on each call, so an edit counts from the next request. A "songs" member
// alone decides once it is there: unit 1 then gets nothing unless it is listed. Text that does not
// parse gives empty for unit 1 too, not the default slices.
std::string StudentSongRoutes::Contents(const std::string& unitId) const
{
    std::ifstream in(fs::path(m_dataDir) / "seed.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    try {
        Poco::JSON::Parser parser;
        const auto root = parser.parse(text.str()).extract<Poco::JSON::Object::Ptr>();
        if (root && root->has("songs")) {
            const auto songs = root->getObject("songs");
            if (!songs || !songs->has(unitId)) {
                return {};
            }
            // Null when the unit's value is no array; that counts as a unit without a song.
            const auto contents = songs->getArray(unitId);
            if (!contents) {
                return {};
            }
            std::ostringstream out;
            contents->stringify(out);
            return out.str();
        }
    } catch (const std::exception& e) {
        Log("StudentSongRoutes", std::string("seed songs unreadable: ") + e.what());
        return {};
    }
    // Reached when the seed has no "songs" member: "1" gets the two default slices, "2" gets
    // empty.
    return unitId == "1" ? kDefaultContents : std::string();
}

// The unit id becomes a folder name, so the caller must have checked that it is plain digits, as
// HandleSongs does. Both paths are filled in even when the result is false.
bool StudentSongRoutes::EnsureFiles(const std::string& unitId, std::string* audio, std::string* video)
{
    const fs::path folder = fs::path(m_dataDir) / "static" / "songs" / unitId;
    *audio = (folder / "background.wav").string();
    *video = (folder / "video.mp4").string();
    // Held across both ffmpeg runs: a second request for the unit waits, then finds the files
    // there. Requests for other units wait as well.
    std::lock_guard<std::mutex> guard(m_makeLock);
    std::error_code error;
    fs::create_directories(folder, error);
    // An existing file is kept whatever it holds, so one put there by hand is used instead of the
    // tone. The tone is 4 seconds of mono at 16000 samples a second, 64000 samples, which reaches
    // past the last default slice's end at 3200 ms.
    if (!fs::exists(*audio) &&
        !RunFfmpeg({"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=330:sample_rate=16000:duration=4", "-ac", "1", *audio})) {
        Log("StudentSongRoutes", "cannot make the background audio of unit " + unitId);
        return false;
    }
    if (!fs::exists(*video) &&
        !RunFfmpeg({"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=320x240:rate=15:duration=4", "-pix_fmt", "yuv420p", "-an", *video})) {
        Log("StudentSongRoutes", "cannot make the silent video of unit " + unitId);
        return false;
    }
    return true;
}

void StudentSongRoutes::HandleSongs(Poco::Net::HTTPServerRequest& request,
                                    Poco::Net::HTTPServerResponse& response)
{
    std::map<std::string, std::string> params;
    if (Caller(request, response, params) == nullptr) {
        return;
    }
    const std::string unitId = params["unitId"];
    Poco::JSON::Object body;
    // Only an id of digits, at most 18 of them, gets as far as the seed and the folder path;
    // "../x" gives empty contents and ends in the 10404 reply.
    const std::string contents = IsDigits(unitId) && unitId.size() < 19 ? Contents(unitId) : std::string();
    std::string audio;
    std::string video;
    // The slices are tested first, so no folder or file is made for a unit without a song. The
    // refusal goes out with HTTP status 200; the client has to look at "code".
    if (contents.empty() || !EnsureFiles(unitId, &audio, &video)) {
        Log("StudentSongRoutes", "no song for unit " + unitId);
        body.set("code", 10404);
        body.set("msg", "no song for this unit");
        SendJson(response, 200, Stringify(body));
        return;
    }
    Poco::JSON::Object res;
    res.set("ossDomain",
            std::string(request.secure() ? "https://" : "http://") + request.getHost() + "/static/songs/");
    // The digest is worked out on every request, so replacing a file changes its link.
    res.set("backgroundAudio", unitId + "/background.wav?md5=" + FileMd5(audio));
    res.set("compoundUrl", unitId + "/video.mp4?md5=" + FileMd5(video));
    Poco::JSON::Parser parser;
    // Parsed back from text so that the reply holds a JSON array and not a quoted string.
    res.set("contents", parser.parse(contents));
    body.set("code", 10000);
    body.set("msg", "success");
    body.set("res", res);
    SendJson(response, 200, Stringify(body));
}

} // namespace backend
