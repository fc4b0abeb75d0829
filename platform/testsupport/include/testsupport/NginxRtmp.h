#pragma once

#include <QProcess>
#include <QString>
#include <memory>

namespace testsupport {

// nginx with its RTMP module on a free loopback port, for push tests: the
// configuration, logs and recordings live in one folder; application "live"
// serves each stream back and records it to <folder>/<stream>.flv.
class NginxRtmp
{
public:
    NginxRtmp();
    ~NginxRtmp();
    NginxRtmp(const NginxRtmp&) = delete;
    NginxRtmp& operator=(const NginxRtmp&) = delete;

    // False (with Error()) when nginx or its module is missing or it does
    // not listen in time. A second Start after Stop reuses the port.
    bool Start(const QString& folder, int timeoutMs = 10000);
    // nginx asks this address (the stand-in's live hook) before it takes a
    // publisher (on_publish); set before Start, empty for none.
    void SetPublishHook(const QString& url) { m_hook = url; }
    void Stop();
    // Stops the server's process as a hung machine would (SIGSTOP): it
    // neither answers nor closes what it accepted; Resume continues it.
    void Pause();
    void Resume();
    bool Running() const;
    quint16 Port() const { return m_port; }
    QString Url(const QString& stream) const;
    // The recording nginx wrote of a stream (complete once it stopped or
    // the push ended).
    QString RecordPath(const QString& stream) const;
    QString Error() const { return m_error; }
    // True when nginx and the module are installed.
    static bool Available();

private:
    std::unique_ptr<QProcess> m_process;
    QString m_folder;
    quint16 m_port = 0;
    QString m_error;
    QString m_hook;
    bool m_paused = false;
};

} // namespace testsupport
