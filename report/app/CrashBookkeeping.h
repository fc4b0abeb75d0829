#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace qzreport {

// What the crash handler reports of the restart ("/restart=").
enum class RestartOutcome
{
    Unknown = 1, // missing or not one of the handler's words
    Started,     // "yes"
    NoneSet,     // "off": the host allowed none
    TooYoung,    // "uptime": the crashed copy ran less than its minimum
    TooSoon,     // "later": too many crash restarts in the window
};

// The crash of the main program as its handler describes it.
struct CrashFacts
{
    qint64 pid = 0; // "/pid=": the crashed process; 0 when not given (not the main program)
    RestartOutcome restart = RestartOutcome::Unknown;
    QList<QPair<qint64, QString>> helpers; // "/helpers=pid:name,...": what it had started
};

// Bad parts are logged and left out: a pid must be a decimal number above
// 1 that fits a pid, a helper a pid and a program file name.
CrashFacts ParseCrashFacts(const QString& pidText, const QString& restartText, const QString& helpersText);

// The bookkeeping a signal handler may not do, done by crash mode for a
// crash of the main program (facts.pid set): the crash mark of the
// abnormal-status file (the crash record of the next start), the crashed pid
// as "Exception/LastCrashExe" when the handler restarted the main program, a
// log line when it refused to, and the end of the helper programs, each by
// its pid and only while that pid is a process of this user running the
// named program. Returns how many helpers were ended.
int RecordCrash(const CrashFacts& facts);

} // namespace qzreport
