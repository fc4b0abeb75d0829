#include "ServiceProcess.h"

#include "common/AppPaths.h"
#include "testsupport/TestEnv.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

// Asks the service to stop first and kills it when it is still running after that, so a failed
// test leaves no process behind.
ServiceProcess::~ServiceProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        Stop();
    }
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        testsupport::Ended(m_process, 5000);
    }
}

QString ServiceProcess::ProgramPath()
{
    return testsupport::BinDir() + "/HostServiceModule";
}

QString ServiceProcess::PanelPath()
{
    return testsupport::BinDir() + "/fake-assistpanel";
}

QString ServiceProcess::PanelOutPath()
{
    return testsupport::TempHome() + "/panel-lines.jsonl";
}

bool ServiceProcess::Start(const QStringList& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":99");
    env.insert("TAVLO_FAKE_PANEL_OUT", PanelOutPath());
    for (const QString& entry : environment) {
        // The first '=' splits an entry: "DISPLAY=" (eq 7, size 8) removes the variable, "A=b=c"
        // sets A to "b=c", and an entry with no '=' or nothing before it is ignored.
        const int eq = entry.indexOf('=');
        if (eq > 0 && entry.size() == eq + 1) {
            env.remove(entry.left(eq));
        } else if (eq > 0) {
            env.insert(entry.left(eq), entry.mid(eq + 1));
        }
    }
    m_process.setProcessEnvironment(env);
    m_log = testsupport::ProgramLog(AppPaths::LogsDir(), QStringLiteral("HostServiceModule*.log"),
                                    QStringLiteral("] [%1] ["));
    m_process.setProgram(ProgramPath());
    m_process.setArguments({"-e"});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(testsupport::Patience(5000))) {
        return false;
    }
    // The pid exists only once the process has started, and the waits below depend on it to tell
    // this run's lines from another's.
    m_log.SetPid(m_process.processId());
    return WaitLog("HostService process initialized", 10000) && WaitLog("HostService service started", 10000);
}

bool ServiceProcess::Stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        return true;
    }
    // The exit code of the -t run is ignored: what counts is that the service itself ends within
    // the limit, and normally rather than by a crash.
    RunOnce({"-t"});
    return testsupport::Ended(m_process, 15000) && m_process.exitStatus() == QProcess::NormalExit;
}

QString ServiceProcess::Log() const
{
    return m_log.Text();
}

bool ServiceProcess::WaitLog(const QString& text, int timeoutMs) const
{
    return m_log.Wait(text, timeoutMs);
}

int ServiceProcess::CountLog(const QString& text) const
{
    return m_log.Count(text);
}

QList<QJsonObject> ServiceProcess::PanelLines() const
{
    QList<QJsonObject> lines;
    QFile file(PanelOutPath());
    // No file means that no window has written yet, which reads as an empty list and not as an
    // error.
    if (!file.open(QIODevice::ReadOnly)) {
        return lines;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The newline after the last line leaves an empty piece at the end of the split. A line
        // that does not parse is kept as an empty object, which PanelMessages then passes over.
        if (!line.isEmpty()) {
            lines << QJsonDocument::fromJson(line).object();
        }
    }
    return lines;
}

QList<QJsonObject> ServiceProcess::PanelMessages() const
{
    QList<QJsonObject> messages;
    for (const QJsonObject& line : PanelLines()) {
        if (line.value("event").toString() == "message") {
            messages << line;
        }
    }
    return messages;
}

bool ServiceProcess::WaitPanel(const std::function<bool(const QList<QJsonObject>&)>& pred,
                               int timeoutMs) const
{
    // Reads the file afresh at each try, so pred sees the full list so far and not just the new
    // lines.
    return testsupport::WaitFor([&] { return pred(PanelMessages()); }, timeoutMs);
}

int ServiceProcess::RunOnce(const QStringList& arguments, QByteArray* out)
{
    QProcess process;
    process.setProgram(ProgramPath());
    process.setArguments(arguments);
    process.start();
    // The limit is longer than the 15 seconds Stop allows the service. A crash and a time-out both
    // end in -1, and out is then left untouched.
    if (!testsupport::Ended(process, 40000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        testsupport::Ended(process, 3000);
        return -1;
    }
    if (out != nullptr) {
        *out = process.readAllStandardOutput();
    }
    return process.exitCode();
}
