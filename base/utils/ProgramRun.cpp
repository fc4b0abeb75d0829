#include "utils/ProgramRun.h"

#include "log/LogManager.h"
#include "thread_checker/LibraryWork.h"
#include "utils/ProgramChild.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <mutex>
#include <pthread.h>
#include <set>

namespace {

// The children alive on the launcher thread, ended at the program's end.
std::mutex g_childrenLock;
std::set<ProgramChild*> g_children;

// Lives on the launcher thread, for calls made there.
QObject* g_anchor = nullptr;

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
                children.swap(g_children);
            }
            for (ProgramChild* child : children) {
                child->Abandon();
            }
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
        qRegisterMetaType<ProgramRun::Result>();
        qRegisterMetaType<OutputChunk>();
        qAddPostRoutine(EndLauncher);
        return thread;
    }();
    return launcher;
}

ProgramChild::~ProgramChild()
{
    // Qt lets go of the program's name, arguments and environment inside
    // the delete, where it reads the last count of what it shared with the
    // thread that asked for the run: its own work, unseen by the checker.
    thread_checker::LibrarysOwnWork([this] { m_process.reset(); });
}

void ProgramChild::Start(const QString& program, const QStringList& arguments,
                         const ProgramRun::Options& options)
{
    {
        std::lock_guard<std::mutex> lock(g_childrenLock);
        g_children.insert(this);
    }
    m_options = options;
    m_process = std::make_unique<QProcess>();
    if (!options.environment.isEmpty()) {
        m_process->setProcessEnvironment(options.environment);
    }
    if (!options.workingDirectory.isEmpty()) {
        m_process->setWorkingDirectory(options.workingDirectory);
    }
    m_process->setProcessChannelMode(options.channels);
    if (!options.inputFile.isEmpty()) {
        m_process->setStandardInputFile(options.inputFile);
    }
    if (!options.outputFile.isEmpty()) {
        m_process->setStandardOutputFile(options.outputFile, QIODevice::Append);
    }
    if (!options.errorFile.isEmpty()) {
        m_process->setStandardErrorFile(options.errorFile, QIODevice::Append);
    }
    QProcess* process = m_process.get();
    connect(process, &QProcess::started, this, [this, process] {
        m_result.started = true;
        if (!m_pendingInput.isEmpty()) {
            process->write(m_pendingInput);
            m_pendingInput.clear();
        }
        if (m_closeInput) {
            process->closeWriteChannel();
        }
        emit Started(process->processId());
    });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (m_options.stream) {
            emit Output(OutputChunk{process->readAllStandardOutput()});
        } else {
            m_result.output += process->readAllStandardOutput();
        }
    });
    connect(process, &QProcess::readyReadStandardError, this,
            [this, process] { m_result.errors += process->readAllStandardError(); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            m_result.error = process->errorString();
            End();
        }
    });
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this, process](int exitCode, QProcess::ExitStatus status) {
                m_result.output += process->readAllStandardOutput();
                m_result.errors += process->readAllStandardError();
                m_result.crashed = status != QProcess::NormalExit;
                m_result.exitCode = m_result.crashed ? -1 : exitCode;
                if (m_result.crashed && m_result.error.isEmpty()) {
                    m_result.error = process->errorString();
                }
                End();
            });
    m_kill.setSingleShot(true);
    connect(&m_kill, &QTimer::timeout, this, [this] {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
        }
    });
    if (options.timeoutMs > 0) {
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, [this, program] {
            QZ_LOG(
                LogLevel::Warning,
                QStringLiteral("%1 still running after %2 ms: ended").arg(program).arg(m_options.timeoutMs));
            Stop(m_options.stopGraceMs, true);
        });
        m_limit.start(options.timeoutMs);
    }
    m_process->start(program, arguments);
}

void ProgramChild::Stop(int graceMs, bool timedOut)
{
    if (m_ended || !m_process || m_stopping) {
        return;
    }
    m_stopping = true;
    m_result.timedOut = m_result.timedOut || timedOut;
    m_limit.stop();
    if (graceMs <= 0 || m_process->state() != QProcess::Running) {
        m_process->kill();
        return;
    }
    m_process->terminate();
    m_kill.start(graceMs);
}

