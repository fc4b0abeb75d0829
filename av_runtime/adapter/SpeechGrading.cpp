/*
 * Turns JSON grading requests into engine recordings, and engine events back into JSON texts for a
 * callback. Begin keeps the request in m_info and either starts at once or leaves the start
 * pending until the engine reports state 1; End must present a matching request before it stops or
 * cancels. Observers feed the engine's events to the handlers, which track m_stateNew, and that
 * state decides whether PlayWav plays, waits or refuses. Texts are built under m_lock and
 * delivered after its release, which lets a callback call back into the object.
 */
#include "adapter/SpeechGrading.h"

#include "ascii/AsciiCase.h"
#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "base/JsonHelper.h"
#include "base/LogBase.h"
#include "base/TextConvert.h"
#include "runtime/SDKBase.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <json/writer.h>

namespace avrt {

using namespace QZ::Media;

namespace {

constexpr HRESULT kOk = 0;
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057);

std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = false; // non-ASCII as \u escapes
    return Json::writeString(builder, value);
}

bool Parses(const std::string& text, Json::Value& doc)
{
    // Empty text counts as no document, so callers simply leave out the optional member.
    return !text.empty() && ParseJsonA(text.c_str(), doc) != 0;
}

std::string Utf8(const std::u16string& text)
{
    return CTextConvert(text.c_str()).GetUtf8();
}

std::u16string Wide(const std::string& text)
{
    return CTextConvert(text.c_str()).GetWide();
}

void PutText(Json::Value& doc, const char* name, const std::string& text)
{
    doc[name] = text;
}

// Numbers go out as JSON strings: code 5 is written as "5", and a reader of these texts must
// expect that.
void PutNumber(Json::Value& doc, const char* name, long long value)
{
    doc[name] = std::to_string(value);
}

// "info", "wavfile" and "otherInfor" of a kept request, when it parses.
void PutRequest(Json::Value& doc, const SpeechGradingInfo& info)
{
    Json::Value request;
    // Without a request that parses, "wavfile" and "otherInfor" are left out as well.
    if (!Parses(info.request, request)) {
        return;
    }
    doc["info"] = request;
    PutText(doc, "wavfile", Utf8(info.wavfile));
    Json::Value other;
    if (Parses(info.otherInfor, other)) {
        doc["otherInfor"] = other;
    }
}

} // namespace

// Apply this once, to a raw type: 3 becomes 1, and a second pass would turn that into 0.
// CSpeechGrading keeps the raw value in m_gradingType and the mapped one in m_info.type.
std::int32_t ToGradingType(std::int32_t type)
{
    switch (type) {
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
        return 1;
    case 5:
        return 3;
    default:
        return 4;
    }
}

std::int32_t ToRecordMode(std::int32_t mode)
{
    return mode >= 0 && mode <= 4 ? mode : 3;
}

// A result can be partly filled. With a non-zero user id, Present() is true as soon as the text is
// a JSON object, even if "book_id" is missing; the request member is written last, so it is
// non-empty only after a complete read.
SpeechGradingInfo ParseGradingRequest(const std::string& text, std::uint64_t userId, std::uint64_t classId,
                                      std::int32_t type)
{
    SpeechGradingInfo info;
    Json::Value doc;
    if (ParseJsonA(text.c_str(), doc) == 0 || !doc.isObject()) {
        return info;
    }
    info.userId = userId;
    info.classId = classId;
    info.type = ToGradingType(type);
    std::uint64_t book = 0;
    if (GetJsonUInt64(doc, "book_id", book) == 0) {
        return info;
    }
    info.book_id = book;
    std::u16string words;
    if (GetJsonWText(doc, "text", words) == 0) {
        return info;
    }
    info.text = words;
    if (doc.isMember("mode")) {
        int mode = 0;
        if (GetJsonInt(doc, "mode", mode) == 0) {
            return info;
        }
        info.mode = mode;
    }
    // The default of 60 applies only once the members before it were read; an earlier return
    // leaves the timeout at 0.
    info.timeout = 60;
    if (doc.isMember("timeout")) {
        std::int64_t timeout = 0;
        if (GetJsonInt64(doc, "timeout", timeout) == 0) {
            return info;
        }
        info.timeout = timeout;
    }
    // Unlike the members above, one of the wrong type is skipped and does not end the read.
    if (doc.isMember("otherInfor") && doc["otherInfor"].isObject()) {
        info.otherInfor = Compact(doc["otherInfor"]);
    }
    // Keeps the whole document, including members not read here, because PutRequest later sends it
    // back as "info".
    info.request = Compact(doc);
    return info;
}

