/*
 * Answers the device check's HTTP requests: whether an account needs a check, what the machine
 * should offer, and whether reported measurements pass. Settings come from the "deviceCheck"
 * object of seed.json, read again for each request that uses it, with built-in defaults where it
 * is silent. Accepted requests of the check are appended by Keep to device_checks.jsonl without
 * their tokens, and a records route reads that file back under the same lock. Two routes serve
 * fixed HTML pages and touch neither file.
 */
#include "DeviceCheckRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "RouteParams.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/NumberParser.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {
namespace {

// The most that ReadForm is asked to take for an upload's body, 65536 bytes.
constexpr size_t kMaxBodyBytes = 64 * 1024;
const char* const kWhere = "DeviceCheckRoutes";

// The graphics test page: draws a reference picture with WebGL, reads a
// pixel back and tells the program through the page bridge. "?mode=ok",
// "fail" or "silent" force a branch for tests.
const char kGpuTestPage[] = R"GPU(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>GPU check</title>
<style>html,body{margin:0;height:100%;background:#1E293B;}canvas{display:block;width:100%;height:100%;}</style>
</head><body><canvas id="c" width="300" height="169"></canvas>
<script>
(function () {
  var mode = new URLSearchParams(location.search).get('mode') || '';
  function call(id, content) {
    var tries = 0;
    (function send() {
      if (typeof window.QzJs_get === 'function') { window.QzJs_get(id, content); return; }
      if (++tries < 200) { setTimeout(send, 25); }
    })();
  }
  if (mode === 'silent') { return; }
  if (mode === 'fail') { call('cpp_LoadFail', 'forced "fail" mode'); return; }
  var canvas = document.getElementById('c');
  var gl = canvas.getContext('webgl') || canvas.getContext('experimental-webgl');
  if (!gl) {
    if (mode === 'ok') { call('cpp_UploadInfo', 'no WebGL (forced ok)'); call('cpp_LoadSuccess', ''); return; }
    call('cpp_LoadFail', 'WebGL is not available'); return;
  }
  function shader(type, text) {
    var s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s;
  }
  var program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; void main() { gl_FragColor = vec4(0.133, 0.773, 0.369, 1.0); }'));
  gl.linkProgram(program);
  gl.useProgram(program);
  var buffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0.75, 0.6, -0.75, -0.6, -0.75]), gl.STATIC_DRAW);
  var at = gl.getAttribLocation(program, 'p');
  gl.enableVertexAttribArray(at);
  gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);
  gl.clearColor(0.118, 0.161, 0.231, 1.0);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.drawArrays(gl.TRIANGLES, 0, 3);
  var pixel = new Uint8Array(4);
  gl.readPixels(150, 70, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  var info = gl.getExtension('WEBGL_debug_renderer_info');
  var renderer = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  call('cpp_UploadInfo', String(renderer));
  var drawn = pixel[1] > 150 && pixel[0] < 90 && pixel[2] < 140;
  if (drawn || mode === 'ok') { call('cpp_LoadSuccess', ''); }
  else { call('cpp_LoadFail', 'read back ' + pixel[0] + ',' + pixel[1] + ',' + pixel[2]); }
})();
</script></body></html>
)GPU";

// The recruit's landing page after the check; the token is not echoed.
const char kAutoLoginPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tavlo recruit</title></head>"
    "<body><h1>Welcome back</h1><p>You are signed in to the recruit site.</p></body></html>";

// size is the number of bytes to send, without the literal's closing zero byte; it serves as both
// the announced length and the written length, which must agree.
void SendPage(Poco::Net::HTTPServerResponse& response, const char* page, size_t size)
{
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType("text/html; charset=utf-8");
    response.setContentLength(static_cast<std::streamsize>(size));
    response.send().write(page, static_cast<std::streamsize>(size));
}

using route::Get;
using route::Params;
using route::QueryOf;
using route::Stringify;

// Refusals made with this go out with HTTP status 200, so a client has to look at "code" to tell
// them from a success.
std::string Refusal(int code, const std::string& message)
{
    Poco::JSON::Object reply;
    reply.set("code", code);
    reply.set("message", message);
    return Stringify(reply);
}

// res may be an object or an array, since both fit in a Var; the requirements route passes an
// array.
std::string Success(const Poco::Dynamic::Var& res)
{
    Poco::JSON::Object reply;
    reply.set("code", 0);
    reply.set("message", "success");
    reply.set("res", res);
    return Stringify(reply);
}