void ProgramChild::Write(const QByteArray& bytes)
{
    if (m_process && m_process->state() == QProcess::Running) {
        m_process->write(bytes);
    } else {
        m_pendingInput += bytes;
    }
}

void ProgramChild::CloseInput()
{
    m_closeInput = true;
    if (m_process && m_process->state() == QProcess::Running) {
        m_process->closeWriteChannel();
    }
}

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
    if (m_ended || !m_process) {
        deleteLater();
        return;
    }
    Stop(m_options.stopGraceMs, false);
}

void ProgramChild::Abandon()
{
    if (m_options.outlivesTheProgram && m_process && m_process->state() != QProcess::NotRunning) {
        // Let go unended: a QProcess destroyed kills its program.
        m_process->disconnect(this);
        static_cast<void>(m_process.release());
    } else {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->disconnect(this);
            m_process->kill();
            m_process->waitForFinished(2000);
            m_result.crashed = true;
            m_result.exitCode = -1;
        }
        RunAfterEnd();
    }
    delete this;
}

void ProgramChild::StartDetached(const QString& program, const QStringList& arguments,
                                 const ProgramRun::Options& options)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!options.environment.isEmpty()) {
        process.setProcessEnvironment(options.environment);
    }
    process.setWorkingDirectory(options.workingDirectory);
    if (!options.inputFile.isEmpty()) {
        process.setStandardInputFile(options.inputFile);
    }
    if (!options.outputFile.isEmpty()) {
        process.setStandardOutputFile(options.outputFile, QIODevice::Append);
    }
    if (!options.errorFile.isEmpty()) {
        process.setStandardErrorFile(options.errorFile, QIODevice::Append);
    }
    qint64 pid = 0;
    const bool started = process.startDetached(&pid);
    if (!started) {
        QZ_LOG(LogLevel::Error, QStringLiteral("%1 did not start").arg(program));
    }
    emit Detached(started, pid);
    deleteLater();
}

ProgramRun::ProgramRun(QObject* parent) : QObject(parent) {}

ProgramRun::~ProgramRun()
{
    if (m_child != nullptr) {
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
    connect(child, &ProgramChild::Started, this, [this](qint64 pid) {
        m_pid = pid;
        emit Started(pid);
    });
    connect(child, &ProgramChild::Output, this,
            [this](const OutputChunk& chunk) { emit Output(chunk.bytes); });
    connect(child, &ProgramChild::Finished, this, [this, program](const Result& result) {
        m_running = false;
        m_done = true;
        m_result = result;
        if (m_child != nullptr) {
            m_child->deleteLater();
            m_child = nullptr;
        }
        if (!result.started) {
            QZ_LOG(LogLevel::Error, QStringLiteral("%1 did not start: %2").arg(program, result.error));
        }
        emit Finished(result);
    });
    QMetaObject::invokeMethod(
        child, [child, program, arguments, options] { child->Start(program, arguments, options); });
    if (!m_pendingInput.isEmpty()) {
        Write(m_pendingInput);
        m_pendingInput.clear();
    }
    if (m_closeInput) {
        CloseInput();
    }
}

void ProgramRun::Stop(int graceMs)
{
    if (m_child != nullptr) {
        ProgramChild* child = m_child;
        QMetaObject::invokeMethod(child, [child, graceMs] { child->Stop(graceMs, false); });
    }
}

void ProgramRun::Write(const QByteArray& bytes)
{
    if (m_child == nullptr && !m_done) {
        m_pendingInput += bytes;
    } else if (m_child != nullptr) {
        ProgramChild* child = m_child;
        QMetaObject::invokeMethod(child, [child, bytes] { child->Write(bytes); });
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
        // A queued connection, cut when context goes.
        QObject::connect(child, &ProgramChild::Detached, context,
                         [done](bool started, qint64 pid) { done(started, pid); });
    }
    QMetaObject::invokeMethod(
        child, [child, program, arguments, options] { child->StartDetached(program, arguments, options); });
}

void ProgramRun::Retire(QProcess* process, int graceMs)
{
    if (process == nullptr) {
        return;
    }
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
                     &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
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
    QTimer::singleShot(graceMs, process, [process] {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
        }
    });
}
