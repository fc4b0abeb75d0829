/*
 * Packs what a crash or hang left in the logs folder into one zip under the upload folder.
 * BuildCrashPackage takes the file it was given if AcceptedCrashFile confirms it, and otherwise
 * gathers the dumps and error texts there that IsFinishedCrashFile passes. Beside a dump goes the
 * text DumpSummary makes of it, and last the newest client log. The caller learns the zip's path,
 * the crash files inside and the signal of a browser process's dump from the CrashPackage it
 * passed in.
 */
#include "CrashPackage.h"

#include "ZipPacker.h"
#include "common/AppPaths.h"
#include "crash/CrashDump.h"
#include "log/LogManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qzreport {

QString UploadDir()
{
    return AppPaths::UserDataDir() + QStringLiteral("/upload");
}

// When the dump cannot be read, the reason becomes the text and *signal keeps the value it had, so
// a caller sets its own start value first.
QString DumpSummary(const QString& dumpPath, int* signal)
{
    crash::CrashDump dump;
    std::string error;
    if (!crash::ReadDump(QFile::encodeName(dumpPath).toStdString(), &dump, &error)) {
        return QStringLiteral("not a readable dump: %1\n").arg(QString::fromStdString(error));
    }
    if (signal != nullptr) {
        *signal = dump.signal;
    }
    QString text;
    text += QStringLiteral("signal: %1\ncode: %2\n").arg(dump.signal).arg(dump.code);
    // Padded to the 16 hex digits of a 64-bit value: 0x1f prints as 0x000000000000001f. Registers
    // and frames below follow the same form.
    text += QStringLiteral("fault address: 0x%1\n").arg(dump.faultAddress, 16, 16, QLatin1Char('0'));
    text += QStringLiteral("pid: %1\ntid: %2\n").arg(dump.pid).arg(dump.tid);
    text += QStringLiteral("time: %1 (UTC offset %2 s)\n")
                .arg(QDateTime::fromSecsSinceEpoch(dump.unixSeconds, Qt::UTC).toString(Qt::ISODate))
                .arg(dump.utcOffsetSeconds);
    text += QStringLiteral("complete: %1\n").arg(dump.complete ? "yes" : "no");
    for (size_t i = 0; i < dump.registers.size(); ++i) {
        text += QStringLiteral("%1: 0x%2\n")
                    .arg(QLatin1String(crash::RegisterName(int(i))))
                    .arg(dump.registers[i], 16, 16, QLatin1Char('0'));
    }
    text += QStringLiteral("frames:\n");
    for (const uint64_t frame : dump.frames) {
        text += QStringLiteral("  0x%1\n").arg(frame, 16, 16, QLatin1Char('0'));
    }
    text += QStringLiteral("threads:\n");
    for (const crash::DumpThread& t : dump.threads) {
        text += QStringLiteral("  %1 %2\n").arg(t.tid).arg(QString::fromStdString(t.name));
    }
    return text;
}

namespace {

// Also how long IsFinishedCrashFile waits for a dump that cannot be read yet.
constexpr qint64 kEmptyErrorTextAgeSec = 60;

bool IsDumpName(const QString& name)
{
    return name.endsWith(QLatin1String(".dmp"));
}

bool IsErrorTextName(const QString& name)
{
    return name.contains(QLatin1String("_error_")) && name.endsWith(QLatin1String(".txt"));
}

bool IsHangTextName(const QString& name)
{
    return name.contains(QLatin1String("_hang_")) && name.endsWith(QLatin1String(".txt"));
}

// A process that has ended but was not reaped yet writes no more either.
bool ProcessRuns(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.read(1024);
    // The program name stands in parentheses and may hold some itself, so the last ')' is the one
    // that ends it. The state letter is two characters on: in "41 (a) b) Z 1" that is Z, a zombie,
    // and the answer is false.
    const int close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}

} // namespace

QString AcceptedCrashFile(const QString& path)
{
    const QFileInfo file(path);
    const QString logs = QFileInfo(AppPaths::LogsDir()).canonicalFilePath();
    // isFile() follows links, so a link needs its own test. The parent folder is compared in
    // canonical form: "a.dmp" reached through "logs/../logs" passes, one in a subfolder of the
    // logs does not.
    if (path.isEmpty() || logs.isEmpty() || file.isSymLink() || !file.isFile() ||
        QFileInfo(file.absolutePath()).canonicalFilePath() != logs ||
        !(IsDumpName(file.fileName()) || IsErrorTextName(file.fileName()) ||
          IsHangTextName(file.fileName()))) {
        return QString();
    }
    // Rebuilt from the canonical folder, so later steps do not depend on how the caller spelled
    // the path.
    return logs + QLatin1Char('/') + file.fileName();
}

