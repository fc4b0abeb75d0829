#pragma once

#include "utils/ProgramRun.h"
#include "utils/ProgramSpawn.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>

// The launcher thread's side of a ProgramRun (utils/ProgramRun.h): starts
// the child (utils/ProgramSpawn.h, never a fork), feeds and reads its pipes
// through socket notifiers and reaps it when its exit descriptor is
// readable. Made by the run, moved to the launcher thread; deleted there,
// by the run once it has its result, or by itself once it has ended after
// its run went (Orphan).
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
    enum class Channel
    {
        Output = 1,
        Errors = 2,
    };
    bool Running() const { return m_child.Started() && !m_reaped; }
    void Signal(int signal);
    void Read(Channel channel);
    void Feed();
    QSocketNotifier* Watch(int fd, QSocketNotifier::Type type, void (ProgramChild::*handler)());
    static void Drop(QSocketNotifier*& note);
    void ReadOutput() { Read(Channel::Output); }
    void ReadErrors() { Read(Channel::Errors); }
    void ReapIfEnded() { Reap(false); }
    void CloseChannels();
    // Reaps the child when it has ended; true then.
    bool Reap(bool wait);
    void End();
    void RunAfterEnd();

    programspawn::Child m_child;
    bool m_reaped = false;
    ProgramRun::Options m_options;
    ProgramRun::Result m_result;
    QByteArray m_pendingInput;
    bool m_closeInput = false;
    bool m_ended = false;
    bool m_orphan = false;
    bool m_stopping = false;
    // Children of this; let go of with Drop, never deleted inside their
    // own signal.
    QSocketNotifier* m_inputNote = nullptr;
    QSocketNotifier* m_outputNote = nullptr;
    QSocketNotifier* m_errorNote = nullptr;
    QSocketNotifier* m_exitNote = nullptr;
    // Children, so that they move to the launcher thread with this.
    QTimer m_limit{this};
    QTimer m_kill{this};
    // Where the system gives no exit descriptor.
    QTimer m_reapPoll{this};
};

// The answer of a detached start (ProgramRun::StartDetached) on its
// context's thread: a child of the context, so gone with it, and reached by
// method rather than through a function object, whose count Qt 5.15 keeps
// one too many when the receiver goes on its own thread while the launcher
// thread is in the emit (the answer, and all it holds, would stay). Made on
// another thread than the context's, it cannot be its child: it moves there
// and tells nothing once the context is gone.
class DetachedAnswer : public QObject
{
    Q_OBJECT
public:
    DetachedAnswer(QObject* context, std::function<void(bool started, qint64 pid)> done);

public slots:
    void Tell(bool started, qint64 pid);

private:
    QPointer<QObject> m_context;
    std::function<void(bool started, qint64 pid)> m_done;
};
