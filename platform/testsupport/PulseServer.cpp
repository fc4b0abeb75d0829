/*
 * Runs a PulseAudio daemon of the test's own with null sinks and drives it through pactl and
 * pacat. Start writes a startup script, points PULSE_SERVER at the new socket for the whole
 * process, launches the daemon and waits until it answers; Stop ends it and puts the variable
 * back. The sink calls go through Pactl, where a null string means failure and an empty one
 * success without output. They and Play reach the daemon by the address that Start stores, so
 * Start comes first.
 */
#include "testsupport/PulseServer.h"

#include "testsupport/OwnedProcess.h"
#include "testsupport/SocketPath.h"
#include "testsupport/TestEnv.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cmath>

namespace testsupport {

namespace {
QString Program(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// The text serves both the startup script and LoadSink, which splits it at blanks, so name and
// description must hold none. A sink "a" without a description, at rate 48000 with 2 channels,
// gives "sink_name=a sink_properties=device.description=a rate=48000 channels=2".
QString SinkLine(const PulseServer::Sink& sink)
{
    return QStringLiteral("sink_name=%1 sink_properties=device.description=%2 rate=%3 channels=%4")
        .arg(sink.name, sink.description.isEmpty() ? sink.name : sink.description)
        .arg(sink.rate)
        .arg(sink.channels);
}
} // namespace

PulseServer::PulseServer() = default;

PulseServer::~PulseServer()
{
    Stop();
}

bool PulseServer::Available()
{
    return !Program("pulseaudio").isEmpty() && !Program("pactl").isEmpty() && !Program("pacat").isEmpty();
}

bool PulseServer::Start(const QString& folder, const QList<Sink>& sinks, int timeoutMs)
{
    m_error.clear();
    if (!Available()) {
        m_error = QStringLiteral("PulseAudio is not installed (pulseaudio pulseaudio-utils)");
        return false;
    }
    m_folder = QDir(folder).absolutePath();
    QDir().mkpath(m_folder);
    // The socket may end up outside m_folder when the path there is too long for a socket address.
    const QString socket = SocketPath(m_folder, QStringLiteral("native"));
    QFile::remove(socket);
    QString conf = QStringLiteral("load-module module-native-protocol-unix socket=\"%1\" auth-anonymous=1\n")
                       .arg(socket);
    for (const Sink& sink : sinks)
        conf += QStringLiteral("load-module module-null-sink %1\n").arg(SinkLine(sink));
    // The first sink of the list becomes the default; an empty list sets none.
    if (!sinks.isEmpty())
        conf += QStringLiteral("set-default-sink %1\n").arg(sinks.first().name);
    QFile file(m_folder + QStringLiteral("/server.pa"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    file.write(conf.toUtf8());
    // Closing flushes the script before the daemon is started to read it.
    file.close();
    m_server = QStringLiteral("unix:") + socket;
    // Both are read before the variable is overwritten. The flag lets Stop unset a variable that
    // was not there, rather than leave it set and empty.
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_oldServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", m_server.toUtf8());
    m_process = std::make_unique<OwnedProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_folder + QStringLiteral("/pulseaudio.log"), QIODevice::Append);
    // With -n the machine's default script is skipped, so just server.pa shapes the daemon. It
    // stays in the foreground, which makes m_process the daemon itself and lets Stop signal it,
    // and it does not quit when no client is connected.
    m_process->start(Program("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("-F"), file.fileName(),
                      QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("--log-target=stderr")});
    if (!m_process->waitForStarted(testsupport::Patience(5000))) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    // The wait also ends when the daemon dies, so that a bad start does not use up the whole
    // timeout. A true result therefore does not yet mean an answer, and the state is looked at
    // again below.
    const bool up = WaitFor(
        [this] {
            return m_process->state() != QProcess::Running || !Pactl({QStringLiteral("info")}).isNull();
        },
        timeoutMs);
    if (!up || m_process->state() != QProcess::Running) {
        m_error = QStringLiteral("pulseaudio does not answer (see %1/pulseaudio.log)").arg(m_folder);
        Stop();
        return false;
    }
    return true;
}

// Asks the daemon to end first and kills it only if it is still there after the wait. Without a
// process it returns at once, so a second call, or the destructor after an explicit Stop, leaves
// the environment alone.
void PulseServer::Stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!testsupport::Ended(*m_process, 5000)) {
            m_process->kill();
            testsupport::Ended(*m_process, 2000);
        }
    }
    m_process.reset();
    if (m_hadServer)
        qputenv("PULSE_SERVER", m_oldServer);
    else
        qunsetenv("PULSE_SERVER");
}

