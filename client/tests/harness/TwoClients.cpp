/*
 * Runs real client processes against a test backend and steers them over a local socket, one JSON
 * line for each request and reply. Start prepares a profile and its environment through helper
 * programs and launches the client; the requests and waits then go through ControlSocket. Quit,
 * Kill or the destructor ends the process, and the logs in its profile are searched for long
 * stalls, crashes and missing pictures. The free functions build on this for chat, video tiles and
 * the whiteboard, and RoomTest joins one backend with a teacher and a student.
 */
#include "harness/TwoClients.h"

#include "common/AppPaths.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/CheckerReports.h"
#include "testsupport/LeftProcesses.h"
#include "testsupport/OwnedProcess.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace roomharness {
namespace {

// The settings writer and the saved sign-in write and sync files: on a
// loaded machine with syncing disks that takes far longer than idle.
constexpr int kHelperMs = 120000;
// Bounds each wait for more bytes, not the whole reply, so an answer that comes in pieces may take
// longer.
constexpr int kReplyMs = 5000;
// The socket's name in the profile's runtime folder.
const char kControlName[] = "control.sock";
// Under the stop's limit (Quit's 30 s), above a loaded end's few seconds.
constexpr int kEndLimitMs = 25000;

} // namespace

// The ids go as decimal text, since a JSON number read into a double is exact only up to 2^53.
QString EnterClassPayload(quint64 classId, quint64 uid, int role, int style)
{
    const QJsonObject request{{"cstyle", style},
                              {"cid", QString::number(classId)},
                              {"cname", QStringLiteral("Lesson")},
                              {"uname", QString::number(uid)},
                              {"uid", QString::number(uid)},
                              {"urole", QString::number(role)},
                              {"extrab64json", QString()}};
    return QString::fromLatin1(QJsonDocument(request).toJson(QJsonDocument::Compact).toBase64());
}

QStringList EnterClassArguments(quint64 classId, quint64 uid, int role, int style)
{
    return {QStringLiteral("tavlo://shellopen/data=") + EnterClassPayload(classId, uid, role, style)};
}

TestFolder::TestFolder()
{
    // Any value that is not empty, even "0", keeps the folder after the test.
    m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));
}

// Connects on demand, so the first request and the one after a dropped connection take the same
// way. An empty object stands for each failure, which callers see as missing fields.
QJsonObject ControlSocket::Ask(const QJsonObject& request)
{
    if (m_socket.state() != QLocalSocket::ConnectedState) {
        // connectToServer needs an unconnected socket, so a connection half made or still closing
        // is dropped first.
        m_socket.abort();
        m_socket.connectToServer(m_path);
        if (!m_socket.waitForConnected(testsupport::Patience(2000))) {
            return {};
        }
    }
    // Compact JSON holds no raw line break, since those inside strings are escaped, so the newline
    // marks the end of the request.
    m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!m_socket.waitForBytesWritten(testsupport::Patience(2000))) {
        m_socket.abort();
        return {};
    }
    while (!m_socket.canReadLine()) {
        if (!m_socket.waitForReadyRead(testsupport::Patience(kReplyMs))) {
            // A late reply must not answer the next request (every answer
            // after it would be one behind).
            m_socket.abort();
            return {};
        }
    }
    return QJsonDocument::fromJson(m_socket.readLine()).object();
}

// The script's result does not come with the reply to "page": that reply gives a sequence number,
// and the result is then polled from the widget's "pageReply" property until its number has caught
// up.
QJsonValue ControlSocket::PageValue(const QString& name, const QString& script, int timeoutMs)
{
    const QJsonObject asked = Ask({{"cmd", "page"}, {"name", name}, {"script", script}});
    if (!asked.value("ok").toBool()) {
        return QJsonValue();
    }
    const int seq = asked.value("seq").toInt();
    QJsonObject reply;
    testsupport::WaitFor(
        [&]() {
            reply = Ask({{"cmd", "get"}, {"name", name}, {"props", QJsonArray{"pageReply"}}})
                        .value("props")
                        .toObject()
                        .value("pageReply")
                        .toObject();
            return reply.value("seq").toInt() >= seq;
        },
        timeoutMs);
    // The wait also ends on a later number, but only the exact one is this script's answer: asked
    // as 7 and found at 8, the value belongs to another script and null is returned.
    return reply.value("seq").toInt() == seq ? reply.value("value") : QJsonValue();
}

