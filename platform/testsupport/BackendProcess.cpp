/*
 * Runs the backend program as a child process on a data folder and waits for the one JSON line on
 * its standard output that names its ports. URLs, plain HTTP requests and restarts are then built
 * from those ports, while tokens and passwords are looked up in the folder's seed.json anew at
 * each call. Ending the child keeps the ports, the folder and the collected stderr, so the same
 * place can be started again. A seed is changed only between runs: one run writes it, ends, and
 * the file is then edited.
 */
#include "testsupport/BackendProcess.h"

#include "standin/AdminSecret.h"
#include "testsupport/OwnedProcess.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

BackendProcess::BackendProcess() = default;

BackendProcess::~BackendProcess()
{
    Stop();
}

QString BackendProcess::ProgramPath()
{
    // Test programs are built into the same folder as the programs.
    QString bin = BinDir();
    // Without a configured folder, the one holding the running test program is used.
    if (bin.isEmpty()) {
        bin = QCoreApplication::applicationDirPath();
    }
    return QDir(bin).filePath(QStringLiteral("tavlo-backend"));
}

bool BackendProcess::Start()
{
    return Start(Options());
}

// Ends a child still running from an earlier call, so one object can be started repeatedly. On
// false no child is left and m_error holds the reason.
bool BackendProcess::Start(const Options& options)
{
    Stop();
    m_error.clear();
    m_stderr.clear();
    m_httpPort = 0;
    m_signallingPort = 0;
    m_ready = QJsonObject();
    // TLS needs both files; with just one of them neither is passed on and HttpUrl gives http.
    m_tls = !options.tlsCert.isEmpty() && !options.tlsKey.isEmpty();
    m_options = options;
    m_dataDir = options.dataDir;
    // A folder made here gets a random name, so parallel runs don't share data. It is kept in
    // m_dataDir, not in m_options, which is why SamePlace copies it over.
    if (m_dataDir.isEmpty()) {
        const QString base = TempHome().isEmpty() ? QDir::tempPath() : TempHome();
        m_dataDir =
            QDir(base).filePath(QStringLiteral("backend-") + QUuid::createUuid().toString(QUuid::Id128));
    }
    QDir().mkpath(m_dataDir);

    QStringList args{QStringLiteral("--data"), m_dataDir};
    if (!options.keysFile.isEmpty()) {
        args << QStringLiteral("--keys") << options.keysFile;
    }
    if (m_tls) {
        args << QStringLiteral("--tls-cert") << options.tlsCert << QStringLiteral("--tls-key")
             << options.tlsKey;
    }
    args << options.extraArgs;

    m_process = std::make_unique<OwnedProcess>();
    m_process->setProgram(ProgramPath());
    m_process->setArguments(args);
    m_process->start(QIODevice::ReadOnly);
    // 1.4 s on the plain build, 10 s under ASan, 25 s under TSan.
    if (!m_process->waitForStarted(Patience(options.startTimeoutMs))) {
        m_error = QStringLiteral("cannot start %1: %2").arg(ProgramPath(), m_process->errorString());
        m_process.reset();
        return false;
    }

    QDeadlineTimer deadline(Patience(options.startTimeoutMs));
    QByteArray out;
    // The line may arrive in pieces, so output gathers until a newline is in. A child that dies or
    // stays silent past the deadline ends the wait, with its stderr put into the error.
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || m_process->state() != QProcess::Running) {
            m_stderr += m_process->readAllStandardError();
            m_error = QStringLiteral("no ready line (stdout \"%1\", stderr \"%2\")")
                          .arg(QString::fromUtf8(out), QString::fromUtf8(m_stderr));
            Stop(1000);
            return false;
        }
        // Waits in short turns so that the checks above run often: with 5000 ms left it waits 100,
        // with 37 left 37. The floor of 1 keeps a negative remaining time from becoming an endless
        // wait.
        m_process->waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(100, deadline.remainingTime()))));
        out += m_process->readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n'));
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    const QJsonObject ready = doc.object();
    const int http = ready.value(QStringLiteral("http")).toInt(-1);
    const int signalling = ready.value(QStringLiteral("signalling")).toInt(-1);
    // A missing or non-numeric port reads as -1 and is refused. The http port must be 1 to 65535,
    // while signalling may be 0. A line that is no JSON object fails too.
    if (!doc.isObject() || http <= 0 || http > 65535 || signalling < 0 || signalling > 65535) {
        m_error = QStringLiteral("bad ready line \"%1\"").arg(QString::fromUtf8(line));
        Stop(1000);
        return false;
    }
    m_ready = ready;
    m_httpPort = quint16(http);
    m_signallingPort = quint16(signalling);
    // Comes from the data folder, not from the ready line; Request sends it with its calls.
    m_adminSecret =
        QByteArray::fromStdString(standin::ReadAdminSecret(QFile::encodeName(m_dataDir).toStdString()));
    // These ports are optional: a missing one becomes 0 and an outlying one is clamped, so 70000
    // gives 65535, rather than failing the start.
    m_mediaPort = quint16(qBound(0, ready.value(QStringLiteral("media")).toInt(0), 65535));
    m_plainHttpPort = quint16(qBound(0, ready.value(QStringLiteral("plainHttp")).toInt(0), 65535));
    m_liveHookPort = quint16(qBound(0, ready.value(QStringLiteral("liveHook")).toInt(0), 65535));
    m_rtsigPort = quint16(qBound(0, ready.value(QStringLiteral("rtsig")).toInt(0), 65535));
    m_rtsigMediaPort = quint16(qBound(0, ready.value(QStringLiteral("rtsigMedia")).toInt(0), 65535));
    return true;
}

