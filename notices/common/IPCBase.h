#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalSocket;

// Transport type of an IPCInterface.
enum IPCTransportType : int
{
    kIPCClient = 0,
    kIPCServer = 1,
};

// Common base of the relay's local-socket client and server. A bare name is
// placed in the runtime folder (LocalSocketServer::ServerPath); a name with
// a '/' is a path.
//
// Threads: every object lives on the thread that made it (the event-loop
// thread of the notice programs) and is used only there.
class IPCBase : public QObject
{
    Q_OBJECT
public:
    explicit IPCBase(const QString& name, QObject* parent = nullptr);

    QString name() const { return m_name; }
    // Where the server listens or the client connects.
    QString path() const;

    virtual bool start();
    virtual bool send(const QByteArray& bytes);
    // One whole message to the peer. The bytes are queued for the event
    // loop to write, never awaited: a peer that reads slowly holds neither
    // the panel's window nor the relay service's loop, which also carries
    // its sign-in and the pushed notices. True when queued; false when not
    // connected, or when more than kMaxQueuedBytes are still waiting for a
    // peer that stopped reading.
    virtual bool deliver(const QByteArray& bytes);
    virtual void stop();

    static constexpr qint64 kMaxQueuedBytes = 4 * 1024 * 1024;

signals:
    // One received message.
    void emitRecvData(const QString& data);
    // The connection of a client failed or ended (servers never raise it).
    void connectionLost();

protected:
    // deliver's rule for one connection.
    static bool Queue(QLocalSocket* socket, const QByteArray& bytes);

    QString m_name;
    QLocalSocket* m_socket = nullptr;
};
