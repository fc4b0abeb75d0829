/*
 * Runs iperf3 as a child process for one bandwidth test at a time and turns its JSON output into a
 * rate in megabits per second. startTest clears away the run before, checks the program and starts
 * a ProgramRun, whose output gathers in m_output until onFinished judges the exit and hands the
 * text to parseOutput. A failure to start, a bad exit and empty output all go through Fail, so a
 * listener to resultReady alone hears of them too. m_run and m_pid describe the current child and
 * are cleared together when it is replaced, ends or the client is destroyed.
 */
#include "perf_tests/network/IperfClient.h"

#include "config/IniManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace {

IperfClient::ChildHook& Hook()
{
    // One hook serves all clients; as a function-local static it is built on first use, so a call
    // during static initialization still finds it constructed.
    static IperfClient::ChildHook hook;
    return hook;
}

} // namespace

void IperfClient::SetChildHook(ChildHook hook)
{
    Hook() = std::move(hook);
}

IperfClient::IperfClient(QObject* parent) : QObject(parent), m_program(ProgramPath())
{
    // Lets the result type travel through queued connections, which look it up by its registered
    // name.
    qRegisterMetaType<IperfClient::TestResult>("IperfClient::TestResult");
}

IperfClient::~IperfClient()
{
    // Our child goes with us, killed without a wait here.
    EndRun();
}

void IperfClient::EndRun()
{
    // Disconnected before the delete, so that nothing the dying run emits can reach onFinished and
    // be taken for the end of the next run.
    if (m_run != nullptr) {
        m_run->disconnect(this);
        delete m_run.data();
        m_run = nullptr;
    }
    // onFinished will not run for this child any more, so the hook is told of its end here. The
    // pid is cleared afterwards, which keeps a second call from reporting the same end twice.
    if (m_pid != 0 && Hook()) {
        Hook()(m_pid, false);
    }
    m_pid = 0;
}

bool IperfClient::isRunning() const
{
    // A ProgramRun that exists but has no pid yet does not count as running.
    return m_run != nullptr && m_run->Running() && m_run->Pid() > 0;
}

qint64 IperfClient::processId() const
{
    return isRunning() ? m_run->Pid() : 0;
}

QString IperfClient::ProgramPath()
{
    QString path;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/PerfTest/BandmeterPath"),
                                        QStringLiteral("/usr/bin/iperf3"), path);
    return path;
}

// Builds the list one argument per entry, so a value with a space stays one argument. The defaults
// with server "host" give: -c host -p 5201 -t 10 -J. The rate is passed only for UDP, and a
// reverse value other than 1 means upload. parseOutput needs the -J output, so a config for
// startTest keeps json true.
QStringList IperfClient::Arguments(const TestConfig& config)
{
    QStringList args{QStringLiteral("-c"),         config.server,        QStringLiteral("-p"),
                     QString::number(config.port), QStringLiteral("-t"), QString::number(config.duration)};
    if (config.reverse == 1) {
        args << QStringLiteral("-R");
    }
    if (config.udp) {
        args << QStringLiteral("-u");
        if (!config.bandwidth.isEmpty()) {
            args << QStringLiteral("-b") << config.bandwidth;
        }
    }
    if (!config.length.isEmpty()) {
        args << QStringLiteral("-l") << config.length;
    }
    if (config.json) {
        args << QStringLiteral("-J");
    }
    if (config.verbose) {
        args << QStringLiteral("-V");
    }
    return args;
}