bool BackendProcess::SeedWithEnterClass(const QString& dataDir, quint64 classId,
                                        const QString& enterClassJson, QString* error)
{
    return SeedWithCourseMember(dataDir, classId, QStringLiteral("enterClass"), enterClassJson, error);
}

// Runs the backend once on dataDir so that it writes its seed, then sets the member on the course
// with this classId. The caller starts its own backend on the same folder afterwards. error must
// not be null; it is written only on failure.
bool BackendProcess::SeedWithCourseMember(const QString& dataDir, quint64 classId, const QString& member,
                                          const QString& json, QString* error)
{
    BackendProcess first;
    Options options;
    options.dataDir = dataDir;
    // The run must have ended with exit code 0 before the seed is touched, so that no live process
    // works on the file during the edit.
    if (!first.Start(options) || !first.Stop()) {
        *error = first.Error();
        return false;
    }
    QFile file(dataDir + QStringLiteral("/seed.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no seed written");
        return false;
    }
    // Set on the course object itself: a second key of the same name in the
    // text would be read by some readers and not others (and Qt's reader
    // keeps the value it drops until the process ends). Read with a parser
    // that keeps 64-bit ids exact, which Qt's JSON does not.
    const nlohmann::json value = nlohmann::json::parse(json.toStdString(), nullptr, false);
    // With exceptions turned off, broken text gives a discarded value instead of a throw. That is
    // no object, so the check below catches it.
    nlohmann::json seed = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    // The same QFile is opened again for writing below, which fails while it is still open.
    file.close();
    if (value.is_discarded() || !seed.is_object() || !seed.contains("courses") ||
        !seed["courses"].is_array()) {
        *error = QStringLiteral("the seed or the value of %1 is no JSON").arg(member);
        return false;
    }
    bool found = false;
    for (nlohmann::json& course : seed["courses"]) {
        // A course without a classId yields null, which equals no number, and is passed over. A
        // member already there is replaced.
        if (course.is_object() && course.value("classId", nlohmann::json()) == classId) {
            course[member.toStdString()] = value;
            found = true;
        }
    }
    // Returns before the file is opened for writing, so the seed stays as it was.
    if (!found) {
        *error = QStringLiteral("no course %1 in the seed").arg(classId);
        return false;
    }
    const QByteArray text = QByteArray::fromStdString(seed.dump(2));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) < 0) {
        *error = QStringLiteral("seed not writable");
        return false;
    }
    return true;
}

