/*
 * Serves the assistant page, a small catalogue of categories and options as JSON, and the icons
 * and videos that the catalogue points to. The catalogue handlers first call EnsureFiles, which
 * builds the media with ffmpeg in the "tokoassist" folder and leaves the video MD5s in m_videoMd5.
 * HandleOption turns those MD5s and the option ids into addresses, and HandleFile accepts just the
 * name forms those addresses use. A new kind of file therefore has to be added both where it is
 * made and in HandleFile's name pattern.
 */
#include "TeachingAssistRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "RouteParams.h"

#include <Poco/DigestStream.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/MD5Engine.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace backend {
namespace {

constexpr const char* kWhere = "TeachingAssistRoutes";
// An absolute path, because EnsureFiles tests this very file for existence before anything is
// launched.
const char* const kFfmpeg = "/usr/bin/ffmpeg";
namespace fs = std::filesystem;

using route::Get;
using route::Params;
using route::QueryOf;

// Streams the file through the digest, so a video is not held in memory as a whole. It reports no
// read error, so the caller must pass a file it knows was written.
std::string FileMd5(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Poco::MD5Engine md5;
    Poco::DigestOutputStream digest(md5);
    Poco::StreamCopier::copyStream(in, digest);
    // Closing pushes the bytes still buffered in the stream into the engine; without it the digest
    // could miss the end of the file.
    digest.close();
    return Poco::DigestEngine::digestToHex(md5.digest());
}

// Blocks until the child exits, and counts only exit code 0 as success. A launch that throws is
// logged and becomes false, so callers have one failure path. The arguments go over as a list, not
// through a shell, so they need no quoting.
bool RunFfmpeg(const Poco::Process::Args& args)
{
    try {
        Poco::ProcessHandle child = Poco::Process::launch(kFfmpeg, args);
        return child.wait() == 0;
    } catch (const std::exception& e) {
        Log(kWhere, std::string("ffmpeg could not run: ") + e.what());
        return false;
    }
}

// One category of the built-in catalogue. The id is text because it is compared as text with the
// classify field of the options.
struct Classify
{
    const char* id;
    const char* en;
    const char* cn;
};
// Category "3" has no entry in kOptions, so a query for it gives an empty list unless the data
// folder holds an options_3.json.
const Classify kClassifies[] = {
    {"1", "Greetings", "\xe9\x97\xae\xe5\x80\x99"},
    {"2", "Praise", "\xe8\xa1\xa8\xe6\x89\xac"},
    {"3", "Coming soon", "\xe6\x95\xac\xe8\xaf\xb7\xe6\x9c\x9f\xe5\xbe\x85"},
};

struct Option
{
    // Becomes part of the icon's file name, for example icon_101.png. HandleFile lets only digits
    // through at that place, so an id with letters would give an icon that cannot be fetched.
    const char* id;
    // Must equal the id of a Classify entry, or no category leads to this option.
    const char* classify;
    const char* en;
    const char* cn;
    const char* colour; // the icon's
    // Index into m_videoMd5, so it must be 0 or 1. Options may share a video: 101 and 201 both use
    // video 0.
    int video;          // which of the two videos
};
const Option kOptions[] = {
    {"101", "1", "Hello", "\xe4\xbd\xa0\xe5\xa5\xbd", "0x2e86de", 0},
    {"102", "1", "Goodbye", "\xe5\x86\x8d\xe8\xa7\x81", "0x10ac84", 1},
    {"201", "2", "Well done", "\xe5\xa5\xbd\xe6\xa3\x92", "0xff9f43", 0},
};

// The assistant page: it shows the course the client hands it and whether
// the tokens came (never their values). window.assistantPage is what the
// probes read.
constexpr const char* kAssistantPage = R"PAGE(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Teaching assistant</title>
<style>
 body { margin: 0; padding: 12px; font-family: sans-serif; font-size: 13px; background: #fffaf2; color: #333; }
 h3 { margin: 0 0 8px 0; color: #c76900; }
 dt { font-weight: bold; margin-top: 6px; }
 #tokens { margin-top: 12px; color: #888; }
</style></head>
<body>
<h3>Teaching assistant</h3>
<div id="course">Waiting for the course...</div>
<div id="tokens">Signed-in: no</div>
<script>
(function () {
  'use strict';
  var state = { course: null, classId: '', name: '', tokens: false, calls: [] };
  window.assistantPage = state;
  function text(v) { return v === undefined || v === null ? '' : String(v); }
  function show(course) {
    var box = document.getElementById('course');
    box.textContent = '';
    var list = document.createElement('dl');
    function row(label, value) {
      var dt = document.createElement('dt'); dt.textContent = label; list.appendChild(dt);
      var dd = document.createElement('dd'); dd.textContent = value; list.appendChild(dd);
    }
    var pair = course['1v1'] || {};
    state.classId = text(course.id);
    state.name = text(course.courseName);
    row('Class', state.classId);
    row('Course', state.name);
    row('Teacher', text(course.teaName));
    row('Student', text(pair.stuName));
    box.appendChild(list);
  }
  // The client's calls come one at a time or batched (Base64 of a UTF-8
  // JSON list of {type, value}, each batch acknowledged).
  window.comm_type_get_encode = function (index, text) {
    var back = typeof window.comm_type_get_encode_back === 'function' ? window.comm_type_get_encode_back : null;
    var list = [];
    try {
      var bytes = atob(text); var arr = new Uint8Array(bytes.length);
      for (var i = 0; i < bytes.length; ++i) { arr[i] = bytes.charCodeAt(i); }
      list = JSON.parse(new TextDecoder('utf-8').decode(arr)) || [];
    } catch (e) {
      if (back) { back('BaseError', JSON.stringify({ index: index, error: String(e) })); }
    }
    list.forEach(function (item) { window.comm_type_get(item.type, item.value); });
    if (back) { back('complete', JSON.stringify({ index: index })); }
  };
  window.comm_type_get = function (type, value) {
    state.calls.push(type);
    var message = value;
    if (typeof value === 'string') { try { message = JSON.parse(value); } catch (e) { message = null; } }
    if (type === 'CourseInfo' && message && typeof message === 'object') {
      state.course = message;
      show(message);
    } else if (type === 'TokenInfo' && message && typeof message === 'object') {
      state.tokens = !!(message.token && message.ssotoken);
      document.getElementById('tokens').textContent = 'Signed-in: ' + (state.tokens ? 'yes' : 'no');
    }
  };
})();
</script>
</body></html>
)PAGE";

} // namespace

TeachingAssistRoutes::TeachingAssistRoutes(std::string dataDir, AccountLookup lookup)
    : m_dir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

// The handlers capture this, so the object has to outlive the router's use of them. The media
// route is a prefix because the file names vary with the MD5s.
void TeachingAssistRoutes::Register(Router& router)
{
    router.Add("GET", "/Timetable/assistant", [this](auto& rq, auto& rs) { HandleAssistant(rq, rs); });
    router.Add("GET", "/queryClassify", [this](auto& rq, auto& rs) { HandleClassify(rq, rs); });
    router.Add("GET", "/queryOption", [this](auto& rq, auto& rs) { HandleOption(rq, rs); });
    router.AddPrefix("GET", "/tokoassist/", [this](auto& rq, auto& rs) { HandleFile(rq, rs); });
}

void TeachingAssistRoutes::HandleAssistant(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response)
{
    bool ok = false;
    const Params params = QueryOf(request, kWhere, &ok);
    const Account* account = ok ? m_lookup(Get(params, "token")) : nullptr;
    // A bad query never reaches the lookup and ends in the same 403 as an unknown token. The relId
    // is compared as text, so "007" does not match uid 7.
    if (account == nullptr || Get(params, "relId") != std::to_string(account->uid)) {
        Log(kWhere, "assistant page refused: unknown token or another member's relId");
        SendJsonError(response, 403, "not a member");
        return;
    }
    const std::string page = kAssistantPage;
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType("text/html; charset=utf-8");
    response.setContentLength(static_cast<std::streamsize>(page.size()));
    response.send() << page;
}

void TeachingAssistRoutes::EnsureFiles()
{
    // Held during the whole run of ffmpeg, so catalogue requests that arrive meanwhile wait and
    // then find the finished result. Taking the lock on every call also makes m_videoMd5 visible
    // to the thread that reads it afterwards.
    std::lock_guard<std::mutex> guard(m_makeLock);
    if (m_made) {
        return;
    }
    // Set before the work, so the files are attempted once per object, whether or not that
    // succeeds.
    m_made = true;
    const fs::path folder = fs::path(m_dir) / "tokoassist";
    std::error_code error;
    fs::create_directories(folder, error);
    // Returning here leaves both MD5s empty, which HandleOption turns into empty video addresses.
    if (!fs::exists(kFfmpeg)) {
        Log(kWhere, "no ffmpeg: no teaching-assist files");
        return;
    }
    for (const Option& option : kOptions) {
        const fs::path icon = folder / (std::string("icon_") + option.id + ".png");
        // An icon already on disk is kept, so after changing a colour in kOptions the old file
        // must be deleted to take effect.
        if (!fs::exists(icon, error)) {
            RunFfmpeg({"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       std::string("color=c=") + option.colour + ":s=32x32", "-frames:v", "1",
                       icon.string()});
        }
    }
    const char* const patterns[2] = {"testsrc=size=320x180:rate=15", "smptebars=size=320x180:rate=15"};
    for (int i = 0; i < 2; ++i) {
        // The video's file name is the MD5 of its content, which cannot be known before it is
        // made. This small side file remembers it, so a restart reuses the video and keeps its
        // address.
        const fs::path list = folder / ("video" + std::to_string(i) + ".md5");
        std::ifstream known(list);
        std::string md5;
        // The record counts only if it holds a 32-character word and the video it names still
        // exists; otherwise the video is made again.
        if (known >> md5 && md5.size() == 32 && fs::exists(folder / (md5 + ".mp4"), error)) {
            m_videoMd5[i] = md5;
            continue;
        }
        // A working name that HandleFile's pattern does not match, so a half-written video cannot
        // be fetched.
        const std::string made = (folder / ("made" + std::to_string(i) + ".mp4")).string();
        if (!RunFfmpeg({"-loglevel", "error", "-y", "-f", "lavfi", "-i", patterns[i], "-t", "2", "-pix_fmt",
                        "yuv420p", made})) {
            // A failure skips just this video; its MD5 stays empty and the loop goes on with the
            // other one.
            Log(kWhere, "ffmpeg failed: no teaching-assist video");
            continue;
        }
        md5 = FileMd5(made);
        fs::rename(made, folder / (md5 + ".mp4"), error);
        // The MD5 is published and recorded only after the rename succeeded, so neither names a
        // file that was not put in place.
        if (!error) {
            m_videoMd5[i] = md5;
            std::ofstream(list) << md5;
        }
    }
}

void TeachingAssistRoutes::HandleClassify(Poco::Net::HTTPServerRequest&,
                                          Poco::Net::HTTPServerResponse& response)
{
    // This reply uses none of the files, but making them here means a following option query finds
    // them ready.
    EnsureFiles();
    Poco::JSON::Array list;
    for (const Classify& classify : kClassifies) {
        Poco::JSON::Object entry;
        entry.set("id", classify.id);
        entry.set("name_en", classify.en);
        entry.set("name_cn", classify.cn);
        list.add(entry);
    }
    Poco::JSON::Object body;
    body.set("result", 0);
    // The body takes a copy of the array, so the list must be complete before this line.
    body.set("classify_info_list", list);
    std::ostringstream out;
    body.stringify(out);
    SendJson(response, 200, out.str());
}

void TeachingAssistRoutes::HandleOption(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    bool ok = false;
    const Params params = QueryOf(request, kWhere, &ok);
    if (!ok) {
        // The failure is told by result 1 in the body; the HTTP status stays 200.
        SendJson(response, 200, "{\"result\":1}");
        return;
    }
    EnsureFiles();
    const std::string classify = Get(params, "classify_id");
    // A list put in the data folder ("tokoassist/options_<id>.json") is
    // served as it stands: addresses a real catalogue may hold that the
    // built-in one does not.
    static const std::regex kClassifyId("^[0-9]{1,9}$");
    // The id becomes part of a file name, so only one to nine digits get that far: "2" looks for
    // options_2.json, while text with a slash or dots skips the lookup. Such an id, or an empty
    // one, then matches no built-in option and gives an empty list.
    if (std::regex_match(classify, kClassifyId)) {
        std::ifstream given(fs::path(m_dir) / "tokoassist" / ("options_" + classify + ".json"));
        if (given) {
            std::ostringstream text;
            text << given.rdbuf();
            SendJson(response, 200, text.str());
            return;
        }
    }
    // Built from the host the client itself named, so the addresses lead back the way the request
    // came.
    const std::string origin = std::string(request.secure() ? "https://" : "http://") + request.getHost();
    Poco::JSON::Array list;
    for (const Option& option : kOptions) {
        if (classify != option.classify) {
            continue;
        }
        const std::string md5 = m_videoMd5[option.video];
        Poco::JSON::Object entry;
        entry.set("id", option.id);
        entry.set("classify_id", option.classify);
        entry.set("name_en", option.en);
        entry.set("name_cn", option.cn);
        // 320 by 180 is the size of the patterns in EnsureFiles, and the time of "2" below is
        // their length in seconds; change them together.
        entry.set("win_width", 320);
        entry.set("win_height", 180);
        entry.set("position_x", 120);
        entry.set("position_y", "80"); // integers may come as decimal text
        entry.set("icon", origin + "/tokoassist/icon_" + option.id + ".png");
        // Without a video the address is empty as well, rather than one ending in "/.mp4".
        entry.set("video", md5.empty() ? std::string() : origin + "/tokoassist/" + md5 + ".mp4");
        entry.set("time", "2");
        entry.set("video_md5", md5);
        list.add(entry);
    }
    Poco::JSON::Object body;
    body.set("result", 0);
    body.set("option_info_list", list);
    std::ostringstream out;
    body.stringify(out);
    SendJson(response, 200, out.str());
}

void TeachingAssistRoutes::HandleFile(Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response)
{
    // Matched against the decoded path as a whole. It admits the finished videos and the icons,
    // and keeps out the .md5 records, the options lists and any path with a further slash.
    static const std::regex kName("^/tokoassist/([0-9a-f]{32}\\.mp4|icon_[0-9]+\\.png)$");
    const std::string path = Poco::URI(request.getURI()).getPath();
    std::smatch match;
    if (!std::regex_match(path, match, kName)) {
        SendJsonError(response, 404, "no such file");
        return;
    }
    const fs::path file = fs::path(m_dir) / "tokoassist" / match[1].str();
    if (!fs::is_regular_file(file)) {
        SendJsonError(response, 404, "no such file");
        return;
    }
    response.setChunkedTransferEncoding(false);
    // The pattern lets through two endings only, so whatever is not a .png is an .mp4.
    response.sendFile(file.string(),
                      path.size() > 4 && path.substr(path.size() - 4) == ".png" ? "image/png" : "video/mp4");
}

} // namespace backend
