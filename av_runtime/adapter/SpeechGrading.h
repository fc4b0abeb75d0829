#pragma once

// Speech grading over the korbo speech engine for one owner: turns JSON
// requests into engine configurations, names the record files, follows the
// engine's states and turns every event into a JSON text for one result
// callback. The adapter keeps one (from Login to Logout); the speech
// grading service object keeps its own.
//
// Threads: Begin, End, PlayWav and StopPlayWav run on the caller's thread;
// the engine's handlers run on its event thread. The shared state is
// guarded by m_lock; the callbacks are called without it.

#include "korbo/AsrEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace avrt {

using HRESULT = std::int32_t;

struct SpeechGradingInfo
{
    std::u16string wavfile;
    std::string otherInfor;
    std::uint64_t book_id = 0;
    std::u16string text;
    std::int32_t mode = 3;
    std::int64_t timeout = 0;
    std::string request;
    std::uint64_t userId = 0;
    std::uint64_t classId = 0;
    std::int32_t type = 4;

    bool Present() const { return userId != 0; }
};

struct PlayAudioInfo
{
    std::u16string wavfile;
    std::string otherInfor;
    std::int32_t playmode = 0;
};

// 1->0, 2->2, 3->1, 5->3, else 4; and record modes 0..4 kept, else 3.
std::int32_t ToGradingType(std::int32_t type);
std::int32_t ToRecordMode(std::int32_t mode);
// Reads a grading request: stamps the ids first when it is an object, then
// the members in order until the first missing or mistyped one.
SpeechGradingInfo ParseGradingRequest(const std::string& text, std::uint64_t userId, std::uint64_t classId,
                                      std::int32_t type);
// The record folder (UserDataDir/Cache/asr/), made when missing.
std::string SpeechRecordFolder();
// A name of one file of the record folder: not empty, no separator, no "..".
bool IsPlainFileName(const std::string& name);
// An http, https or file address (the scheme in any case).
bool IsPlayableAudioUrl(const std::string& address);
// Compact JSON: {"code","message","cbtype","wavfile"[,"otherInfor"]}.
std::string MakeStatusJson(int code, const char* message, const char* cbtype, const std::u16string& wavfile,
                           const std::string& otherInfor);

class CSpeechGrading
{
public:
    using ResultCallback = std::function<void(int code, const char* text)>;
    using PlayEndCallback = std::function<void()>;

    CSpeechGrading(std::uint8_t sdkType, std::uint64_t userId, std::uint64_t classId, int configValue,
                   int gradingType, bool withClassId);
    ~CSpeechGrading();
    CSpeechGrading(const CSpeechGrading&) = delete;
    CSpeechGrading& operator=(const CSpeechGrading&) = delete;

    virtual HRESULT Begin(const std::u16string& content, ResultCallback callback);
    virtual HRESULT End(const std::u16string& content);
    virtual HRESULT PlayWav(const std::u16string& path, PlayEndCallback callback);
    virtual HRESULT StopPlayWav();

    // The adapter's play requests: members read in order into m_playInfo.
    void ParsePlayRequest(const std::string& text);
    PlayAudioInfo PlayInfo();
    SpeechGradingInfo Info();
    std::string StatusText(int code, const char* message, const char* cbtype);
    // For tests: the record name for now and the given book.
    std::string MakeRecordFileName(std::uint64_t bookId) const;

private:
    void onAsrEngineResultEvent(QZ::Media::AsrEngineResultEvent* event);
    void onAsrEngineFilePlayEndedEvent(QZ::Media::AsrEngineFilePlayEndedEvent* event);
    void onAsrEngineSoundIntensityEvent(QZ::Media::AsrEngineSoundIntensityEvent* event);
    void onAsrEngineStateEvent(QZ::Media::AsrEngineStateEvent* event);
    // Builds the state text from what it is given and m_info; sent by the caller.
    std::string StateText(int code, const char* message, bool withStates, int stateOld, int stateNew);
    void NotifyStateChanged(int code, const char* message);
    void Notify(int code, const std::string& text);
    HRESULT InitLocked(const std::string& request, std::string* failure);
    HRESULT StartGradingLocked();
    HRESULT StopLocked(const std::string& request);
    void FirePlayEnd();

    std::mutex m_lock;
    SpeechGradingInfo m_info;
    PlayAudioInfo m_playInfo;
    std::vector<std::unique_ptr<QZ::Media::AsrObserver>> m_observers;
    int m_stateNew = 0;
    int m_stateOld = 0;
    ResultCallback m_resultCallback;
    PlayEndCallback m_playEndCallback;
    int m_pendingAction = 0;
    std::u16string m_pendingWavPath;
    std::uint8_t m_sdkType = 8;
    std::uint64_t m_userId = 0;
    std::uint64_t m_classId = 0;
    int m_gradingType = 0;
};

} // namespace avrt