bool IsFinishedCrashFile(const QString& path)
{
    const QFileInfo file(path);
    if (IsDumpName(file.fileName())) {
        crash::CrashDump dump;
        std::string error;
        if (!crash::ReadDump(QFile::encodeName(path).toStdString(), &dump, &error)) {
            // Not even its info record yet: a writer may be at work.
            return file.lastModified().secsTo(QDateTime::currentDateTime()) > kEmptyErrorTextAgeSec;
        }
        // A complete dump needs no look at the process. A partial one is taken once the process it
        // names has ended, as it will grow no further.
        return dump.complete || !ProcessRuns(dump.pid);
    }
    // One byte is enough for a text. An empty one is still held back at an age of 60 seconds and
    // taken at 61.
    return file.size() > 0 ||
           file.lastModified().secsTo(QDateTime::currentDateTime()) > kEmptyErrorTextAgeSec;
}

bool BuildCrashPackage(uint64_t uid, const QString& dumpArg, CrashPackage* out)
{
    const QDir logs(AppPaths::LogsDir());
    QStringList found;
    const QString named = AcceptedCrashFile(dumpArg);
    if (!named.isEmpty()) {
        // The handler finished it before it started this program.
        found << named;
    } else {
        if (!dumpArg.isEmpty()) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("UploadCrash() refused /dump=%1: not a dump or error text of %2")
                       .arg(dumpArg.left(512), logs.path()));
        }
        // Hang texts match neither pattern, so they are packed only when named by the caller.
        // Links are left out here as AcceptedCrashFile does for a named file.
        for (const QFileInfo& f :
             logs.entryInfoList({QStringLiteral("*.dmp"), QStringLiteral("*_error_*.txt")},
                                QDir::Files | QDir::NoSymLinks, QDir::Name)) {
            if (IsFinishedCrashFile(f.absoluteFilePath())) {
                found << f.absoluteFilePath();
            } else {
                QZ_LOG(LogLevel::Plain,
                       QStringLiteral("UploadCrash() %1 is still being written; left").arg(f.fileName()));
            }
        }
    }
    if (found.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("UploadCrash() no dump or error text in %1").arg(logs.path()));
        return false;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    // A hang's package says so in its name.
    const bool hang = found.size() == 1 && IsHangTextName(QFileInfo(found.first()).fileName());
    // For user 7 the name starts with "hang_7_" or "crash_7_", followed by the local time.
    out->zipPath = UploadDir() + QStringLiteral("/%1_%2_%3.zip")
                                     .arg(hang ? QStringLiteral("hang") : QStringLiteral("crash"))
                                     .arg(uid)
                                     .arg(stamp);
    CZipPacker zip;
    if (!zip.Open(out->zipPath)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("UploadCrash() cannot create %1").arg(out->zipPath));
        return false;
    }
    bool ok = true;
    for (const QString& path : found) {
        const QString name = QFileInfo(path).fileName();
        // A file that fails to go in is skipped but does not stop the rest. It stays out of
        // packed, so it is not among the files deleted after the upload.
        if (!zip.AddFile(path, name)) {
            ok = false;
            continue;
        }
        out->packed << path;
        if (name.endsWith(QLatin1String(".dmp"))) {
            int signal = 0;
            const QByteArray summary = DumpSummary(path, &signal).toUtf8();
            const QString summaryPath = UploadDir() + QStringLiteral("/.") + name + QStringLiteral(".txt");
            QFile s(summaryPath);
            if (s.open(QIODevice::WriteOnly) && s.write(summary) == summary.size()) {
                // Closed before packing, since bytes may still sit in the file's write buffer
                // until then.
                s.close();
                ok = zip.AddFile(summaryPath, name + QStringLiteral(".txt")) && ok;
            }
            QFile::remove(summaryPath);
            // With several browser dumps, the last one in name order sets the signal.
            if (name.startsWith(QLatin1String("QZCefSubProcess"))) {
                out->fromBrowser = true;
                out->browserSignal = signal;
            }
        }
    }
    QFileInfo newestLog;
    // QDir::Time sorts the newest first, so the first entry is the one wanted.
    for (const QFileInfo& f :
         logs.entryInfoList({QStringLiteral("QZClient*.log")}, QDir::Files, QDir::Time)) {
        newestLog = f;
        break;
    }
    if (newestLog.exists()) {
        // AddFile stands before "&& ok" so that it runs even after an earlier failure.
        ok = zip.AddFile(newestLog.absoluteFilePath(), newestLog.fileName()) && ok;
    }
    zip.Close();
    if (!ok) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("UploadCrash() some files could not be packed into %1").arg(out->zipPath));
    }
    // A package that lacks some files still counts, as long as one dump or text went in; the log
    // alone does not.
    return !out->packed.isEmpty();
}

} // namespace qzreport
