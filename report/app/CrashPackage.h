#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace qzreport {

// What a crash leaves in the logs folder, packed for upload: every dump
// ("*.dmp") and error text ("*_error_*.txt") found there (and the dump named
// on the command line), a readable summary of each dump, and the newest log
// of the main program.
struct CrashPackage
{
    QString zipPath;
    QStringList packed; // the dumps and error texts inside
    bool fromBrowser = false;
    int browserSignal = 0;
};

// The folder of packages waiting for upload.
QString UploadDir();
// False (logged) when there is nothing to pack or the archive fails.
bool BuildCrashPackage(uint64_t uid, const QString& dumpArg, CrashPackage* out);
// The readable text of one dump file; the reader's reason when it is not one.
QString DumpSummary(const QString& dumpPath, int* signal = nullptr);

} // namespace qzreport