// A failure to create the folder is not reported, and the path is returned either way. It ends
// with a slash, so callers append the file name directly.
std::string SpeechRecordFolder()
{
    const std::string folder = AppFolders::UserDataDir() + "/Cache/asr/";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

bool IsPlainFileName(const std::string& name)
{
    // Both slash kinds are refused whatever the platform, and ".." is refused anywhere, so "a..b"
    // fails too.
    return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
           name.find("..") == std::string::npos;
}

bool IsPlayableAudioUrl(const std::string& address)
{
    const std::size_t end = address.find("://");
    if (end == std::string::npos || end + 3 >= address.size()) {
        return false;
    }
    const std::string scheme = ascii::ToLower(address.substr(0, end));
    return scheme == "http" || scheme == "https" || scheme == "file";
}

std::string MakeStatusJson(int code, const char* message, const char* cbtype, const std::u16string& wavfile,
                           const std::string& otherInfor)
{
    Json::Value doc(Json::objectValue);
    PutNumber(doc, "code", code);
    PutText(doc, "message", message);
    PutText(doc, "cbtype", cbtype);
    PutText(doc, "wavfile", Utf8(wavfile));
    Json::Value other;
    // Nested as JSON rather than as a quoted string; text that does not parse is left out.
    if (Parses(otherInfor, other)) {
        doc["otherInfor"] = other;
    }
    return Compact(doc);
}

// ---------------------------------------------------------------- CSpeechGrading

CSpeechGrading::CSpeechGrading(std::uint8_t sdkType, std::uint64_t userId, std::uint64_t classId,
                               int configValue, int gradingType, bool withClassId)
    : m_sdkType(sdkType), m_userId(userId), m_classId(classId), m_gradingType(gradingType)
{
    // The observers are attached before the engine is initialized, so that state events raised
    // during initialization reach the handlers. Attach gets raw pointers while m_observers owns
    // the objects, which is why the destructor detaches before it clears the list.
    m_observers.push_back(std::make_unique<AsrTypeObserver<CSpeechGrading, AsrEngineResultEvent>>(
        this, &CSpeechGrading::onAsrEngineResultEvent));
    m_observers.push_back(std::make_unique<AsrTypeObserver<CSpeechGrading, AsrEngineFilePlayEndedEvent>>(
        this, &CSpeechGrading::onAsrEngineFilePlayEndedEvent));
    m_observers.push_back(std::make_unique<AsrTypeObserver<CSpeechGrading, AsrEngineSoundIntensityEvent>>(
        this, &CSpeechGrading::onAsrEngineSoundIntensityEvent));
    m_observers.push_back(std::make_unique<AsrTypeObserver<CSpeechGrading, AsrEngineStateEvent>>(
        this, &CSpeechGrading::onAsrEngineStateEvent));
    for (const auto& observer : m_observers) {
        AsrNotifyCenter::Instance()->Attach(observer.get());
    }

    AsrEngineConfig config;
    config.gradingType = gradingType;
    config.configValue = configValue;
    config.userId = std::to_string(userId);
    config.logPath = AppFolders::LogsDir() + "/";
    std::error_code ignored;
    std::filesystem::create_directories(config.logPath, ignored);
    config.classId = std::to_string(classId);
    // At most 99 characters of the setting are passed on.
    config.acVersion = ReadIni(AppFolders::SettingsIniPath(), "CEFCACHE/acversion", "").substr(0, 99);
    config.withClassId = withClassId;
    config.flag11 = true;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The ids must be in place before Initialize, because onAsrEngineStateEvent drops events
        // whose ids differ from those in m_info.
        m_info.userId = userId;
        m_info.classId = classId;
        m_info.type = ToGradingType(gradingType);
    }
    if (AsrEngine::GetInstance()->Initialize(config, nullptr) != 0) {
        AVRT_LOG_INFO("Init Fail : Initialize");
    } else {
        AVRT_LOG_INFO("Play wav Init Success");
    }
}

