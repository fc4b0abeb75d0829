/*
 * Runs a private nginx with the RTMP module on a loopback port, with its configuration, logs and
 * recordings in one folder. Start writes the configuration, launches the server and returns true
 * only once the port accepts a connection; Url and RecordPath then tell where to publish and where
 * the recording lands. Pause and Resume freeze and thaw the process by signals, and Stop, which
 * the destructor and a failed Start also use, ends it.
 */
#include "testsupport/NginxRtmp.h"

#include "testsupport/OwnedProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>

namespace testsupport {

namespace {
const char kNginx[] = "/usr/sbin/nginx";
const char kModule[] = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// A path as one quoted nginx word: a folder with a space stays one argument.
QString Quoted(QString text)
{
    // Backslashes go first: done second, this would double the ones added before the quotes. The
    // text a"b comes out as "a\"b".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

quint16 FreePort()
{
    // Port 0 lets the system choose. The listener closes on return, which leaves the port for
    // nginx to bind.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}
} // namespace

NginxRtmp::NginxRtmp() = default;

NginxRtmp::~NginxRtmp()
{
    Stop();
}

bool NginxRtmp::Available()
{
    return QFile::exists(QString::fromLatin1(kNginx)) && QFile::exists(QString::fromLatin1(kModule));
}

bool NginxRtmp::Start(const QString& folder, int timeoutMs)
{
    m_error.clear();
    if (!Available()) {
        m_error = QStringLiteral("nginx or its RTMP module is not installed");
        return false;
    }
    m_folder = QDir(folder).absolutePath();
    QDir().mkpath(m_folder);
    // A port once chosen is kept, so Url stays the same when the server is stopped and started
    // again.
    if (m_port == 0)
        m_port = FreePort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    // Every file nginx writes is in the folder: without an access log of its
    // own the RTMP module opens the system's (/var/log/nginx), which only
    // root may write, and nginx ends.
    const QString conf =
        QStringLiteral("load_module %1;\n"
                       "daemon off;\n"
                       "master_process off;\n"
                       "pid %2;\n"
                       "error_log %3 info;\n"
                       "events { worker_connections 64; }\n"
                       "rtmp {\n"
                       "  access_log %4;\n"
                       "  server {\n"
                       "    listen 127.0.0.1:%5;\n"
                       "    application live {\n"
                       "      live on;\n"
                       "      record all;\n"
                       "      record_path %6;\n"
                       "%7"
                       "    }\n"
                       "  }\n"
                       "}\n")
            // One pass, so that no path's text is read for a place marker.
            .arg(QString::fromLatin1(kModule), Quoted(m_folder + QStringLiteral("/nginx.pid")),
                 Quoted(m_folder + QStringLiteral("/error.log")),
                 Quoted(m_folder + QStringLiteral("/access.log")), QString::number(m_port), Quoted(m_folder),
                 m_hook.isEmpty() ? QString() : QStringLiteral("      on_publish %1;\n").arg(m_hook));
    QFile file(m_folder + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    file.write(conf.toUtf8());
    file.close();
    m_process = std::make_unique<OwnedProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_folder + QStringLiteral("/nginx.out"), QIODevice::Append);
    // The -e option names the error log for the time before the configuration is read; without it
    // nginx would first try its built-in log path.
    m_process->start(QString::fromLatin1(kNginx),
                     {QStringLiteral("-p"), m_folder, QStringLiteral("-e"),
                      m_folder + QStringLiteral("/error.log"), QStringLiteral("-c"), file.fileName()});
    if (!m_process->waitForStarted(testsupport::Patience(5000))) {
        m_error = QStringLiteral("nginx did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    // An nginx that has ended also stops the wait, so a rejected configuration does not use up the
    // whole timeout. That makes up true for a dead server, which is why the state is checked again
    // below.
    const bool up = WaitFor(
        [this] {
            if (m_process->state() != QProcess::Running)
                return true;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(testsupport::Patience(200));
        },
        timeoutMs);
    if (!up || m_process->state() != QProcess::Running) {
        m_error = QStringLiteral("nginx does not listen on %1 (see %2/error.log)").arg(m_port).arg(m_folder);
        Stop();
        return false;
    }
    return true;
}

void NginxRtmp::Pause()
{
    // A stopped process keeps its sockets open, so clients meet a peer that falls silent, not a
    // closed connection.
    if (m_process && m_process->state() == QProcess::Running && !m_paused) {
        ::kill(pid_t(m_process->processId()), SIGSTOP);
        m_paused = true;
    }
}

void NginxRtmp::Resume()
{
    if (m_process && m_paused)
        ::kill(pid_t(m_process->processId()), SIGCONT);
    m_paused = false;
}

void NginxRtmp::Stop()
{
    if (!m_process)
        return;
    // A stopped process does not act on SIGTERM until it is continued; without this the wait below
    // would run out and end in a kill.
    Resume();
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!testsupport::Ended(*m_process, 5000)) {
            m_process->kill();
            testsupport::Ended(*m_process, 2000);
        }
    }
    m_process.reset();
}

bool NginxRtmp::Running() const
{
    // A paused server still counts as running, since QProcess sees only its end.
    return m_process && m_process->state() == QProcess::Running;
}

QString NginxRtmp::Url(const QString& stream) const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/live/%2").arg(m_port).arg(stream);
}

QString NginxRtmp::RecordPath(const QString& stream) const
{
    // The module names a recording after its stream and adds .flv; the folder is known only after
    // Start has set it.
    return m_folder + QLatin1Char('/') + stream + QStringLiteral(".flv");
}

} // namespace testsupport
