#include "common/IPCServer.h"

#include "common/AppPaths.h"
#include "common/LogWriter.h"
#include "common/PeerUser.h"

#include <QLocalServer>
#include <QLocalSocket>

IPCServer::IPCServer(const QString& name, QObject* parent) : IPCBase(name, parent)
{
    m_server = new QLocalServer(this);
    connect(m_server, &QLocalServer::newConnection, this, &IPCServer::slot_serverNewConnectionHandler);
}

IPCServer::~IPCServer()
{
    stop();
}

bool IPCServer::start()
{
    const QString where = path();
    if (!m_name.contains('/')) {
        AppPaths::EnsureDir(AppPaths::RuntimeDir());
    }
    QLocalServer::removeServer(where);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const bool listening = m_server->listen(where);
    if (!listening) {
        notices::LogText(
            notices::kLogWarning,
            QStringLiteral("IPC server %1: listen failed: %2").arg(where, m_server->errorString()));
    }
    return listening;
}

bool IPCServer::send(const QByteArray& bytes)
{
    bool any = false;
    for (QLocalSocket* socket : qAsConst(m_clients)) {
        if (socket->state() != QLocalSocket::ConnectedState) {
            continue;
        }
        socket->write(bytes);
        any = socket->flush() || any;
    }
    return any;
}

bool IPCServer::deliver(const QByteArray& bytes)
{
    bool any = false;
    for (QLocalSocket* socket : qAsConst(m_clients)) {
        any = Queue(socket, bytes) || any;
    }
    return any;
}

void IPCServer::stop()
{
    const QList<QLocalSocket*> clients = m_clients;
    m_clients.clear();
    m_peers.clear();
    for (QLocalSocket* socket : clients) {
        socket->disconnect(this);
        // What the kernel takes of the queued messages still goes.
        socket->flush();
        socket->abort();
        socket->deleteLater();
    }
    if (m_server != nullptr) {
        m_server->close();
    }
}

QList<qint64> IPCServer::peerPids() const
{
    QList<qint64> pids;
    for (QLocalSocket* socket : m_clients) {
        pids.append(m_peers.value(socket).pid);
    }
    return pids;
}

void IPCServer::slot_serverNewConnectionHandler()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        PeerUser::Credentials peer;
        PeerUser::Read(socket->socketDescriptor(), &peer);
        if (!PeerUser::IsUser(socket->socketDescriptor())) {
            notices::LogText(
                notices::kLogWarning,
                QStringLiteral("IPC server %1: peer of uid %2 refused").arg(m_name).arg(peer.uid));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_clients.append(socket);
        m_peers.insert(socket, Peer{relay::FrameReader(), peer.pid});
        connect(socket, &QLocalSocket::readyRead, this, &IPCServer::slot_socketReadyReadHandler);
        connect(socket, &QLocalSocket::disconnected, this, &IPCServer::slot_clientAboutToClose);
        emit emitRecvData(QStringLiteral("connected"));
        if (m_clients.contains(socket) && socket->bytesAvailable() > 0) {
            ReadFrom(socket);
        }
    }
}

void IPCServer::slot_socketReadyReadHandler()
{
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (socket != nullptr) {
        ReadFrom(socket);
    }
}

void IPCServer::ReadFrom(QLocalSocket* socket)
{
    auto it = m_peers.find(socket);
    if (it == m_peers.end()) {
        return;
    }
    QStringList messages;
    if (!it->reader.Append(socket->readAll(), &messages)) {
        notices::LogText(notices::kLogWarning,
                         QStringLiteral("IPC server %1: peer sent more than %2 bytes without an end; dropped")
                             .arg(m_name)
                             .arg(relay::kMaxPendingBytes));
        messages.clear();
        Drop(socket);
        return;
    }
    for (const QString& message : qAsConst(messages)) {
        emit emitRecvData(message);
        if (!m_peers.contains(socket)) {
            return;
        }
    }
}

void IPCServer::Drop(QLocalSocket* socket)
{
    m_clients.removeAll(socket);
    m_peers.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void IPCServer::slot_clientAboutToClose()
{
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (socket == nullptr) {
        return;
    }
    m_clients.removeAll(socket);
    m_peers.remove(socket);
    socket->deleteLater();
}