CSpeechGrading::~CSpeechGrading()
{
    AVRT_LOG_INFO("start CSpeechGrading::~CSpeechGrading");
    // Detaching waits for a handler in progress: no handler runs afterwards.
    for (const auto& observer : m_observers) {
        AsrNotifyCenter::Instance()->Detach(observer.get());
    }
    m_observers.clear();
    // The state is copied under the lock and Terminate is called without it. State 0 holds before
    // the first accepted state event and again after state 5; in both cases Terminate is not
    // called.
    int state = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        state = m_stateNew;
    }
    if (state != 0) {
        AVRT_LOG_INFO("start CSpeechGrading::UnInitializeSDK");
        AsrEngine::GetInstance()->Terminate();
        AVRT_LOG_INFO("end CSpeechGrading::UnInitializeSDK");
    }
    AVRT_LOG_INFO("end CSpeechGrading::~CSpeechGrading");
}

// The name is local time, milliseconds, user, class and book: user 7, class 9 and book 3 end in
// "_U7_C9_3.mp3", or ".aac" for m_sdkType 12. The milliseconds are not padded, so 5 ms gives
// ".5_". Even with three 20-digit ids the name stays well below the 200-byte buffer.
std::string CSpeechGrading::MakeRecordFileName(std::uint64_t bookId) const
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // The reentrant form is needed, as names are made on the caller's thread and on the engine's
    // event thread.
    localtime_r(&seconds, &local);
    char name[200] = {};
    std::snprintf(name, sizeof name, "%04d%02d%02dT%02d%02d%02d.%d_U%llu_C%llu_%llu.%s", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms), static_cast<unsigned long long>(m_userId),
                  static_cast<unsigned long long>(m_classId), static_cast<unsigned long long>(bookId),
                  m_sdkType == 12 ? "aac" : "mp3");
    return name;
}

HRESULT CSpeechGrading::Begin(const std::u16string& content, ResultCallback callback)
{
    HRESULT result = kOk;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Stored before the request is read, so that an "Init Error" reaches the new callback.
        m_resultCallback = std::move(callback);
        std::string failure;
        result = InitLocked(Utf8(content), &failure);
    }
    // Failure codes are negative as 32-bit signed values. The report waits until the lock is
    // released, because NotifyStateChanged takes the same non-recursive mutex.
    if (result < 0) {
        NotifyStateChanged(5, "Init Error");
    }
    return result;
}

// Expects m_lock to be held. Decides between an immediate start and one left to
// onAsrEngineStateEvent.
HRESULT CSpeechGrading::InitLocked(const std::string& request, std::string*)
{
    const SpeechGradingInfo parsed = ParseGradingRequest(request, m_userId, m_classId, m_gradingType);
    // The constructor already stored the same ids and mapped type, so a well-formed request
    // normally counts as not new and starts at once. It counts as new after state 5 has emptied
    // m_info, or when the text is not a JSON object and the parsed user id is 0; in that last case
    // the kept request is dropped as well.
    const bool isNew = !m_info.Present() || parsed.type != m_info.type || parsed.classId != m_info.classId ||
                       parsed.userId != m_info.userId;
    if (isNew) {
        m_info = parsed;
        if (m_info.Present()) {
            m_pendingAction = 1; // starts when the engine is next ready
            AVRT_LOG_INFO("Init Success");
            return kOk;
        }
        m_info = SpeechGradingInfo();
        AVRT_LOG_INFO("Init Fail : Parse Info");
        return kFail;
    }
    // Drops a waiting start or playback, so that the next state 1 does not run it on top of this
    // start.
    m_pendingAction = 0;
    m_info = parsed;
    StartGradingLocked();
    return kOk;
}

