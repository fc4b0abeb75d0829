#pragma once

// The audio sessions of the default playback device: which processes play
// sound (the sound server's streams on the default sink, named by their
// application.process.binary and .id), and the volume (linear 0..1) and
// mute of a process's first stream. CAudioSessionEvent is the volume sink
// registered on every stream present at Init.
//
// Threads: no lock; its owner calls it from one thread at a time. The
// sound server calls the events on its loop thread.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

namespace tavloaudio {
class PulseSession;
}

struct AudioSessionProcess
{
    // The executable's name: at most 259 characters.
    QString exeName;
    quint32 processId = 0;
};

class CAudioSessionEvent
{
public:
    using VolumeFunction = std::function<void(float volume, bool mute)>;
    void SetVolumeFunction(VolumeFunction function) { m_volume = std::move(function); }
    void OnSimpleVolumeChanged(float volume, bool mute)
    {
        if (m_volume) {
            m_volume(volume, mute);
        }
    }

private:
    VolumeFunction m_volume;
};

class CAudioManager
{
public:
    // Statuses: 0 success, 1 a failed or empty step, kInvalidArg without a
    // sound server.
    static constexpr qint32 kOk = 0;
    static constexpr qint32 kFailed = 1;
    static constexpr qint32 kInvalidArg = qint32(0x80070057u);

    CAudioManager();
    ~CAudioManager();
    CAudioManager(const CAudioManager&) = delete;
    CAudioManager& operator=(const CAudioManager&) = delete;

    bool Init();
    qint32 InitDevice();
    qint32 RegisterSessionEvents();
    qint32 getSessionNameList(QList<AudioSessionProcess>& list);
    qint32 GetSessionVolume(quint32 processId, float& volume);
    qint32 SetSessionVolume(quint32 processId, float volume);
    qint32 GetSessionMute(quint32 processId, bool& mute);
    qint32 SetSessionMute(quint32 processId, bool mute);
    int GetSessionCount();
    void Release();

    // Streams that had an event registered at Init (tests).
    int RegisteredEvents() const { return static_cast<int>(m_events.size()); }

private:
    struct Stream
    {
        uint32_t index = 0;
        quint32 pid = 0;
        bool hasPid = false;
        QString binary;
        float volume = 0;
        bool mute = false;
        uint8_t channels = 0;
    };
    // The streams of the default sink, in the server's order; false when
    // they could not be read.
    bool Streams(QList<Stream>& out);
    bool FindStream(quint32 processId, Stream& out, qint32& status);

    std::unique_ptr<tavloaudio::PulseSession> m_session;
    QList<QPair<uint32_t, std::shared_ptr<CAudioSessionEvent>>> m_events;
    bool m_released = false;
};

// The top-level windows of a process on the X display (the root's
// children, or under a window manager the children of its frames, whose
// "_NET_WM_PID" is the process id), in stacking order from the bottom;
// empty without a display.
QList<quint32> TopLevelWindowsOf(quint32 processId);