// Takes both forms a reply may use. Text keeps all 64 bits, while a number has already gone
// through a double; a missing value gives 0.
quint64 NumberOf(const QJsonValue& value)
{
    return value.isString() ? value.toString().toULongLong() : static_cast<quint64>(value.toDouble());
}

QStringList PictureFailures(const QString& logs)
{
    QStringList found;
    for (const QString& line : logs.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("picture not loaded: ")) ||
            line.contains(QLatin1String("QML Image: Cannot open"))) {
            found << line.trimmed();
        }
    }
    return found;
}

// The order matters: the client ends first, then what it left running in its profile, and only
// then are the logs read, so late lines of the client are in them. The EXPECT fails the running
// test without stopping it.
RoomClient::~RoomClient()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        testsupport::Ended(*m_process, 5000);
    }
    // What the client started in its profile goes with it: a client that was
    // killed leaves its crash report's server waiting for it.
    testsupport::EndProcessesOfHome(m_env.value(QStringLiteral("HOME")));
    // Every window a client showed had its pictures.
    if (!m_profileDir.isEmpty()) {
        const QStringList failures = PictureFailures(Logs());
        EXPECT_TRUE(failures.isEmpty()) << m_profileDir.toStdString() << ":\n"
                                        << failures.join(QLatin1Char('\n')).toStdString();
    }
    CheckStalls();
}

void RoomClient::CheckStalls()
{
    // Both Quit and the destructor come here, and the flag keeps one run from being reported
    // twice. Start clears it for the next run.
    if (m_stallsChecked || !m_process) {
        return;
    }
    m_stallsChecked = true;
    const QString logs = Logs();
    // Every stall the watch saw, for the test's output.
    for (const QString& line : testsupport::StallsOver(logs, 0)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QDir(m_profileDir).dirName()), qPrintable(line));
    }
    const QStringList over = testsupport::StallsOverTheLimit(logs);
    if (!over.isEmpty()) {
        ADD_FAILURE() << "QZClient of " << m_profileDir.toStdString() << " held its GUI thread over "
                      << testsupport::StallLimitMs() << " ms:\n"
                      << over.join(QLatin1Char('\n')).toStdString();
    }
}

// Runs with m_env as it stands at the call, so the variables a helper needs must be in there
// before. Running too long, ending by a signal and a nonzero exit code all count as failure, with
// the helper's error output in m_error.
bool RoomClient::RunHelper(const QString& program, const QStringList& arguments, QByteArray* out)
{
    QProcess helper;
    helper.setProcessEnvironment(m_env);
    helper.start(testsupport::BinDir() + QLatin1Char('/') + program, arguments);
    if (!testsupport::Ended(helper, kHelperMs) || helper.exitStatus() != QProcess::NormalExit ||
        helper.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2")
                      .arg(program, QString::fromLocal8Bit(helper.readAllStandardError()));
        helper.kill();
        return false;
    }
    if (out != nullptr) {
        *out = helper.readAllStandardOutput();
    }
    return true;
}