// True only when the child was running, ended within the timeout after the polite request and
// exited with 0. No child, one that had already ended, or one that had to be killed gives false.
// The timeout counts for each of the two waits, so Stop(1000) can take about two seconds.
bool BackendProcess::Stop(int timeoutMs)
{
    if (!m_process) {
        return false;
    }
    bool clean = false;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (Ended(*m_process, timeoutMs)) {
            clean = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
        } else {
            m_process->kill();
            Ended(*m_process, timeoutMs);
        }
    }
    // Must come before the reset, which discards whatever the process object still buffers.
    m_stderr += m_process->readAllStandardError();
    m_process.reset();
    return clean;
}

// Ends the child with no chance to clean up, as a crash would; ports and data folder stay known
// for SamePlace.
void BackendProcess::Kill()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        Ended(*m_process, 10000);
    }
    if (m_process) {
        m_stderr += m_process->readAllStandardError();
    }
    m_process.reset();
}

// Options for a restart that clients can reach at the old addresses: the same folder, with the
// ports the last ready line named in place of freshly chosen ones. Call it after a successful
// Start, since before that the ports are not known.
BackendProcess::Options BackendProcess::SamePlace() const
{
    Options options = m_options;
    options.dataDir = m_dataDir;
    options.extraArgs << QStringLiteral("--http-port") << QString::number(m_httpPort)
                      << QStringLiteral("--signalling-port") << QString::number(m_signallingPort)
                      << QStringLiteral("--media-port") << QString::number(m_mediaPort)
                      << QStringLiteral("--rtsig-port") << QString::number(m_rtsigPort)
                      << QStringLiteral("--rtsig-media-port") << QString::number(m_rtsigMediaPort);
    // Zero means the ready line named no such port, so the switch is left out.
    if (m_plainHttpPort != 0) {
        options.extraArgs << QStringLiteral("--plain-http-port") << QString::number(m_plainHttpPort);
    }
    if (m_liveHookPort != 0) {
        options.extraArgs << QStringLiteral("--live-hook-port") << QString::number(m_liveHookPort);
    }
    return options;
}

bool BackendProcess::IsRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

// Zero when there is no child, both before Start and after Stop or Kill.
qint64 BackendProcess::ProcessId() const
{
    return m_process ? m_process->processId() : 0;
}

QString BackendProcess::HttpUrl(const QString& path) const
{
    // The path follows the port directly, so it must begin with a slash. It is filled in last,
    // because a later arg call would take a %20 in it for a placeholder.
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_httpPort)
        .arg(path);
}

