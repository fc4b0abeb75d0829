/*
 * Serves one request line per connection on a local socket: it checks that the peer is the
 * expected user, waits for a full line, passes it to the handler and sends back the reply. The
 * handler runs synchronously, so a slow one delays the other connections.
 */
#include "ServiceControl.h"

#include "common/PeerUser.h"
#include "redact/LogLine.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>

ServiceControl::ServiceControl(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &ServiceControl::OnNewConnection);
}

ServiceControl::~ServiceControl()
{
    if (m_server->isListening()) {
        m_server->close();
        QLocalServer::removeServer(m_path);
    }
}

bool ServiceControl::Listen(const QString& path)
{
    m_path = path;
    // A socket file left by a crashed run would make listen() fail. The caller must make sure that
    // no live instance owns the path.
    QLocalServer::removeServer(path);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    return m_server->listen(path);
}

void ServiceControl::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        PeerUser::Credentials peer;
        if (!PeerUser::IsUser(socket->socketDescriptor())) {
            PeerUser::Read(socket->socketDescriptor(), &peer);
            logline::Print(logline::Stream::Err, "control peer of uid %lld refused\n", peer.uid);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Data may have arrived before readyRead was connected, and no further signal need come
        // for it.
        if (socket->bytesAvailable() > 0) {
            OnReadyRead(socket);
        }
    }
}

void ServiceControl::OnReadyRead(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes) {
            socket->abort();
        }
        return;
    }
    const QString request = QString::fromUtf8(socket->readLine(kMaxRequestBytes + 1)).trimmed();
    // Drops only the readyRead connection, so later data cannot start a second request; the
    // deleteLater connection has the socket as its receiver and stays.
    socket->disconnect(this);
    const QString reply = m_handler(request);
    socket->write(reply.toUtf8() + '\n');
    socket->flush();
    socket->disconnectFromServer();
}
