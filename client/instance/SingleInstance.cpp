#include "instance/SingleInstance.h"

#include "instance/HandOver.h"
#include "utils/ProcessUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QtEndian>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

SingleInstance::SingleInstance(const QString& folder, const QString& executable)
    : m_folder(folder), m_executable(QFileInfo(executable).canonicalFilePath())
{
}

SingleInstance::~SingleInstance()
{
    Release();
}

QString SingleInstance::LockPath() const
{
    return m_folder + '/' + handover::InstanceName() + QStringLiteral(".lock");
}

QString SingleInstance::SocketPath() const
{
    return handover::SocketPathIn(m_folder);
}

bool SingleInstance::Holds() const
{
    return m_lock && m_lock->isLocked();
}

void SingleInstance::Release()
{
    CloseListener();
    if (Holds()) {
        // Ours while the lock is: a socket of a deep profile lives outside
        // the profile and would stay behind.
        ::unlink(QFile::encodeName(SocketPath()).constData());
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

bool SingleInstance::TryLock()
{
    if (!m_lock) {
        QDir().mkpath(m_folder);
        QFile::setPermissions(m_folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_lock = std::make_unique<QLockFile>(LockPath());
        // Only a dead holder makes a lock stale, never its age.
        m_lock->setStaleLockTime(0);
    }
    m_writeFailed = false;
    if (m_lock->tryLock(0)) {
        return true;
    }
    // Only LockFailedError means another holder; the others are a file
    // that could not be made or written (a full disk gives UnknownError).
    if (m_lock->error() != QLockFile::LockFailedError) {
        m_writeFailed = true;
        return false;
    }
    // A holder that died but is not reaped yet still looks alive to the
    // lock; its file goes.
    const qint64 holder = LockHolder(LockPath());
    if (holder > 0 && !proctools::IsAlive(holder) && m_lock->removeStaleLockFile()) {
        return m_lock->tryLock(0);
    }
    return false;
}

// A second start may knock the moment the lock is ours, long before the
// event loop runs: the kernel queues its connection from here on, so it
// never takes a starting instance for a dead one.
bool SingleInstance::SocketPathFits() const
{
    return QFile::encodeName(SocketPath()).size() < static_cast<int>(sizeof(sockaddr_un::sun_path));
}

void SingleInstance::BindListener()
{
    CloseListener();
    const QByteArray path = QFile::encodeName(SocketPath());
    struct sockaddr_un address
    {
    };
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<int>(sizeof address.sun_path)) {
        return;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return;
    }
    ::unlink(path.constData());
    // Owner-only from its first moment; nothing else runs yet to mind the
    // process-wide mask.
    const mode_t mask = ::umask(0077);
    const int bound = ::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address);
    ::umask(mask);
    if (bound != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return;
    }
    m_listener = fd;
}

void SingleInstance::CloseListener()
{
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
}

qintptr SingleInstance::TakeListener()
{
    const int fd = m_listener;
    m_listener = -1;
    return fd;
}

qint64 SingleInstance::LockHolder(const QString& lockPath)
{
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return file.readLine(32).trimmed().toLongLong();
}

QString SingleInstance::WriteFailure() const
{
    const QFileInfo info(m_folder);
    if (info.exists() && !info.isDir()) {
        return QStringLiteral("%1 is a file, not a folder: the lock file cannot be made").arg(m_folder);
    }
    const QByteArray folder = QFile::encodeName(m_folder);
    struct statvfs space = {};
    if (::statvfs(folder.constData(), &space) == 0 && (space.f_bavail == 0 || space.f_favail == 0)) {
        return QStringLiteral("the disk is full: the lock file %1 cannot be written").arg(LockPath());
    }
    if (!info.exists()) {
        return QStringLiteral("the folder %1 cannot be made: the lock file cannot be written").arg(m_folder);
    }
    if (::access(folder.constData(), W_OK) != 0) {
        return QStringLiteral("the folder %1 cannot be written (%2): the lock file cannot be made")
            .arg(m_folder, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return QStringLiteral(
               "the lock file %1 cannot be written: the disk may be full or the folder not writable")
        .arg(LockPath());
}

SingleInstance::Outcome SingleInstance::Acquire(const QString& payload, QString* note)
{
    if (TryLock()) {
        BindListener();
        if (m_listener < 0) {
            *note = QStringLiteral("the instance socket %1 cannot be bound: a second start cannot hand over")
                        .arg(SocketPath());
        }
        return Outcome::First;
    }
    if (m_writeFailed) {
        *note = WriteFailure();
        return Outcome::Unwritable;
    }
    if (WaitForGoingHolder(note)) {
        BindListener();
        return Outcome::First;
    }
    if (!SocketPathFits()) {
        // The holder could not bind it either: its silence says nothing, so
        // it is left running.
        *note = QStringLiteral("the instance socket path %1 is too long to reach the running instance %2; "
                               "it was left running")
                    .arg(SocketPath())
                    .arg(LockHolder(LockPath()));
        return Outcome::Unreachable;
    }
    switch (SendMessage(SocketPath(), handover::kActivate, QString(), kAnswerTimeoutMs)) {
    case Answer::Taken:
        break;
    case Answer::NoAnswer:
        // It accepted the connection: alive, only busy or stopped.
        *note = QStringLiteral("the running instance %1 did not answer within %2 ms; it was left running")
                    .arg(LockHolder(LockPath()))
                    .arg(kAnswerTimeoutMs);
        return Outcome::Unreachable;
    case Answer::NoConnection:
        return TakeOverFromSilentHolder(note);
    }
    if (payload.isEmpty()) {
        return Outcome::HandedOver;
    }
    if (payload.size() > handover::kMaxPayloadUnits) {
        *note = QStringLiteral("launch payload of %1 UTF-16 units refused (at most %2)")
                    .arg(payload.size())
                    .arg(handover::kMaxPayloadUnits);
        return Outcome::Refused;
    }
    if (SendMessage(SocketPath(), handover::kCopyData, payload, kAnswerTimeoutMs) == Answer::Taken) {
        return Outcome::HandedOver;
    }
    *note = QStringLiteral("the running instance did not take the launch payload; it was left running");
    return Outcome::Unreachable;
}

bool SingleInstance::WaitForGoingHolder(QString* note)
{
    const qint64 holder = LockHolder(LockPath());
    if (holder <= 1 || holder == ::getpid() || !proctools::IsOwnUser(holder)) {
        return false;
    }
    // A copy that is ending (killed, or its main thread gone) holds the
    // lock and its socket until its last thread is gone, seconds on a busy
    // machine: asked, it would seem busy and this start would give up, and
    // a user who starts the program again right after it was killed would
    // see nothing start.
    const bool ending = proctools::IsEnding(holder);
    // The crash handler starts the new copy from the crashed one, which
    // holds the lock while it writes its dump and cannot answer.
    // (The crash trap hands its restart history to the copy it restarts in
    // TAVLO_CRASH_RESTARTS; the crashed copy may have left the new one to
    // init by the time it looks.)
    const bool restarted = qEnvironmentVariableIsSet("TAVLO_CRASH_RESTARTS");
    const QString exe = proctools::ExecutablePath(holder);
    const bool copy = !m_executable.isEmpty() && (exe == m_executable || exe.isEmpty());
    const bool crashed = copy && (restarted || holder == ::getppid());
    if (!ending && !crashed) {
        return false;
    }
    const QString what = ending ? QStringLiteral("ending") : QStringLiteral("crashed");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kGoingHolderWaitMs) {
        QThread::msleep(kRetryPauseMs);
        if (TryLock()) {
            *note = QStringLiteral("took the lock once the %1 copy %2 had gone (%3 ms)")
                        .arg(what)
                        .arg(holder)
                        .arg(waited.elapsed());
            return true;
        }
        // Another start took it meanwhile: that one is asked.
        const qint64 now = LockHolder(LockPath());
        if (now != holder && now > 0 && proctools::IsAlive(now)) {
            return false;
        }
    }
    *note = QStringLiteral("the %1 copy %2 still held the lock after %3 ms")
                .arg(what)
                .arg(holder)
                .arg(waited.elapsed());
    return false;
}

SingleInstance::Outcome SingleInstance::TakeOverFromSilentHolder(QString* note)
{
    if (!EndSilentHolder(note)) {
        return Outcome::Unreachable;
    }
    for (int attempt = 0; attempt < kRetryCount; ++attempt) {
        QThread::msleep(kRetryPauseMs);
        if (TryLock()) {
            BindListener();
            return Outcome::First;
        }
    }
    *note = QStringLiteral("the lock stayed held after the silent copy was ended");
    return Outcome::Unreachable;
}

bool SingleInstance::EndSilentHolder(QString* note)
{
    const qint64 pid = LockHolder(LockPath());
    if (pid <= 0 || pid == ::getpid()) {
        *note = QStringLiteral("the lock holder cannot be told");
        return false;
    }
    if (!proctools::IsAlive(pid)) {
        // Gone meanwhile: the retries take the lock.
        return true;
    }
    if (!proctools::IsOwnUser(pid) || m_executable.isEmpty() ||
        proctools::ExecutablePath(pid) != m_executable) {
        *note =
            QStringLiteral("the lock holder %1 does not answer and is not a copy of this program").arg(pid);
        return false;
    }
    // Nothing listens at its socket: a copy hung before it could answer
    // anyone. It may be stopped, where SIGTERM waits: end it outright.
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // A large process takes a moment to go; the lock retries start after.
    QElapsedTimer timer;
    timer.start();
    while (proctools::IsAlive(pid) && timer.elapsed() < kAnswerTimeoutMs) {
        QThread::msleep(10);
    }
    *note = QStringLiteral("ended the silent copy %1").arg(pid);
    return true;
}

SingleInstance::Answer SingleInstance::SendMessage(const QString& socketPath, int message,
                                                   const QString& content, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    auto left = [&]() { return std::max<qint64>(0, timeoutMs - timer.elapsed()); };
    QLocalSocket socket;
    // The running instance may be a moment from listening: retry the
    // connection until the deadline.
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(static_cast<int>(std::min<qint64>(left(), 500)))) {
            break;
        }
        socket.abort();
        if (left() <= 0) {
            return Answer::NoConnection;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left(), 100)));
    }
    // Connected: the answer gets a full period of its own.
    timer.restart();
    socket.write(handover::EncodeFrame(message, content));
    if (!socket.waitForBytesWritten(static_cast<int>(left()))) {
        return Answer::NoAnswer;
    }
    QByteArray buffer;
    while (left() > 0) {
        if (!socket.waitForReadyRead(static_cast<int>(left()))) {
            return Answer::NoAnswer;
        }
        buffer += socket.readAll();
        if (buffer.size() < 4) {
            continue;
        }
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        if (length > handover::kMaxFrameBytes) {
            return Answer::NoAnswer;
        }
        if (static_cast<quint32>(buffer.size()) < 4 + length) {
            continue;
        }
        return buffer.mid(4, static_cast<int>(length)) == handover::EncodeAck(message).mid(4)
                   ? Answer::Taken
                   : Answer::NoAnswer;
    }
    return Answer::NoAnswer;
}
