#pragma once

// What the base library asks of its media module (libQZMediaModule.so):
// the video player and the short sounds over Qt Multimedia. The module is
// opened at the first video or sound, so Qt Multimedia and the sound
// server's client are not mapped while a program starts. Plain interfaces:
// the module links Qt alone, never a second copy of the base library.
//
// Threads: videos and sounds on the GUI thread; the device queries on any.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QWidget;

namespace mediamodule {

// The video's state changes; on the thread that made the video.
struct VideoEvents
{
    std::function<void(qint64 ms)> duration;
    std::function<void(qint64 ms)> position;
    // kStopped comes with endOfMedia when the video ran to its end.
    std::function<void(int state, bool endOfMedia)> state;
    std::function<void(const QString& text, int code)> error;
};

constexpr int kStopped = 0;
constexpr int kPlaying = 1;
constexpr int kPaused = 2;

// A video drawn inside a window (hidden until opened).
class Video
{
public:
    virtual ~Video() = default;
    // Shows the picture over the window and plays the file from its start.
    virtual void Open(const QString& absolutePath) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void Seek(qint64 ms) = 0;
    virtual void Resize(int width, int height) = 0;
};

// A sound file played on demand.
class Sound
{
public:
    virtual ~Sound() = default;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual bool IsFinished() const = 0;
};

using CreateVideo = Video* (*)(QWidget* window, VideoEvents events);
using CreateSound = Sound* (*)(const QString& file);
using PlaySoundOnce = void (*)(const QString& file);
// The sound system's default playback (output) or recording device's
// name, empty without one; and every device's name.
using DefaultAudioDevice = QString (*)(bool output);
using AudioDevices = QStringList (*)(bool output);
// The media framework's own start, which the first player would otherwise
// make on the interface thread; false when it has none or it failed (the
// first player then starts it). Any thread.
using PrepareFramework = bool (*)();

constexpr const char* kCreateVideo = "TavloMediaCreateVideo";
constexpr const char* kCreateSound = "TavloMediaCreateSound";
constexpr const char* kPlaySoundOnce = "TavloMediaPlaySoundOnce";
constexpr const char* kDefaultAudioDevice = "TavloMediaDefaultAudioDevice";
constexpr const char* kAudioDevices = "TavloMediaAudioDevices";
constexpr const char* kPrepareFramework = "TavloMediaPrepareFramework";

} // namespace mediamodule
