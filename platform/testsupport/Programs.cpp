/*
 * Puts programs for tests on disk and sets modes, reporting failure by a false result, mostly with
 * a message. Both copying forms here build on the three-argument CopyProgram, which runs cp in a
 * child process. WriteProgram does the like for bytes held in memory, going through two side files
 * and a final rename.
 */
#include "testsupport/Programs.h"

#include "testsupport/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace testsupport {

// The shared copy leaves only read and execute for the owner, so the wanted mode must be set after
// it. The pointer why is written on failure and must not be null.
bool CopyProgram(const QString& from, const QString& to, QString* why, QFileDevice::Permissions mode)
{
    if (!CopyProgram(from, to, why)) {
        return false;
    }
    if (!QFile::setPermissions(to, mode)) {
        *why = QStringLiteral("%1: its mode cannot be set").arg(to);
        return false;
    }
    return true;
}

bool CopyProgram(const QString& from, const QString& to)
{
    QString why;
    if (!CopyProgram(from, to, &why,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return false;
    }
    return true;
}

bool WriteProgram(const QString& path, const QByteArray& bytes, QString* why, QFileDevice::Permissions mode)
{
    // The bytes go into a file of their own first, by this process: a
    // handle on it that a forked child holds is harmless, as nothing runs
    // it. The program's own file is made by the copy's child alone.
    const QString bytesFile = path + QStringLiteral(".bytes");
    const QString writing = path + QStringLiteral(".writing");
    // Only the rename touches path itself, so a failure at any step leaves an earlier program
    // there as it was.
    const auto fail = [&](const QString& said) {
        *why = said;
        QFile::remove(bytesFile);
        QFile::remove(writing);
        return false;
    };
    {
        // The inner scope closes the file, which flushes its buffer, before cp reads it.
        QFile file(bytesFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            return fail(QStringLiteral("%1: %2").arg(bytesFile, file.errorString()));
        }
    }
    QProcess copy;
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.setStandardInputFile(QProcess::nullDevice());
    copy.start(QStringLiteral("cp"), {QStringLiteral("--"), bytesFile, writing});
    if (!Ended(copy, 30000) || copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0) {
        return fail(QStringLiteral("%1: not written: %2 %3")
                        .arg(path, copy.errorString(), QString::fromLocal8Bit(copy.readAll().trimmed())));
    }
    QFile::remove(bytesFile);
    if (!QFile::setPermissions(writing, mode)) {
        return fail(QStringLiteral("%1: its mode cannot be set").arg(writing));
    }
    // The mode is already set and both names share a folder, so path changes in one step to a
    // complete, runnable program.
    if (::rename(QFile::encodeName(writing).constData(), QFile::encodeName(path).constData()) != 0) {
        return fail(QStringLiteral("%1: not renamed to %2: %3")
                        .arg(writing, path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return true;
}

// The folder check comes first because chmod would change a plain file just as readily.
bool SetFolderMode(const QString& path, unsigned mode)
{
    return QFileInfo(path).isDir() && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace testsupport
