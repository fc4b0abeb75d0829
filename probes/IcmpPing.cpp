/*
 * Repeats an ICMP echo on a timer and reports each current result by signal. start and the timer
 * lead to performPing, which runs the echo on the thread pool and handles its result back on this
 * object's thread. m_generation ties a result to the start that asked for it, and m_busy keeps one
 * run from having two echoes out at once.
 */
#include "IcmpPing.h"

#include "ping/IcmpEcho.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

IcmpPing::IcmpPing(EchoFunction echo, QObject* parent) : QObject(parent), m_echo(std::move(echo))
{
    connect(&m_timer, &QTimer::timeout, this, &IcmpPing::performPing);
}

IcmpPing::PingResult IcmpPing::RealEcho(const QString& target)
{
    // The explicit length keeps the final zero byte, which a plain C string would lose.
    static const std::string payload("IcmpPing\0", 9);
    const icmpecho::EchoResult echo = icmpecho::EchoOnce(target.toStdString(), 1000, payload);
    PingResult result;
    if (echo.status == icmpecho::EchoStatus::Reply && echo.roundTripMs >= 0) {
        result.roundTripMs = echo.roundTripMs;
        result.target = target;
    }
    return result;
}

void IcmpPing::start(const QString& target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty()) {
        emit errorOccurred(QStringLiteral("Ping target must not be empty."));
        return;
    }
    ++m_generation;
    m_target = trimmed;
    const bool wasRunning = m_running;
    m_running = true;
    // An echo of the previous target may still be out; clearing the flag lets the new one go
    // without waiting, and the raised generation discards the old result.
    m_busy = false;
    m_timer.start(m_interval);
    if (!wasRunning) {
        emit runningChanged(true);
    }
    // The first echo does not wait for the first tick.
    QMetaObject::invokeMethod(this, &IcmpPing::performPing, Qt::QueuedConnection);
}

void IcmpPing::stop()
{
    if (!m_running) {
        return;
    }
    ++m_generation;
    m_timer.stop();
    m_running = false;
    m_busy = false;
    emit runningChanged(false);
}

bool IcmpPing::setPingIntervalMs(int milliseconds)
{
    if (milliseconds <= 0) {
        emit errorOccurred(QStringLiteral("Ping interval must be greater than zero milliseconds."));
        return false;
    }
    m_interval = milliseconds;
    if (m_running) {
        m_timer.start(m_interval);
    }
    return true;
}

void IcmpPing::performPing()
{
    // A tick that finds an echo still out is skipped, not queued.
    if (!m_running || m_busy) {
        return;
    }
    m_busy = true;
    const quint64 generation = m_generation;
    const QString target = m_target;
    auto* watcher = new QFutureWatcher<PingResult>(this);
    connect(watcher, &QFutureWatcher<PingResult>::finished, this, [this, watcher, generation]() {
        const PingResult result = watcher->result();
        watcher->deleteLater();
        // Leaves before m_busy is cleared, because after a restart that flag belongs to the newer
        // run's echo.
        if (!m_running || generation != m_generation) {
            return;
        }
        m_busy = false;
        if (result.roundTripMs >= 0) {
            emit pingReply(result.target, result.roundTripMs);
        } else {
            emit pingFailed();
        }
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), m_echo, target));
}
