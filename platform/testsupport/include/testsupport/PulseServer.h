#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

// A private PulseAudio daemon on a socket in its own folder, with null
// sinks of the test's choosing; PULSE_SERVER points this process (and the
// programs it starts) at it while it runs.
class PulseServer
{
public:
    struct Sink
    {
        QString name;
        QString description;
        int rate = 48000;
        int channels = 2;
    };

    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // The first sink is the default. False (with Error()) when PulseAudio
    // is not installed or does not answer in time.
    bool Start(const QString& folder, const QList<Sink>& sinks, int timeoutMs = 15000);
    void Stop();
    QString Server() const { return m_server; }
    // The daemon's process id (to stop and continue it), 0 when not running.
    qint64 Pid() const { return m_process ? m_process->processId() : 0; }
    QString Error() const { return m_error; }

    // pactl against this server; the trimmed output, or a null text on failure.
    QString Pactl(const QStringList& arguments) const;
    // Loads one more null sink; its module index, or -1.
    int LoadSink(const Sink& sink) const;
    bool UnloadModule(int index) const;
    bool SetDefaultSink(const QString& name) const;
    // The module index that made a sink, or -1.
    int SinkModule(const QString& name) const;
    // Plays mono float samples at rate into a sink (pacat), in the background.
    std::unique_ptr<QProcess> Play(const QString& sink, const QString& rawFloatFile, int rate) const;
    // Writes seconds of a sine of hz at rate as raw mono float.
    static bool WriteTone(const QString& path, double hz, int rate, double seconds, double amplitude = 0.5);

    static bool Available();

private:
    std::unique_ptr<QProcess> m_process;
    QString m_folder;
    QString m_server;
    QString m_error;
    QByteArray m_oldServer;
    bool m_hadServer = false;
};

} // namespace testsupport
