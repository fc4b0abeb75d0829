#pragma once

// The setup programs' run log: one file per run in the user's logs folder
// ("QZSetup_<pid>_<tick>.log"), written by the runtime's record log writer
// (base/LogBase.h) in its record format (32-byte header, UTF-16LE text
// XORed with the record's key) on a writer of the process's own, beside
// (never into) the runtime's log. The file opens with a start marker and a
// header record (pid, version, command line) and ends with a stop marker;
// at the size cap it is cut back to its first 40 records, the reset markers
// and the newest 2 MiB. Every line of the setup programs is written at
// level 3; a threshold ("LogLevel" of [Default] in the user's config.ini,
// read at each start) above 3 silences them.
//
// Threads: SetupLog from any thread (it formats on the caller's thread and
// posts the line); StartRunLog and StopRunLog from any thread but the
// writer's own, under one process-wide lock.

#include <QString>

namespace setup {

constexpr int kSetupLogLevel = 3;
constexpr int kSetupLogCapMiB = 10;
constexpr int kSetupLogTailBytes = 2 * 1024 * 1024;

// E_INVALIDARG for an empty path, 1 when already running, E_FAIL when the
// file cannot be opened; else 0 once the start records are written.
// tailBytes: what a trim keeps of the newest records.
long StartRunLog(const QString& path, int capMiB, int tailBytes = kSetupLogTailBytes);
void StopRunLog();
bool RunLogRunning();
// The threshold the last start read.
int RunLogThreshold();

// The run log's path: AppPaths::LogsDir() + "/<program>_<pid>_<tick>.log".
QString RunLogPath(const QString& program);

// One line at level 3 ("[yyyy-MM-dd hh:mm:ss.zzz]text"); dropped below the
// threshold or when the log is not running. printf-style, UTF-8.
void SetupLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetupLogText(const QString& text);
// The last line of a run that ends at once (no exit step follows): on disk,
// with the stop marker after it, when this returns; a stop waits at most
// 3 s for the writer. Not from the writer's own thread.
void EndRunLog(const QString& text);

} // namespace setup