void IperfClient::startTest(const TestConfig& config)
{
    // The run before, unheard from now on: a new one takes its place.
    EndRun();
    m_output.clear();
    const QStringList args = Arguments(config);
    // The joined text is only for the log and the report; the child gets the list itself.
    const QString joined = args.join(QLatin1Char(' '));
    QZ_LOG(LogLevel::Plain, QStringLiteral("IperfClient::startTest:%1").arg(joined));
    // Sent before the program is checked, so an attempt that cannot start is reported as well.
    emit ReportSvcMsgSignal(QJsonObject{{QStringLiteral("param"), joined}}, 61);
    const QString missing = ProgramProblem(m_program);
    if (!missing.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("IperfClient::startTest: %1").arg(missing));
        FailLater(missing);
        return;
    }
    auto* run = new ProgramRun(this);
    m_run = run;
    // The signals are connected before Start below, so that an early one is not missed. The pid is
    // kept in m_pid because the end must be reported to the hook with the same number after the
    // run object is gone.
    connect(run, &ProgramRun::Started, this, [this](qint64 pid) {
        m_pid = pid;
        if (Hook()) {
            Hook()(m_pid, true);
        }
        QZ_LOG_FN(QStringLiteral("IperfClient::started"), LogLevel::Plain,
                  QStringLiteral("[Info] %1").arg(QStringLiteral("IperfClient::started")));
    });
    connect(run, &ProgramRun::Output, this, &IperfClient::onOutput);
    connect(run, &ProgramRun::Finished, this, &IperfClient::onFinished);
    ProgramRun::Options options;
    // Only the standard output is collected.
    options.stream = true;
    options.workingDirectory = QCoreApplication::applicationDirPath();
    // Our own child: killed at once by a stop or a new run.
    options.stopGraceMs = 0;
    run->Start(m_program, args, options);
}

QString IperfClient::ProgramProblem(const QString& program)
{
    // Tested first because QFileInfo would resolve a relative path against the current directory
    // and could find some other file there.
    if (!program.startsWith(QLatin1Char('/'))) {
        return QStringLiteral("bandwidth program is not an absolute path: %1").arg(program);
    }
    const QFileInfo info(program);
    if (!info.exists()) {
        return QStringLiteral("bandwidth program not found: %1").arg(program);
    }
    if (!info.isFile() || !info.isExecutable()) {
        return QStringLiteral("bandwidth program cannot be run: %1").arg(program);
    }
    return QString();
}

void IperfClient::FailLater(const QString& error)
{
    // After the caller's start has returned, as a finished run would end.
    QPointer<IperfClient> self(this);
    // Goes through the event loop, so a caller that connects or sets its state just after
    // startTest still gets the failure. With this object as context, the call is dropped if the
    // client is destroyed first.
    QTimer::singleShot(0, this, [self, error] {
        if (self) {
            self->Fail(error, true);
        }
    });
}

void IperfClient::stopTest()
{
    // Its end comes through onFinished, as a failed run; a close that
    // follows still leaves no child behind (the destructor).
    if (m_run != nullptr) {
        m_run->Kill();
    }
}

void IperfClient::onOutput(const QByteArray& bytes)
{
    const QString piece = QString::fromUtf8(bytes);
    // An empty piece is not announced; onFinished relies on this when it passes on an end without
    // further output.
    if (piece.isEmpty()) {
        return;
    }
    m_output += piece;
    qDebug() << "IperfClient::onReadyRead" << piece;
    emit outputUpdated(piece);
}

void IperfClient::Fail(const QString& error, bool alsoResult)
{
    // The result goes out before the error. The flag is false when onFinished has already emitted
    // the failed result, so that listeners do not get it twice.
    if (alsoResult) {
        emit resultReady(TestResult{false, 0, error});
    }
    emit errorOccurred(error);
    emit ReportSvcMsgSignal(QJsonObject{{QStringLiteral("errorMessage"), error}}, 63);
}