// Expects m_lock to be held and calls the engine under it. This relies on the engine running its
// handlers on another thread: a handler called from inside Start would lock the same mutex again.
HRESULT CSpeechGrading::StartGradingLocked()
{
    // A fresh name for each start, kept in m_info so that later state and result texts name the
    // file being recorded.
    m_info.wavfile = Wide(MakeRecordFileName(m_info.book_id));
    AsrRecordConfig record;
    // Only the low 32 bits are passed on: 0x100000005 becomes 5.
    record.timeoutSec = static_cast<std::int32_t>(m_info.timeout & 0xFFFFFFFF);
    record.mode = ToRecordMode(m_info.mode);
    record.classId = std::to_string(m_info.classId);
    record.text = Utf8(m_info.text);
    record.path = SpeechRecordFolder() + Utf8(m_info.wavfile);
    AsrEngine* engine = AsrEngine::GetInstance();
    // Playback is stopped before recording begins; its result does not matter here, as nothing may
    // be playing.
    engine->StopPlayFile();
    const int result = engine->Start(record);
    if (result == 0) {
        AVRT_LOG_INFO("_Start Success");
        return kOk;
    }
    AVRT_LOG_INFO("_Start Fail : %d", result);
    return kFail;
}

HRESULT CSpeechGrading::End(const std::u16string& content)
{
    HRESULT result = kOk;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        result = StopLocked(Utf8(content));
    }
    if (result < 0) {
        NotifyStateChanged(7, "Stop Error");
    }
    return result;
}

// Expects m_lock to be held. Reason 0 stops the recording and any other value cancels it, but only
// for the request that is current.
HRESULT CSpeechGrading::StopLocked(const std::string& request)
{
    if (!m_info.Present()) {
        AVRT_LOG_INFO("Stop Fail : NO Info");
        return kFail;
    }
    Json::Value doc;
    int reason = 0;
    SpeechGradingInfo parsed;
    // The chain stops at the first failure and leaves parsed empty, so malformed text, a missing
    // reason and a missing "info" are all refused by the check below.
    if (ParseJsonA(request.c_str(), doc) != 0 && doc.isObject() && GetJsonInt(doc, "reason", reason) != 0 &&
        doc.isMember("info")) {
        parsed = ParseGradingRequest(Compact(doc["info"]), m_userId, m_classId, m_gradingType);
    }
    // The ids in parsed come from this object, not from the text, so book and text are what tell
    // requests apart. A late End for an earlier book therefore does not stop the current
    // recording. An "info" that is not an object leaves the user id at 0 and fails here too.
    if (!parsed.Present() || parsed.userId != m_info.userId || parsed.classId != m_info.classId ||
        parsed.book_id != m_info.book_id || parsed.text != m_info.text) {
        AVRT_LOG_INFO("Stop Fail : Parse Reason");
        return kFail;
    }
    AsrEngine* engine = AsrEngine::GetInstance();
    int result = 0;
    if (reason == 0) {
        result = engine->Stop();
    } else {
        // An unknown reason is logged and still cancels.
        if (reason != 1) {
            AVRT_LOG_INFO("Invalid Arguments : ");
        }
        result = engine->Cancel();
    }
    if (result != 0) {
        AVRT_LOG_INFO("Stop Fail : Operate[%d]", result);
        return kFail;
    }
    AVRT_LOG_INFO("Stop Success");
    return kOk;
}

