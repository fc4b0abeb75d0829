#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace qzreport {

// What a crash leaves in the logs folder, packed for upload: the dump or
// error text the crash handler named ("/dump="; a hang's text, which the
// main program's stall watch named, likewise), or, when it named none,
// every finished dump ("*.dmp") and error text ("*_error_*.txt") there; a
// readable summary of each dump, and the newest log of the main program.
// Packed files are deleted after the upload, so only files of the logs
// folder itself are ever taken.
struct CrashPackage
{
    QString zipPath;
    QStringList packed; // the dumps and error texts inside
    bool fromBrowser = false;
    int browserSignal = 0;
};

// The folder of packages waiting for upload.
QString UploadDir();
// False (logged) when there is nothing to pack or the archive fails. A
// dumpArg that is not a dump or error text of the logs folder (a link, a
// file elsewhere, another kind) is refused with a log line and packs what
// an unnamed crash would.
bool BuildCrashPackage(uint64_t uid, const QString& dumpArg, CrashPackage* out);
// The named file as a crash file of the logs folder: its absolute path, or
// empty when it is none.
QString AcceptedCrashFile(const QString& path);
// A dump no process is writing any more: finished, or cut short by a writer
// that has gone; an error text holding its line, or left empty for a minute.
bool IsFinishedCrashFile(const QString& path);
// The readable text of one dump file; the reader's reason when it is not one.
QString DumpSummary(const QString& dumpPath, int* signal = nullptr);

} // namespace qzreport
