#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The texts a crash hands to the programs it starts, checked when they are
// collected: the handler only copies them.
namespace crashtrap {

// The user id for "/uid=": the decimal form of a 64-bit number; an empty
// answer is "0", and so is anything else, with *refused set.
QString CheckedUserId(const QString& answer, bool* refused);

// A login name or classroom for the restart text. Blanks would start a
// switch of their own in the restarted program's parameters, so a text with
// blanks or control characters, or longer than kMaxRestartText, is refused.
constexpr int kMaxRestartText = 256;
bool IsSafeRestartText(const QString& text);

// The restarted program's one parameter: Base64 (standard alphabet, padded)
// of the UTF-8 text "/loginname=N /loginpw= /logSend /enterclassroom=C ".
// The password stays empty: a command line is readable by every local user.
QByteArray RestartParameter(const QString& loginName, const QString& classroom);

// Restarts after a crash: at most kMaxRestarts within kRestartWindowSec. The
// start times (Unix seconds) of the copies that crashes started travel from
// copy to copy in the environment variable kRestartsEnv, comma-separated.
constexpr const char* kRestartsEnv = "TAVLO_CRASH_RESTARTS";
constexpr int kMaxRestarts = 3;
constexpr qint64 kRestartWindowSec = 600;
constexpr int kMaxRestartsText = 256;

// The restart times that matter for a copy started at nowSec: those of the
// variable's text within the window, and nowSec itself when the variable
// was set (this copy was started by a crash). Entries that are not decimal
// times, lie in the future or come after kMaxRestarts newer ones are dropped.
QList<qint64> RestartHistory(const QByteArray& envText, bool envSet, qint64 nowSec);
// The earliest time at which a crash may start a new copy: 0 while fewer
// than kMaxRestarts restarts are recorded, else the window after the oldest
// of the last kMaxRestarts.
qint64 RestartNotBefore(const QList<qint64>& history);
QByteArray RestartHistoryText(const QList<qint64>& history);

// The helper programs a crash leaves for the report program to end, as
// "/helpers=pid:name,pid:name"; names are program file names (letters,
// digits, '_', '-', '.'), others are left out. Empty when none is left.
QString HelpersArgument(const QList<QPair<qint64, QString>>& helpers);

} // namespace crashtrap
