#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// Measures one target with one ICMP echo per tick: the attempts run on the
// global thread pool, their results come back to the event loop, and a
// result of an earlier start (or after stop) is dropped.
//
// Threads: the event loop's thread only (the echo itself runs on a worker).
class IcmpPing : public QObject
{
    Q_OBJECT
public:
    struct PingResult
    {
        int roundTripMs = -1; // -1 for a failure
        QString target;       // empty for a failure
    };
    // One echo attempt; runs on a worker thread.
    using EchoFunction = std::function<PingResult(const QString& target)>;

    explicit IcmpPing(EchoFunction echo = RealEcho, QObject* parent = nullptr);

    // One echo through base's echo socket: IPv4 (a name's first IPv4
    // address), 9 bytes "IcmpPing\0", 1000 ms.
    static PingResult RealEcho(const QString& target);

    bool isRunning() const { return m_running; }
    int interval() const { return m_interval; }

public slots:
    void start(const QString& target);
    void stop();
    bool setPingIntervalMs(int milliseconds);
    void performPing();

signals:
    void pingReply(const QString& target, int roundTripMs);
    void pingFailed();
    void errorOccurred(const QString& message);
    void runningChanged(bool running);

private:
    EchoFunction m_echo;
    QTimer m_timer;
    QString m_target;
    int m_interval = 1000;
    quint64 m_generation = 0;
    bool m_running = false;
    bool m_busy = false;
};
