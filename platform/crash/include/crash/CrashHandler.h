#pragma once

#include "crash/CrashExport.h"

#include <string>
#include <vector>

// Process-wide crash capture without Qt: fatal signals (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, SIGTRAP) run a handler that only takes
// async-signal-safe steps, everything it needs prepared beforehand by the
// calls below. On a crash, in order:
//   1. the dump file "<folder>/<name>_YYYYMMDD_hhmmss.dmp" (local time; a
//      second dump in the same second gets "_<tid>" before ".dmp"), in the
//      format of README.md;
//   2. the flush hook (the logger writes out its queued lines), then the
//      short text report (signal, thread, every frame as its module's file
//      and offset) on standard error and to the report hook;
//   3. the prepared notice bytes sent to the prepared local socket;
//   4. the report command started (fork and execve);
//   5. the restart command started, when one is set and its limits allow;
//   6. _exit(1): no exit handlers, no static destructors; with
//      CrashEnd::Signal the process dies by its signal instead (default
//      action, raised again), so a parent sees a crash.
// Steps 2 to 5 belong to the first crash of the process; a later crash on
// another thread only writes its own dump. With DumpMode::ErrorText a crash
// leaves the one-line "<name>_error_YYYYMMDD_hhmmss.txt" instead, runs the
// flush hook, writes the text report and dies by its signal (default
// action, signal raised again).
//
// Threads: every call here may come from any thread and never blocks on the
// handler; a crash that races a change sees the old or the new setting, never
// a half-made one. Threads our code starts call InstallThreadStack first so
// that a stack overflow on them still reaches the handler.
namespace crash {

enum class DumpMode
{
    Dump = 1,
    ErrorText = 2,
};

// How a process ends once the dump is written.
enum class CrashEnd
{
    Exit = 1,   // _exit(1)
    Signal = 2, // dies by the crash's signal
};

// A program to start from the handler. Arguments may hold the tokens
// "{pid}" (the crashed process's id), "{dump}" (the dump file's path) and
// "{restart}" (what became of the restart command: "yes" started, "off"
// none set, "uptime" refused as the process ran less than its
// minUptimeSec, "later" refused as the crash came before its
// notBeforeUnixSec), replaced at crash time. argv[0] is the program's path
// (no PATH search). An empty env passes the environment as it was when the
// command was set. The two limits apply to the restart command only; 0 is
// no limit.
struct Command
{
    std::vector<std::string> argv;
    std::vector<std::string> env;
    int minUptimeSec = 0;
    long long notBeforeUnixSec = 0;
};

class TAVLO_CRASH_API CrashHandler
{
public:
    using FlushHook = void (*)();
    // Gets the first crash's text report (lines ending in '\n'), from the
    // handler: async-signal-safe steps only.
    using ReportHook = void (*)(const char* text, size_t size);

    // Installs the handlers and the calling thread's alternate stack, makes
    // the folder and fixes where crash files go. The handlers in force
    // before are recorded only when none are recorded yet, so a second
    // Start never records ours. False when a folder or name is missing or a
    // handler cannot be installed.
    static bool Start(const std::string& folder, const std::string& name);
    // Puts the recorded handlers back.
    static void Stop();
    static bool IsInstalled();

    static void SetDumpMode(DumpMode mode);
    static DumpMode GetDumpMode();
    static void SetCrashEnd(CrashEnd end);
    static CrashEnd GetCrashEnd();
    // Re-reads the local time's offset from UTC (the handler cannot): call
    // it when the time zone or daylight saving may have changed.
    static void RefreshLocalTime();

    static void SetFlushHook(FlushHook hook);
    static void SetReportHook(ReportHook hook);
    // The bytes (one ready-made frame) the handler sends to the AF_UNIX
    // SOCK_SEQPACKET socket at socketPath, waiting at most timeoutMs for the
    // connection, the send and the answer. Empty bytes: no notice.
    static bool SetNotice(const std::vector<char>& bytes, const std::string& socketPath, int timeoutMs);
    // Empty argv: nothing is started.
    static bool SetReportCommand(const Command& command);
    static bool SetRestartCommand(const Command& command);

    // Gives the calling thread an alternate signal stack (kept until the
    // thread ends); false when none could be made.
    static bool InstallThreadStack();

    // The file names a crash at that moment would use (for tests and logs).
    static std::string DumpPathFor(long long unixSeconds);
    static std::string ErrorTextPathFor(long long unixSeconds);
};

} // namespace crash
