/*
 * Runs child programs from one launcher thread and hands their output and end back to the callers'
 * threads. A ProgramRun creates a ProgramChild, moves it to that thread and posts calls to it; the
 * child's signals come back to the run's relay slots. Calls posted to one child run in the order
 * they were posted, which keeps a start, its writes and the closing of its input in sequence.
 * Detached programs keep nothing but a DetachedReaper. When the application ends, EndLauncher
 * abandons the children still registered, deletes the anchor and stops the thread.
 */
#include "utils/ProgramRun.h"

#include "common/SpawnSignals.h"
#include "common/Unshared.h"
#include "log/LogManager.h"
#include "utils/ProgramChild.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The children alive on the launcher thread, ended at the program's end.
std::mutex g_childrenLock;
std::set<ProgramChild*> g_children;

// Lives on the launcher thread, for calls made there.
QObject* g_anchor = nullptr;

// Reaps a detached child when it ends; lives on the launcher thread, under
// the anchor, so that the launcher's end lets go of it.
class DetachedReaper : public QObject
{
public:
    // Takes over the child's exit descriptor, which the destructor closes. Must be created on the
    // launcher thread, since its parent, the anchor, lives there and QObject parent and child have
    // to share a thread.
    explicit DetachedReaper(const programspawn::Child& child)
        : QObject(g_anchor), m_pid(child.pid), m_exitFd(child.exitFd)
    {
        if (m_exitFd >= 0) {
            m_note = new QSocketNotifier(m_exitFd, QSocketNotifier::Read, this);
            connect(m_note, &QSocketNotifier::activated, this, &DetachedReaper::Reap);
        } else {
            connect(&m_poll, &QTimer::timeout, this, &DetachedReaper::Reap);
            // Without a descriptor the end is looked for once a second, so an ended child can stay
            // a zombie for about that long.
            m_poll.start(1000);
        }
    }
    ~DetachedReaper() override
    {
        // Deleted by hand: left to QObject's own deletion of children, which runs after this body,
        // the notifier would still watch a descriptor that is already closed.
        delete m_note;
        programspawn::Close(m_exitFd);
    }

private:
    void Reap()
    {
        int status = 0;
        // With WNOHANG, 0 means still running. The pid means reaped and -1 that there is nothing
        // to wait for, so both end the reaper.
        if (::waitpid(m_pid, &status, WNOHANG) != 0) {
            if (m_note != nullptr) {
                // The descriptor stays readable after the end, and deleteLater acts only once
                // control is back in the event loop; an enabled notifier could fire again before
                // that.
                m_note->setEnabled(false);
            }
            m_poll.stop();
            deleteLater();
        }
    }

    pid_t m_pid;
    int m_exitFd;
    QSocketNotifier* m_note = nullptr;
    QTimer m_poll{this};
};

// Runs as a Qt post routine, when the application object is destroyed. The cleanup is posted to
// the launcher thread because the children, their notifiers and their timers belong there, and it
// blocks so that the thread is told to quit only afterwards.
void EndLauncher()
{
    QThread* launcher = ProgramChild::Launcher();
    // At the end only: the children are killed and reaped before the
    // thread goes, as a QProcess's owner would have.
    QMetaObject::invokeMethod(
        g_anchor,
        [] {
            std::set<ProgramChild*> children;
            {
                std::lock_guard<std::mutex> lock(g_childrenLock);
                // Emptied under the lock but walked outside it, because Abandon runs afterEnd
                // callbacks, and these must not run while the lock is held.
                children.swap(g_children);
            }
            for (ProgramChild* child : children) {
                child->Abandon();
            }
            // Takes the objects parented to it along: the detached reapers, and the runs that
            // RunAndWait started. From here on a null anchor tells RunAndWait that the launcher
            // has ended.
            delete g_anchor;
            g_anchor = nullptr;
        },
        Qt::BlockingQueuedConnection);
    launcher->quit();
    launcher->wait();
}

} // namespace

QThread* ProgramChild::Launcher()
{
    // The initialiser of a local static runs once, and other threads calling meanwhile wait for
    // it, so whoever gets this pointer also finds g_anchor set.
    static QThread* const launcher = [] {
        auto* thread = new QThread();
        thread->setObjectName(QStringLiteral("tavlo-launcher"));
        // The name fits the system's 15 characters whole (the thread manager
        // sits beside this folder, not below it).
        QObject::connect(thread, &QThread::started,
                         [] { pthread_setname_np(pthread_self(), "tavlo-launcher"); });
        g_anchor = new QObject();
        g_anchor->moveToThread(thread);
        thread->start();
        // Both types travel as arguments of signals between threads, and a queued connection can
        // only copy types that Qt's meta-type system knows.
        qRegisterMetaType<ProgramRun::Result>();
        qRegisterMetaType<OutputChunk>();
        qAddPostRoutine(EndLauncher);
        return thread;
    }();
    return launcher;
}

