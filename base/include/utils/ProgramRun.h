#pragma once

#include "common/QZExport.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

class ProgramChild;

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

// Starts a program and tells when it is up and when it is done, without
// waiting on it: the child is started, fed, read and reaped on one
// launcher thread of the process, and Started/Output/Finished reach the
// run's own thread. The start is a spawn that shares the address space
// (utils/ProgramSpawn.h), never a fork: a fork of this big process holds
// every other thread that touches memory for the whole copy of its page
// tables. Nothing else in the product starts programs (a source check,
// cmake/checks).
// A limit ends a child that runs too long; Stop and the destructor end a
// running child (SIGTERM, SIGKILL after a grace) and never wait for it.
//
// Threads: a run belongs to the thread it was made on; the launcher
// thread only runs the children. The waits on the interface thread that
// this replaces are refused by a source check (base/tests).
class QZ_API ProgramRun : public QObject
{
    Q_OBJECT
public:
    struct Result;
    struct Options
    {
        // Empty: the program's own environment.
        QProcessEnvironment environment;
        QString workingDirectory;
        QProcess::ProcessChannelMode channels = QProcess::SeparateChannels;
        // Ended (SIGTERM, then SIGKILL after stopGraceMs) after so long; 0: no limit.
        int timeoutMs = 0;
        int stopGraceMs = 3000;
        // Standard input from a file rather than Write.
        QString inputFile;
        // Standard output, and errors, to a file (appended) instead of
        // Output/Result.
        QString outputFile;
        QString errorFile;
        // Left running when this program ends (an updater that replaces
        // it), where other children are killed; a run stopped or destroyed
        // before still ends it. Give it files for its output: a pipe
        // whose reader is gone ends it on its next write.
        bool outlivesTheProgram = false;
        // Output chunks as they come (Output) rather than all in Result.
        bool stream = false;
        // Run on the launcher thread as soon as the child has ended, before
        // Finished, and also when nobody hears the end (the run destroyed,
        // the program ending): for what must follow the child's end and no
        // sooner, such as putting back a file it had. Not for a detached
        // start, nor for a child that outlives the program.
        std::function<void(const Result&)> afterEnd;
    };
    struct Result
    {
        bool started = false;
        // Ended by the limit.
        bool timedOut = false;
        // Ended by a signal (the limit's or Stop's included).
        bool crashed = false;
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
        QString error;
        // Started, ended by itself and exited 0.
        bool Ok() const { return started && !crashed && exitCode == 0; }
    };

    explicit ProgramRun(QObject* parent = nullptr);
    ~ProgramRun() override;

    // One start per run.
    void Start(const QString& program, const QStringList& arguments, const Options& options);
    void Start(const QString& program, const QStringList& arguments) { Start(program, arguments, Options()); }
    // SIGTERM now, SIGKILL after graceMs; Finished follows.
    void Stop(int graceMs = 3000);
    void Kill() { Stop(0); }
    // Appends to the child's standard input (queued before it is up).
    void Write(const QByteArray& bytes);
    void CloseInput();

    bool Running() const { return m_running; }
    bool Done() const { return m_done; }
    qint64 Pid() const { return m_pid; }
    const Result& LastResult() const { return m_result; }

    // Runs a program to its end and calls done on context's thread (not at
    // all when context is gone first; the child is then stopped).
    static void Run(const QString& program, const QStringList& arguments, const Options& options,
                    QObject* context, std::function<void(const Result&)> done);
    // Starts a program of its own, in a session of its own, from the
    // launcher thread; never ended here (it outlives this program), only
    // reaped when it ends. done (on context's thread, not at all when
    // context is gone first) gets whether it started and its pid.
    // Of the options, the environment, folder and standard files count;
    // a stream without a file is this program's where that is a file or a
    // terminal, else /dev/null, never a pipe (common/DetachedStart.h).
    static void StartDetached(const QString& program, const QStringList& arguments, const Options& options,
                              QObject* context, std::function<void(bool started, qint64 pid)> done);
    static void StartDetached(const QString& program, const QStringList& arguments, QObject* context,
                              std::function<void(bool started, qint64 pid)> done)
    {
        StartDetached(program, arguments, Options(), context, std::move(done));
    }
    // As StartDetached, on the calling thread, which waits for the child's
    // exec and nothing more: for a caller that must know at once (a restart
    // as the program ends, a hang report from the stall watch's thread).
    // The pid, or 0 when it did not start (logged).
    static qint64 StartDetachedHere(const QString& program, const QStringList& arguments,
                                    const Options& options);
    static qint64 StartDetachedHere(const QString& program, const QStringList& arguments)
    {
        return StartDetachedHere(program, arguments, Options());
    }
    // Runs change, which changes this process's environment (a setenv, a
    // library's start that sets its own variables), while no program is
    // being started: each start copies the environment under the same
    // lock, since glibc's setenv may move the list a start reads. Every
    // change of the environment once threads run goes through here.
    static void ChangeEnvironment(const std::function<void()>& change);
    // Runs read, which reads the environment on a thread of its own while
    // another may change it, while no change runs: a library's load (its
    // constructors, the loader's translated messages read variables), whose
    // read of a list a setenv moves meanwhile reads freed memory.
    static void WhileTheEnvironmentHolds(const std::function<void()>& read);
    // Runs a program to its end and waits for its result: for worker
    // threads only (never the interface thread, nor the launcher's, which
    // is refused as not started). Give it a limit (Options::timeoutMs).
    static Result RunAndWait(const QString& program, const QStringList& arguments, const Options& options);
    // Ends a QProcess without waiting: SIGTERM now (SIGKILL with a grace of
    // 0), SIGKILL after graceMs if it is still there; its owner still hears
    // it end (finished).
    static void End(QProcess* process, int graceMs = 3000);
    // Ends a QProcess this code no longer wants without waiting, unheard
    // from (its signals cut), deleted once it has ended.
    static void Retire(QProcess* process, int graceMs = 3000);

signals:
    void Started(qint64 pid);
    void Output(const QByteArray& bytes);
    void Finished(const ProgramRun::Result& result);

private slots:
    // The child's signals, connected by method rather than to function
    // objects: Qt 5.15 keeps one count too many of a function object when
    // its receiver goes on its own thread while the sender's thread is in
    // the emit (a run let go of as its program ends), and the object stays.
    void ChildStarted(qint64 pid);
    void ChildOutput(const OutputChunk& chunk);
    void ChildFinished(const ProgramRun::Result& result);

private:
    QPointer<ProgramChild> m_child;
    QString m_program;
    bool m_running = false;
    bool m_done = false;
    qint64 m_pid = 0;
    Result m_result;
    // Input given before Start.
    QByteArray m_pendingInput;
    bool m_closeInput = false;
};

Q_DECLARE_METATYPE(ProgramRun::Result)
