/*
 * Handles what is left to do after a client crash. ParseCrashFacts() turns three command line
 * texts into a CrashFacts, dropping what does not pass its checks, and RecordCrash() then records
 * the crash, logs the restart outcome and ends the listed helper processes. A pid of 0 means there
 * is no crash to record, and RecordCrash() then does nothing. Helpers are signalled only after
 * EndHelper() has compared the live process with the name given.
 */
#include "CrashBookkeeping.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "utils/AbnormalStatus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace qzreport {

namespace {

// Together these allow about three seconds for each helper. As helpers are ended one after
// another, sixteen stubborn ones could take about 48 seconds.
constexpr int kHelperGraceMs = 1000;
constexpr int kHelperKillWaitMs = 2000;
constexpr int kMaxHelpers = 16;

// Accepts digits only and returns 0 for anything else, so "+12" and "1" both fail. Ten digits are
// enough for the highest pid allowed, 2147483647; "4294967295" is short enough but fails the range
// test.
qint64 ParsePid(const QString& text)
{
    bool ok = !text.isEmpty() && text.size() <= 10;
    for (const QChar c : text) {
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    const qint64 pid = ok ? text.toLongLong(&ok) : 0;
    return ok && pid > 1 && pid <= 0x7fffffff ? pid : 0;
}

// Allows ASCII letters, digits, underscore, hyphen and dot. That keeps out slashes as well as the
// comma and colon that separate the helper list.
bool IsProgramName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64 || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (!((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') || c == QLatin1Char('-') ||
              c == QLatin1Char('.'))) {
            return false;
        }
    }
    return true;
}

bool IsRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.read(1024);
    // The state letter follows the program name, which stands in parentheses and may contain some
    // itself. In "77 (a) b) S 1" only the last one leads to S. Zombie (Z) and dead (X) processes
    // count as gone.
    const int close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}

bool IsOwnUser(qint64 pid)
{
    struct stat info
    {
    };
    const QByteArray dir = QStringLiteral("/proc/%1").arg(pid).toLocal8Bit();
    return ::stat(dir.constData(), &info) == 0 && info.st_uid == ::getuid();
}

QString ProgramName(qint64 pid)
{
    // Linux adds " (deleted)" to this link once the program file has been removed or replaced;
    // without the cut such a helper would no longer match its name.
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) {
        target.chop(deleted.size());
    }
    return QFileInfo(target).fileName();
}

// SIGTERM, then SIGKILL after the grace; true when it is gone.
bool EndHelper(qint64 pid, const QString& name)
{
    // A pid may have passed to another process since the list was made, so running state, owner
    // and program name are all checked before the first signal.
    if (pid == ::getpid() || !IsRunning(pid) || !IsOwnUser(pid) ||
        ProgramName(pid).compare(name, Qt::CaseInsensitive) != 0) {
        return false;
    }
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QElapsedTimer timer;
    timer.start();
    bool forced = false;
    // Looks every 10 ms, so a helper that obeys SIGTERM costs little time. The forced flag makes
    // sure SIGKILL is sent just once.
    while (IsRunning(pid) && timer.elapsed() < kHelperGraceMs + kHelperKillWaitMs) {
        if (!forced && timer.elapsed() >= kHelperGraceMs) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            forced = true;
        }
        QThread::msleep(10);
    }
    return !IsRunning(pid);
}

} // namespace

CrashFacts ParseCrashFacts(const QString& pidText, const QString& restartText, const QString& helpersText)
{
    CrashFacts facts;
    facts.pid = ParsePid(pidText);
    // An empty text is accepted silently; only a text that is present but unusable is logged.
    if (facts.pid == 0 && !pidText.isEmpty()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("crash mode: /pid= is not a process id; no crash bookkeeping"));
    }
    const struct
    {
        const char* word;
        RestartOutcome outcome;
    } words[] = {{"yes", RestartOutcome::Started},
                 {"off", RestartOutcome::NoneSet},
                 {"uptime", RestartOutcome::TooYoung},
                 {"later", RestartOutcome::TooSoon}};
    // A word not in the table leaves the outcome at its initial value.
    for (const auto& w : words) {
        if (restartText == QLatin1String(w.word)) {
            facts.restart = w.outcome;
        }
    }
    if (helpersText.isEmpty()) {
        return facts;
    }
    // Items look like 412:name. The name is everything after the first colon, so 412:a:b gives
    // a:b, which IsProgramName() refuses. A bad item is logged and skipped, and the rest still
    // count.
    for (const QString& item : helpersText.left(2048).split(QLatin1Char(','))) {
        const qint64 pid = ParsePid(item.section(QLatin1Char(':'), 0, 0));
        const QString name = item.section(QLatin1Char(':'), 1);
        if (pid == 0 || !IsProgramName(name) || facts.helpers.size() >= kMaxHelpers) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("crash mode: helper \"%1\" left out").arg(item.left(80)));
            continue;
        }
        facts.helpers.append({pid, name});
    }
    return facts;
}

int RecordCrash(const CrashFacts& facts)
{
    // Helpers are left alone as well when there is no valid pid.
    if (facts.pid == 0) {
        return 0;
    }
    AbnormalStatus::LocalCrashInfo();
    switch (facts.restart) {
    case RestartOutcome::Started:
        // Only a crash that led to a restart stores its pid under this key.
        IniManager::SetSubConfigIniValue(QStringLiteral("Exception/LastCrashExe"),
                                         QString::number(facts.pid));
        QZ_LOG(LogLevel::Plain, QStringLiteral("crash of %1 recorded; QZClient restarted").arg(facts.pid));
        break;
    case RestartOutcome::TooYoung:
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("crash of %1 recorded; QZClient not restarted: it ran less than a minute")
                   .arg(facts.pid));
        break;
    case RestartOutcome::TooSoon:
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("crash of %1 recorded; QZClient not restarted: three crash restarts within ten "
                              "minutes")
                   .arg(facts.pid));
        break;
    case RestartOutcome::NoneSet:
    case RestartOutcome::Unknown:
        QZ_LOG(LogLevel::Plain, QStringLiteral("crash of %1 recorded; no restart").arg(facts.pid));
        break;
    }
    int ended = 0;
    for (const auto& helper : facts.helpers) {
        const bool gone = EndHelper(helper.first, helper.second);
        // Counts only the helpers seen to be gone, and that count is the result.
        ended += gone ? 1 : 0;
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("helper %1 (%2) %3")
                   .arg(helper.second)
                   .arg(helper.first)
                   .arg(gone ? QStringLiteral("ended") : QStringLiteral("not ours or not running; left")));
    }
    return ended;
}

} // namespace qzreport
