#pragma once

#include "common/IPCBase.h"
#include "common/RelayFrame.h"

#include <QHash>
#include <QList>

class QLocalServer;

// A relay server with many connections. It listens owner-only and accepts
// peers of this user only (the kernel's peer credentials); each connection
// has its own receive buffer.
class IPCServer : public IPCBase
{
    Q_OBJECT
public:
    explicit IPCServer(const QString& name, QObject* parent = nullptr);
    ~IPCServer() override;

    // Removes a stale server of the name, then listens.
    bool start() override;
    bool send(const QByteArray& bytes) override;
    // To every connected client, as IPCBase::deliver queues it; true when
    // one took it.
    bool deliver(const QByteArray& bytes) override;
    // Aborts every connection and closes the server.
    void stop() override;

    int clientCount() const { return m_clients.size(); }
    // Process ids of the connected peers, in order of acceptance.
    QList<qint64> peerPids() const;

private slots:
    void slot_serverNewConnectionHandler();
    void slot_socketReadyReadHandler();
    void slot_clientAboutToClose();

private:
    struct Peer
    {
        relay::FrameReader reader;
        qint64 pid = 0;
    };
    void ReadFrom(QLocalSocket* socket);
    void Drop(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    QList<QLocalSocket*> m_clients;
    QHash<QLocalSocket*, Peer> m_peers;
};
