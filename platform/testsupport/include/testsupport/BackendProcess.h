#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

// Runs the built back-end stand-in (tavlo-backend) for a test: starts it on
// loopback ports of its own choosing (kept for this process while it is
// down, so SamePlace() finds them free), waits for its ready line and stops
// it with SIGTERM when destroyed.
class BackendProcess
{
public:
    struct Options
    {
        // Empty: a fresh folder inside the test's temporary HOME.
        QString dataDir;
        // Empty: no --keys argument.
        QString keysFile;
        // Both set: the HTTP port speaks HTTPS with this certificate.
        QString tlsCert;
        QString tlsKey;
        QStringList extraArgs;
        // Until the ready line: the wait ends with it, so the limit is for a
        // loaded machine (syncing disks slow the stand-in's first writes).
        // On the plain build: Patience() makes it this build's.
        int startTimeoutMs = 60000;
    };

    BackendProcess();
    ~BackendProcess();
    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    // False (with Error()) when the program is missing, exits, or prints no
    // valid ready line in time.
    bool Start();
    bool Start(const Options& options);
    // SIGTERM, then waits; killed when it does not end in time. True when it
    // ended by itself with exit code 0.
    bool Stop(int timeoutMs = 5000);
    // SIGKILL, as a crash would end it, and the wait.
    void Kill();
    // The options that start it again on the same ports and data folder.
    Options SamePlace() const;

    bool IsRunning() const;
    // 0 when not running.
    qint64 ProcessId() const;

    // The stand-in's default seed written into dataDir by a first start,
    // then the course classId given an "enterClass" member (a JSON object's
    // text). Patched as text: the seed's 64-bit class keys would not survive
    // a round trip through doubles.
    static bool SeedWithEnterClass(const QString& dataDir, quint64 classId, const QString& enterClassJson,
                                   QString* error);
    // The same with any member of the course: the JSON text json as its
    // member (an "avClientInfo" object in place of the seed's, say).
    static bool SeedWithCourseMember(const QString& dataDir, quint64 classId, const QString& member,
                                     const QString& json, QString* error);
    quint16 HttpPort() const { return m_httpPort; }
    quint16 SignallingPort() const { return m_signallingPort; }
    // The media relay's UDP port.
    quint16 MediaPort() const { return m_mediaPort; }
    // The setup programs' plain HTTP port (--plain-http-port); 0 without one.
    quint16 PlainHttpPort() const { return m_plainHttpPort; }
    // nginx-rtmp's publish check (--live-hook-port); 0 without one.
    quint16 LiveHookPort() const { return m_liveHookPort; }
    // The real-time signalling stand-in's TCP port (LBS and access server).
    quint16 RtsigPort() const { return m_rtsigPort; }
    // The stand-in media server of the real-time signalling (UDP).
    quint16 RtsigMediaPort() const { return m_rtsigMediaPort; }
    QString DataDir() const { return m_dataDir; }
    // The ready line of the running stand-in, every port it took by name.
    QJsonObject ReadyLine() const { return m_ready; }
    // "http(s)://127.0.0.1:<port>" + path.
    QString HttpUrl(const QString& path = QString()) const;
    // The key to the stand-in's control routes ("/_backend/..."), as the
    // running stand-in wrote it into its data folder, and the request header
    // that carries it: every request to a control route sends the two.
    QByteArray AdminSecret() const { return m_adminSecret; }
    static QByteArray AdminHeader();
    // A blocking POST of a JSON body to one of the stand-in's control routes
    // (plain HTTP only), with the admin secret; the status code, or -1.
    // Needs no event loop, so a test can call it while the library under
    // test owns the threads.
    int Post(const QString& path, const QByteArray& body) const;
    // The same for a GET; *body gets the reply's body.
    int Get(const QString& path, QByteArray* body) const;
    // The sign-in token the seed in the data folder gives the account of a
    // uid (its role style in the top byte left out); empty for none. What a
    // member's engine enters a session with.
    QByteArray MemberToken(quint64 uid) const;
    // The password and the sign-in token the seed in the data folder gives
    // the account of that name (the default seed draws both at its first
    // start); empty for none. Tests read them here, never spell them.
    QString Password(const QString& name) const;
    QString Token(const QString& name) const;
    // The same from the seed of any data folder.
    static QString SeedAccountText(const QString& dataDir, const QString& name, const char* field);
    // text with each "{token:NAME}" and "{password:NAME}" replaced by that
    // account's value in the seed of dataDir, so that a table of requests
    // can name a member's credentials before the seed has drawn them.
    static QString Seeded(const QString& dataDir, const QString& text);
    QString Seeded(const QString& text) const { return Seeded(m_dataDir, text); }
    // A probe (korbo-probe, avrt-probe, qzroom-probe) enters as that uid's
    // member with its token, given in this variable of its environment, off
    // the command line.
    static constexpr const char* kProbeTokenVariable = "TAVLO_PROBE_TOKEN";
    void GiveProbeToken(QProcess& probe, quint64 uid) const;
    QString Error() const { return m_error; }
    // What the program wrote to stderr so far.
    QString StdErr();
    static QString ProgramPath();

private:
    int Request(const QByteArray& method, const QString& path, const QByteArray& body,
                QByteArray* reply) const;

    std::unique_ptr<QProcess> m_process;
    Options m_options;
    quint16 m_httpPort = 0;
    quint16 m_signallingPort = 0;
    quint16 m_mediaPort = 0;
    quint16 m_plainHttpPort = 0;
    quint16 m_liveHookPort = 0;
    quint16 m_rtsigPort = 0;
    quint16 m_rtsigMediaPort = 0;
    bool m_tls = false;
    QString m_dataDir;
    QByteArray m_adminSecret;
    QJsonObject m_ready;
    QString m_error;
    QByteArray m_stderr;
};

} // namespace testsupport