QString PulseServer::Pactl(const QStringList& arguments) const
{
    QProcess pactl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child explicitly, so the call reaches this daemon even if the process's own
    // variable has changed since.
    env.insert(QStringLiteral("PULSE_SERVER"), m_server);
    // Its listings are read by their English field names, whatever the
    // machine's language.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    pactl.setProcessEnvironment(env);
    pactl.start(Program("pactl"), arguments);
    if (!testsupport::Ended(pactl, 10000) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0)
        return QString();
    const QString out = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    // Trimming empty output can yield a null string, which callers would take for a failed
    // command.
    return out.isNull() ? QStringLiteral("") : out;
}

// On success pactl prints the new module's index, which UnloadModule takes later. A failed call
// gives a null string, which does not parse as a number and so becomes -1.
int PulseServer::LoadSink(const Sink& sink) const
{
    QStringList arguments{QStringLiteral("load-module"), QStringLiteral("module-null-sink")};
    arguments += SinkLine(sink).split(QLatin1Char(' '));
    bool ok = false;
    const int index = Pactl(arguments).toInt(&ok);
    return ok ? index : -1;
}

bool PulseServer::UnloadModule(int index) const
{
    return !Pactl({QStringLiteral("unload-module"), QString::number(index)}).isNull();
}

bool PulseServer::SetDefaultSink(const QString& name) const
{
    return !Pactl({QStringLiteral("set-default-sink"), name}).isNull();
}

int PulseServer::SinkModule(const QString& name) const
{
    // "index\tname\tdriver\tspec\tstate" per sink; the owner module comes
    // from the long listing.
    const QStringList lines =
        Pactl({QStringLiteral("list"), QStringLiteral("sinks")}).split(QLatin1Char('\n'));
    bool inSink = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Each "Name: " line opens another sink's block and switches the flag on or off, so an
        // owner line counts only inside the wanted block. For sink "a", "Name: a" sets it and
        // "Owner Module: 7" then returns 7.
        if (line.startsWith(QStringLiteral("Name: ")))
            inSink = line.mid(6) == name;
        if (inSink && line.startsWith(QStringLiteral("Owner Module: ")))
            return line.mid(14).toInt();
    }
    return -1;
}

// The caller owns the process, and destroying it kills a playback still running. It is returned
// even when pacat did not start, so its state is the caller's to check. The rate must be the one
// the file was made with, or the pitch shifts.
std::unique_ptr<QProcess> PulseServer::Play(const QString& sink, const QString& rawFloatFile, int rate) const
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), m_server);
    process->setProcessEnvironment(env);
    process->start(Program("pacat"),
                   {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--device=") + sink,
                    QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(rate),
                    QStringLiteral("--channels=1"), rawFloatFile});
    process->waitForStarted(testsupport::Patience(5000));
    return process;
}

bool PulseServer::WriteTone(const QString& path, double hz, int rate, double seconds, double amplitude)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The count is cut to whole samples: 48000 Hz for 0.5 s makes 24000 of them, 96000 bytes. They
    // are mono floats in the machine's byte order, which Play reads as little-endian.
    const int count = int(rate * seconds);
    QByteArray bytes(count * int(sizeof(float)), Qt::Uninitialized);
    auto* samples = reinterpret_cast<float*>(bytes.data());
    for (int i = 0; i < count; ++i)
        samples[i] = float(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    return file.write(bytes) == bytes.size();
}

} // namespace testsupport