HRESULT CSpeechGrading::PlayWav(const std::u16string& path, PlayEndCallback callback)
{
    if (path.empty()) {
        return kInvalidArg;
    }
    std::string file = Utf8(path);
    std::error_code ignored;
    // The path is tried as given first, then as a name inside the record folder, so the "wavfile"
    // value of an earlier status text can be passed straight back.
    if (!std::filesystem::exists(file, ignored)) {
        file = SpeechRecordFolder() + file;
        if (!std::filesystem::exists(file, ignored)) {
            return kInvalidArg;
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_playEndCallback = std::move(callback);
    // State 2 is the one reported as "Start Success": a recording is running and playback is
    // refused.
    if (m_stateNew == 2) {
        return kFail;
    }
    // The engine is not ready yet, so the file waits for state 1 and kOk means accepted, not
    // playing. There is one pending slot: this replaces a grading start that was still waiting.
    if (m_stateNew == 0) {
        m_pendingWavPath = Wide(file);
        m_pendingAction = 2;
        AVRT_LOG_INFO(m_info.Present() ? "Play wav Init Success" : "Play wav Init Fail : Exist Info");
        return kOk;
    }
    AsrEngine* engine = AsrEngine::GetInstance();
    engine->StopPlayFile();
    return engine->StartPlayFile(file.c_str()) != 0 ? kFail : kOk;
}

HRESULT CSpeechGrading::StopPlayWav()
{
    const int result = AsrEngine::GetInstance()->StopPlayFile();
    // Ends the playback for the caller even if the engine reported an error or sends no ended
    // event.
    FirePlayEnd();
    return result != 0 ? kFail : kOk;
}

// Takes the callback out under the lock, so StopPlayWav and the engine's ended event cannot both
// run it: whichever comes first does. It runs after the lock is released.
void CSpeechGrading::FirePlayEnd()
{
    PlayEndCallback callback;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        callback = std::move(m_playEndCallback);
        // A moved-from std::function has no specified content, so it is emptied explicitly.
        m_playEndCallback = nullptr;
    }
    if (callback) {
        callback();
    }
}

// Members are overwritten one at a time, and those after the first missing or mistyped one keep
// the values of the previous request. A text holding only "wavfile" changes the file name but
// leaves the old playmode and otherInfor.
void CSpeechGrading::ParsePlayRequest(const std::string& text)
{
    Json::Value doc;
    std::lock_guard<std::mutex> guard(m_lock);
    if (ParseJsonA(text.c_str(), doc) == 0 || !doc.isObject()) {
        return;
    }
    std::u16string wavfile;
    if (GetJsonWText(doc, "wavfile", wavfile) == 0) {
        return;
    }
    m_playInfo.wavfile = wavfile;
    int playmode = 0;
    if (GetJsonInt(doc, "playmode", playmode) == 0) {
        return;
    }
    m_playInfo.playmode = playmode;
    if (!doc.isMember("otherInfor") || !doc["otherInfor"].isObject()) {
        return;
    }
    m_playInfo.otherInfor = Compact(doc["otherInfor"]);
}

// Returns a copy made under the lock, so the caller can read it while other threads change the
// original.
PlayAudioInfo CSpeechGrading::PlayInfo()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_playInfo;
}

SpeechGradingInfo CSpeechGrading::Info()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_info;
}

std::string CSpeechGrading::StatusText(int code, const char* message, const char* cbtype)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return MakeStatusJson(code, message, cbtype, m_info.wavfile, m_info.otherInfor);
}

// Reads m_info without locking, so the caller must hold m_lock.
std::string CSpeechGrading::StateText(int code, const char* message, bool withStates, int stateOld,
                                      int stateNew)
{
    Json::Value doc(Json::objectValue);
    PutNumber(doc, "code", code);
    PutText(doc, "message", message);
    PutText(doc, "cbtype", "statechanged");
    // Only engine events carry the two states; errors raised by Begin and End leave them out.
    if (withStates) {
        PutNumber(doc, "state_old", stateOld);
        PutNumber(doc, "state_new", stateNew);
    }
    PutRequest(doc, m_info);
    return Compact(doc);
}

// Must be called without m_lock: it locks once to build the text, and Notify locks again to fetch
// the callback.
void CSpeechGrading::NotifyStateChanged(int code, const char* message)
{
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        text = StateText(code, message, false, 0, 0);
    }
    Notify(code, text);
}

void CSpeechGrading::Notify(int code, const std::string& text)
{
    ResultCallback callback;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Copied, not moved, because one result callback serves many events. The copy also keeps
        // the function alive if Begin replaces it during the call.
        callback = m_resultCallback;
    }
    if (callback) {
        callback(code, text.c_str());
    }
}

// ---------------------------------------------------------------- engine events (its thread)

