#pragma once

#include <QByteArray>
#include <QString>

// The text log of the relay service and of the notice window: one
// process-wide line file (redact/LogLine.h), rolled over at its size and
// written a whole line at a time, "[time] [pid] [level] text". Before
// InstallLogHandler succeeds every line goes to standard output instead.
//
// Threads: any thread may write; InstallLogHandler runs once at start-up,
// before other threads log.
namespace notices {

enum LogLevel : int
{
    kLogDebug = 0,
    kLogInfo = 1,
    kLogWarning = 2,
    kLogError = 3,
    kLogCritical = 4,
};

constexpr qint64 kLogFileMaxBytes = 5242880;
constexpr int kLogRotatedFiles = 8;

// Folder and file name in the local 8-bit encoding; the sink's level from
// LogLevelFromName. False (reported on stderr) when the file could not be
// opened; the fallback stays in use then.
bool InstallLogHandler(const QByteArray& folder, const QByteArray& fileName, const QByteArray& levelName);
// One line at a level of LogLevel; text in UTF-8. Other levels write nothing
// to the file.
void WriteLog(int level, const QByteArray& text);
// The logger's numbering of "trace" 0 ... "critical" 5, ignoring case;
// 1 for any other name.
int LogLevelFromName(const QByteArray& name);

inline void LogText(int level, const QString& text)
{
    WriteLog(level, text.toUtf8());
}

} // namespace notices