// The values of a request as kept, tokens left out.
Poco::JSON::Object::Ptr Kept(const std::string& route, const Params& params)
{
    // The result has the form {"route":"deviceCheck","values":{"relId":"1001",...}}, with the
    // values as the strings that came in. It is a new object each time, so a caller may add to it,
    // as HandleReport does with "res".
    Poco::JSON::Object::Ptr values = new Poco::JSON::Object;
    for (const auto& [key, value] : params) {
        if (key != "token" && key != "ssoToken") {
            values->set(key, value);
        }
    }
    Poco::JSON::Object::Ptr record = new Poco::JSON::Object;
    record->set("route", route);
    record->set("values", values);
    return record;
}

// The eleven judged items, with their pass direction.
struct Item
{
    // One name serves three places: the request's parameter, the entry in the seed's "thresholds"
    // and the entry in the reply's "detail".
    const char* key;
    // True for loads and delays, which pass at or below the limit; false for capacities and
    // presence flags, which pass at or above it.
    bool atMost;
    double fallback; // the threshold without a seed value; -1: none
};
// The fallback of 1 means that speaker, microphone, camera and GPU must be reported as 1 or more
// even without a seed. The other items are judged only when the seed gives a limit.
const Item kItems[] = {
    {"cpu_attribute_score", false, -1},
    {"hw_memory", false, -1},
    {"net_bandwidth_downlink", false, -1},
    {"terminal_os_version", false, -1},
    {"hw_speaker", false, 1},
    {"hw_microphone", false, 1},
    {"hw_camera", false, 1},
    {"cpu_usage", true, -1},
    {"memory_usage", true, -1},
    {"ping_delay", true, -1},
    {"gpu_status", false, 1},
};

bool KnownAccount(const SeedData& seed, const std::string& relId)
{
    // Nineteen digits always fit in 64 bits (9999999999999999999 is below 18446744073709551615),
    // so the length check keeps stoull from throwing out of range.
    if (!IsDigits(relId) || relId.size() > 19) {
        return false;
    }
    return seed.FindByUid(std::stoull(relId)) != nullptr;
}

