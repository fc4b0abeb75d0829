#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalSocket;
class QTimer;

// One "user_changed" notice to the relay service of the assistant notices:
// connect to its local server, write the compact JSON command and "|".
// Nothing blocks: the connect and the write are each bounded by timeoutMs
// on the caller's event loop, and done reports whether the bytes were
// written. The object deletes itself once done has been called.
//
// Threads: the thread that made it.
class RelayNotice : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWaitMs = 1000;
    using Done = std::function<void(bool written, const QString& error)>;

    // Starts at once.
    static void Send(const QString& serverName, Done done, int timeoutMs = kWaitMs);
    static QByteArray Message();

private:
    RelayNotice(const QString& serverName, Done done, int timeoutMs);
    void Finish(bool written, const QString& error);

    QLocalSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
    Done m_done;
    int m_timeoutMs = kWaitMs;
    bool m_finished = false;
};