// Each step uses what the one before left: the settings writer prints the variables that place the
// profile, these go into m_env, and the certificate database, the saved sign-in and the client
// itself are then set up by them. True means that the process started, not that a window shows;
// WaitShown is for that. On false, m_error says which step failed.
bool RoomClient::Start(const testsupport::BackendProcess& backend, const QString& profileDir,
                       const QString& account, const QString& password, const QStringList& arguments)
{
    m_profileDir = QDir(profileDir).absolutePath();
    m_stallsChecked = false;
    m_env = QProcessEnvironment::systemEnvironment();
    // A virtual X server when the test has one; offscreen otherwise.
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        // A platform name inherited from the test's own environment would override Qt's choice for
        // the display.
        m_env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    } else {
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // The object stays open here so that the optional port can be added before the brace, as in
    // {"signalling": 5001, "http": 5002, "media": 5003, "rtsig": 5004}.
    QString ready = QStringLiteral(R"({"signalling": %1, "http": %2, "media": %3)")
                        .arg(backend.SignallingPort())
                        .arg(backend.HttpPort())
                        .arg(backend.MediaPort());
    if (backend.RtsigPort() != 0) {
        ready += QStringLiteral(R"(, "rtsig": %1)").arg(backend.RtsigPort());
    }
    ready += QLatin1Char('}');
    QStringList settings{QStringLiteral("--ready"),          ready,
                         QStringLiteral("--data"),           backend.DataDir(),
                         QStringLiteral("--home"),           m_profileDir,
                         QStringLiteral("--control-socket"), QLatin1String(kControlName)};
    if (!m_roomLibraryGroup0.isEmpty()) {
        settings << QStringLiteral("--room-library-group0") << m_roomLibraryGroup0;
    }
    if (m_studentClient) {
        settings << QStringLiteral("--student");
    }
    if (!m_caFile.isEmpty()) {
        settings << QStringLiteral("--ca") << m_caFile;
    }
    // The one-to-one room shows its device dialog by itself after the
    // engine switch; the room tests keep it shut unless a test asks.
    bool detectSet = false;
    bool endLimitSet = false;
    // The pairs have the form name=value. A test's own pair, such as "NoRoomDeviceDetect=0",
    // suppresses the default of the same name below, so the writer never gets both.
    for (const QString& pair : m_testMode) {
        settings << QStringLiteral("--testmode") << pair;
        detectSet = detectSet || pair.startsWith(QLatin1String("NoRoomDeviceDetect="));
        endLimitSet = endLimitSet || pair.startsWith(QLatin1String("EndLimitMs="));
    }
    if (!detectSet) {
        settings << QStringLiteral("--testmode") << QStringLiteral("NoRoomDeviceDetect=1");
    }
    // A client's own bound on its end comes before the stop's limit here, so
    // a held end names itself.
    if (!endLimitSet) {
        settings << QStringLiteral("--testmode")
                 << QStringLiteral("EndLimitMs=%1").arg(testsupport::Patience(kEndLimitMs));
    }
    settings << m_writerOptions;
    QByteArray exports;
    if (!RunHelper(QStringLiteral("tavlo-standin-settings"), settings, &exports)) {
        return false;
    }
    // Reads shell lines such as export HOME='/tmp/p', which gives HOME and /tmp/p. Names may hold
    // capitals and underscores only, and other output is passed over.
    static const QRegularExpression line(QStringLiteral("^export ([A-Z_]+)='(.*)'$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromLocal8Bit(exports)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        m_env.insert(match.captured(1), match.captured(2));
    }
    // After the writer's variables, so a test's value wins over an exported one of the same name.
    // It also comes before the socket path is worked out, so a changed runtime folder moves the
    // socket for both sides.
    m_env.insert(m_extraEnv);
    if (!m_env.contains(QStringLiteral("XDG_RUNTIME_DIR"))) {
        m_error = QStringLiteral("the settings writer gave no runtime folder");
        return false;
    }
    // Where the client puts it: a deep profile's socket lives elsewhere.
    m_control.SetPath(
        AppPaths::SocketPath(m_env.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/tavlo"),
                             QLatin1String(kControlName)));
    if (!m_caFile.isEmpty()) {
        // The per-user NSS database, where Chromium-based web engines on Linux look for added
        // authorities. It lies under the HOME the client will see, not the one of the test.
        const QString folder = m_env.value(QStringLiteral("HOME")) + QStringLiteral("/.pki/nssdb");
        QDir().mkpath(folder);
        const QString db = QStringLiteral("sql:") + folder;
        // A profile started again keeps its database: making it anew would
        // ask for its password, on and on.
        const bool made = QFile::exists(folder + QStringLiteral("/cert9.db"));
        // The database is made only when it is not there yet, while the certificate is added at
        // each start. The trust "C,," accepts it as an authority for TLS servers alone. A certutil
        // that cannot be run gives a negative code and so fails here too.
        if ((!made &&
             QProcess::execute(QStringLiteral("certutil"), {QStringLiteral("-N"), QStringLiteral("-d"), db,
                                                            QStringLiteral("--empty-password")}) != 0) ||
            QProcess::execute(QStringLiteral("certutil"),
                              {QStringLiteral("-A"), QStringLiteral("-d"), db, QStringLiteral("-n"),
                               QStringLiteral("tavlo-test-ca"), QStringLiteral("-t"), QStringLiteral("C,,"),
                               QStringLiteral("-i"), m_caFile}) != 0) {
            m_error = QStringLiteral("certutil could not trust %1").arg(m_caFile);
            return false;
        }
    }
    // The helper runs with the client's environment, so the sign-in lands where the client will
    // look for it. Without an account this step is left out.
    if (!account.isEmpty() &&
        !RunHelper(QStringLiteral("tavlo-saved-signin"),
                   {QStringLiteral("--account"), account, QStringLiteral("--password"), password}, nullptr)) {
        return false;
    }
    // The last moment a test can change the prepared profile before the client reads it.
    if (m_beforeLaunch) {
        m_beforeLaunch();
    }
    m_process = std::make_unique<testsupport::OwnedProcess>();
    // A launch that fails below leaves 0 here instead of the process id of an earlier run.
    m_pid = 0;
    // The checkers' reports of the client and its children go where the
    // test main collects them (testsupport/CheckerReports.h): each fails
    // the running test.
    m_process->setProcessEnvironment(m_env);
    // The client's error output goes straight to the test's own and its standard output is
    // dropped, so no pipe has to be drained while the test waits.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    const QString program = testsupport::BinDir() + QStringLiteral("/QZClient");
    // The %1 stands for the process id, which is known only after the launch, so SetPid fills it
    // in below. It tells this run's log from those of earlier runs in the same profile.
    m_ownLog = testsupport::ProgramLog(m_profileDir, QStringLiteral("QZClient_*_%1.log"), QString(),
                                       testsupport::ProgramLog::Depth::WithSubfolders);
    // With a launcher the client becomes one of its arguments, and the id taken below is the
    // launcher's, which is also the client's only if the launcher replaces itself with it.
    if (m_launcher.isEmpty()) {
        m_process->start(program, arguments);
    } else {
        m_process->start(m_launcher, m_launcherArguments + QStringList{program} + arguments);
    }
    if (!m_process->waitForStarted(testsupport::Patience(10000))) {
        m_error = QStringLiteral("QZClient did not start: %1").arg(m_process->errorString());
        return false;
    }
    m_pid = m_process->processId();
    m_ownLog.SetPid(m_pid);
    return true;
}

QJsonObject RoomClient::Ask(const QJsonObject& request)
{
    return m_control.Ask(request);
}

// Takes the account's password from the backend and hands the class over as a link on the command
// line, so the client gets both the sign-in and the class at its start.
bool RoomClient::EnterClass(const testsupport::BackendProcess& backend, const QString& profileDir,
                            const QString& account, quint64 classId, quint64 uid, int role, int style)
{
    return Start(backend, profileDir, account, backend.Password(account),
                 EnterClassArguments(classId, uid, role, style));
}

// When the client does not answer, the result is an empty object and each property reads as
// missing.
QJsonObject RoomClient::Get(const QString& name, const QStringList& properties)
{
    return Ask({{"cmd", "get"}, {"name", name}, {"props", QJsonArray::fromStringList(properties)}})
        .value("props")
        .toObject();
}

// Gives up as soon as the client has ended instead of sitting out the timeout. The condition is
// tried first, so one that is met just as the client ends still counts.
bool RoomClient::WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    bool ended = false;
    const bool met = testsupport::WaitFor(
        [&]() {
            if (pred()) {
                return true;
            }
            ended = Ended();
            return ended;
        },
        timeoutMs);
    // The inner wait returns true for an ended client as well, so this flag tells the two apart.
    // It is set only after the condition failed in the same round.
    if (ended) {
        m_error = EndText();
        return false;
    }
    return met;
}

