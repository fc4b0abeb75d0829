#pragma once

// korbo's speech recognition engine: records the microphone into a file
// (MP3, AAC for a ".aac" name, WAV for a ".wav" name) and scores the
// recording; plays such recordings. Its events reach the observers attached to the notify centre
// (and the listener given to Initialize) on the engine's own event thread.
//
// States: 0 not ready, 1 ready, 2 recording, 3 scoring; after scoring or a
// cancel it is ready again. 9 is a recording error (the fault script).

#include "korbo/MediaEngine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace QZ::Media {

class KORBO_API AsrEngineEvent
{
public:
    virtual ~AsrEngineEvent();
    virtual const char* TypeName() const = 0;
};

class KORBO_API AsrEngineTask
{
public:
    virtual ~AsrEngineTask();
    virtual void Run() = 0;
};

class KORBO_API AsrEngineEventListener
{
public:
    AsrEngineEventListener();
    AsrEngineEventListener(const AsrEngineEventListener& other);
    AsrEngineEventListener& operator=(const AsrEngineEventListener& other);
    virtual void OnEvent(AsrEngineEvent* event);
    virtual void OnTask(AsrEngineTask* task);
    virtual ~AsrEngineEventListener();
};

// The ids are the decimal user and class ids the engine was initialised with.
class KORBO_API AsrEngineStateEvent : public AsrEngineEvent
{
public:
    const char* TypeName() const override { return "AsrEngineStateEvent"; }
    std::string userId;
    std::string classId;
    int32_t state_old = 0;
    int32_t state_new = 0;
};

// overall: 0..100, the share of 10 ms frames above the speech level.
class KORBO_API AsrEngineResultEvent : public AsrEngineEvent
{
public:
    const char* TypeName() const override { return "AsrEngineResultEvent"; }
    int32_t type = 0;
    int32_t code = 0;
    int32_t overall = 0;
    std::string result; // JSON text
};

class KORBO_API AsrEngineFilePlayEndedEvent : public AsrEngineEvent
{
public:
    const char* TypeName() const override { return "AsrEngineFilePlayEndedEvent"; }
    std::string path;
    int32_t code = 0;
};

class KORBO_API AsrEngineSoundIntensityEvent : public AsrEngineEvent
{
public:
    const char* TypeName() const override { return "AsrEngineSoundIntensityEvent"; }
    int32_t intensity = 0;
};

// The end of a merge (StartMergeAVToMp4): code 0 and the MP4 written, else
// the reason (1 bad arguments, 2 an input cannot be read, 3 the merge
// failed, 4 stopped).
class KORBO_API AsrEngineMergeAvToMp4Event : public AsrEngineEvent
{
public:
    const char* TypeName() const override { return "AsrEngineMergeAvToMp4Event"; }
    int32_t code = 0;
    std::string outputPath;
};

struct AsrEngineConfig
{
    int32_t gradingType = 2;
    int32_t configValue = 0;
    std::string userId;
    std::string logPath;
    std::string classId;
    std::string acVersion;
    bool withClassId = false;
    bool flag8 = true;
    int32_t value9 = 60;
    int32_t value10 = 0;
    bool flag11 = false;
    uint8_t value12 = 8;
};

struct AsrRecordConfig
{
    int32_t reserved = 0;
    int32_t timeoutSec = 5; // 0: until stopped
    int32_t mode = 1;
    std::string classId;
    std::string text;
    std::string path;
};

// Receives every engine event.
class KORBO_API AsrObserver
{
public:
    virtual ~AsrObserver();
    virtual void Notify(AsrEngineEvent* event) = 0;
};

// An observer of one event type that calls owner->*handler.
template <class Owner, class Event> class AsrTypeObserver : public AsrObserver
{
public:
    using Handler = void (Owner::*)(Event*);
    AsrTypeObserver(Owner* owner, Handler handler) : m_owner(owner), m_handler(handler) {}
    void Notify(AsrEngineEvent* event) override
    {
        if (auto* typed = dynamic_cast<Event*>(event)) {
            (m_owner->*m_handler)(typed);
        }
    }

private:
    Owner* m_owner;
    Handler m_handler;
};

class KORBO_API AsrNotifyCenter
{
public:
    AsrNotifyCenter();
    AsrNotifyCenter(const AsrNotifyCenter& other);
    AsrNotifyCenter(AsrNotifyCenter&& other) noexcept;
    AsrNotifyCenter& operator=(const AsrNotifyCenter& other);
    AsrNotifyCenter& operator=(AsrNotifyCenter&& other) noexcept;
    virtual ~AsrNotifyCenter() = default;
    static AsrNotifyCenter* Instance();
    virtual void Attach(AsrObserver* observer) = 0;
    virtual void Detach(AsrObserver* observer) = 0;
    virtual void Notify(AsrEngineEvent* event) = 0;
    virtual int ObserverCount() = 0;
    virtual void Clear() = 0;
};

class KORBO_API AsrEngine
{
public:
    static AsrEngine* GetInstance();
    virtual ~AsrEngine();
    virtual int Initialize(const AsrEngineConfig& config, AsrEngineEventListener* listener) = 0;
    virtual int Start(const AsrRecordConfig& config) = 0;
    virtual int Stop() = 0;
    virtual int Cancel() = 0;
    virtual int StartPlayFile(const char* path) = 0;
    virtual int StopPlayFile() = 0;
    virtual void Terminate() = 0;
    virtual int State() = 0;
    // Playback and recording follow the system's default devices.
    virtual int SetSystemDefaultDev() = 0;
    // Mixes the recordings (audio[1..]) into the background audio (audio[0])
    // at their slices (start and end in milliseconds, in turn), encodes AAC
    // and muxes it with the first video's stream (copied) into an MP4 at
    // output; the end arrives as an AsrEngineMergeAvToMp4Event. A merge in
    // progress is stopped first. 0 when the merge started.
    virtual int StartMergeAVToMp4(const std::string& output, const std::vector<std::string>& audio,
                                  const std::vector<int32_t>& slices,
                                  const std::vector<std::string>& videos) = 0;
    virtual int StopMergeAVToMp4() = 0;
};

} // namespace QZ::Media