void IperfClient::onFinished(const ProgramRun::Result& run)
{
    // Deleted later, not now, because this slot runs inside a signal of that very object. Clearing
    // m_run first lets a handler start a new run without EndRun touching the old one.
    if (m_run != nullptr) {
        m_run->deleteLater();
        m_run = nullptr;
    }
    if (!run.started || run.crashed) {
        const QProcess::ProcessError error = run.started ? QProcess::Crashed : QProcess::FailedToStart;
        QZ_LOG_FN(QStringLiteral("IperfClient::errorOccurred"), LogLevel::Plain,
                  QStringLiteral("IperfClient::errorOccurred:%1").arg(int(error)));
    }
    if (!run.started) {
        // Returns before the hook is called: a child that never started has no start to pair with
        // an end.
        Fail(QStringLiteral("bandwidth program cannot be run: %1 (%2)").arg(m_program, run.error), true);
        return;
    }
    if (m_pid != 0 && Hook()) {
        Hook()(m_pid, false);
    }
    m_pid = 0;
    // Output handed over with the end is added before m_output is judged, or the JSON could lack
    // its tail.
    onOutput(run.output);
    const int exitCode = run.exitCode;
    const QProcess::ExitStatus status = run.crashed ? QProcess::CrashExit : QProcess::NormalExit;
    QZ_LOG(LogLevel::Plain, QStringLiteral("IperfClient::onFinished:%1, %2").arg(int(status)).arg(exitCode));
    emit ReportSvcMsgSignal(
        QJsonObject{{QStringLiteral("exitCode"), exitCode}, {QStringLiteral("status"), int(status)}}, 62);
    // A child killed by stopTest ends here too, as a crash exit, and so gives a failed result.
    if (exitCode != 0 || status != QProcess::NormalExit) {
        const QString error = QStringLiteral("network exited abnormally (code: %1)").arg(exitCode);
        QZ_LOG(LogLevel::Plain, QStringLiteral("IperfClient::onFinished error:%1").arg(error));
        Fail(error, true);
        return;
    }
    if (m_output.isEmpty()) {
        Fail(QStringLiteral("iperf3 no output"), true);
        return;
    }
    qDebug() << "IperfClient::onFinished" << m_output;
    QZ_LOG(LogLevel::Plain, QStringLiteral("m_output %1").arg(m_output));
    emit ReportSvcMsgSignal(QJsonObject{{QStringLiteral("output"), m_output}}, 64);
    // Kept in a local because a resultReady handler may call startTest, which clears m_output,
    // before this method returns. TestCoordinator does so to go from upload to download.
    const TestResult result = parseOutput(m_output);
    emit resultReady(result);
    QZ_LOG(LogLevel::Plain, QStringLiteral("IperfClient::onFinished res :%1").arg(result.success ? 1 : 0));
    if (!result.success) {
        Fail(result.errorMessage, false);
    }
}

IperfClient::TestResult IperfClient::parseOutput(const QString& text)
{
    TestResult result;
    const QJsonDocument doc = jsontext::Parse(text.toUtf8());
    if (!doc.isObject()) {
        result.errorMessage = QStringLiteral("Failed to parse JSON output");
        return result;
    }
    const QJsonObject object = doc.object();
    // Looked at before the sections below, so that the program's own message wins over a "Missing"
    // one. The detour through QVariant also gives text for a number or a boolean.
    if (object.contains(QStringLiteral("error"))) {
        result.errorMessage = object.value(QStringLiteral("error")).toVariant().toString();
        return result;
    }
    if (!object.contains(QStringLiteral("end"))) {
        result.errorMessage = QStringLiteral("Missing 'end' section in JSON");
        return result;
    }
    const QJsonObject end = object.value(QStringLiteral("end")).toObject();
    if (!end.contains(QStringLiteral("sum_sent"))) {
        result.errorMessage = QStringLiteral("Missing 'sum_sent' section in JSON");
        return result;
    }
    const QJsonObject sent = end.value(QStringLiteral("sum_sent")).toObject();
    if (!sent.contains(QStringLiteral("bits_per_second"))) {
        result.errorMessage = QStringLiteral("Missing 'bits_per_second' in JSON");
        return result;
    }
    // A missing section gives an empty object, which makes the choice below fall back to the
    // sending side. The sending rate must be present even when the receiving one is used.
    const QJsonObject received = end.value(QStringLiteral("sum_received")).toObject();
    const QJsonObject& side = received.contains(QStringLiteral("bits_per_second")) ? received : sent;
    result.success = true;
    // Decimal megabits: 48500000 bits per second becomes 48.5.
    result.bandwidthMbps = side.value(QStringLiteral("bits_per_second")).toDouble() / 1000000.0;
    return result;
}

IperfClient::TestConfig IperfClient::Measurement()
{
    TestConfig config;
    QString seconds;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/PerfTest/NetToolSeconds"), QStringLiteral("10"),
                                        seconds);
    bool ok = false;
    const int n = seconds.toInt(&ok);
    // Accepts 1 to 60 seconds: "60" is kept, while "0", "75" and "abc" all give 10.
    config.duration = ok && n > 0 && n <= 60 ? n : 10;
    QString rate;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/PerfTest/NetToolRate"), QStringLiteral("50M"), rate);
    // Cut to 16 characters after trimming; a value of blanks alone becomes empty and takes the
    // default below.
    rate = rate.trimmed().left(16);
    config.bandwidth = rate.isEmpty() ? QStringLiteral("50M") : rate;
    config.length = QStringLiteral("1350");
    config.udp = true;
    return config;
}