ProgramChild::~ProgramChild()
{
    CloseChannels();
    programspawn::Close(m_child.exitFd);
}

void ProgramChild::Start(const QString& program, const QStringList& arguments,
                         const ProgramRun::Options& options)
{
    {
        std::lock_guard<std::mutex> lock(g_childrenLock);
        // Registered before the spawn, so that End, which a failed start goes through as well, has
        // an entry to erase.
        g_children.insert(this);
    }
    m_options = options;
    // A write to a child whose reader is gone fails rather than ends this
    // program, as with QProcess.
    spawnsignals::IgnoreBrokenPipes();
    m_child = programspawn::Spawn(program, arguments, options, programspawn::Kind::Attached);
    if (!m_child.Started()) {
        m_result.error = m_child.error;
        End();
        return;
    }
    m_result.started = true;
    m_outputNote = Watch(m_child.output, QSocketNotifier::Read, &ProgramChild::ReadOutput);
    m_errorNote = Watch(m_child.errors, QSocketNotifier::Read, &ProgramChild::ReadErrors);
    m_inputNote = Watch(m_child.input, QSocketNotifier::Write, &ProgramChild::Feed);
    if (m_inputNote != nullptr) {
        // A pipe with room is writable all the time, so an enabled notifier would fire without
        // pause. Feed turns it on only while bytes are waiting for room.
        m_inputNote->setEnabled(false);
    }
    m_exitNote = Watch(m_child.exitFd, QSocketNotifier::Read, &ProgramChild::ReapIfEnded);
    if (m_exitNote == nullptr) {
        connect(&m_reapPoll, &QTimer::timeout, this, &ProgramChild::ReapIfEnded);
        // Without an exit descriptor, the child's end is looked for every 20 ms instead.
        m_reapPoll.start(20);
    }
    m_kill.setSingleShot(true);
    connect(&m_kill, &QTimer::timeout, this, [this] { Signal(SIGKILL); });
    if (options.timeoutMs > 0) {
        m_limit.setSingleShot(true);
        // With timeoutMs 5000 and stopGraceMs 1000, the child gets SIGTERM after 5 s and, if it is
        // still running, SIGKILL after 6 s. With no grace it gets SIGKILL at 5 s.
        connect(&m_limit, &QTimer::timeout, this, [this, program] {
            QZ_LOG(
                LogLevel::Warning,
                QStringLiteral("%1 still running after %2 ms: ended").arg(program).arg(m_options.timeoutMs));
            Stop(m_options.stopGraceMs, true);
        });
        m_limit.start(options.timeoutMs);
    }
    emit Started(qint64(m_child.pid));
    Feed();
}

// Null for a descriptor below 0, so callers test the result before they use it. The notifier is a
// child of this object and fires on the launcher thread.
QSocketNotifier* ProgramChild::Watch(int fd, QSocketNotifier::Type type, void (ProgramChild::*handler)())
{
    if (fd < 0) {
        return nullptr;
    }
    auto* note = new QSocketNotifier(fd, type, this);
    connect(note, &QSocketNotifier::activated, this, handler);
    return note;
}

// Takes the pointer by reference and clears it, so dropping the same notifier twice does nothing.
void ProgramChild::Drop(QSocketNotifier*& note)
{
    if (note != nullptr) {
        // Off before its descriptor closes; deleted once out of its signal.
        note->setEnabled(false);
        note->deleteLater();
        note = nullptr;
    }
}

void ProgramChild::Signal(int signal)
{
    // Not reaped yet, so the pid is still this child's.
    if (Running()) {
        ::kill(m_child.pid, signal);
    }
}