// A widget that does not exist yet, or a client that does not answer yet, reads as not visible, so
// the wait simply goes on.
bool RoomClient::WaitShown(const QString& name, int timeoutMs)
{
    return WaitFor([&]() { return Find(name).value("visible").toBool(); }, timeoutMs);
}

bool RoomClient::WaitGone(const QString& name, int timeoutMs)
{
    return WaitFor(
        [&]() {
            const QJsonObject found = Find(name);
            // Asks for a good answer as well: a request that failed gives an empty object, whose
            // missing "visible" would otherwise pass for a window that is gone.
            return found.value("ok").toBool() && !found.value("visible").toBool();
        },
        timeoutMs);
}

bool RoomClient::Ended() const
{
    // A client that was never started counts as ended, so a wait on it stops after the first
    // failed try.
    return !m_process || m_process->state() == QProcess::NotRunning;
}

QStringList RoomClient::CrashReport() const
{
    QStringList report;
    if (!m_process) {
        return report;
    }
    for (const QString& line : m_ownLog.Text().split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("[crash] "))) {
            report << line;
        }
    }
    return report;
}

QString RoomClient::EndText() const
{
    if (!m_process) {
        return QStringLiteral("QZClient was not started");
    }
    const QStringList report = CrashReport();
    const QString stack =
        (report.isEmpty() ? QString() : QLatin1Char('\n') + report.join(QLatin1Char('\n'))) + CheckerReport();
    // After a crash Qt on Unix hands out the signal's number through exitCode, hence the same call
    // under two wordings.
    if (m_process->exitStatus() != QProcess::NormalExit) {
        return QStringLiteral("QZClient ended by signal %1").arg(m_process->exitCode()) + stack;
    }
    return QStringLiteral("QZClient ended with exit code %1").arg(m_process->exitCode()) + stack;
}

