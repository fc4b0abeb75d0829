#pragma once

#include "utils/ProgramRun.h"

#include <QProcess>
#include <QTimer>
#include <memory>

// A piece of a streamed program's output on its way to the run's thread.
// A type of ours rather than a bare QByteArray: the copy Qt keeps for the
// queued call is let go of through this type's own code, so the order of
// the two threads' counts of the bytes is in code the thread checker sees
// (Qt's own copies of its types count inside Qt, where it cannot).
struct OutputChunk
{
    QByteArray bytes;
};
Q_DECLARE_METATYPE(OutputChunk)

// The launcher thread's side of a ProgramRun (utils/ProgramRun.h): owns
// the QProcess. Made by the run, moved to the launcher thread; deleted
// there, by the run once it has its result, or by itself once it has ended
// after its run went (Orphan).
class ProgramChild : public QObject
{
    Q_OBJECT
public:
    ~ProgramChild() override;
    // Launcher thread.
    void Start(const QString& program, const QStringList& arguments, const ProgramRun::Options& options);
    void Stop(int graceMs, bool timedOut);
    void Write(const QByteArray& bytes);
    void CloseInput();
    void Orphan();
    // Starts a program of its own, tells Detached, and deletes this.
    void StartDetached(const QString& program, const QStringList& arguments,
                       const ProgramRun::Options& options);
    // At the process's end: the child killed, this deleted.
    void Abandon();

    // The launcher thread, started at the first run.
    static QThread* Launcher();

signals:
    void Started(qint64 pid);
    void Output(const OutputChunk& chunk);
    void Finished(const ProgramRun::Result& result);
    void Detached(bool started, qint64 pid);

private:
    void End();
    void RunAfterEnd();

    std::unique_ptr<QProcess> m_process;
    ProgramRun::Options m_options;
    ProgramRun::Result m_result;
    QByteArray m_pendingInput;
    bool m_closeInput = false;
    bool m_ended = false;
    bool m_orphan = false;
    bool m_stopping = false;
    // Children, so that they move to the launcher thread with this.
    QTimer m_limit{this};
    QTimer m_kill{this};
};
