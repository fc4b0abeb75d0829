#pragma once

// The program's watcher of the audio endpoints (microphones and speakers),
// held by the session while the main window lives: subscribed to the sound
// server's sink, source and server events, and to the room service's bus
// report of the room's default devices; both only acknowledged, nothing in
// the program changes. It also answers the system's default microphone and
// speaker names.
//
// Threads: created and queried on the GUI thread. The connection to the
// sound server is made on a pool thread (a server that accepts and never
// answers holds it for seconds); until it is made the watcher is inert. The
// sound server's events arrive on its loop thread and touch nothing but a
// counter.

#include <QObject>
#include <QString>
#include <memory>

namespace tavloaudio {
class PulseSession;
}

class InOutDeviceManager : public QObject
{
    Q_OBJECT
public:
    InOutDeviceManager();
    ~InOutDeviceManager() override;

    // mic := the default source's name, speaker := the default sink's; an
    // argument stays as it was when its endpoint cannot be read.
    void OnGetSystemDeviceInfo(QString& mic, QString& speaker);

    // Registered with the sound server (and the bus); false: inert.
    bool Active() const;
    // Endpoint events acknowledged so far (tests).
    int EventsSeen() const;
    // The connection attempt has ended, made or not (tests).
    bool Settled() const;

private slots:
    void OnCurDefaultDevice(QString default_mic, QString default_speaker);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