QString RoomClient::CheckerReport() const
{
    // The test main fails the test with it and shows it once more there.
    const QString report = testsupport::CheckerReportOf(m_pid);
    return report.isEmpty() ? QString() : QStringLiteral("\nits checker's report:\n") + report;
}

// Asks for an ordered end with SIGTERM and returns the exit code. -1 means that the client was not
// running, did not end in time or crashed; in the last two cases m_error tells what was seen. A
// nonzero exit code is returned as it is, with m_error set too.
int RoomClient::Quit(int timeoutMs)
{
    if (!m_process || m_process->state() == QProcess::NotRunning) {
        return -1;
    }
    m_control.Abort();
    const qint64 pid = m_process->processId();
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // A checkers' build ends slower too (the leak check runs at the exit).
    const int limitMs = testsupport::Patience(timeoutMs);
    // Still running shortly before its own end bound aborts it with its main
    // thread's stack alone: every thread is looked at now, since what holds
    // the end is often another thread the main one waits for.
    const int lookMs = kEndLimitMs - 5000;
    QString threadsBeforeBound;
    // With a timeout of 30000 ms this waits 20000 ms, notes the threads and gives the remaining
    // 10000 ms to the second wait. With 15000 ms there is one wait and no look.
    bool finished = testsupport::Ended(*m_process, std::min(lookMs, timeoutMs));
    if (!finished && timeoutMs > lookMs) {
        threadsBeforeBound = HeldThreads(pid);
        finished = testsupport::Ended(*m_process, timeoutMs - lookMs);
    }
    if (!finished) {
        m_error = QStringLiteral("QZClient did not end within %1 ms of its stop").arg(limitMs);
        // Held in its ordered end (the crash capture in its error-text mode:
        // no report program, no restart): an abort sent to the main thread
        // alone puts that thread's stack into the log.
        if (m_ownLog.Text().contains(QLatin1String("exe exit loop"))) {
            // On Linux the main thread's id equals the process id, so the id is given twice. A
            // plain kill would let the kernel choose any thread that does not block the signal,
            // and the stack in the log could be the wrong one.
            if (::syscall(SYS_tgkill, pid_t(pid), pid_t(pid), SIGABRT) == 0 &&
                testsupport::Ended(*m_process, 5000)) {
                // Read after the process is gone, when the report in the log can grow no further.
                const QStringList report = CrashReport();
                if (!report.isEmpty()) {
                    m_error += QStringLiteral(", held at:\n") + report.join(QLatin1Char('\n'));
                }
            }
        } else {
            // Held before it: an abort would start the report program and a
            // restart, so the threads are only looked at.
            m_error += QStringLiteral(" (its ordered end never began), its threads:\n") + HeldThreads(pid) +
                       QStringLiteral("\nits log's end:\n") + m_ownLog.Text().right(6000);
        }
        m_process->kill();
        testsupport::Ended(*m_process, 5000);
        return -1;
    }
    // The client has ended by itself here, so its log holds the stalls of the shutdown too.
    CheckStalls();
    // A crash leaves its report (its signal and stack) at the end of this
    // process's own log: a crash is never read as an exit code.
    const QStringList report = CrashReport();
    const QString stack =
        (report.isEmpty() ? QString() : QLatin1Char('\n') + report.join(QLatin1Char('\n'))) + CheckerReport();
    // A logged crash counts even when the process then left with exit code 0.
    if (m_process->exitStatus() != QProcess::NormalExit || !report.isEmpty()) {
        m_error =
            (m_process->exitStatus() != QProcess::NormalExit
                 ? QStringLiteral("QZClient ended by signal %1 after its stop").arg(m_process->exitCode())
                 : QStringLiteral("QZClient crashed")) +
            stack;
        // The client did end, but only after the first wait, so the threads noted in between may
        // show what delayed it.
        if (!threadsBeforeBound.isEmpty()) {
            m_error +=
                QStringLiteral("\nits threads %1 ms after its stop:\n").arg(testsupport::Patience(lookMs)) +
                threadsBeforeBound;
        }
        return -1;
    }
    // Crash reports have returned above, so the text added here can only be a checker's report.
    if (m_process->exitCode() != 0) {
        m_error = QStringLiteral("QZClient ended with exit code %1").arg(m_process->exitCode()) + stack;
    }
    return m_process->exitCode();
}