void CSpeechGrading::onAsrEngineResultEvent(AsrEngineResultEvent* event)
{
    AVRT_LOG_INFO("onAsrEngineResultEvent(code:%d, overall:%d, type:%d)", event->code, event->overall,
                  event->type);
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Nothing is built when nobody listens.
        if (!m_resultCallback) {
            return;
        }
        Json::Value doc(Json::objectValue);
        // The outer code is reduced to "0" or "4"; the engine's own code goes into the nested
        // "result" object.
        PutText(doc, "code", event->code == 0 ? "0" : "4");
        PutText(doc, "message", event->code == 0 ? "success" : "ASR Engine Error");
        PutText(doc, "cbtype", "speechresult");
        Json::Value request;
        if (Parses(m_info.request, request)) {
            Json::Value result(Json::objectValue);
            PutNumber(result, "code", event->code);
            PutNumber(result, "type", ToGradingType(event->type));
            PutNumber(result, "overall", event->overall);
            Json::Value inner;
            // The engine's result is nested as JSON when it parses and kept as a plain string when
            // it does not, so a reader must accept both forms.
            if (event->result.empty()) {
                result["result"] = "";
            } else if (ParseJsonA(event->result.c_str(), inner) != 0) {
                result["result"] = inner;
            } else {
                result["result"] = event->result;
            }
            doc["result"] = result;
            PutRequest(doc, m_info);
        }
        text = Compact(doc);
    }
    // The code argument is 0 for every result event; success or failure is told by the "code"
    // inside the text.
    Notify(0, text);
}

// Does nothing if StopPlayWav has already taken the callback.
void CSpeechGrading::onAsrEngineFilePlayEndedEvent(AsrEngineFilePlayEndedEvent*)
{
    FirePlayEnd();
}

void CSpeechGrading::onAsrEngineSoundIntensityEvent(AsrEngineSoundIntensityEvent*) {}

void CSpeechGrading::onAsrEngineStateEvent(AsrEngineStateEvent* event)
{
    AVRT_LOG_INFO("onAsrEngineStateEvent(%d -> %d)", event->state_old, event->state_new);
    int code = -1;
    const char* message = "";
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Events for another user or class are dropped before they can change the state. The event
        // carries its ids as text, hence the conversion.
        if (event->classId != std::to_string(m_info.classId) ||
            event->userId != std::to_string(m_info.userId)) {
            return;
        }
        // The old state is the last one accepted here, not the event's own state_old; the error
        // cases below depend on it, while the text reports the event's pair.
        m_stateOld = m_stateNew;
        m_stateNew = event->state_new;
        switch (m_stateNew) {
        case 0:
        case 3:
        case 4:
            break;
        // The engine is ready: whatever Begin or PlayWav left pending runs now. A successful
        // action sends no text from here.
        case 1:
            if (m_pendingAction == 1) {
                if (StartGradingLocked() < 0) {
                    code = 6;
                    message = "Start Error";
                }
            } else if (m_pendingAction == 2) {
                AsrEngine* engine = AsrEngine::GetInstance();
                engine->StopPlayFile();
                if (engine->StartPlayFile(Utf8(m_pendingWavPath).c_str()) != 0) {
                    code = 10;
                    message = "PlayWav Error";
                }
            }
            break;
        case 2:
            code = 0;
            message = "Start Success";
            break;
        // Back to the empty start: the ids in m_info become 0, so the next Begin counts as new and
        // waits for state 1, and PlayWav waits as well.
        case 5:
            m_info = SpeechGradingInfo();
            m_stateOld = 0;
            m_stateNew = 0;
            break;
        default:
            // Any other state is an error, named after the step it interrupted. State 2 followed
            // by 9 gives code 7; a further unknown state then finds 9 as the old one and gives
            // code 9.
            switch (m_stateOld) {
            case 0:
                code = 5;
                message = "Init Error";
                break;
            case 1:
                code = 6;
                message = "Start Error";
                break;
            case 2:
                code = 7;
                message = "Stop/Cancel Error";
                break;
            case 3:
            case 4:
                code = 8;
                message = "UnInit Error(Stop/Cancel)";
                break;
            default:
                code = 9;
                message = "Unknown Error";
                break;
            }
            break;
        }
        // Code -1 means there is nothing to report; text then stays empty and Notify is skipped.
        // Building the text under the same lock ties it to the request this event belongs to.
        if (code >= 0 && m_resultCallback) {
            text = StateText(code, message, true, event->state_old, event->state_new);
        }
    }
    if (!text.empty()) {
        Notify(code, text);
    }
}

} // namespace avrt
