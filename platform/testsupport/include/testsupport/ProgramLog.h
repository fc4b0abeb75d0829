#pragma once

// A started program's own log as a test reads it back: the files it writes
// (named by its pid, or marking each line with it) and only what was
// written since the test made this object, right before the start. The
// kernel hands a pid out again (its numbers wrap within minutes on a busy
// machine), so an ended program's file or lines may carry the same pid; the
// size each candidate file had at the start says where this run's text
// begins. Every test that finds a program's log by its pid goes through
// here.
//
// Threads: one; it only reads files.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

class ProgramLog
{
public:
    enum class Depth
    {
        Folder = 1,
        WithSubfolders = 2,
    };

    ProgramLog() = default;
    // names: the log files' name pattern, "%1" where the pid goes (e.g.
    // "QZClient_*_%1.log"); lineTag: when not empty, only lines holding it
    // count ("%1" again for the pid, e.g. "] [%1] ["). Notes each
    // candidate's size now.
    ProgramLog(const QString& folder, const QString& names, const QString& lineTag = QString(),
               Depth depth = Depth::Folder);

    // The program's pid, once it started.
    void SetPid(qint64 pid) { m_pid = pid; }
    qint64 Pid() const { return m_pid; }

    // What the program with that pid wrote since this object was made, its
    // files in name order; empty before SetPid.
    QString Text() const;
    // Waits (event loop running) until Text() holds text.
    bool Wait(const QString& text, int timeoutMs = 10000) const;
    int Count(const QString& text) const { return Text().count(text); }
    // The files that hold any of it (a log of records is read from these).
    QStringList Files() const;

private:
    QStringList Candidates(const QString& names) const;
    QStringList PidsFiles() const;
    // What the file holds of this run, its pid's lines where they are marked.
    QByteArray BytesOf(const QString& path) const;

    QString m_folder;
    QString m_names;
    QString m_lineTag;
    Depth m_depth = Depth::Folder;
    qint64 m_pid = 0;
    QHash<QString, qint64> m_before;
};

} // namespace testsupport
