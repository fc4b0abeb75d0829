/*
 * Walks a session's member through a scripted check of speaker, microphone and camera, and keeps
 * the detection logs that members send. Start arms a guide, then two inputs move it on: Tick,
 * which acts on time and on the count of audio packets, and Message, which acts on the member's
 * answers. Both speak through the Say callback, and every path to the end goes through Finish,
 * which sends the verdict and stops the guide. Logs take a separate way: Message passes them to
 * KeepLog whatever step the guide is in, and the HTTP route reads them back under the same lock.
 */
#include "DetectionService.h"

#include "BackendLog.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>
#include <cctype>
#include <sstream>

namespace backend {
namespace {

// A decimal uid with nothing else; 0 for any other text.
uint64_t ParseUid(const std::string& text)
{
    // Twenty digits is the length of the largest 64-bit value; a larger number of that length is
    // not refused but comes back from strtoull as the maximum. The text "0" gives the same result
    // as a bad one.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::strtoull(text.c_str(), nullptr, 10);
}

// The key-value text of a detection log ("k=v&...", values percent-encoded)
// as an object; a pair without "=" or a bad escape is kept as it stands.
Poco::JSON::Object DecodeDetectionLog(const std::string& text)
{
    Poco::JSON::Object fields;
    std::istringstream pairs(text);
    std::string pair;
    while (std::getline(pairs, pair, '&')) {
        // The split is at the first "=", so "a=b=c" gives the key "a" and the value "b=c". A key
        // that comes twice keeps its later value.
        const size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) {
            continue;
        }
        const std::string value = pair.substr(eq + 1);
        std::string decoded;
        for (size_t i = 0; i < value.size(); ++i) {
            // An escape needs two hex digits still inside the value: "%41" becomes "A", while "%4"
            // and "%zz" are copied unchanged. The check also means stoi cannot throw here. A "+"
            // stays a plus.
            if (value[i] == '%' && i + 2 < value.size() &&
                std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
                decoded += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += value[i];
            }
        }
        fields.set(pair.substr(0, eq), decoded);
    }
    return fields;
}

// The texts go into the JSON unescaped, so callers must pass literals without quotes or
// backslashes.
std::string ButtonsLine(int type, const char* description, const char* yes, const char* no)
{
    return std::string("{\"Type\":") + std::to_string(type) + ",\"Description\":\"" + description +
           "\",\"Control\":\"button\",\"Options\":[{\"Content\":\"" + yes +
           "\",\"Index\":0},{\"Content\":\"" + no + "\",\"Index\":1}]}";
}

const char* StepName(int step)
{
    // The steps count from 1, so slot 0 is only a filler that keeps number and name aligned.
    static const char* const kNames[] = {"", "idle", "welcome", "speaker", "microphone", "camera", "done"};
    return step >= 1 && step <= 6 ? kNames[step] : "?";
}

} // namespace

// Assigning a fresh Guide first clears what an earlier check left behind, above all the welcomed
// and camera-asked flags, so a second start runs the whole script again.
void DetectionService::Guide::Start(const std::string& session, int64_t nowMs)
{
    *this = Guide();
    m_session = session;
    m_step = Step::Welcome;
    m_stepStartMs = nowMs;
    // The welcome comes once the member's engine has settled in.
    m_nextDueMs = nowMs + 500;
    Log("DetectionService", "detection service started in " + session);
}

// failedType is 1 for the speaker, 2 for the microphone, 3 for the camera and 0 for a full pass.
// With 3, the list is [{"Type":1,"Status":1},{"Type":2,"Status":1},{"Type":3,"Status":0}]. The
// closing line of type 21 goes out before the verdict of type 22; on a failed speaker or
// microphone the caller has already said its own line.
void DetectionService::Guide::Finish(int failedType, const Say& say)
{
    std::string list = "[";
    for (int type = 1; type <= 3; ++type) {
        list += std::string(type == 1 ? "" : ",") + "{\"Type\":" + std::to_string(type) +
                ",\"Status\":" + (type == failedType ? "0" : "1") + "}";
    }
    list += "]";
    if (failedType == 0) {
        say(21, "{\"Type\":5,\"Description\":\"Camera is normal \"}");
    }
    say(22, list);
    m_step = Step::Done;
    m_nextDueMs = 0;
    Log("DetectionService", "detection in " + m_session + " finished: " + list);
}

DetectionService::DetectionService(const SeedData& seed) : m_seed(seed) {}

void DetectionService::Register(Router& router)
{
    router.Add("GET", "/_backend/detection/logs",
               [this](Poco::Net::HTTPServerRequest& rq, Poco::Net::HTTPServerResponse& rs) {
                   uint64_t uid = 0;
                   for (const auto& [k, v] : Poco::URI(rq.getURI()).getQueryParameters()) {
                       if (k == "uid") {
                           uid = ParseUid(v);
                       }
                   }
                   Poco::JSON::Array logs;
                   {
                       // The lock covers the copying into the JSON array but not the sending, so a
                       // slow reader does not hold up KeepLog. A uid without logs is looked up
                       // with find, which adds no empty entry to the map.
                       std::lock_guard<std::mutex> guard(m_lock);
                       const auto it = m_logs.find(uid);
                       if (it != m_logs.end()) {
                           for (const std::string& text : it->second) {
                               Poco::JSON::Object entry;
                               entry.set("text", text);
                               entry.set("fields", DecodeDetectionLog(text));
                               logs.add(entry);
                           }
                       }
                   }
                   Poco::JSON::Object body;
                   body.set("logs", logs);
                   std::ostringstream text;
                   body.stringify(text);
                   SendJson(rs, 200, text.str());
               });
}