namespace {

// A file that cannot be opened gives an empty string. That is normal here, since a thread may end
// between the listing of its folder and the reading of its files.
QString ReadProc(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(4096)).trimmed() : QString();
}

// Each thread of the process: its name, state and kernel wait.
QString ThreadStates(qint64 pid)
{
    QString text;
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString stat = ReadProc(task + QLatin1Char('/') + tid + QStringLiteral("/stat"));
        // The name stands in brackets and may itself hold blanks and brackets, so the last closing
        // one is searched: in "12 (a) b) S 1" the state two places after it is S.
        const int close = stat.lastIndexOf(QLatin1Char(')'));
        text += QStringLiteral("%1 \"%2\" %3 in %4\n")
                    .arg(tid, ReadProc(task + QLatin1Char('/') + tid + QStringLiteral("/comm")),
                         close > 0 ? stat.mid(close + 2, 1) : QStringLiteral("?"),
                         ReadProc(task + QLatin1Char('/') + tid + QStringLiteral("/wchan")));
    }
    return text;
}

// The X server of this test's display, when it runs here: a client held on
// a reply may wait for a server that works through a backlog (running, its
// processor time growing) or for one that serves nobody (asleep).
QString XServerState()
{
    // Accepts a local display such as ":99.0", giving 99. One with a host name in front does not
    // match, as its server's process may not be on this machine.
    const QRegularExpressionMatch display =
        QRegularExpression(QStringLiteral("^:(\\d+)")).match(qEnvironmentVariable("DISPLAY"));
    if (!display.hasMatch()) {
        return QString();
    }
    // X servers write their process id into this lock file, padded with blanks. When the file is
    // missing the id becomes 0, which the check below turns into an empty result.
    const qint64 pid = ReadProc(QStringLiteral("/tmp/.X%1-lock").arg(display.captured(1))).toLongLong();
    const QString stat = ReadProc(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(QLatin1Char(')'));
    if (pid <= 0 || close < 0) {
        return QString();
    }
    // After the name: state, ... utime and stime are the 12th and 13th.
    const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '));
    const long tick = ::sysconf(_SC_CLK_TCK);
    // The two counters are user and system time in clock ticks: 250 and 50 ticks at 100 per second
    // make 3000 ms. -1 stands for a line too short to tell.
    const qint64 cpuMs = fields.size() > 12 && tick > 0
                             ? (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / tick
                             : -1;
    return QStringLiteral("the X server %1 (%2), %3 ms of processor time so far:\n")
               .arg(pid)
               .arg(ReadProc(QStringLiteral("/proc/%1/comm").arg(pid)))
               .arg(cpuMs) +
           ThreadStates(pid);
}

} // namespace

// Puts the kernel's view first, which needs no debugger, and adds the stacks when gdb is
// installed. The process must still be running, and it is stopped while gdb is attached.
QString HeldThreads(qint64 pid)
{
    QString text = ThreadStates(pid) + XServerState();
    // Every thread's own stack, where a debugger may look at the process.
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (!gdb.isEmpty()) {
        QProcess debugger;
        debugger.setProcessChannelMode(QProcess::MergedChannels);
        // Batch mode lets go of the process and exits after the command, and -nx keeps a user's
        // gdb settings out. Each thread shows at most 16 frames.
        debugger.start(gdb, {QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-p"),
                             QString::number(pid), QStringLiteral("-ex"),
                             QStringLiteral("thread apply all bt 16")});
        if (testsupport::Ended(debugger, 60000)) {
            for (const QString& line : QString::fromLocal8Bit(debugger.readAll()).split(QLatin1Char('\n'))) {
                // Keeps the thread headings and the frames, and drops gdb's messages about loading
                // symbols.
                if (line.startsWith(QLatin1String("Thread ")) || line.startsWith(QLatin1Char('#'))) {
                    text += line + QLatin1Char('\n');
                }
            }
        } else {
            debugger.kill();
            testsupport::Ended(debugger, 5000);
            text += QStringLiteral("(the debugger did not finish)\n");
        }
    }
    return text;
}

// Ends the client at once, with no chance to clean up. Nothing is judged here; the stall check is
// left to the destructor.
void RoomClient::Kill()
{
    m_control.Abort();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        testsupport::Ended(*m_process, 30000);
    }
}

qint64 RoomClient::Pid() const
{
    // Still valid after the end, when QProcess itself would give 0.
    return m_pid;
}

