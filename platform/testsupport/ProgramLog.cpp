/*
 * Finds what one program run has written to its log files, leaving out what was there before. The
 * constructor notes the sizes of the matching files, so the object has to be made before the
 * program starts. Once the pid is known, Text, Files and Wait read the files named for it, from
 * the noted size on, and keep only lines with the pid's tag if a tag was given.
 */
#include "testsupport/ProgramLog.h"

#include "testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace testsupport {

ProgramLog::ProgramLog(const QString& folder, const QString& names, const QString& lineTag, Depth depth)
    : m_folder(folder), m_names(names), m_lineTag(lineTag), m_depth(depth)
{
    // Any pid's file may turn out to be the one the new program appends to.
    QString anyPid = names;
    // A pattern such as app.%1.log becomes app.*.log here.
    anyPid.replace(QStringLiteral("%1"), QStringLiteral("*"));
    for (const QString& path : Candidates(anyPid)) {
        m_before.insert(path, QFileInfo(path).size());
    }
}

QStringList ProgramLog::Candidates(const QString& names) const
{
    QStringList paths;
    if (m_folder.isEmpty() || names.isEmpty()) {
        return paths;
    }
    const QDirIterator::IteratorFlags flags =
        m_depth == Depth::WithSubfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
    QDirIterator it(m_folder, {names}, QDir::Files | QDir::Hidden, flags);
    while (it.hasNext()) {
        paths << it.next();
    }
    // Directory order is not fixed; sorting makes Text join the files in the same order each time.
    std::sort(paths.begin(), paths.end());
    return paths;
}

QByteArray ProgramLog::BytesOf(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    // A file of 500 bytes at the start and 800 now gives its last 300; one that is now 200 is read
    // whole, as is a file that did not exist then.
    const qint64 before = m_before.value(path, 0);
    // Shorter than at the start: written anew since, all of it this run's.
    if (before <= file.size()) {
        file.seek(before);
    }
    const QByteArray bytes = file.readAll();
    if (m_lineTag.isEmpty()) {
        return bytes;
    }
    // Tells the lines of this pid from those of other programs that share the file.
    const QByteArray tag = m_lineTag.arg(m_pid).toUtf8();
    QByteArray lines;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.contains(tag)) {
            lines += line + '\n';
        }
    }
    return lines;
}

QStringList ProgramLog::PidsFiles() const
{
    if (m_pid <= 0) {
        return QStringList();
    }
    // Names without the %1 marker mean a log shared by pids, used as they stand.
    return Candidates(m_names.contains(QStringLiteral("%1")) ? m_names.arg(m_pid) : m_names);
}

QString ProgramLog::Text() const
{
    QByteArray bytes;
    for (const QString& path : PidsFiles()) {
        bytes += BytesOf(path);
    }
    // By its size: a log of records holds NUL bytes.
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

QStringList ProgramLog::Files() const
{
    QStringList held;
    for (const QString& path : PidsFiles()) {
        if (!BytesOf(path).isEmpty()) {
            held << path;
        }
    }
    return held;
}

bool ProgramLog::Wait(const QString& text, int timeoutMs) const
{
    // Reads the files anew at each check, so text added meanwhile is found.
    return WaitFor([&] { return Text().contains(text); }, timeoutMs);
}

} // namespace testsupport