// Drains one pipe in a single call, joining pieces of up to 64 KiB, so that one wake-up gives at
// most one Output signal. Also called from Reap, for what is left after the child's end.
void ProgramChild::Read(Channel channel)
{
    // References, so that closing and dropping below act on the members themselves and not on
    // copies.
    int& fd = channel == Channel::Output ? m_child.output : m_child.errors;
    QSocketNotifier*& note = channel == Channel::Output ? m_outputNote : m_errorNote;
    QByteArray bytes;
    char buffer[65536];
    bool open = fd >= 0;
    while (open) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            bytes.append(buffer, int(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // EAGAIN means empty for now, and the pipe stays open. End of file (n is 0) or another
            // error closes it, but bytes read before that are still delivered below.
            open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            break;
        }
    }
    if (!open) {
        Drop(note);
        programspawn::Close(fd);
    }
    if (bytes.isEmpty()) {
        return;
    }
    if (channel == Channel::Errors) {
        m_result.errors += bytes;
    } else if (m_options.stream) {
        // Streamed output is not kept, so m_result.output stays empty then. The error channel is
        // gathered in the result either way.
        emit Output(OutputChunk{bytes});
    } else {
        m_result.output += bytes;
    }
}

// Writes as much as the pipe takes and leaves the rest for the notifier. If 100000 bytes wait and
// the pipe takes 65536, the next write reports EAGAIN and 34464 bytes stay until there is room.
void ProgramChild::Feed()
{
    if (m_child.input < 0) {
        m_pendingInput.clear();
        return;
    }
    while (!m_pendingInput.isEmpty()) {
        const ssize_t n = ::write(m_child.input, m_pendingInput.constData(), size_t(m_pendingInput.size()));
        if (n > 0) {
            m_pendingInput.remove(0, int(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (m_inputNote != nullptr) {
                m_inputNote->setEnabled(true);
            }
            // Returns before the close below, so a requested close waits until the last pending
            // byte is written.
            return;
        } else {
            // The child closed its input: the rest has no reader.
            m_pendingInput.clear();
            m_closeInput = true;
        }
    }
    if (m_inputNote != nullptr) {
        m_inputNote->setEnabled(false);
    }
    if (m_closeInput) {
        Drop(m_inputNote);
        programspawn::Close(m_child.input);
    }
}

// The exit descriptor stays open here although its notifier goes; the destructor closes it.
void ProgramChild::CloseChannels()
{
    Drop(m_inputNote);
    Drop(m_outputNote);
    Drop(m_errorNote);
    Drop(m_exitNote);
    m_reapPoll.stop();
    programspawn::Close(m_child.input);
    programspawn::Close(m_child.output);
    programspawn::Close(m_child.errors);
}

// Without wait this is the normal end: collect the status, read the rest, report through End. With
// wait, used by Abandon, it only collects the status, and the caller does what follows.
bool ProgramChild::Reap(bool wait)
{
    if (!Running()) {
        return m_reaped;
    }
    int status = 0;
    pid_t done = -1;
    do {
        done = ::waitpid(m_child.pid, &status, wait ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) {
        return false;
    }
    // Set before anything else: once reaped, the pid may be given to another process, and Signal
    // must no longer reach it.
    m_reaped = true;
    if (done < 0) {
        // Reaped elsewhere: its status is lost.
        m_result.crashed = true;
        m_result.exitCode = -1;
        m_result.error = QStringLiteral("the program's end was not heard");
    } else if (WIFEXITED(status)) {
        m_result.exitCode = WEXITSTATUS(status);
    } else {
        // Ended by a signal: SIGKILL gives crashed, exitCode -1 and "ended by signal 9", unless an
        // error text is set already.
        m_result.crashed = true;
        m_result.exitCode = -1;
        if (m_result.error.isEmpty()) {
            m_result.error = QStringLiteral("ended by signal %1").arg(WTERMSIG(status));
        }
    }
    if (wait) {
        return true;
    }
    // What it wrote before it ended is in the pipes already.
    Read(Channel::Output);
    Read(Channel::Errors);
    // Closed without waiting for end of file: a grandchild that inherited the pipes can hold them
    // open long after the child is gone, and the result does not wait for it.
    CloseChannels();
    End();
    return true;
}

// The first stop decides the grace; later ones are ignored, even with a shorter one. Does not
// wait: the end is reported through Reap and End as usual.
void ProgramChild::Stop(int graceMs, bool timedOut)
{
    if (m_ended || !Running() || m_stopping) {
        return;
    }
    m_stopping = true;
    m_result.timedOut = m_result.timedOut || timedOut;
    m_limit.stop();
    if (graceMs <= 0) {
        Signal(SIGKILL);
        return;
    }
    Signal(SIGTERM);
    m_kill.start(graceMs);
}

void ProgramChild::Write(const QByteArray& bytes)
{
    if (m_ended || m_closeInput) {
        return;
    }
    m_pendingInput += bytes;
    Feed();
}

void ProgramChild::CloseInput()
{
    m_closeInput = true;
    Feed();
}

// Reached after a reap and after a failed start. afterEnd runs first, on the launcher thread, so
// it comes for an orphan too, whose Finished is not emitted.
void ProgramChild::End()
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_limit.stop();
    m_kill.stop();
    RunAfterEnd();
    {
        std::lock_guard<std::mutex> lock(g_childrenLock);
        g_children.erase(this);
    }
    if (m_orphan) {
        deleteLater();
        return;
    }
    emit Finished(m_result);
}

void ProgramChild::RunAfterEnd()
{
    if (m_options.afterEnd) {
        const auto afterEnd = std::move(m_options.afterEnd);
        m_options.afterEnd = nullptr;
        afterEnd(m_result);
    }
}

void ProgramChild::Orphan()
{
    m_orphan = true;
    // Nothing more will happen to a child that has ended or did not start, so no later call of End
    // would delete it.
    if (m_ended || !Running()) {
        deleteLater();
        return;
    }
    Stop(m_options.stopGraceMs, false);
}

void ProgramChild::Abandon()
{
    if (m_options.outlivesTheProgram && Running()) {
        // Let go unended and unreaped; its pipes stay open until this
        // process ends.
        m_child = programspawn::Child();
    } else {
        if (Running()) {
            Signal(SIGKILL);
            // At the program's end only, a bounded wait for the killed
            // child, so that none is left behind as a zombie's orphan.
            pollfd exit{m_child.exitFd, POLLIN, 0};
            if (m_child.exitFd < 0 || ::poll(&exit, 1, 2000) > 0) {
                Reap(true);
            }
            m_result.crashed = true;
            m_result.exitCode = -1;
        }
        // This also wakes a thread blocked in RunAndWait, whose callback is the afterEnd of its
        // options.
        RunAfterEnd();
    }
    delete this;
}

void ProgramChild::StartDetached(const QString& program, const QStringList& arguments,
                                 const ProgramRun::Options& options)
{
    // Kept in a local and not in m_child, so that this object's destructor leaves the exit
    // descriptor to the reaper.
    programspawn::Child child =
        programspawn::Spawn(program, arguments, options, programspawn::Kind::Detached);
    if (!child.Started()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("%1 did not start: %2").arg(program, child.error));
    } else {
        // Still this process's child: reaped here whenever it ends.
        new DetachedReaper(child);
    }
    emit Detached(child.Started(), qint64(child.pid));
    deleteLater();
}

DetachedAnswer::DetachedAnswer(QObject* context, std::function<void(bool started, qint64 pid)> done)
    : QObject(context->thread() == QThread::currentThread() ? context : nullptr), m_context(context),
      m_done(std::move(done))
{
    if (parent() == nullptr) {
        moveToThread(context->thread());
    }
}

void DetachedAnswer::Tell(bool started, qint64 pid)
{
    const auto done = std::move(m_done);
    m_done = nullptr;
    // Before the callback, which may delete the context and with it this object; after the call no
    // member is touched.
    deleteLater();
    if (done && m_context != nullptr) {
        done(started, pid);
    }
}

namespace {

// What a start hands to the launcher thread, as copies of its own
// (common/Unshared.h): the caller's strings may be kept by Qt objects here
// (a local server's name passed as an argument) while the launcher lets go
// of its copies with Qt's event.
ProgramRun::Options Unshared(const ProgramRun::Options& options)
{
    // Every other field as it is; the shared ones replaced here, on the
    // caller's thread.
    ProgramRun::Options copy = options;
    // Copying the options still shares the environment's map, so a new one is filled entry by
    // entry.
    copy.environment = QProcessEnvironment();
    for (const QString& key : options.environment.keys()) {
        copy.environment.insert(unshared::Copy(key), unshared::Copy(options.environment.value(key)));
    }
    copy.workingDirectory = unshared::Copy(options.workingDirectory);
    copy.inputFile = unshared::Copy(options.inputFile);
    copy.outputFile = unshared::Copy(options.outputFile);
    copy.errorFile = unshared::Copy(options.errorFile);
    return copy;
}

} // namespace

ProgramRun::ProgramRun(QObject* parent) : QObject(parent) {}

ProgramRun::~ProgramRun()
{
    if (m_child != nullptr) {
        // The child belongs to the launcher thread and cannot be deleted from here. Orphan stops
        // it if needed, and it deletes itself after its end.
        ProgramChild* child = m_child;
        QMetaObject::invokeMethod(child, [child] { child->Orphan(); });
    }
}

void ProgramRun::Start(const QString& program, const QStringList& arguments, const Options& options)
{
    if (m_child != nullptr || m_done) {
        QZ_LOG(LogLevel::Error, QStringLiteral("%1: a run starts once").arg(program));
        return;
    }
    auto* child = new ProgramChild();
    child->moveToThread(ProgramChild::Launcher());
    m_child = child;
    m_running = true;
    m_program = program;
    const auto relay = [this, child](QMetaMethod signal, const char* slot) {
        // The slots are looked up by their text at run time: renaming one, or changing its
        // parameters, still compiles but leaves the signal unconnected.
        connect(child, signal, this, staticMetaObject.method(staticMetaObject.indexOfSlot(slot)));
    };
    relay(QMetaMethod::fromSignal(&ProgramChild::Started), "ChildStarted(qint64)");
    relay(QMetaMethod::fromSignal(&ProgramChild::Output), "ChildOutput(OutputChunk)");
    relay(QMetaMethod::fromSignal(&ProgramChild::Finished), "ChildFinished(ProgramRun::Result)");
    QMetaObject::invokeMethod(
        child, [child, program = unshared::Copy(program), arguments = unshared::Copy(arguments),
                options = Unshared(options)] { child->Start(program, arguments, options); });
    // Input given before the start. m_child is set by now, so Write posts it behind the posted
    // start, and the close below follows behind that.
    if (!m_pendingInput.isEmpty()) {
        Write(m_pendingInput);
        m_pendingInput.clear();
    }
    if (m_closeInput) {
        CloseInput();
    }
}

void ProgramRun::ChildStarted(qint64 pid)
{
    m_pid = pid;
    emit Started(pid);
}

void ProgramRun::ChildOutput(const OutputChunk& chunk)
{
    emit Output(chunk.bytes);
}

void ProgramRun::ChildFinished(const Result& result)
{
    m_running = false;
    m_done = true;
    m_result = result;
    if (m_child != nullptr) {
        // Cleared before Finished is emitted, so a run deleted afterwards does not send Orphan to
        // a child already on its way out.
        m_child->deleteLater();
        m_child = nullptr;
    }
    if (!result.started) {
        QZ_LOG(LogLevel::Error, QStringLiteral("%1 did not start: %2").arg(m_program, result.error));
    }
    emit Finished(result);
}

void ProgramRun::Stop(int graceMs)
{
    if (m_child != nullptr) {
        ProgramChild* child = m_child;
        QMetaObject::invokeMethod(child, [child, graceMs] { child->Stop(graceMs, false); });
    }
}

// Before the start the bytes are kept, during the run they are posted to the child, and after the
// end they are dropped.
void ProgramRun::Write(const QByteArray& bytes)
{
    if (m_child == nullptr && !m_done) {
        m_pendingInput += bytes;
    } else if (m_child != nullptr) {
        ProgramChild* child = m_child;
        QMetaObject::invokeMethod(child, [child, bytes = unshared::Copy(bytes)] { child->Write(bytes); });
    }
}

void ProgramRun::CloseInput()
{
    if (m_child == nullptr && !m_done) {
        m_closeInput = true;
    } else if (m_child != nullptr) {
        ProgramChild* child = m_child;
        QMetaObject::invokeMethod(child, [child] { child->CloseInput(); });
    }
}

void ProgramRun::Run(const QString& program, const QStringList& arguments, const Options& options,
                     QObject* context, std::function<void(const Result&)> done)
{
    // Owned by the context: gone with it, and the child stopped then.
    auto* run = new ProgramRun(context);
    QObject::connect(run, &ProgramRun::Finished, context != nullptr ? context : run,
                     [run, done](const Result& result) {
                         // Scheduled before the callback, which may delete the context and with it
                         // this run; the run is not used after that.
                         run->deleteLater();
                         if (done) {
                             done(result);
                         }
                     });
    run->Start(program, arguments, options);
}

void ProgramRun::StartDetached(const QString& program, const QStringList& arguments, const Options& options,
                               QObject* context, std::function<void(bool started, qint64 pid)> done)
{
    auto* child = new ProgramChild();
    child->moveToThread(ProgramChild::Launcher());
    if (context != nullptr && done) {
        // A queued connection, cut when context goes (with its answer).
        auto* answer = new DetachedAnswer(context, std::move(done));
        QObject::connect(child, QMetaMethod::fromSignal(&ProgramChild::Detached), answer,
                         DetachedAnswer::staticMetaObject.method(
                             DetachedAnswer::staticMetaObject.indexOfSlot("Tell(bool,qint64)")));
    }
    QMetaObject::invokeMethod(
        child, [child, program = unshared::Copy(program), arguments = unshared::Copy(arguments),
                options = Unshared(options)] { child->StartDetached(program, arguments, options); });
}

// Spawns on the calling thread, so the pid is known on return; 0 means it did not start.
qint64 ProgramRun::StartDetachedHere(const QString& program, const QStringList& arguments,
                                     const Options& options)
{
    // Called for its effect: it makes the anchor under which the reaper is created below.
    ProgramChild::Launcher();
    const programspawn::Child child =
        programspawn::Spawn(program, arguments, options, programspawn::Kind::Detached);
    if (!child.Started()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("%1 did not start: %2").arg(program, child.error));
        return 0;
    }
    // Until the reaper exists, an ended child stays a zombie, so its pid cannot pass to another
    // process meanwhile.
    QMetaObject::invokeMethod(g_anchor, [child] { new DetachedReaper(child); });
    return qint64(child.pid);
}