QString ProfileLogs(const QString& profileDir, const QString& pattern)
{
    QString text;
    // The hidden flag is needed to find logs below dot folders. Files are joined in the order the
    // folders list them, which need not be the order of time.
    QDirIterator it(profileDir, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(file.readAll());
        }
    }
    return text;
}

QString ClientLogs(const QString& profileDir)
{
    // A checker's reports after the logs: a test's error shows the logs' end.
    return ProfileLogs(profileDir, QStringLiteral("QZClient_*.log")) + testsupport::PendingCheckerReports();
}

QString RoomClient::Logs() const
{
    return ClientLogs(m_profileDir);
}

QString RoomClient::PageText(const QString& name)
{
    // A page without a body yet gives empty text instead of a script error.
    return PageValue(name, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

void EnterClassAll(const testsupport::BackendProcess& backend, const QString& folder, quint64 classId,
                   int style, const std::vector<Seat>& seats, const QString& room, int enterMs)
{
    // Launches all clients before waiting for any, so they load side by side. A failed ASSERT only
    // leaves this function, so a caller that must not go on has to check for a fatal failure
    // itself.
    for (const Seat& seat : seats) {
        ASSERT_TRUE(seat.client->EnterClass(backend, folder + QLatin1Char('/') + seat.profile, seat.account,
                                            classId, seat.uid, seat.role, style))
            << seat.client->Error().toStdString();
    }
    for (const Seat& seat : seats) {
        ASSERT_TRUE(seat.client->WaitShown(room, enterMs)) << seat.client->Logs().right(6000).toStdString();
    }
}

int ChatLinesSeen(RoomClient& client, const QString& room, const QString& text)
{
    int count = 0;
    const QJsonArray lines =
        client.Get(room, {QStringLiteral("otherChatLines")}).value("otherChatLines").toArray();
    for (const QJsonValue& seen : lines) {
        // Compares the end of the line, so whatever the room puts before the message does not
        // matter. It also means that "oh hi" counts for "hi".
        count += seen.toString().endsWith(text) ? 1 : 0;
    }
    return count;
}

// The dialog and its edit must be shown before the text is typed. When one does not come the
// function returns there, while a press that is refused is noted and the steps go on.
void SendChat(RoomClient& client, const QString& button, const QString& line, int stepMs)
{
    EXPECT_TRUE(client.Press(button).value("ok").toBool()) << client.Logs().right(4000).toStdString();
    ASSERT_TRUE(client.WaitShown(QStringLiteral("chat_control_dialog"), stepMs));
    ASSERT_TRUE(client.WaitShown(QStringLiteral("text_chat_edit"), stepMs));
    EXPECT_TRUE(client.Type(QStringLiteral("text_chat_edit"), line).value("ok").toBool());
    EXPECT_TRUE(client.Press(QStringLiteral("button_send_chat")).value("ok").toBool());
}

quint64 MemberOf(RoomClient& client, const QString& tile)
{
    // Clears the top byte and keeps the lower 56 bits: 0x0100000000000007 becomes 7.
    return NumberOf(client.Get(tile, {QStringLiteral("member")}).value("member")) & 0x00FFFFFFFFFFFFFFULL;
}

quint64 FramesOf(RoomClient& client, const QString& tile)
{
    return NumberOf(client.Get(tile, {QStringLiteral("framesShown")}).value("framesShown"));
}

bool FramesKeepComing(RoomClient& client, const QString& tile, int timeoutMs, quint64 more)
{
    // Waits for a first frame and then for a number of further ones, since a picture that stands
    // still would pass a single look. With 12 frames at first and more = 5, it needs 17. Each wait
    // has the full timeout, so the call may take twice as long.
    quint64 first = 0;
    return testsupport::WaitFor([&]() { return (first = FramesOf(client, tile)) > 0; }, timeoutMs) &&
           testsupport::WaitFor([&]() { return FramesOf(client, tile) >= first + more; }, timeoutMs);
}

namespace {

// One expression, null until the page has its state. "inked" counts the canvas pixels that are not
// fully transparent: the data has four bytes a pixel with alpha last, so the loop starts at 3 and
// steps by 4. "ink" is left, top, width and height and "next" the middle of its element, both in
// the page's own coordinates.
const char kBoardState[] =
    "window.wbState ? {ready: wbState.ready, page: wbState.page, count: wbState.count,"
    " strokes: wbState.strokes.length, pointer: wbState.pointer ? wbState.pointer.shown : null,"
    " inked: (function () { var c = document.getElementById('ink');"
    "   var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, n = 0;"
    "   for (var i = 3; i < d.length; i += 4) { n += d[i] ? 1 : 0; } return n; })(),"
    " ink: (function () { var r = document.getElementById('ink').getBoundingClientRect();"
    "   return [r.left, r.top, r.width, r.height]; })(),"
    " next: (function () { var r = document.getElementById('next').getBoundingClientRect();"
    "   return [r.left + r.width / 2, r.top + r.height / 2]; })()} : null";

} // namespace

QJsonObject BoardState(RoomClient& client)
{
    // A page that is not ready gives an empty object, so a check sees missing fields and not an
    // error.
    return client.PageValue(QStringLiteral("widget_whiteboard"), kBoardState).toObject();
}

bool BoardReaches(RoomClient& client, const std::function<bool(const QJsonObject&)>& check, QJsonObject* last,
                  int timeoutMs)
{
    // The state is stored at each try, so after a timeout the caller can show how far the board
    // came. The pointer must not be null.
    return testsupport::WaitFor(
        [&]() {
            *last = BoardState(client);
            return check(*last);
        },
        timeoutMs);
}

QRect RectOf(const QJsonObject& found)
{
    return ScreenRectOf(found);
}

bool StartBackendOverTls(testsupport::BackendProcess& backend, const QString& dataDir, QString* caFile)
{
    testsupport::TestCertFiles certs;
    if (!testsupport::MakeTestCertificates(dataDir + "/tls", "IP:127.0.0.1", &certs)) {
        return false;
    }
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    options.dataDir = dataDir + "/backend";
    QDir().mkpath(options.dataDir);
    options.tlsCert = certs.serverCert;
    options.tlsKey = certs.serverKey;
    *caFile = certs.caCert;
    return backend.Start(options);
}

void RoomTest::SetUp()
{
    // A fatal failure in SetUp makes GoogleTest skip the test's body.
    ASSERT_TRUE(data.IsValid());
}

void RoomTest::StartBackend(const testsupport::BackendProcess::Options& options)
{
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
}

void RoomTest::StartBackendOverTls()
{
    // The full name is needed because the member of the same name hides the free function. Start
    // reads the authority's file when it launches a client, so this has to run before either
    // client is started.
    ASSERT_TRUE(roomharness::StartBackendOverTls(backend, data.Path(), &ca)) << backend.Error().toStdString();
    teacher.SetCaFile(ca);
    student.SetCaFile(ca);
}

// Starts both with a saved sign-in and no class link. It returns once the processes run, so a test
// still has to wait for their windows.
void RoomTest::SignInBoth()
{
    ASSERT_TRUE(teacher.Start(backend, data.Path() + "/teacher", "teacher1",
                              backend.Password(QStringLiteral("teacher1")), {}))
        << teacher.Error().toStdString();
    ASSERT_TRUE(student.Start(backend, data.Path() + "/student", "student1",
                              backend.Password(QStringLiteral("student1")), {}))
        << student.Error().toStdString();
}

int TimetableLessons(RoomClient& teacher)
{
    // The page itself answers -1 while it has no timetable, and a script that brings no answer
    // within the 5000 ms reads as 0.
    return teacher
        .PageValue(QStringLiteral("TeacherTimetableWidget"),
                   QStringLiteral("window.teacherTimetable ? window.teacherTimetable.lessons() : -1"), 5000)
        .toInt();
}

void RoomTest::EnterAll(quint64 classId, int style, const std::vector<Seat>& seats, const QString& room,
                        int enterMs)
{
    EnterClassAll(backend, data.Path(), classId, style, seats, room, enterMs);
}

// Read as text: a uid with its role byte is beyond what a JSON reader's
// double holds.
bool InClass(const testsupport::BackendProcess& backend, quint64 classKey, quint64 uid)
{
    QByteArray body;
    if (backend.Get(QStringLiteral("/_backend/class/members?classId=%1").arg(classKey), &body) != 200) {
        return false;
    }
    const int list = body.indexOf("\"present\"");
    // Compares whole runs of digits from "present" to the end of the body, so 12 is not found in
    // 123. Without that word the loop does not run and the answer is false.
    auto numbers = QRegularExpression(QStringLiteral("\\d+")).globalMatch(QString::fromUtf8(body.mid(list)));
    while (list >= 0 && numbers.hasNext()) {
        if (numbers.next().captured().toULongLong() == uid) {
            return true;
        }
    }
    return false;
}

} // namespace roomharness