void DetectionService::KeepLog(const std::string& user, const std::string& text)
{
    // The client's detection log; the first text is empty, so the record
    // follows a line break.
    const std::string record = !text.empty() && text[0] == '\n' ? text.substr(1) : text;
    // Without a matching account the log is filed under the low 56 bits of the number, so
    // 72057594037927941 (2^56 + 5) is filed under 5. A matching account's own uid takes
    // precedence.
    uint64_t uid = ParseUid(user) & 0x00FFFFFFFFFFFFFFull;
    if (const Account* account = m_seed.FindBySignallingUid(ParseUid(user))) {
        uid = account->uid;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string>& logs = m_logs[uid];
    // The first 100 texts of a uid stay and later ones are dropped. With the size limit in
    // Message, this holds a uid to about 400 KB.
    if (logs.size() < 100) {
        logs.push_back(record);
    }
    Log("DetectionService",
        "detection log of " + std::to_string(uid) + " kept (" + std::to_string(record.size()) + " bytes)");
}

void DetectionService::Message(Guide& guide, const std::string& user, uint32_t type, const std::string& text,
                               uint32_t audioReceived, int64_t nowMs, const Say& say)
{
    // This comes before the type is looked at, so the limit holds for logs as well as for answers.
    if (text.size() > kMaxText) {
        Log("DetectionService",
            "detection message of " + std::to_string(text.size()) + " bytes from " + user + " ignored");
        return;
    }
    if (type == 200) {
        KeepLog(user, text);
        return;
    }
    int index = -1;
    try {
        Poco::JSON::Parser parser;
        const auto answer = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
        // Text that is not JSON, JSON that is not an object, and an Index that is absent or not
        // convertible to int all throw, and end in the handler below with the guide unchanged.
        index = answer->getValue<int>("Index");
    } catch (const std::exception&) {
        Log("DetectionService", "detection answer of " + user + " is not {\"Index\":N}: ignored");
        return;
    }
    if (index != 0 && index != 2) {
        Log("DetectionService", "detection answer Index " + std::to_string(index) + " ignored");
        return;
    }
    Log("DetectionService",
        "detection answer " + std::to_string(index) + " in step " + StepName(static_cast<int>(guide.m_step)));
    if (guide.m_step == Guide::Step::Speaker) {
        if (index == 2) {
            say(21, "{\"Type\":5,\"Description\":\"Speaker does't work\"}");
            guide.Finish(1, say);
            return;
        }
        guide.m_step = Guide::Step::Microphone;
        guide.m_stepStartMs = nowMs;
        // The packet count is cumulative, so its present value is the baseline; sound sent before
        // this step does not count towards the microphone.
        guide.m_audioAtStart = audioReceived;
        guide.m_nextDueMs = 0;
        say(21, "{\"Type\":3,\"Description\":\"Say hello to me\",\"Control\":\"audio-in\"}");
    } else if (guide.m_step == Guide::Step::Camera && guide.m_cameraAsked) {
        guide.Finish(index == 0 ? 0 : 3, say);
    }
}

void DetectionService::Tick(Guide& guide, uint32_t audioReceived, int64_t nowMs, const Say& say)
{
    switch (guide.m_step) {
    case Guide::Step::Welcome:
        // This step is visited twice. A guide started at 1000 says the welcome at the first tick
        // from 1500 on; if that is 1500, the speaker question comes from 4000 on.
        if (guide.m_nextDueMs != 0 && nowMs >= guide.m_nextDueMs) {
            if (!guide.m_welcomed) {
                guide.m_welcomed = true;
                guide.m_nextDueMs = nowMs + 2500;
                say(21, "{\"Type\":1,\"Description\":\"Welcome\"}");
            } else {
                guide.m_step = Guide::Step::Speaker;
                guide.m_stepStartMs = nowMs;
                guide.m_nextDueMs = 0;
                say(21, ButtonsLine(2, "Can you hear me?", "Yes", "No"));
            }
        }
        break;
    case Guide::Step::Microphone:
        // The unsigned difference stays right when the counter wraps: from 4294967290 to 94 is 100
        // packets. Packets are checked before the time limit, so a member who reaches the count at
        // the deadline still passes.
        if (audioReceived - guide.m_audioAtStart >= kMicrophonePackets) {
            guide.m_step = Guide::Step::Camera;
            guide.m_stepStartMs = nowMs;
            guide.m_cameraAsked = false;
            // The question waits 1.5 seconds after the request to open the camera, so the two
            // lines do not arrive together.
            guide.m_nextDueMs = nowMs + 1500;
            say(21, "{\"Type\":4,\"Description\":\"Open your camera\",\"Control\":\"video-in\"}");
        } else if (nowMs - guide.m_stepStartMs >= kMicrophoneWaitMs) {
            say(21, "{\"Type\":5,\"Description\":\"I cannot hear you\"}");
            guide.Finish(2, say);
        }
        break;
    case Guide::Step::Camera:
        if (!guide.m_cameraAsked && nowMs >= guide.m_nextDueMs) {
            guide.m_cameraAsked = true;
            guide.m_nextDueMs = 0;
            say(21, ButtonsLine(4, "Can you see yourself?", "Yes", "No"));
        }
        break;
    // Idle and Done have nothing to say, and Speaker waits for an answer with no time limit, as
    // Camera does once its question is out.
    default:
        break;
    }
}

} // namespace backend
