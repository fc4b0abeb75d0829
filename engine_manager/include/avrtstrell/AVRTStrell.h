#pragma once

// The out-of-class engine library, loaded by name: its speech engine
// (recording, grading, playback, merging to MP4) and its media engine
// (device tests). Callers build the path with AVRTStrellPath(), load it with
// QLibrary, resolve the create and destroy functions by name, and unload it
// only after every object it made is destroyed.

#include "avrtstrell/IMediaEngine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IAsrEngine
{
public:
    virtual ~IAsrEngine() = default;
    // Records one sentence to grade against text; every report of it (JSON
    // text, "cbtype" "statechanged" or "speechresult") goes to report. A
    // refused request reaches report before the call returns (code 5).
    virtual void StartSpeechGrading(QString textId, QString text,
                                    std::function<void(int, QString)> report) = 0;
    // Ends the recording so that it is graded (the argument is not used).
    virtual void StopSpeechGrading(QString unused) = 0;
    // An absolute path or a name in the record folder; ended runs when the
    // playback ends or is stopped.
    virtual void StartPlayWav(QString file, std::function<void()> ended) = 0;
    virtual void StopPlayWav() = 0;
    // Mixes the recordings into the background audio (the first of audio) at
    // their slices (start and end in milliseconds, in turn) under the silent
    // video, into an MP4 at output; merged gets {"code", "outputPath"}.
    virtual void StartMergeAVToMp4(const std::string& output, const std::vector<std::string>& audio,
                                   const std::vector<int32_t>& slices, const std::vector<std::string>& videos,
                                   std::function<void(int, QString)> merged) = 0;
    virtual void StopMergeAVToMp4() = 0;
};
Q_DECLARE_INTERFACE(IAsrEngine, "IAsrEngine")

// One device as the media engine lists it.
struct EngineDevice
{
    int index = -1;
    std::string id;
    std::string name;
    bool isDefault = false;
};

using CreateAsrEngineFn = IAsrEngine* (*)(uint8_t sdkType, uint64_t userId, int32_t userRole,
                                          uint64_t courseId, int32_t engineOption, int32_t engineType,
                                          QObject* parent);
using DestroyAsrEngineFn = void (*)(IAsrEngine* engine);
using CreateMediaEngineFn = IMediaEngine* (*)(IMediaEngineCallback* callback);
using DestroyMediaEngineFn = void (*)(IMediaEngine* engine);

inline QString AVRTStrellPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Strell8/libAVRTStrell.so");
}