QByteArray BackendProcess::MemberToken(quint64 uid) const
{
    QFile file(m_dataDir + QStringLiteral("/seed.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const nlohmann::json seed = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!seed.is_object() || !seed.contains("accounts") || !seed["accounts"].is_array()) {
        return {};
    }
    // Drops the top byte, since accounts are listed by the low 56 bits: 0x0500000000000007 looks
    // up account 7.
    const quint64 account = uid & 0x00FFFFFFFFFFFFFFULL;
    for (const auto& a : seed["accounts"]) {
        if (a.is_object() && a.value("uid", quint64(0)) == account && a.contains("token") &&
            a["token"].is_string()) {
            return QByteArray::fromStdString(a["token"].get<std::string>());
        }
    }
    return {};
}

// Gives the named text field of the first account that matches. An unreadable seed, an unknown
// name and a field that is no string all give an empty result.
QString BackendProcess::SeedAccountText(const QString& dataDir, const QString& name, const char* field)
{
    QFile file(dataDir + QStringLiteral("/seed.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const nlohmann::json seed = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!seed.is_object() || !seed.contains("accounts") || !seed["accounts"].is_array()) {
        return {};
    }
    const std::string wanted = name.toStdString();
    for (const auto& a : seed["accounts"]) {
        if (a.is_object() && a.value("name", std::string()) == wanted && a.contains(field) &&
            a[field].is_string()) {
            return QString::fromStdString(a[field].get<std::string>());
        }
    }
    return {};
}

// Fills in {token:NAME} and {password:NAME} from the seed. An unknown name leaves nothing in its
// place, and inserted text is not searched again. In "a{token:bob}b" the match spans 1 to 12, so
// "a", the token and the rest from 12, "b", are joined.
QString BackendProcess::Seeded(const QString& dataDir, const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{(token|password):([A-Za-z0-9_]+)\\}"));
    QString out;
    int done = 0;
    QRegularExpressionMatchIterator it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(done, match.capturedStart() - done);
        out += SeedAccountText(dataDir, match.captured(2), match.captured(1).toLatin1().constData());
        done = match.capturedEnd();
    }
    return out + text.mid(done);
}

QString BackendProcess::Password(const QString& name) const
{
    return SeedAccountText(m_dataDir, name, "password");
}

QString BackendProcess::Token(const QString& name) const
{
    return SeedAccountText(m_dataDir, name, "token");
}

void BackendProcess::GiveProbeToken(QProcess& probe, quint64 uid) const
{
    QProcessEnvironment environment = probe.processEnvironment();
    // An empty environment means the probe would inherit this process's own. Setting one that
    // holds just the token would take PATH and the rest away, so the inherited one is copied
    // first. Call this before the probe starts.
    if (environment.isEmpty()) {
        environment = QProcessEnvironment::systemEnvironment();
    }
    environment.insert(QLatin1String(kProbeTokenVariable), QString::fromUtf8(MemberToken(uid)));
    probe.setProcessEnvironment(environment);
}

QByteArray BackendProcess::AdminHeader()
{
    return QByteArray(standin::kAdminSecretHeader);
}

int BackendProcess::Post(const QString& path, const QByteArray& body) const
{
    return Request("POST", path, body, nullptr);
}

int BackendProcess::Get(const QString& path, QByteArray* body) const
{
    return Request("GET", path, QByteArray(), body);
}

// Speaks HTTP over a bare loopback socket and blocks until the reply is in. Gives the status code,
// read after the nine characters of "HTTP/1.1 ", or -1 when there is no port, no connection or too
// short a reply. It has no TLS, so a TLS backend gives -1 at once.
int BackendProcess::Request(const QByteArray& method, const QString& path, const QByteArray& body,
                            QByteArray* replyBody) const
{
    if (m_tls || m_httpPort == 0) {
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(m_httpPort);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    // The loop below reads until the server closes the connection, which is what "Connection:
    // close" asks for; a connection kept open would hold each call until the poll times out.
    const QByteArray request =
        method + " " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
        AdminHeader() + ": " + m_adminSecret + "\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    QByteArray reply;
    char chunk[4096];
    pollfd p{fd, POLLIN, 0};
    // The five seconds bound each silence, not the whole reply.
    while (::poll(&p, 1, 5000) > 0) {
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0) {
            break;
        }
        reply.append(chunk, int(n));
    }
    ::close(fd);
    if (replyBody != nullptr) {
        const int end = reply.indexOf("\r\n\r\n");
        *replyBody = end >= 0 ? reply.mid(end + 4) : QByteArray();
    }
    // "HTTP/1.1 200 ..."
    return reply.size() > 12 ? std::atoi(reply.constData() + 9) : -1;
}

// Reading drains the process's buffer, so the bytes are added to what earlier calls collected. The
// whole is decoded anew each time, which keeps a character split between two reads intact. It also
// works after Stop or Kill.
QString BackendProcess::StdErr()
{
    if (m_process) {
        m_stderr += m_process->readAllStandardError();
    }
    return QString::fromUtf8(m_stderr);
}

} // namespace testsupport