// On text that is not a number the parse throws before the assignment, so *out keeps its old
// value.
bool Number(const std::string& text, double* out)
{
    try {
        *out = Poco::NumberParser::parseFloat(text);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace

// lookup turns a token into its account; a null result counts as an unknown token in the handlers
// below.
DeviceCheckRoutes::DeviceCheckRoutes(const SeedData& seed, std::string dataDir, TokenLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

// Most handlers capture this object, so it must live as long as the router can call them. The two
// page routes capture nothing; their sizeof minus 1 leaves out the closing zero byte.
void DeviceCheckRoutes::Register(Router& router)
{
    router.Add("GET", "/Log/isNeedDeviceCheck", [this](auto& rq, auto& rs) { HandleNeedCheck(rq, rs); });
    router.Add("GET", "/Log/isLoopbackRequired", [this](auto& rq, auto& rs) { HandleLoopback(rq, rs); });
    router.Add("GET", "/Log/getDeviceCheckRequirements",
               [this](auto& rq, auto& rs) { HandleRequirements(rq, rs); });
    router.Add("GET", "/Log/deviceCheck", [this](auto& rq, auto& rs) { HandleReport(rq, rs); });
    router.Add("POST", "/teacher/v1/teacher_data_upload/upload_device_login",
               [this](auto& rq, auto& rs) { HandleUpload(rq, rs); });
    router.Add("GET", "/_backend/device_checks", [this](auto& rq, auto& rs) { HandleRecords(rq, rs); });
    router.Add("GET", "/content-resource/recruit/device-check/gpu-test/1.0.0/index.html",
               [](auto&, auto& rs) { SendPage(rs, kGpuTestPage, sizeof kGpuTestPage - 1); });
    router.Add("GET", "/Auth/qzAutoLogin",
               [](auto&, auto& rs) { SendPage(rs, kAutoLoginPage, sizeof kAutoLoginPage - 1); });
}

namespace {

// The seed's "deviceCheck" object; empty when absent or malformed (logged).
Poco::JSON::Object::Ptr SeedSection(const std::string& dataDir)
{
    // Reading the file on each call lets an edited seed take effect at the next request, without a
    // restart. The result is never null, so callers can ask it for a member at once. A missing
    // file counts as an empty section and is not logged.
    std::ifstream file(std::filesystem::path(dataDir) / "seed.json");
    Poco::JSON::Object::Ptr empty = new Poco::JSON::Object;
    if (!file) {
        return empty;
    }
    std::stringstream text;
    text << file.rdbuf();
    try {
        const auto seed = Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
        if (seed && seed->has("deviceCheck")) {
            // The section is a shared pointer, so it stays valid after the parsed seed goes out of
            // scope.
            if (const auto section = seed->getObject("deviceCheck")) {
                return section;
            }
            Log(kWhere, "seed deviceCheck is not an object: ignored");
        }
    } catch (const Poco::Exception& e) {
        Log(kWhere, "seed.json is not a JSON object: " + e.displayText());
    }
    return empty;
}

// Takes a null object too, which lets HandleLoopback pass an entry that may not exist. A value
// that does not convert to int gives the fallback, while a numeric string such as "5" is
// converted.
int IntOf(const Poco::JSON::Object::Ptr& object, const std::string& key, int fallback)
{
    if (!object || !object->has(key)) {
        return fallback;
    }
    try {
        return object->getValue<int>(key);
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

} // namespace

// Asks for a known account but no token. The check comes before Keep, so a refused request leaves
// no record.
void DeviceCheckRoutes::HandleNeedCheck(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request, kWhere);
    const std::string relId = Get(params, "relId");
    if (!KnownAccount(m_seed, relId)) {
        // The id is cut to 32 characters because it is the caller's text and could be of any
        // length.
        Log(kWhere, "isNeedDeviceCheck refused: unknown relId \"" + relId.substr(0, 32) + "\"");
        SendJson(response, 200, Refusal(10404, "unknown relId"));
        return;
    }
    bool need = false;
    if (const auto list = SeedSection(m_dataDir)->getArray("needCheck")) {
        for (size_t i = 0; i < list->size(); ++i) {
            // Comparing as text lets the seed list ids as numbers or as strings: 1001 and "1001"
            // both match relId "1001". Without a "needCheck" array the answer is 0.
            need |= list->get(i).toString() == relId;
        }
    }
    Keep(Stringify(*Kept("isNeedDeviceCheck", params)));
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("is_need", need ? 1 : 0);
    SendJson(response, 200, Success(res));
}

void DeviceCheckRoutes::HandleLoopback(Poco::Net::HTTPServerRequest& request,
                                       Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request, kWhere);
    const std::string relId = Get(params, "relId");
    if (!KnownAccount(m_seed, relId)) {
        Log(kWhere, "isLoopbackRequired refused: unknown relId \"" + relId.substr(0, 32) + "\"");
        SendJson(response, 200, Refusal(10404, "unknown relId"));
        return;
    }
    Poco::JSON::Object::Ptr entry;
    // The settings are kept per account, under the relId. With
    // {"loopback":{"1001":{"required":1}}}, account 1001 gets is_required 1 and the default
    // bandwidth 5, and other known accounts get 0 and 5. A missing entry leaves the pointer null,
    // which IntOf accepts.
    if (const auto loopback = SeedSection(m_dataDir)->getObject("loopback")) {
        entry = loopback->getObject(relId);
    }
    Keep(Stringify(*Kept("isLoopbackRequired", params)));
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("is_required", IntOf(entry, "required", 0));
    res->set("bandwidth", IntOf(entry, "bandwidth", 5));
    SendJson(response, 200, Success(res));
}

void DeviceCheckRoutes::HandleRequirements(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response)
{
    // An array in the seed replaces the defaults as a whole, even when it is empty; the two are
    // not merged. The defaults apply when the member is absent or not an array.
    Poco::JSON::Array::Ptr list = SeedSection(m_dataDir)->getArray("requirements");
    if (!list) {
        list = new Poco::JSON::Array;
        const std::pair<const char*, const char*> defaults[] = {
            {"CPU", "4 cores, 2.0 GHz or faster"},
            {"RAM", "8 GB or more"},
            {"System", "A current 64-bit desktop system"},
            {"Network", "5 Mbit/s down and up, a wired connection preferred"},
            {"Devices", "A headset with a microphone, and a camera"},
        };
        for (const auto& [name, value] : defaults) {
            Poco::JSON::Object::Ptr item = new Poco::JSON::Object;
            item->set("name", name);
            item->set("value", value);
            list->add(item);
        }
    }
    Keep(Stringify(*Kept("getDeviceCheckRequirements", QueryOf(request, kWhere))));
    SendJson(response, 200, Success(list));
}

void DeviceCheckRoutes::HandleReport(Poco::Net::HTTPServerRequest& request,
                                     Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request, kWhere);
    const std::string relId = Get(params, "relId");
    // A token holds when it belongs to the very account named by relId. The comparison is on text,
    // so relId "007" does not match uid 7. An empty token is turned down without a lookup.
    auto holds = [&](const std::string& token) {
        const Account* account = token.empty() ? nullptr : m_lookup(token);
        return account != nullptr && std::to_string(account->uid) == relId;
    };
    // Either token is enough; ssoToken is looked up only when token does not hold.
    if (!IsDigits(relId) || !(holds(Get(params, "token")) || holds(Get(params, "ssoToken")))) {
        Log(kWhere, "deviceCheck refused: the token is not the account's");
        SendJson(response, 200, Refusal(10401, "invalid token"));
        return;
    }
    // Null when the seed has no thresholds; each item then keeps its fallback.
    const auto thresholds = SeedSection(m_dataDir)->getObject("thresholds");
    Poco::JSON::Object::Ptr detail = new Poco::JSON::Object;
    bool all = true;
    for (const Item& item : kItems) {
        double limit = item.fallback;
        bool hasLimit = item.fallback >= 0;
        if (thresholds && thresholds->has(item.key)) {
            // A seed value takes the place of the fallback. One that does not read as a number
            // leaves the item without a limit, so it passes.
            hasLimit = Number(thresholds->get(item.key).toString(), &limit);
        }
        double value = 0;
        const bool known = Number(Get(params, item.key), &value);
        // Without a limit an item passes even when it was not reported; with one, a missing or
        // unreadable value fails. For a cpu_usage limit of 80, 80 passes and 85 fails; for a
        // hw_memory limit of 8, 8 passes and 4 fails.
        const bool pass = !hasLimit || (known && (item.atMost ? value <= limit : value >= limit));
        detail->set(item.key, pass ? 1 : 0);
        // The loop goes on after a failure, so "detail" has a verdict for each item while "result"
        // is 1 only if all of them passed.
        all &= pass;
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("result", all ? 1 : 0);
    res->set("detail", detail);
    Poco::JSON::Object::Ptr record = Kept("deviceCheck", params);
    // The verdict is stored with the measurements, so the record shows what the client was told as
    // well as what it sent.
    record->set("res", res);
    Keep(Stringify(*record));
    SendJson(response, 200, Success(res));
}

void DeviceCheckRoutes::HandleUpload(Poco::Net::HTTPServerRequest& request,
                                     Poco::Net::HTTPServerResponse& response)
{
    Poco::Net::HTMLForm form;
    // The form has to be read before the account check, because the relId and the tokens are in
    // the body.
    const FormRead read = ReadForm(request, kMaxBodyBytes, &form);
    if (read != FormRead::Ok) {
        Log(kWhere, "upload_device_login refused: the body is not a form within the limit");
        SendJson(response, 200, Refusal(10400, "malformed form"));
        return;
    }
    Params params;
    // Copying the fields into Params lets Get and Kept treat a form as they treat a query.
    for (const auto& [key, value] : form) {
        params[key] = value;
    }
    const std::string relId = Get(params, "relId");
    // The same rule as in HandleReport: the token's account must be the one relId names. A change
    // to one of the two should be made in the other.
    auto holds = [&](const std::string& token) {
        const Account* account = token.empty() ? nullptr : m_lookup(token);
        return account != nullptr && std::to_string(account->uid) == relId;
    };
    if (!IsDigits(relId) || !(holds(Get(params, "token")) || holds(Get(params, "ssoToken")))) {
        Log(kWhere, "upload_device_login refused: the token is not the account's");
        SendJson(response, 200, Refusal(10401, "invalid token"));
        return;
    }
    Keep(Stringify(*Kept("upload_device_login", params)));
    // Built by hand because Success would add a "res" member, which this reply does not have.
    Poco::JSON::Object reply;
    reply.set("code", 0);
    reply.set("message", "success");
    SendJson(response, 200, Stringify(reply));
}

void DeviceCheckRoutes::HandleRecords(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response)
{
    Poco::JSON::Array::Ptr records = new Poco::JSON::Array;
    {
        // Held for the whole read, so that a line Keep is still writing is not seen half finished.
        // The reply is built and sent after the lock is released.
        std::lock_guard<std::mutex> lock(m_lock);
        std::ifstream file(std::filesystem::path(m_dataDir) / "device_checks.jsonl");
        std::string line;
        // Records come out in the order they were appended, oldest first. A file that does not
        // exist yet yields no lines and so an empty list. One bad line is skipped alone and does
        // not cost the rest.
        while (std::getline(file, line)) {
            try {
                records->add(Poco::JSON::Parser().parse(line));
            } catch (const Poco::Exception&) {
                Log(kWhere, "device_checks.jsonl: a line that is not JSON skipped");
            }
        }
    }
    Poco::JSON::Object reply;
    reply.set("records", records);
    SendJson(response, 200, Stringify(reply));
}

// line must not contain a line break, since HandleRecords parses the file line by line. The stream
// is declared after the lock, so it is flushed and closed before the lock is released, and the
// next reader sees the whole line.
void DeviceCheckRoutes::Keep(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::ofstream out(std::filesystem::path(m_dataDir) / "device_checks.jsonl", std::ios::app);
    out << line << '\n';
}

} // namespace backend
