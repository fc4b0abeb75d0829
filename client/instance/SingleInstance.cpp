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
#include <csignal>
#include <unistd.h>

SingleInstance::SingleInstance(const QString& folder, const QString& executable)
    : m_folder(folder), m_executable(QFileInfo(executable).canonicalFilePath())
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::LockPath() const
{
    return m_folder + '/' + handover::InstanceName() + QStringLiteral(".lock");
}

QString SingleInstance::SocketPath() const
{
    return m_folder + '/' + handover::InstanceName();
}

bool SingleInstance::Holds() const
{
    return m_lock && m_lock->isLocked();
}

void SingleInstance::Release()
{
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
    if (m_lock->tryLock(0)) {
        return true;
    }
    // A holder that died but is not reaped yet still looks alive to the
    // lock; its file goes.
    const qint64 holder = LockHolder(LockPath());
    if (holder > 0 && !proctools::IsAlive(holder) && m_lock->removeStaleLockFile()) {
        return m_lock->tryLock(0);
    }
    return false;
}

qint64 SingleInstance::LockHolder(const QString& lockPath)
{
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return file.readLine(32).trimmed().toLongLong();
}

SingleInstance::Outcome SingleInstance::Acquire(const QString& payload, QString* note)
{
    if (TryLock()) {
        return Outcome::First;
    }
    if (SendMessage(SocketPath(), handover::kActivate, QString(), kAnswerTimeoutMs)) {
        if (payload.isEmpty()) {
            return Outcome::HandedOver;
        }
        if (payload.size() > handover::kMaxPayloadUnits) {
            *note = QStringLiteral("launch payload of %1 UTF-16 units refused (at most %2)")
                        .arg(payload.size())
                        .arg(handover::kMaxPayloadUnits);
            return Outcome::Refused;
        }
        if (SendMessage(SocketPath(), handover::kCopyData, payload, kAnswerTimeoutMs)) {
            return Outcome::HandedOver;
        }
        *note = QStringLiteral("the running instance did not take the launch payload");
        return Outcome::Unreachable;
    }
    if (!EndSilentHolder(note)) {
        return Outcome::Unreachable;
    }
    for (int attempt = 0; attempt < kRetryCount; ++attempt) {
        QThread::msleep(kRetryPauseMs);
        if (TryLock()) {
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
    // A silent copy may be stopped, where SIGTERM waits: end it outright.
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

bool SingleInstance::SendMessage(const QString& socketPath, int message, const QString& content,
                                 int timeoutMs)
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
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left(), 100)));
    }
    socket.write(handover::EncodeFrame(message, content));
    if (!socket.waitForBytesWritten(static_cast<int>(left()))) {
        return false;
    }
    QByteArray buffer;
    while (left() > 0) {
        if (!socket.waitForReadyRead(static_cast<int>(left()))) {
            return false;
        }
        buffer += socket.readAll();
        if (buffer.size() < 4) {
            continue;
        }
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        if (length > handover::kMaxFrameBytes) {
            return false;
        }
        if (static_cast<quint32>(buffer.size()) < 4 + length) {
            continue;
        }
        return buffer.mid(4, static_cast<int>(length)) == handover::EncodeAck(message).mid(4);
    }
    return false;
}
