#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace qzreport {

class CTaskQueueMgr;

// The program's command line as one text: the arguments joined by spaces,
// those with a space in double quotes.
QString JoinCommandLine(const QStringList& arguments);
// A user id must be decimal digits (at most 20, fitting 64 bits); anything
// else gives 0 and a log line.
uint64_t ParseUid(const QString& text);

// Crash mode: packs what the crash left, uploads it to object storage (at
// most timeoutMs), then gives the user to the statistics channel. 0 when
// the package arrived.
int RunCrashUpload(CTaskQueueMgr& queue, uint64_t uid, const QString& dumpArg, int timeoutMs);
// Ends crash mode's queue: the transfers first, then its thread.
void StopCrashQueue(CTaskQueueMgr& queue);

// The report program beside the running one (the tip window's and the
// route trace's own processes are started from it).
QString ReportProgramPath();
// "/mode=trace /uid=N": the route trace towards the trace server of the
// report settings, into the user's trace file. 0 when it was written.
int RunRouteTrace(uint64_t uid);

// The program: "/mode=crash /uid=N [/pid=P /dump=F /restart=R /helpers=L]"
// does the crash's bookkeeping, uploads a crash package and ends;
// "/mode=tip /count=N" shows the tip window (TipProcess.h); "/mode=trace"
// as above; otherwise it serves the pipe as the single instance (a second instance
// forwards its command line to the first and ends).
int RunReport(int argc, char** argv);

} // namespace qzreport