void ProgramRun::ChangeEnvironment(const std::function<void()>& change)
{
    std::lock_guard<std::recursive_mutex> guard(programspawn::EnvironmentLock());
    change();
}

// Takes the same lock as ChangeEnvironment, so readers exclude each other as well as changes. The
// mutex is recursive: a callback may call either function again on its own thread.
void ProgramRun::WhileTheEnvironmentHolds(const std::function<void()>& read)
{
    std::lock_guard<std::recursive_mutex> guard(programspawn::EnvironmentLock());
    read();
}

ProgramRun::Result ProgramRun::RunAndWait(const QString& program, const QStringList& arguments,
                                          const Options& options)
{
    // The order of the tests matters: Launcher() creates the anchor at the first use, so a null
    // one afterwards means the launcher has ended. On the launcher thread itself, the wait would
    // block the very loop that has to report the end.
    if (QThread::currentThread() == ProgramChild::Launcher() || g_anchor == nullptr) {
        Result refused;
        refused.error = QStringLiteral("a wait for %1 on the launcher thread or after its end").arg(program);
        QZ_LOG(LogLevel::Error, refused.error);
        return refused;
    }
    struct Wait
    {
        std::mutex lock;
        std::condition_variable done;
        bool over = false;
        Result result;
    };
    // Shared with the callback, which the launcher thread may still hold after this function has
    // returned.
    auto wait = std::make_shared<Wait>();
    // Told by the child's end itself, which comes also when the launcher
    // ends it at the program's end.
    Options told = options;
    told.afterEnd = [wait, theirs = options.afterEnd](const Result& result) {
        // The caller's own callback first, so that it has run by the time RunAndWait returns.
        if (theirs) {
            theirs(result);
        }
        std::lock_guard<std::mutex> hold(wait->lock);
        wait->result = result;
        wait->over = true;
        wait->done.notify_all();
    };
    QMetaObject::invokeMethod(g_anchor,
                              [program = unshared::Copy(program), arguments = unshared::Copy(arguments),
                               told = Unshared(told)] { Run(program, arguments, told, g_anchor, nullptr); });
    std::unique_lock<std::mutex> hold(wait->lock);
    // The flag covers a child that ends before the wait begins. The caller's event loop does not
    // run meanwhile, and only options.timeoutMs limits how long a running child is waited for.
    wait->done.wait(hold, [&wait] { return wait->over; });
    return wait->result;
}

// For an owner that lets go of a QProcess without waiting: the process hears its stop, tells its
// former listeners nothing and deletes itself at its end.
void ProgramRun::Retire(QProcess* process, int graceMs)
{
    if (process == nullptr) {
        return;
    }
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    // Left with its parent, it could be deleted while running, and QProcess's destructor kills the
    // program and waits for it.
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Connected only after the disconnect above, which would have cut these too.
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
                     &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        // A failed start brings no finished signal, so it is handled here; after a crash finished
        // still comes and deletes the process.
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
        }
    });
    End(process, graceMs);
}

void ProgramRun::End(QProcess* process, int graceMs)
{
    if (process == nullptr || process->state() == QProcess::NotRunning) {
        return;
    }
    if (graceMs <= 0) {
        process->kill();
        return;
    }
    process->terminate();
    // The process is the timer's context, so if it is deleted within the grace, the check does not
    // run.
    QTimer::singleShot(graceMs, process, [process] {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
        }
    });
}
